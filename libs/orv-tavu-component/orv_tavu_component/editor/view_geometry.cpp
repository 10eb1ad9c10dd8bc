/*
 * Computes the editor's layout numbers in free functions that share no state. minimap_spans turns
 * a line's colour runs into character columns, minimap_row_spans cuts those for one row of a
 * wrapped line, and minimap_scroll_offset measures a press with the same minimap_row_height that
 * other callers get.
 */
#include <orv_tavu_component/editor/view_geometry.hpp>

#include <orv_tavu_component/editor/display_line.hpp>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::editor {

std::uint64_t decimal_digits(std::uint64_t n) {
  std::uint64_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

std::uint64_t number_columns(std::uint64_t line_count) { return std::max<std::uint64_t>(decimal_digits(line_count), 2); }

float gutter_width(std::uint64_t line_count, std::uint8_t line_numbers, float advance) {
  if (line_numbers == 2) return 5.0f * advance;
  return static_cast<float>(number_columns(line_count) + 6) * advance;
}

std::uint64_t spacer_row_count(float viewport_height, float row_height) {
  const float q = viewport_height * 0.5f / row_height;
  // Written as !(q > 0) so that NaN fails too: a zero row height gives infinity or NaN, which must
  // not reach the integer cast. A viewport of 500 with rows of 20 gives 12.5, so 13 spacers.
  if (!(q > 0) || !std::isfinite(q)) return 0;
  return static_cast<std::uint64_t>(std::ceil(q));
}

std::vector<std::uint64_t> sticky_lines(std::span<const FoldRegion> regions, std::uint64_t top, std::size_t limit) {
  std::vector<std::uint64_t> out;
  for (const FoldRegion& r : regions) {
    if (r.start < top && top <= r.end) out.push_back(r.start);
  }
  // Sorting before the cut keeps the smallest start lines, so for nested regions the outermost
  // scopes survive the limit.
  std::sort(out.begin(), out.end());
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::vector<MinimapSpan> minimap_spans(std::string_view line, std::span<const ColorRun> runs) {
  std::vector<MinimapSpan> out;
  for (const ColorRun& r : runs) {
    if (!r.style.color) continue;
    const std::uint64_t s = std::min<std::uint64_t>(r.start, line.size());
    // s already lies within the line, so the clamp's bounds are in order and e - s can't wrap; a
    // run past the end yields a span of width 0.
    const std::uint64_t e = std::clamp<std::uint64_t>(r.end, s, line.size());
    out.push_back({char_count(line.substr(0, s)), char_count(line.substr(s, e - s)), *r.style.color});
  }
  return out;
}

std::vector<MinimapSpan> minimap_row_spans(std::span<const MinimapSpan> line, std::uint64_t first, std::uint64_t end) {
  std::vector<MinimapSpan> out;
  for (const MinimapSpan& s : line) {
    // For the row [80, 160), a span at column 70 of width 20 is cut to 80..90 and comes out as
    // column 0, width 10.
    const std::uint64_t lo = std::max(s.column, first), hi = std::min(s.column + s.width, end);
    if (hi > lo) out.push_back({lo - first, hi - lo, s.color});
  }
  return out;
}

float minimap_row_height(float column_height, std::size_t row_count, float row_height) {
  const float n = static_cast<float>(std::max<std::size_t>(row_count, 1));
  return std::min(column_height / n, 0.15f * row_height);
}

float minimap_scroll_offset(float y, float column_top, float column_height, std::size_t row_count, float row_height,
                            float viewport_height) {
  const float m = minimap_row_height(column_height, row_count, row_height);
  if (!(m > 0)) return 0;
  const float r = std::max(0.0f, (y - column_top) / m);
  // With minimap rows of 2, list rows of 20 and a viewport of 500, a press 100 below the column's
  // top is row 50: 1000 - 250 gives the offset -750.
  const float top = r * row_height - 0.5f * viewport_height;
  return top > 0 ? -top : 0.0f;
}

}  // namespace orv_tavu_component::editor
