// Which rows and columns of a table are built for a place of the view: the rows meeting the
// window, the columns that fit, the edited cell wherever it is, and spacers for the rest.
#include <orv_tavu_component/documents/render/table_window.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace orv_tavu_component::documents::render {
namespace {

// Checks the arithmetic that turns a scroll window into a half-open span of body rows. Window
// edges are measured from the table's top, head included, so the 30 px head comes off first: 35 to
// 55 becomes 5 to 25 and meets rows 0, 1 and 2. With 40 to 55 the window starts at 10, exactly
// where row 0 ends, so the span is {1, 3}. Heights of 0 take the guessed height passed beside
// them.
TEST(TableWindow, RowsMeetingTheWindow) {
  struct Case {
    const char* name;
    std::vector<float> heights;
    float top, bottom;
    RowSpan want;
  };
  // A head of 30 px, then rows of 10 px (0: never measured, guessed as 10).
  const std::vector<float> tens(100, 10.0f);
  std::vector<float> mixed(100, 0.0f);
  // Row 3 alone is measured. Rows 0 to 2 fill 30 to 60, row 3 fills 60 to 110, and rows 4 and 5
  // follow at 110 and 120, so a window of 110 to 125 gives {4, 6}.
  mixed[3] = 50;
  const Case cases[] = {
      {"the top of the table", tens, 0, 60, {0, 3}},
      {"a window inside the head builds no body row", tens, 0, 30, {0, 0}},
      {"a row cut at either edge is built", tens, 35, 55, {0, 3}},
      {"a row ending on the window's top is not", tens, 40, 55, {1, 3}},
      {"the middle", tens, 530, 560, {50, 53}},
      {"past the end", tens, 5000, 6000, {100, 100}},
      {"above the table", tens, -500, -100, {0, 0}},
      {"the whole table", tens, -100, 5000, {0, 100}},
      {"a tall measured row moves the rest down", mixed, 110, 125, {4, 6}},
      {"no rows", {}, 0, 100, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows_in_view(c.heights, 10, 30, c.top, c.bottom), c.want) << c.name;
  // Four guessed rows of 10 and the measured 50 make 90. The next call stops at row 100, so 95
  // rows of 10 make 950.
  EXPECT_FLOAT_EQ(rows_height(mixed, 10, 0, 5), 90);
  EXPECT_FLOAT_EQ(rows_height(mixed, 10, 5, 200), 950) << "clamped to the rows there are";
}

TEST(TableWindow, ColumnsThatFit) {
  // The result is capped by the count: 800 px would hold far more than three columns.
  EXPECT_EQ(columns_in_view(3, 800, 24), 3u);
  EXPECT_EQ(columns_in_view(1000, 800, 24), 35u) << "34 columns fill 816 px, and one more for the cut edge";
  // A view with no width still yields one column, not zero.
  EXPECT_EQ(columns_in_view(1000, 0, 24), 1u);
  EXPECT_EQ(columns_in_view(1000, 800, 0), 1000u) << "no least width: every column";
}

TEST(TableWindow, RunsKeepTheEditedIndexWherever) {
  struct Case {
    const char* name;
    size_t count, first, last;
    std::optional<size_t> also;
    std::vector<IndexRun> want;
  };
  // The runs cover 0 to count in order without gaps, and the flag says whether a run is built or a
  // spacer. Empty runs are left out, so "all built" has no spacers. An edited index touching the
  // window widens it, as 4 turns {2, 4} into {2, 5}; one further off gets a run of its own.
  const Case cases[] = {
      {"all built", 5, 0, 5, std::nullopt, {{0, 5, true}}},
      {"spacers around the window", 10, 3, 6, std::nullopt, {{0, 3, false}, {3, 6, true}, {6, 10, false}}},
      {"the edited index above", 10, 5, 7, 1, {{0, 1, false}, {1, 2, true}, {2, 5, false}, {5, 7, true}, {7, 10, false}}},
      {"the edited index below", 10, 0, 2, 9, {{0, 2, true}, {2, 9, false}, {9, 10, true}}},
      {"next to the window it joins it", 10, 2, 4, 4, {{0, 2, false}, {2, 5, true}, {5, 10, false}}},
      {"inside the window", 10, 2, 4, 3, {{0, 2, false}, {2, 4, true}, {4, 10, false}}},
      {"a window past the end is clamped", 4, 2, 99, std::nullopt, {{0, 2, false}, {2, 4, true}}},
      {"an empty window", 4, 4, 4, std::nullopt, {{0, 4, false}}},
      {"an edited index out of range is none", 4, 0, 1, 7, {{0, 1, true}, {1, 4, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(index_runs(c.count, c.first, c.last, c.also), c.want) << c.name;
}

}  // namespace
}  // namespace orv_tavu_component::documents::render
