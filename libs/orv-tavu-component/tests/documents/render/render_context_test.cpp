// Child ids of one render, the cell's debug form and the position maps of inline formulas.

#include <orv_tavu_component/documents/render/formula_spans.hpp>
#include <orv_tavu_component/documents/render/render_context.hpp>

#include <gtest/gtest.h>

namespace orv_tavu_component::documents::render {
namespace {

TEST(RenderContext, ChildIdsCountAcrossKindsUnderTheBase) {
  RenderContext rc;
  rc.base_id = orv_gui::ElementId("block", 4);
  EXPECT_EQ(make_child_id(rc, "code").debug(), "block:4/code-0");
  EXPECT_EQ(make_child_id(rc, "math").debug(), "block:4/math-1");
  EXPECT_EQ(make_child_id(rc, "links").debug(), "block:4/links-2");
  EXPECT_EQ(rc.next_id, 3u);
  // A fresh context for the next frame yields the same ids again.
  RenderContext again;
  again.base_id = orv_gui::ElementId("block", 4);
  EXPECT_EQ(make_child_id(again, "code"), orv_gui::ElementId("block", 4).child("code-0"));
}

TEST(RenderContext, CellAtDebugFormAndSizeTable) {
  EXPECT_EQ(fmt::format("{}", CellAt{1, 2, 3}), "CellAt { table: 1, row: 2, column: 3 }");
  const float sizes[] = {11, 12, 13, 14, 16, 20, 24, 32};
  for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(text_size_px(i), sizes[i]) << int(i);
}

// A formula whose 3 source bytes stand as 4 display bytes, then a failed one at source 9 whose
// failure text takes display bytes 10 to 20.
const std::vector<FormulaSpan> spans{{2, 5, 2, 6}, {9, 9, 10, 20}};

TEST(FormulaSpans, DisplayBytesMapBackToTheSource) {
  struct Case {
    size_t display, source;
  };
  const Case cases[] = {
      {0, 0}, {1, 1},            // before the first formula: unchanged
      {2, 2}, {5, 2},            // on the stand-in: the formula's source start
      {6, 5}, {7, 6}, {9, 8},    // after it: shifted back by one
      {10, 9}, {19, 9},          // on the failure text: right after the formula's source
      {20, 9}, {25, 14},         // after the failure text
  };
  for (const Case& c : cases) EXPECT_EQ(display_to_source(spans, c.display), c.source) << c.display;
}

TEST(FormulaSpans, SourceBytesMapToTheDisplay) {
  struct Case {
    size_t source, display;
  };
  const Case cases[] = {
      {0, 0}, {2, 2}, {4, 2},  // a formula's source becomes its stand-in's start
      {5, 6}, {8, 9},          // after it
      {9, 20}, {10, 21},       // at and after the failed formula, past its failure text
  };
  for (const Case& c : cases) EXPECT_EQ(source_to_display(spans, c.source), c.display) << c.source;
  EXPECT_EQ(source_to_display({}, 7), 7u);
  EXPECT_EQ(display_to_source({}, 7), 7u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::render
