/*
 * Decides which display rows stand for the buffer's lines and in what order. fold_mask marks the
 * lines hidden by folds, layout_line_rows walks the remaining ones and adds the rows that belong
 * to each, and row_of_line searches the result for a line's row. The ghost functions divide a
 * multi-line suggestion between the line it starts on and the rows below.
 */
#include <orv_tavu_component/editor/display_rows.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::editor {

std::vector<std::uint8_t> fold_mask(std::uint64_t line_count, std::span<const FoldRegion> regions, const FoldSet& folds) {
  std::vector<std::uint8_t> mask(line_count, 0);
  for (const FoldRegion& r : regions) {
    if (!folds.contains(r.start)) continue;
    // The end line is included and the start line stays visible: a folded region 3..6 hides 4, 5
    // and 6.
    for (std::uint64_t l = r.start + 1; l <= r.end && l < line_count; ++l) mask[l] = 1;
  }
  return mask;
}

std::uint64_t ghost_line(const TextBuffer& buffer, const GhostText& ghost) {
  return buffer.line_of_offset(std::min(ghost.offset, buffer.len()));
}

std::vector<DisplayRow> layout_line_rows(const TextBuffer& buffer, std::span<const std::uint8_t> hidden,
                                         const RowSource& source) {
  std::uint64_t ghost_rows = 0;
  std::optional<std::uint64_t> ghost_at;
  if (source.ghost && *source.ghost) {
    const GhostText& g = **source.ghost;
    // The first piece belongs to the line itself, so each newline adds one row.
    ghost_rows = static_cast<std::uint64_t>(std::count(g.text->begin(), g.text->end(), '\n'));
    ghost_at = ghost_line(buffer, g);
  }
  std::vector<DisplayRow> rows;
  rows.reserve(buffer.line_count());
  for (std::uint64_t line = 0; line < buffer.line_count(); ++line) {
    // A hidden line also drops its lenses, removed lines, wraps, ghost and chat rows.
    if (line < hidden.size() && hidden[line]) continue;
    for (std::size_t i = 0; i < source.code_lenses.size(); ++i) {
      if (source.code_lenses[i].line == line) rows.push_back({RowKind::Lens, i, 0});
    }
    for (std::size_t h = 0; h < source.diff_hunks.size(); ++h) {
      const DiffHunk& hunk = source.diff_hunks[h];
      if (hunk.first_line != line) continue;
      for (std::size_t k = 0; k < hunk.removed.size(); ++k) rows.push_back({RowKind::Removed, h, k});
    }
    rows.push_back(DisplayRow::line(line));
    if (source.wraps) {
      // Starts at 1, as row 0 of the line was pushed just above.
      for (std::uint64_t k = 1; k < source.wraps->row_count(line); ++k) rows.push_back(DisplayRow::line(line, k));
    }
    if (ghost_at == line) {
      for (std::uint64_t k = 1; k <= ghost_rows; ++k) rows.push_back({RowKind::Ghost, k, 0});
    }
    if (source.chat_line == line) {
      for (std::uint64_t k = 0; k < 3; ++k) rows.push_back({RowKind::Chat, k, 0});
    }
  }
  return rows;
}

ByteRange line_shown_range(const TextBuffer& buffer, std::uint64_t line, const std::optional<GhostText>& ghost) {
  ByteRange r{buffer.line_start(line), buffer.line_end(line)};
  if (ghost && ghost->text->find('\n') != std::string::npos && ghost->offset >= r.start && ghost->offset < r.end) {
    // The text after a multi-line ghost leaves this line and returns as the rest of the last ghost
    // row.
    r.end = ghost->offset;
  }
  return r;
}

std::vector<std::string_view> ghost_pieces(const GhostText& ghost) {
  std::vector<std::string_view> pieces;
  std::string_view t = *ghost.text;
  for (;;) {
    std::size_t nl = t.find('\n');
    // The pieces are views into the ghost's text and must not outlive it. A trailing newline
    // yields an empty last piece.
    pieces.push_back(t.substr(0, nl));
    if (nl == std::string_view::npos) return pieces;
    t.remove_prefix(nl + 1);
  }
}

std::string_view ghost_row_piece(const TextBuffer& buffer, const GhostText& ghost, std::uint64_t k,
                                 std::string_view* rest) {
  std::vector<std::string_view> pieces = ghost_pieces(ghost);
  const std::uint64_t n = pieces.size() - 1;
  ORV_ASSERT(k >= 1 && k <= n, "a ghost row lies inside its ghost text");
  if (rest) {
    *rest = {};
    if (k == n) {
      const std::uint64_t at = std::min(ghost.offset, buffer.len());
      const std::uint64_t end = buffer.line_end(ghost_line(buffer, ghost));
      *rest = std::string_view(buffer.text()).substr(at, end - std::min(at, end));
    }
  }
  return pieces[k];
}

std::uint64_t row_of_line(std::span<const DisplayRow> rows, std::uint64_t line, std::uint64_t spacers) {
  for (std::size_t i = rows.size(); i > 0; --i) {
    const DisplayRow& r = rows[i - 1];
    if (r.kind == RowKind::Line && r.a <= line && r.b == 0) return (i - 1) + spacers;
  }
  return spacers;
}

}  // namespace orv_tavu_component::editor
