// Which rows and columns of a table the view needs built: the rows whose extent meets the part of
// the block list in view, the columns that can lie inside the table's width, and the cell being
// edited wherever it is. The rest stand as spacers of their size, so a big table costs what shows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace orv_tavu_component::documents::render {

struct RowSpan {
  size_t first = 0;  // body rows [first, last) meet the window
  size_t last = 0;
  bool operator==(const RowSpan&) const = default;
};

// The body rows meeting [top, bottom) (px below the table's top) under a head `head` px tall; a
// row never measured (height 0) counts as `guess`.
RowSpan rows_in_view(std::span<const float> heights, float guess, float head, float top, float bottom);

// Rows [first, last) summed, those never measured as `guess`.
float rows_height(std::span<const float> heights, float guess, size_t first, size_t last);

// How many columns from the first can show in a table at most `width` px wide whose columns are
// each at least `narrowest` px wide.
size_t columns_in_view(size_t columns, float width, float narrowest);

// Indices [0, count) as runs in order, built or stood in for: those in [first, last) and `also`
// are built.
struct IndexRun {
  size_t begin = 0;
  size_t end = 0;
  bool built = false;
  bool operator==(const IndexRun&) const = default;
};
std::vector<IndexRun> index_runs(size_t count, size_t first, size_t last, std::optional<size_t> also);

}  // namespace orv_tavu_component::documents::render
