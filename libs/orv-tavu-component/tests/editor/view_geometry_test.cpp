// The view's arithmetic: spacer rows of typewriter mode, the scopes of the sticky rows, and the
// minimap's rows and scroll target.
#include <orv_tavu_component/editor/view_geometry.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv_tavu_component::editor {
namespace {

TEST(ViewGeometry, SpacerRowsAreHalfAViewportRoundedUp) {
  EXPECT_EQ(spacer_row_count(300, 26), 6u) << "ceil(150 / 26)";
  EXPECT_EQ(spacer_row_count(260, 26), 5u);
  EXPECT_EQ(spacer_row_count(0, 26), 0u);
  EXPECT_EQ(spacer_row_count(-40, 26), 0u);
  EXPECT_EQ(spacer_row_count(std::numeric_limits<float>::quiet_NaN(), 26), 0u);
  EXPECT_EQ(spacer_row_count(300, 0), 0u) << "no row height, no spacers";
}

TEST(ViewGeometry, StickyLinesAreTheOutermostScopesOfTheTopLine) {
  const std::vector<FoldRegion> nested{{1, 40}, {10, 30}, {20, 26}, {22, 25}, {27, 29}};
  EXPECT_EQ(sticky_lines(nested, 25, 3), (std::vector<std::uint64_t>{1, 10, 20}));
  EXPECT_EQ(sticky_lines(nested, 22, 3), (std::vector<std::uint64_t>{1, 10, 20})) << "a region starting on the top line shows no row";
  EXPECT_EQ(sticky_lines(nested, 1, 3), (std::vector<std::uint64_t>{}));
  EXPECT_EQ(sticky_lines(nested, 41, 3), (std::vector<std::uint64_t>{}));
}

TEST(ViewGeometry, MinimapRowsShareTheColumnUpToAFractionOfARow) {
  EXPECT_FLOAT_EQ(minimap_row_height(500, 10000, 20), 0.05f);
  EXPECT_FLOAT_EQ(minimap_row_height(500, 20, 20), 3.0f) << "0.15 of a 20 px row";
  EXPECT_FLOAT_EQ(minimap_row_height(500, 0, 20), 3.0f) << "an empty list counts one row";
}

TEST(ViewGeometry, MinimapPressesCentreTheirRowAndNeverScrollAboveTheTop) {
  // 1000 rows of 20 px in a 500 px column: 0.5 px a minimap row; the viewport is 400 px.
  EXPECT_FLOAT_EQ(minimap_scroll_offset(100, 100, 500, 1000, 20, 400), 0) << "the very top";
  EXPECT_FLOAT_EQ(minimap_scroll_offset(50, 100, 500, 1000, 20, 400), 0) << "above the column";
  EXPECT_FLOAT_EQ(minimap_scroll_offset(150, 100, 500, 1000, 20, 400), -(100 * 20 - 200.0f)) << "row 100 centred";
}

TEST(ViewGeometry, MinimapSpansCountCharacters) {
  const theme::Hsla red{0, 1, 0.5f, 1};
  const std::vector<ColorRun> runs{{0, 2, RunStyle{}}, {2, 6, RunStyle{.color = red}}};
  // "é" is two bytes: the run from byte 2 starts at column 1.
  EXPECT_EQ(minimap_spans("\xC3\xA9" "abcd", runs), (std::vector<MinimapSpan>{{1, 4, red}})) << "runs without a colour drop out";
}

}  // namespace
}  // namespace orv_tavu_component::editor
