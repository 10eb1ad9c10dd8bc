// Documents pieced together at random from awkward fragments: every one is written as HTML and
// plain text without stopping, and its page parses without an error and carries no script.
#include "output_helpers.hpp"

#include <orv_zivu/output/files.hpp>
#include <orv_zivu/output/html.hpp>
#include <orv_zivu/output/plain.hpp>

#include <gtest/gtest.h>

#include <random>

namespace orv_zivu::output {
namespace {

TEST(OutputMixed, RandomDocumentsWriteCleanPages) {
  const std::vector<std::string> fragments = {
      "# H $x$ ![i](p.png)\n", "[toc]\n", "> [!NOTE]\n> n[^a] $y$\n", "> [!tip] x\n", "- [x] *a* [l](javascript:x)\n",
      "  - `c` <u>u</u>\n", "1. ![p](a.png) $q$ after\n", "| a | $b$ |\n|:-|-:|\n| [^a] | ![c](c.png) |\n",
      "[^a]: note ![n](n.png)\n", "> [!WARNING]\n> $\\frac{$ w[^a] ![p](p.png) $\\sqrt{$\n",
      "| $\\frac{$ | x[^a] |\n|--|--|\n", "[^b]: unused\n", "<div onclick=x>a <b>b</i> c</div>\n", "<script>x</script>\n",
      "text <a href=\"javascript:y\">l</a> <img src=x onerror=y> <mark>m\n", "```mermaid\nnot a diagram\n```\n",
      "$$\n\\frac{\n$$\n", "$$\\sqrt{2}$$\n", "***\n", "[r]: http://x\n", "[ref][r] and [missing][nope]\n",
      "\\(a\\) \\[b\\] $$c$$\n", "**bold *both** em*\n", "&lt;&amp;&#0;&#xD800;\n", "\xE4\xB8\xAD\xE6\x96\x87 :smile:\n",
      "    code\n", "---\nfront: matter\n---\n", "\r\n", "a\\\nb  \nc\n", "[![l](p.png)](https://x)\n", "\n",
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string doc;
    for (int k = 1 + int(rng() % 8); k > 0; --k) {
      doc += fragments[rng() % fragments.size()];
      if (rng() % 2) doc += '\n';
    }
    SCOPED_TRACE(doc);
    auto out = render_html(doc, std::nullopt, PictureMode::as_written());
    ASSERT_TRUE(out) << out.error().text();
    testing::PageReading r = testing::read_page(page_frame("t", out->html));
    EXPECT_EQ(r.errors, 0u) << out->html;
    EXPECT_TRUE(r.scripts.empty() && r.events.empty()) << out->html;
    // Every note reference and every formula note found its own number and line.
    EXPECT_EQ(out->html.find("#fn-0\""), std::string::npos) << out->html;
    EXPECT_EQ(out->html.find("<sup>0</sup>"), std::string::npos) << out->html;
    for (const FormulaNote& f : out->formulas) EXPECT_NE(f.line, 0u) << f.message;
    EXPECT_TRUE(export_plain(doc).ends_with('\n'));
  }
}

}  // namespace
}  // namespace orv_zivu::output
