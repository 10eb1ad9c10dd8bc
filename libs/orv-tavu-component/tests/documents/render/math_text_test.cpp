// Inline formulas in text: the room each one takes, the failure text in danger with its warning,
// a tall formula raising every line, and where a wrapped run puts its formula.
#include "../../controls/controls_window.hpp"

#include "display_blocks.hpp"

#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/render/blocks.hpp>
#include <orv_tavu_component/documents/render/math_text.hpp>

#include <orv_gui/elements/elements.hpp>

#include <cmath>

namespace orv_tavu_component::documents::render {
namespace {

using fixture::blocks_of;

TEST(MathTextRules, NoBreakSpacesPerFormula) {
  struct Case {
    float w, w0;
    size_t k;
  };
  const Case cases[] = {{0.2f, 1, 1}, {3.1f, 1, 4}, {3, 1, 3}, {0, 4, 1}, {10, 4, 3}, {5, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(placeholder_count(c.w, c.w0), c.k) << c.w << " " << c.w0;
}

struct MathTexts : testing::ControlsWindow {
  void show_markdown(std::string_view md, float width = 480) {
    tree::Blocks blocks = blocks_of(md);
    show([this, blocks, width] {
      RenderContext rc;
      rc.base_id = orv_gui::ElementId("doc");
      return orv_gui::AnyElement(orv_gui::div()
                                     .with_style([width](orv_gui::StyleRefinement& s) {
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       s.width = orv_gui::px(width);
                                       s.text.font_family = "DejaVu Sans";
                                       s.text.font_size = orv_gui::px(14);
                                       s.text.line_height = orv_gui::LineHeight::of(orv_gui::px(20));
                                     })
                                     .children(render_blocks(rc, blocks, cx.app())));
    });
    for (int i = 0; i < 5 && window->is_dirty(); ++i) draw_now();
  }
};

TEST_F(MathTexts, AFormulaThatCannotBeSetShowsItsTeXAndTheReasonInDanger) {
  lines.clear();
  show_markdown("Before $\\frac{a$ after.\n");
  const theme::Palette& p = theme::Theme::global(cx.app()).colors.palette;
  bool danger = false;
  for (const auto* l : painted<orv_gui::TextLinePrim>()) {
    EXPECT_NE(l->text().find("\\frac{a"), std::string_view::npos) << "the TeX stays";
    for (const orv_gui::TextSpan& s : l->spans)
      if (s.color == theme::to_gui(p.danger)) danger = l->text().substr(s.start - l->start, s.end - s.start).starts_with(" (");
  }
  EXPECT_TRUE(danger);
  EXPECT_GE(count_logged("markdown: an inline formula shows as TeX, unset"), 1u);
  EXPECT_TRUE(painted<orv_gui::ImagePrim>().empty());
}

// A formula that sets to nothing (a line break alone, an empty group) paints nothing and says
// nothing of it; the CommonMark examples' line of escapes holds one, a \[\\\] b.
TEST_F(MathTexts, AFormulaThatSetsToNothingPaintsNothingQuietly) {
  for (const char* md : {"a \\[\\\\\\] b\n", "c $\\\\$ d\n", "e ${}$ f\n"}) {
    SCOPED_TRACE(md);
    lines.clear();
    show_markdown(md);
    EXPECT_EQ(count_logged("did not paint"), 0u);
    EXPECT_TRUE(painted<orv_gui::ImagePrim>().empty());
    std::string shown;
    for (const auto* l : painted<orv_gui::TextLinePrim>()) shown += std::string(l->text());
    EXPECT_NE(shown.find_first_of("abcdef"), std::string::npos) << "the words around it are drawn";
  }
}

TEST_F(MathTexts, ATallFormulaSetsTheHeightOfEveryLine) {
  show_markdown("Low $\\sum_{k=1}^{n} \\frac{k^2}{\\sqrt{k}}$ then some words that run onto a second line of the paragraph.\n", 260);
  auto images = painted<orv_gui::ImagePrim>();
  ASSERT_EQ(images.size(), 1u);
  // The picture is the formula's height rounded up to whole pixels.
  const float h = images[0]->bounds.size.height;
  ASSERT_GT(h, 20) << "taller than the text style's line";
  std::vector<float> tops;
  for (const auto* l : painted<orv_gui::TextLinePrim>()) {
    EXPECT_FLOAT_EQ(std::ceil(l->line_height), h);
    tops.push_back(l->origin.y);
  }
  ASSERT_GE(tops.size(), 2u);
  EXPECT_FLOAT_EQ(std::ceil(tops[1] - tops[0]), h);
  // The formula is centred in its line.
  EXPECT_NEAR(images[0]->bounds.origin.y, tops[0], 0.5f);
}

TEST(MathTextRules, AWrappedRunPutsItsFormulaAtTheLeftOfTheLineWhereItEnds) {
  // Two lines of 100 px: the run of four no-break spaces (10 px each) starts at 90 px on the
  // first line and ends on the second.
  orv_gui::ShapedLine shaped;
  shaped.text = "abcdefghi\u00A0\u00A0\u00A0\u00A0z";
  for (uint32_t b = 0, i = 0; b <= shaped.text.size(); ++i) {
    shaped.stops.push_back({b, 10.0f * static_cast<float>(i)});
    if (b == shaped.text.size()) break;
    b += b >= 9 && b < 17 ? 2 : 1;
  }
  shaped.width = shaped.stops.back().x;
  auto line = std::make_shared<const orv_gui::ShapedLine>(shaped);
  orv_gui::WrappedText text(line, {{0, 11, 0, 100, 0}, {11, 18, 100, 40, 0}}, 20, 100.0f);
  const FormulaPlacement f{nullptr, 24, 16, 9, 17};
  std::optional<orv_gui::Bounds> b = formula_bounds(text, f, 10);
  ASSERT_TRUE(b);
  // On the second line, from its left edge to the end of the last space: 30 px wide.
  EXPECT_FLOAT_EQ(b->origin.x, 0 + (30 - 24) / 2.0f);
  EXPECT_FLOAT_EQ(b->origin.y, 20 + (20 - 16) / 2.0f);
}

}  // namespace
}  // namespace orv_tavu_component::documents::render
