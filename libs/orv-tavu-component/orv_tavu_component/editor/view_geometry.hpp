// The arithmetic of the code editor's view that needs no element: the gutter's widths, the
// spacer rows of typewriter mode, the scopes the sticky rows name, and the minimap's rows, spans
// and scroll target.
#pragma once

#include <orv_tavu_component/editor/folding.hpp>
#include <orv_tavu_component/editor/line_runs.hpp>
#include <orv_tavu_component/theme/color.hpp>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orv_tavu_component::editor {

// Decimal digits of n (1 for 0).
std::uint64_t decimal_digits(std::uint64_t n);

// The width of the line-number column in advances: the digits of the line count, at least 2.
std::uint64_t number_columns(std::uint64_t line_count);

// The whole gutter: (D + 6) advances with numbers, 5 in the narrow mode 2.
float gutter_width(std::uint64_t line_count, std::uint8_t line_numbers, float advance);

// The spacers before and after the text in typewriter mode: half a viewport of rows, 0 when the
// quotient is negative or undefined.
std::uint64_t spacer_row_count(float viewport_height, float row_height);

// The start lines of the regions that hold `top` (start < top <= end), ascending, at most `limit`.
std::vector<std::uint64_t> sticky_lines(std::span<const FoldRegion> regions, std::uint64_t top, std::size_t limit);

// One coloured stretch of a minimap row, in characters.
struct MinimapSpan {
  std::uint64_t column = 0;
  std::uint64_t width = 0;
  theme::Hsla color;
  friend bool operator==(const MinimapSpan&, const MinimapSpan&) = default;
};

// The coloured runs of a line as character stretches.
std::vector<MinimapSpan> minimap_spans(std::string_view line, std::span<const ColorRun> runs);

// The stretch [first, end) of a line's spans, in the columns of a row that starts at `first`: what
// a row of a wrapped line shows.
std::vector<MinimapSpan> minimap_row_spans(std::span<const MinimapSpan> line, std::uint64_t first, std::uint64_t end);

// The height of one minimap row: the column's height shared by the rows, at most 0.15 of a row.
float minimap_row_height(float column_height, std::size_t row_count, float row_height);

// The list offset (0 or negative) that centres the row under a minimap press at `y`.
float minimap_scroll_offset(float y, float column_top, float column_height, std::size_t row_count, float row_height,
                            float viewport_height);

}  // namespace orv_tavu_component::editor
