// The output parse reads what the editor reads.
#include <orv_zivu/output_parse.hpp>

#include <orv_tavu_component/documents/markdown.hpp>

#include <orv_markdown/dump.hpp>

#include <gtest/gtest.h>

namespace orv_zivu {
namespace {

// Compares tree dumps of one text read by both parsers, the output's and the editor's, then checks
// separately which constructs the output options switch on.
TEST(OutputParse, ReadsTheSameTreeAsTheDocument) {
  const char* text =
      "---\nt: 1\n---\n# H ~a~ $x$ \\(y\\)\n\n| a |\n|---|\n| b |\n\n- [x] done[^1]\n\n[^1]: n\n\nwww.x.org\n\n$$\nz\n$$\n";
  namespace md = orv_tavu_component::documents::markdown;
  EXPECT_EQ(orv_markdown::dump_tree(parse_markdown_for_output(text)),
            orv_markdown::dump_tree(md::parse_markdown(text, md::markdown_parse_options())));
  std::string dump = orv_markdown::dump_tree(parse_markdown_for_output(text));
  // Equal dumps alone would also pass if both parsers missed a construct, so the kinds are looked
  // up by name too.
  for (const char* kind : {"yaml", "delete", "inlineMath", "table", "footnoteReference", "math", "link"})
    EXPECT_NE(dump.find(kind), std::string::npos) << kind << " in\n" << dump;
}

TEST(OutputParse, TurnsNoMdxOn) {
  auto o = output_parse_options();
  // The text above relies on both options: ~a~ gives "delete" and $x$ gives "inlineMath".
  EXPECT_FALSE(o.constructs.mdx_esm || o.constructs.mdx_expression_flow || o.constructs.mdx_expression_text ||
               o.constructs.mdx_jsx_flow || o.constructs.mdx_jsx_text);
  EXPECT_TRUE(o.gfm_strikethrough_single_tilde && o.math_text_single_dollar);
}

}  // namespace
}  // namespace orv_zivu
