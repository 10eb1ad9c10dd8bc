// Keyboard movement of the code editor's cursors: one selection moved by one motion, and all
// cursors moved at once with vertical motions stepping over folded lines.
#pragma once

#include <orv_tavu_component/editor/selection.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orv_tavu_component::editor {

enum class Motion : std::uint8_t {
  Left = 0,
  Right = 1,
  Up = 2,
  Down = 3,
  WordLeft = 4,
  WordRight = 5,
  LineStart = 6,
  LineEnd = 7,
  DocumentStart = 8,
  DocumentEnd = 9,
  Page = 10,
};

// A page is always this many lines, whatever the view's height.
inline constexpr std::int64_t page_lines = 20;

// The moved selection; `amount` is the signed line count of Page and unused otherwise. Vertical
// motions keep the goal column, every other motion drops it.
Selection move_selection(const TextBuffer& buffer, const Selection& s, Motion motion, std::int64_t amount, bool extend);

// One moved selection per cursor, in order. With `skip_hidden`, a head that lands on a hidden
// line (mask byte 1) moves again until it stands on a visible line or stops moving.
std::vector<Selection> collect_moved_cursors(const TextBuffer& buffer, std::span<const Selection> cursors, Motion motion,
                                             std::int64_t amount, bool extend, bool skip_hidden,
                                             std::span<const std::uint8_t> hidden);

// Whether the cursor's row is brought into view at the top edge (else at the bottom).
bool scrolls_to_top(Motion motion, std::int64_t amount);

// The first occurrence of `needle` after `from`, else the first from the text's start.
std::optional<ByteRange> next_occurrence(std::string_view text, std::string_view needle, std::uint64_t from);

}  // namespace orv_tavu_component::editor
