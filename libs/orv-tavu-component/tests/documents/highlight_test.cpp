// Colouring of Markdown source lines.
#include <orv_tavu_component/documents/markdown/highlight.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace orv_tavu_component::documents::markdown {
namespace {

const char* kKinds[] = {"strong", "emphasis", "strike", "code", "link", "heading", "quote", "marker"};

// "kind:start-end" per span, with the colour's palette name, weight, italic and strike marks.
std::string styled(const std::string& text) {
  theme::Palette p = theme::build_light_palette(false).palette;
  // Distinct colours, so that each can be named back.
  const std::pair<const char*, theme::Hsla*> named[] = {{"fg", &p.fg},         {"muted", &p.fg_muted},
                                                        {"subtle", &p.fg_subtle}, {"link", &p.link},
                                                        {"sunken", &p.sunken}};
  float hue = 0.05f;
  for (const auto& [n, c] : named) *c = theme::Hsla{hue += 0.1f, 0.5f, 0.5f, 1.0f};
  auto name = [&](const theme::Hsla& c) -> std::string {
    for (const auto& [n, v] : named)
      if (*v == c) return n;
    return "?";
  };
  std::vector<HighlightSpan> raw = highlight_spans(text);
  std::vector<StyledSpan> spans = styled_source_spans(text, p);
  std::string out;
  for (size_t i = 0; i < spans.size(); ++i) {
    const StyledSpan& s = spans[i];
    out += fmt::format("{}{}:{}-{} {}{}{}{}{}", out.empty() ? "" : "; ", kKinds[static_cast<int>(raw[i].kind)], s.start,
                       s.end, name(s.color), s.weight ? fmt::format(" w{}", *s.weight) : "", s.italic ? " i" : "",
                       s.strikethrough ? " x" : "", s.background ? " on " + name(*s.background) : "");
  }
  return out;
}

struct Case {
  std::string text;
  std::string expected;
};
class HighlightCases : public ::testing::TestWithParam<Case> {};
TEST_P(HighlightCases, ColourTheSource) { EXPECT_EQ(styled(GetParam().text), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Lines, HighlightCases,
    ::testing::Values(Case{"# Title", "heading:0-7 fg w700; marker:0-2 subtle"},
                      Case{"###### Six **x**",
                           "heading:0-16 muted w700; marker:0-7 subtle; strong:11-16 muted w700; marker:11-13 subtle; "
                           "marker:14-16 subtle"},
                      Case{"#Title", ""}, Case{"**a**", "strong:0-5 fg w700; marker:0-2 subtle; marker:3-5 subtle"},
                      Case{"~~a~~", "strike:2-3 muted x; marker:0-2 subtle; marker:3-5 subtle"},
                      Case{"`a`", "code:0-3 fg on sunken; marker:0-1 subtle; marker:2-3 subtle"},
                      Case{"[a](b)", "link:0-6 link; marker:0-1 subtle; marker:2-6 subtle"},
                      Case{"> quote", "quote:0-7 muted; marker:0-2 subtle"}, Case{"plain text", ""}, Case{"", ""},
                      Case{"\\(x\\)", ""},
                      Case{"***a***", "emphasis:0-7 fg i; marker:0-1 subtle; marker:6-7 subtle; strong:1-6 fg w700; "
                                      "marker:1-3 subtle; marker:4-6 subtle"}));

TEST(MarkerWidth, TakesTheLeadingRunUpToHalfTheSpan) {
  EXPECT_EQ(marker_width("**a**", HighlightKind::Strong), 2u);
  EXPECT_EQ(marker_width("*a*", HighlightKind::Emphasis), 1u);
  EXPECT_EQ(marker_width("***a***", HighlightKind::Emphasis), 1u);
  EXPECT_EQ(marker_width("``a``", HighlightKind::Code), 2u);
  EXPECT_EQ(marker_width("~~a~~", HighlightKind::Strike), 2u);
  EXPECT_EQ(marker_width("**", HighlightKind::Strong), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::markdown
