// The code editor's display list: one flat list of equal-height rows built from the text, the
// folds and the decorations between lines (code lenses, removed lines of diff hunks, further
// lines of a ghost suggestion, the inline chat box). Folded lines make no row.
#pragma once

#include <orv_tavu_component/editor/folding.hpp>
#include <orv_tavu_component/editor/soft_wrap.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv_tavu_component::editor {

enum class RowKind : std::uint64_t { Line = 0, Lens = 1, Removed = 2, Ghost = 3, Chat = 4, Spacer = 5 };

// A kind and two arguments: Line (line, row of the line: 0 for its first row, k for the k-th row
// it wraps onto), Lens (lens index), Removed (hunk, removed line), Ghost
// (ghost line 1..n), Chat (0, 1 or 2); Spacer uses none.
struct DisplayRow {
  RowKind kind = RowKind::Spacer;
  std::uint64_t a = 0;
  std::uint64_t b = 0;

  static DisplayRow line(std::uint64_t l, std::uint64_t part = 0) { return {RowKind::Line, l, part}; }
  friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};

using SharedText = std::shared_ptr<const std::string>;

struct CodeLens {
  std::vector<SharedText> items;
  std::uint64_t line = 0;
};

// Removed lines drawn above the `count` lines starting at `first_line` that replaced them.
struct DiffHunk {
  std::vector<SharedText> removed;
  std::uint64_t first_line = 0;
  std::uint64_t count = 0;
};

// A suggestion shown at a byte offset of the buffer, not yet part of the text.
struct GhostText {
  SharedText text;
  std::uint64_t offset = 0;
};

// What the row list is built from, as the editor holds it.
struct RowSource {
  const FoldSet* folds = nullptr;
  std::span<const FoldRegion> regions;
  std::span<const CodeLens> code_lenses;
  std::span<const DiffHunk> diff_hunks;
  const std::optional<GhostText>* ghost = nullptr;
  std::optional<std::uint64_t> chat_line;
  // The rows each line wraps onto; none: one row per line.
  const LineWraps* wraps = nullptr;
};

// One byte per line, 1 for a line a folded region hides.
std::vector<std::uint8_t> fold_mask(std::uint64_t line_count, std::span<const FoldRegion> regions, const FoldSet& folds);

// The rows of the text, without the spacer rows the view puts around them.
std::vector<DisplayRow> layout_line_rows(const TextBuffer& buffer, std::span<const std::uint8_t> hidden,
                                         const RowSource& source);

// The line the ghost text belongs to: the last whose start is not after the ghost offset.
std::uint64_t ghost_line(const TextBuffer& buffer, const GhostText& ghost);

// The bytes a Line row shows: the line without its "\n", cut at the ghost offset when a ghost text
// with a line break stands inside it (the rest moves to the last ghost row).
ByteRange line_shown_range(const TextBuffer& buffer, std::uint64_t line, const std::optional<GhostText>& ghost);

// The pieces of the ghost text between its line breaks (piece 0 is shown inline).
std::vector<std::string_view> ghost_pieces(const GhostText& ghost);

// The text of Ghost row k (1 to n): piece k, and on the last row the rest of the ghost line.
// `rest` receives the buffer text that follows the piece on the last row (empty otherwise).
std::string_view ghost_row_piece(const TextBuffer& buffer, const GhostText& ghost, std::uint64_t k,
                                 std::string_view* rest);

// The index of the first row that shows `line`: the first row of the last line at or before it
// that has rows, plus `spacers`; `spacers` alone when there is none.
std::uint64_t row_of_line(std::span<const DisplayRow> rows, std::uint64_t line, std::uint64_t spacers);

}  // namespace orv_tavu_component::editor
