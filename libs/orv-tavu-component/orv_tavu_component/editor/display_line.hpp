// A line as a row shows it: its text with the inline insertions (inlay hints, the first piece
// of a ghost suggestion) and its colour runs moved to match; and the measuring of it: the x of a
// display column and the display column of a buffer column, both ways.
#pragma once

#include <orv_tavu_component/editor/line_runs.hpp>

#include <orv_gui/text/text.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::editor {

struct InlineInsertion {
  std::string text;
  std::uint64_t offset = 0;  // byte offset in the line, on a character boundary
  RunStyle style;
};

// Kept with a display line for column mapping.
struct InsertionEntry {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::uint64_t chars = 0;
  friend bool operator==(const InsertionEntry&, const InsertionEntry&) = default;
};

struct DisplayLine {
  std::shared_ptr<const std::string> text;
  std::vector<InsertionEntry> insertions;  // in offset order
  std::vector<ColorRun> runs;              // flattened, over the display text
};

// The insertions stably sorted by offset, spliced into the line; the line's runs grow over an
// insertion they span and keep clear of one they only touch.
DisplayLine layout_display_line(std::string_view line, std::vector<InlineInsertion> insertions,
                                std::span<const ColorRun> line_runs);

// The display column of buffer column `column`: the column plus the characters inserted before
// its byte, so a caret at an insertion point stands in front of the inserted text.
std::uint64_t display_column(std::span<const InsertionEntry> insertions, std::string_view line, std::uint64_t column);

// The buffer column of a display column: a column inside an insertion lands at its position.
std::uint64_t buffer_column(std::span<const InsertionEntry> insertions, std::string_view line, std::uint64_t display);

// A shaped display line and the character advance for columns past its end.
struct ShapedDisplayLine {
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const orv_gui::ShapedLine> shaped;
  float char_advance = 0;
};

// The x of display column n from the text's start; past the end, the width plus one advance per
// column.
float x_for_display_column(const ShapedDisplayLine& line, std::uint64_t n);

// The display column whose boundary lies nearest to x (the earlier on a tie), the text's end the
// last candidate.
std::uint64_t display_column_at_x(const ShapedDisplayLine& line, float x);

// The number of Unicode scalar values of a UTF-8 text.
std::uint64_t char_count(std::string_view s);

// The span [x, x + width) that a selection covers on a line with shown range `shown` (display
// text positions, before the inset); none when it covers nothing there.
struct SelectionSpan {
  float x = 0;
  float width = 0;
  friend bool operator==(const SelectionSpan&, const SelectionSpan&) = default;
};
std::optional<SelectionSpan> line_selection_span(std::uint64_t lo, std::uint64_t hi, ByteRange shown, std::string_view line,
                                                 std::span<const InsertionEntry> insertions, const ShapedDisplayLine& shaped);

}  // namespace orv_tavu_component::editor
