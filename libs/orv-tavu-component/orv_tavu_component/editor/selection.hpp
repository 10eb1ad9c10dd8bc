// The code editor's cursors: one selection per cursor, the rules that keep the cursor list sorted
// and free of overlaps, the application of a batch of edits, and host anchors.
#pragma once

#include <orv_tavu_component/editor/text_buffer.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv_tavu_component::editor {

// Which row a caret where a line wraps stands on: the next row's start, or the previous row's end
// when the user put it there (End, a click past a row's end, a vertical move to a shorter row).
enum class Affinity : std::uint8_t { Downstream = 0, Upstream = 1 };

struct Selection {
  // The column vertical movement aims at; only up, down and page movements set it.
  std::optional<std::uint64_t> goal_column;
  std::uint64_t anchor = 0;
  std::uint64_t head = 0;
  // The x from a row's start that moving by the rows of wrapped lines aims at.
  std::optional<float> goal_x;
  // The row of the head where the line wraps at it; a caret anywhere else ignores it.
  Affinity affinity = Affinity::Downstream;

  static Selection caret(std::uint64_t offset) { return {std::nullopt, offset, offset}; }
  static Selection range(std::uint64_t anchor, std::uint64_t head) { return {std::nullopt, anchor, head}; }

  std::uint64_t start() const { return std::min(anchor, head); }
  std::uint64_t end() const { return std::max(anchor, head); }
  bool is_empty() const { return anchor == head; }
  bool is_reversed() const { return head < anchor; }

  friend bool operator==(const Selection&, const Selection&) = default;
};

// One replacement: the bytes start..end (exclusive) become `text`.
struct TextEdit {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string text;

  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// Host-given offsets; an entry's index is its identity, so entries only ever become absent.
using AnchorList = std::vector<std::optional<std::uint64_t>>;

// The cursor list after sorting by start and merging overlapping or identical selections, with
// the selection that holds the incoming primary (the last one) moved to the end.
std::vector<Selection> normalize_cursors(std::vector<Selection> cursors);

// The primary cursor: the last of the list.
const Selection& primary_cursor(std::span<const Selection> cursors);

// Applies edits that do not overlap (touching is allowed), all given in the coordinates of the
// text before the batch; returns, in the given order, a caret after each edit's new text.
std::vector<Selection> apply_edits(TextBuffer& buffer, std::span<const TextEdit> edits);

// The lines the selections cover, ascending without repeats; a non-empty selection that ends at
// a line's start does not cover that line.
std::vector<std::uint64_t> selected_lines(const TextBuffer& buffer, std::span<const Selection> cursors);

// One anchor per offset; an offset past the text or inside a character gives an absent anchor
// and an error log line.
AnchorList anchors_from_offsets(const TextBuffer& buffer, std::span<const std::uint64_t> offsets);

}  // namespace orv_tavu_component::editor
