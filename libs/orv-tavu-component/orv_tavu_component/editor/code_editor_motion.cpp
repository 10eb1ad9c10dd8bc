// Keyboard movement, added cursors, the next occurrence and pointer presses on the text.
#include <orv_tavu_component/editor/code_editor.hpp>

#include <orv_tavu_component/editor/long_lines.hpp>

#include <orv_gui/window/window.hpp>

namespace orv_tavu_component::editor {

void CodeEditor::move_cursors(Motion motion, std::int64_t amount, bool extend, Cx& cx) {
  const bool vertical = motion == Motion::Up || motion == Motion::Down || motion == Motion::Page;
  std::vector<std::uint8_t> hidden = vertical ? hidden_lines() : std::vector<std::uint8_t>{};
  set_cursors(collect_moved_cursors(buffer_, cursors_, motion, amount, extend, vertical, hidden), cx);
  scroll_to_cursor(scrolls_to_top(motion, amount) ? orv_gui::ScrollStrategy::Top : orv_gui::ScrollStrategy::Bottom);
  cx.notify();
}

void CodeEditor::add_cursor_vertically(bool above, Cx& cx) {
  const std::uint64_t head = primary().head;
  Selection moved = move_selection(buffer_, Selection::caret(head), above ? Motion::Up : Motion::Down, 0, false);
  if (moved.head == head) return;
  std::vector<Selection> list = cursors_;
  list.push_back(Selection::caret(moved.head));
  set_cursors(std::move(list), cx);
  scroll_to_cursor(above ? orv_gui::ScrollStrategy::Top : orv_gui::ScrollStrategy::Bottom);
}

void CodeEditor::select_next(Cx& cx) {
  const Selection p = primary();
  if (p.is_empty()) {
    const ByteRange w = buffer_.word_range_at(p.head);
    std::vector<Selection> list = cursors_;
    list.back() = Selection::range(w.start, w.end);
    set_cursors(std::move(list), cx);
    return;
  }
  const std::string_view text = buffer_.text();
  const std::optional<ByteRange> found = next_occurrence(text, text.substr(p.start(), p.end() - p.start()), p.end());
  if (!found) return;
  for (const Selection& s : cursors_) {
    if (s.start() == found->start && s.end() == found->end) return;
  }
  std::vector<Selection> list = cursors_;
  list.push_back(Selection::range(found->start, found->end));
  set_cursors(std::move(list), cx);
  scroll_to_cursor(orv_gui::ScrollStrategy::Bottom);
  cx.notify();
}

std::optional<std::uint64_t> CodeEditor::hit_test_line(std::uint64_t line, float x, orv_gui::App& cx) const {
  if (line >= buffer_.line_count()) return std::nullopt;
  const DisplayLine shown = display_line(line, cx);
  const ShapedDisplayLine shaped = shaped_display_line(shown, cx);
  const std::uint64_t display = display_column_at_x(shaped, x - text_left);
  // Only the shown part of a long line can be under the pointer.
  const ByteRange part = line_shown_part(buffer_, line, ghost_text);
  const std::string_view text = std::string_view(buffer_.text()).substr(part.start, part.end - part.start);
  const std::uint64_t column = std::min(buffer_column(shown.insertions, text, display), char_count(text));
  return buffer_.point_to_offset(line, column);
}

void CodeEditor::on_line_press(std::uint64_t line, const orv_gui::MouseDownEvent& press, orv_gui::Window& window, Cx& cx) {
  window.input().focus(focus_handle_);
  const std::optional<std::uint64_t> hit = hit_test_line(line, press.position.x, cx);
  if (!hit) return;
  if (press.click_count == 2) {
    const ByteRange w = buffer_.word_range_at(*hit);
    set_cursors({Selection::range(w.start, w.end)}, cx);
  } else if (press.click_count >= 3) {
    const std::uint64_t l = buffer_.line_of_offset(*hit);
    set_cursors({Selection::range(buffer_.line_start(l), buffer_.next_boundary(buffer_.line_end(l)))}, cx);
  } else if (press.modifiers.shift) {
    std::vector<Selection> list = cursors_;
    list.back() = Selection::range(list.back().anchor, *hit);
    set_cursors(std::move(list), cx);
  } else if (press.modifiers.alt) {
    std::vector<Selection> list = cursors_;
    list.push_back(Selection::caret(*hit));
    set_cursors(std::move(list), cx);
  } else {
    selecting_ = true;
    set_cursors({Selection::caret(*hit)}, cx);
  }
}

void CodeEditor::on_secondary_press(std::uint64_t line, float x, orv_gui::Window& window, Cx& cx) {
  window.input().focus(focus_handle_);
  const std::optional<std::uint64_t> hit = hit_test_line(line, x, cx);
  if (!hit) return;
  for (const Selection& s : cursors_) {
    if (!s.is_empty() && s.start() <= *hit && *hit <= s.end()) return;
  }
  set_cursors({Selection::caret(*hit)}, cx);
}

void CodeEditor::on_line_drag(std::uint64_t line, const orv_gui::MouseMoveEvent& move, Cx& cx) {
  if (!selecting_ || move.pressed != orv_gui::MouseButton::Left) return;
  const std::optional<std::uint64_t> hit = hit_test_line(line, move.position.x, cx);
  if (!hit || primary().head == *hit) return;
  std::vector<Selection> list = cursors_;
  list.back() = Selection::range(list.back().anchor, *hit);
  set_cursors(std::move(list), cx);
}

void CodeEditor::end_press(Cx& cx) {
  selecting_ = false;
  (void)cx;
}

}  // namespace orv_tavu_component::editor
