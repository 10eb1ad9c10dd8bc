/*
 * Works out which rows and columns of a table are in view, how tall a range of rows is, and how a
 * range of indices splits into built and unbuilt runs. The functions keep no state, and a height
 * of 0 counts as the caller's guess.
 */
#include <orv_tavu_component/documents/render/table_window.hpp>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::documents::render {

namespace {
// Summed in double: a table of half a million rows is taller than a float counts in whole pixels.
double row_height_or(std::span<const float> heights, size_t i, float guess) { return heights[i] > 0 ? heights[i] : guess; }
}  // namespace

// With heights 20, 0 and 30, a guess of 10, a head of 15 and a view from 35 to 45, row 0 ends at
// 35 and is skipped, row 1 fills 35 to 45, and the result is 1 to 2.
RowSpan rows_in_view(std::span<const float> heights, float guess, float head, float top, float bottom) {
  const size_t n = heights.size();
  double y = head;
  size_t i = 0;
  while (i < n && y + row_height_or(heights, i, guess) <= top) y += row_height_or(heights, i++, guess);
  RowSpan span{i, i};
  while (span.last < n && y < bottom) y += row_height_or(heights, span.last++, guess);
  return span;
}

float rows_height(std::span<const float> heights, float guess, size_t first, size_t last) {
  double sum = 0;
  for (size_t i = first; i < last && i < heights.size(); ++i) sum += row_height_or(heights, i, guess);
  return static_cast<float>(sum);
}

size_t columns_in_view(size_t columns, float width, float narrowest) {
  if (narrowest <= 0 || !std::isfinite(width)) return columns;
  // One more for a column cut by the right edge.
  const double fit = std::ceil(std::max(0.0f, width) / narrowest) + 1;
  // A width of 500 with columns at least 120 wide gives 5 + 1 = 6. Comparing as doubles first
  // keeps a huge quotient out of the cast.
  return fit >= static_cast<double>(columns) ? columns : static_cast<size_t>(fit);
}

std::vector<IndexRun> index_runs(size_t count, size_t first, size_t last, std::optional<size_t> also) {
  // `last` is clamped first, so that `first <= last <= count` holds for all the runs below.
  last = std::min(last, count);
  first = std::min(first, last);
  std::vector<IndexRun> runs;
  auto add = [&](size_t b, size_t e, bool built) {
    if (b >= e) return;
    // Joins touching runs of one kind: for 10 entries with 3 to 6 in view, an `also` of 6 gives
    // one built run 3 to 7, while 8 gives a separate run 8 to 9.
    if (!runs.empty() && runs.back().built == built && runs.back().end == b) runs.back().end = e;
    else runs.push_back(IndexRun{b, e, built});
  };
  const bool extra = also && *also < count && (*also < first || *also >= last);
  if (extra && *also < first) {
    add(0, *also, false);
    add(*also, *also + 1, true);
    add(*also + 1, first, false);
  } else {
    add(0, first, false);
  }
  add(first, last, true);
  if (extra && *also >= last) {
    add(last, *also, false);
    add(*also, *also + 1, true);
    add(*also + 1, count, false);
  } else {
    add(last, count, false);
  }
  return runs;
}

}  // namespace orv_tavu_component::documents::render
