// The written pages of documents nested past the display's depth: the containers nest as deep
// as the bound, and what lies deeper is written as its source text, as the editor shows it.
#include <orv_zivu/output/html.hpp>
#include <orv_zivu/output/plain.hpp>

#include <orv_tavu_component/documents/tree/display.hpp>

#include <gtest/gtest.h>

#include <string>

namespace orv_zivu::output {
namespace {

constexpr size_t kNestBound = orv_tavu_component::documents::tree::kDisplayDepth;

std::string nested_text(std::string_view marker, size_t levels, std::string_view tail) {
  std::string out;
  for (size_t i = 0; i < levels; ++i) out += marker;
  out += tail;
  return out;
}

size_t occurrences(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(OutputDeep, ContainersPastTheBoundAreWrittenAsTheirSource) {
  struct Case {
    std::string_view marker;
    std::string_view tail;
    std::string_view tag;        // the container's opening tag
    std::string_view rest_html;  // how the source past the bound starts in the page
  };
  const Case cases[] = {
      {">", " x", "<blockquote>", "<p>&gt;&gt;&gt;"},
      {"- ", "x", "<ul>", "<p>- - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    const size_t levels = 500;
    const std::string text = nested_text(c.marker, levels, c.tail) + "\n";
    auto page = render_html(text, std::nullopt, PictureMode::embed());
    ASSERT_TRUE(page) << page.error().text();
    EXPECT_EQ(occurrences(page->html, c.tag), kNestBound);
    const std::string rest = nested_text(c.marker, levels - kNestBound, c.tail);
    const size_t at = page->html.find(c.rest_html);
    ASSERT_NE(at, std::string::npos) << page->html.substr(0, 400);
    // Past the bound the page has the rest of the line, escaped, then only the closing tags.
    EXPECT_EQ(occurrences(page->html.substr(at), "</p>"), 1u);
    EXPECT_EQ(export_plain(text), rest + "\n");
  }
}

TEST(OutputDeep, InlineTagsNestNoDeeperThanTheBound) {
  const std::string text = std::string(400, '*') + "x" + std::string(400, '*') + "\n";
  auto page = render_html(text, std::nullopt, PictureMode::embed());
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_EQ(occurrences(page->html, "<em>") + occurrences(page->html, "<strong>"), kNestBound);
  EXPECT_NE(page->html.find(">x<"), std::string::npos);
}

}  // namespace
}  // namespace orv_zivu::output
