/*
 * Computes where cursors land after a motion, without changing the buffer or the selections passed
 * in. move_selection handles one cursor and one step; collect_moved_cursors applies it to each
 * cursor in order and repeats it to get past hidden lines. The rest decides the scroll direction
 * of a motion and finds the next match of a text.
 */
#include <orv_tavu_component/editor/motion.hpp>

namespace orv_tavu_component::editor {

Selection move_selection(const TextBuffer& buffer, const Selection& s, Motion motion, std::int64_t amount, bool extend) {
  // A plain horizontal step first collapses a selection to its side.
  if (!extend && !s.is_empty()) {
    // Only these two motions collapse; the others start from the head even when text is selected.
    if (motion == Motion::Left) return Selection::caret(s.start());
    if (motion == Motion::Right) return Selection::caret(s.end());
  }
  const std::uint64_t h = s.head;
  std::uint64_t n = h;
  // Stays unset for horizontal motions, so the next vertical one starts from the column it finds.
  std::optional<std::uint64_t> goal;
  switch (motion) {
    case Motion::Left: n = buffer.prev_boundary(h); break;
    case Motion::Right: n = buffer.next_boundary(h); break;
    case Motion::WordLeft: n = buffer.word_start(h); break;
    case Motion::WordRight: n = buffer.word_end(h); break;
    case Motion::LineStart: {
      const std::uint64_t line = buffer.line_of_offset(h);
      const std::uint64_t first = buffer.line_start(line) + buffer.line_indent(line);
      // Toggles: on a line starting at 100 with an indent of 4, offset 110 goes to 104, then 100,
      // then 104 again.
      n = h == first ? buffer.line_start(line) : first;
      break;
    }
    case Motion::LineEnd: n = buffer.line_end(buffer.line_of_offset(h)); break;
    case Motion::DocumentStart: n = 0; break;
    case Motion::DocumentEnd: n = buffer.len(); break;
    case Motion::Up:
    case Motion::Down:
    case Motion::Page: {
      const Point p = buffer.offset_to_point(h);
      // The wanted column is carried from move to move, not replaced by the column reached, so a
      // run of vertical moves keeps aiming at the first one.
      goal = s.goal_column.value_or(p.column);
      const std::int64_t step = motion == Motion::Up ? -1 : motion == Motion::Down ? 1 : amount;
      const std::int64_t target = static_cast<std::int64_t>(p.line) + step;
      if (target < 0) n = 0;
      else if (static_cast<std::uint64_t>(target) >= buffer.line_count()) n = buffer.len();
      else n = buffer.point_to_offset(static_cast<std::uint64_t>(target), *goal);
      break;
    }
  }
  return Selection{goal, extend ? s.anchor : n, n};
}

std::vector<Selection> collect_moved_cursors(const TextBuffer& buffer, std::span<const Selection> cursors, Motion motion,
                                             std::int64_t amount, bool extend, bool skip_hidden,
                                             std::span<const std::uint8_t> hidden) {
  auto is_hidden = [&](std::uint64_t offset) {
    const std::uint64_t line = buffer.line_of_offset(offset);
    // Lines past the end of the table count as shown.
    return line < hidden.size() && hidden[line] != 0;
  };
  std::vector<Selection> out;
  out.reserve(cursors.size());
  for (const Selection& c : cursors) {
    Selection moved = move_selection(buffer, c, motion, amount, extend);
    while (skip_hidden && is_hidden(moved.head)) {
      Selection again = move_selection(buffer, moved, motion, amount, extend);
      // At either end of the document a step no longer moves the head; the cursor then stays
      // there, even on a hidden line.
      if (again.head == moved.head) break;
      moved = again;
    }
    out.push_back(moved);
  }
  return out;
}

bool scrolls_to_top(Motion motion, std::int64_t amount) {
  switch (motion) {
    case Motion::Left:
    case Motion::Up:
    case Motion::WordLeft:
    case Motion::LineStart:
    case Motion::DocumentStart: return true;
    // Only a page's sign tells its direction; an amount of 0 does not count as upwards.
    case Motion::Page: return amount < 0;
    default: return false;
  }
}

// Searches on from the given offset, then wraps to the start. In "ab ab", looking for "ab" from 3
// gives [3, 5) and from 4 gives [0, 2). An offset past the end also wraps.
std::optional<ByteRange> next_occurrence(std::string_view text, std::string_view needle, std::uint64_t from) {
  if (needle.empty()) return std::nullopt;
  std::size_t at = text.find(needle, from);
  if (at == std::string_view::npos) at = text.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return ByteRange{at, at + needle.size()};
}

}  // namespace orv_tavu_component::editor
