// Keyboard movement, added cursors, the next occurrence and pointer presses on the text.
#include <orv_tavu_component/editor/code_editor.hpp>

#include <orv_tavu_component/editor/long_lines.hpp>
#include <orv_tavu_component/theme/palette.hpp>

#include <orv_gui/window/window.hpp>

namespace orv_tavu_component::editor {

void CodeEditor::move_cursors(Motion motion, std::int64_t amount, bool extend, Cx& cx) {
  const bool vertical = motion == Motion::Up || motion == Motion::Down || motion == Motion::Page;
  // Rows of wrapped lines move by rows, over the rows of the text as it is now.
  if (vertical || motion == Motion::LineStart || motion == Motion::LineEnd) rebuild_rows(cx);
  if ((vertical || motion == Motion::LineStart || motion == Motion::LineEnd) && wraps_.any_wrapped()) {
    set_cursors(move_by_rows(motion, amount, extend, cx), cx);
  } else {
    std::vector<std::uint8_t> hidden = vertical ? hidden_lines() : std::vector<std::uint8_t>{};
    set_cursors(collect_moved_cursors(buffer_, cursors_, motion, amount, extend, vertical, hidden), cx);
  }
  scroll_to_cursor(scrolls_to_top(motion, amount) ? orv_gui::ScrollStrategy::Top : orv_gui::ScrollStrategy::Bottom);
  cx.notify();
}

namespace {

// The colours of insertions do not matter where only their lengths are counted.
const theme::Palette& plain_palette() {
  static const theme::Palette plain = theme::build_light_palette(false).palette;
  return plain;
}

// Whether a row that the line wraps after ends in a space: its end is then before that space.
bool row_ends_in_space(std::string_view display, std::uint32_t start, std::uint32_t end) {
  return end > start && end <= display.size() && (display[end - 1] == ' ' || display[end - 1] == '\t');
}

}  // namespace

std::pair<std::uint64_t, Affinity> CodeEditor::row_edge(std::uint64_t line, std::uint64_t part, bool end_of_row) const {
  const ByteRange shown = line_shown_part(buffer_, line, ghost_text);
  const std::string_view text = std::string_view(buffer_.text()).substr(shown.start, shown.end - shown.start);
  const DisplayLine d = layout_display_line(text, line_insertions(line, plain_palette()), {});
  const std::span<const std::uint32_t> breaks = wraps_.breaks(line);
  const auto [start, end] = row_part_bytes(breaks, part, d.text->size());
  const std::string_view dt = *d.text;
  const std::uint64_t c0 = char_count(dt.substr(0, start)), c1 = char_count(dt.substr(0, end));
  auto at = [&](std::uint64_t display) {
    return buffer_.point_to_offset(line, std::min(buffer_column(d.insertions, text, display), char_count(text)));
  };
  if (!end_of_row) return {at(c0), Affinity::Downstream};
  if (part >= breaks.size()) return {at(c1), Affinity::Downstream};
  // The row's end is before the space the next row starts after; without one, where the line wraps,
  // on this row.
  if (row_ends_in_space(dt, start, end)) return {at(std::max(c0, c1 > 0 ? c1 - 1 : 0)), Affinity::Downstream};
  return {at(c1), Affinity::Upstream};
}

float CodeEditor::x_in_row(const Selection& caret, orv_gui::App& cx) const {
  const std::uint64_t line = buffer_.line_of_offset(caret.head);
  const DisplayLine shown = display_line(line, cx);
  const ShapedDisplayLine shaped = shaped_display_line(shown, cx);
  if (!shaped.shaped) return 0;
  const std::span<const std::uint32_t> breaks = wraps_.breaks(line);
  const auto at = static_cast<std::uint32_t>(std::min<std::uint64_t>(display_byte_of(line, caret.head), shown.text->size()));
  const std::uint32_t start = row_part_bytes(breaks, caret_row_part(breaks, at, caret.affinity), shown.text->size()).first;
  return shaped.shaped->x_of(at) - shaped.shaped->x_of(start);
}

Selection CodeEditor::move_by_row(const Selection& s, Motion motion, std::int64_t amount, bool extend, orv_gui::App& cx) const {
  const std::uint64_t line = buffer_.line_of_offset(s.head);
  const std::uint64_t count = wraps_.row_count(line);
  const std::uint64_t part = std::min(row_part_of_caret(s), count - 1);
  const std::uint64_t first = row_of_line(rows, line, 0);
  const bool listed = first < rows.size() && rows[first].kind == RowKind::Line && rows[first].a == line;
  auto moved_to = [&](std::uint64_t n, std::optional<float> goal, Affinity side) {
    Selection out{std::nullopt, extend ? s.anchor : n, n, goal};
    out.affinity = side;
    return out;
  };
  if (motion == Motion::LineStart || motion == Motion::LineEnd) {
    // Home and End go to the row's ends first, then on as for a whole line.
    const bool start = motion == Motion::LineStart;
    const auto [edge, side] = row_edge(line, part, !start);
    if (start ? part > 0 && s.head != edge : part + 1 < count && s.head != edge) return moved_to(edge, std::nullopt, side);
    return move_selection(buffer_, s, motion, amount, extend);
  }
  if (!listed) return move_selection(buffer_, s, motion, amount, extend);
  const float goal = s.goal_x.value_or(x_in_row(s, cx));
  const std::int64_t step = motion == Motion::Up ? -1 : motion == Motion::Down ? 1 : amount;
  const std::int64_t dir = step < 0 ? -1 : 1;
  std::int64_t target = static_cast<std::int64_t>(first + part) + step;
  // Rows that show no text (spacers, lenses, removed lines) are stepped over in the move's direction.
  while (target >= 0 && target < static_cast<std::int64_t>(rows.size()) && rows[static_cast<std::size_t>(target)].kind != RowKind::Line) {
    target += dir;
  }
  if (target < 0) return moved_to(0, goal, Affinity::Downstream);
  if (target >= static_cast<std::int64_t>(rows.size())) return moved_to(buffer_.len(), goal, Affinity::Downstream);
  const DisplayRow& r = rows[static_cast<std::size_t>(target)];
  // A row shorter than the goal leaves the caret at its end, on it.
  const auto hit = hit_test_row(r.a, text_left + goal, cx, r.b).value_or(std::pair{std::uint64_t{0}, Affinity::Downstream});
  return moved_to(hit.first, goal, hit.second);
}

std::vector<Selection> CodeEditor::move_by_rows(Motion motion, std::int64_t amount, bool extend, orv_gui::App& cx) {
  std::vector<Selection> out;
  out.reserve(cursors_.size());
  for (const Selection& s : cursors_) out.push_back(move_by_row(s, motion, amount, extend, cx));
  return out;
}

void CodeEditor::add_cursor_vertically(bool above, Cx& cx) {
  const Selection& lead = primary();
  const std::uint64_t head = lead.head;
  const Motion motion = above ? Motion::Up : Motion::Down;
  rebuild_rows(cx);
  Selection added;
  if (wraps_.any_wrapped()) {
    // Over wrapped lines the caret goes a row from the primary's own place and, like an added
    // caret over lines, aims at no goal: a short row on the way shortens the column.
    Selection from = Selection::caret(head);
    from.affinity = lead.affinity;
    added = move_by_row(from, motion, 0, false, cx);
    added.goal_column.reset();
    added.goal_x.reset();
  } else {
    added = Selection::caret(move_selection(buffer_, Selection::caret(head), motion, 0, false).head);
  }
  if (added.head == head) return;
  std::vector<Selection> list = cursors_;
  list.push_back(added);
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

std::optional<std::uint64_t> CodeEditor::hit_test_line(std::uint64_t line, float x, orv_gui::App& cx, std::uint64_t part) const {
  const auto hit = hit_test_row(line, x, cx, part);
  if (!hit) return std::nullopt;
  return hit->first;
}

std::optional<std::pair<std::uint64_t, Affinity>> CodeEditor::hit_test_row(std::uint64_t line, float x, orv_gui::App& cx,
                                                                           std::uint64_t part) const {
  if (line >= buffer_.line_count()) return std::nullopt;
  const DisplayLine shown = display_line(line, cx);
  const ShapedDisplayLine shaped = shaped_display_line(shown, cx);
  std::uint64_t display = 0;
  Affinity side = Affinity::Downstream;
  if (const std::span<const std::uint32_t> breaks = wraps_.breaks(line); !breaks.empty() && shaped.shaped) {
    // A row of a wrapped line shows its stretch of the line from the row's start.
    const auto [start, end] = row_part_bytes(breaks, part, shown.text->size());
    const std::string_view dt = *shown.text;
    const std::uint64_t c0 = char_count(dt.substr(0, start)), c1 = char_count(dt.substr(0, end));
    const bool wraps_on = part < breaks.size();
    const std::uint64_t last = wraps_on ? std::max(c0, c1 > 0 ? c1 - 1 : 0) : c1;
    display = display_column_at_x(shaped, x - text_left + shaped.shaped->x_of(start));
    if (wraps_on && display >= c1 && c1 > c0 && !row_ends_in_space(dt, start, end)) {
      // Past the last glyph of a row with no space to stand before: at the row's end.
      display = c1;
      side = Affinity::Upstream;
    } else {
      display = std::clamp(display, c0, last);
    }
  } else {
    display = display_column_at_x(shaped, x - text_left);
  }
  // Only the shown part of a long line can be under the pointer.
  const ByteRange first_part = line_shown_part(buffer_, line, ghost_text);
  const std::string_view text = std::string_view(buffer_.text()).substr(first_part.start, first_part.end - first_part.start);
  const std::uint64_t column = std::min(buffer_column(shown.insertions, text, display), char_count(text));
  return std::pair{buffer_.point_to_offset(line, column), side};
}

namespace {

// A selection from `anchor` to a hit, its head on the row the hit landed on.
Selection selection_to_hit(std::uint64_t anchor, std::pair<std::uint64_t, Affinity> hit) {
  Selection s = Selection::range(anchor, hit.first);
  s.affinity = hit.second;
  return s;
}

}  // namespace

void CodeEditor::on_line_press(std::uint64_t line, const orv_gui::MouseDownEvent& press, orv_gui::Window& window, Cx& cx,
                               std::uint64_t part) {
  window.input().focus(focus_handle_);
  const auto hit = hit_test_row(line, press.position.x, cx, part);
  if (!hit) return;
  if (press.click_count == 2) {
    const ByteRange w = buffer_.word_range_at(hit->first);
    set_cursors({Selection::range(w.start, w.end)}, cx);
  } else if (press.click_count >= 3) {
    const std::uint64_t l = buffer_.line_of_offset(hit->first);
    set_cursors({Selection::range(buffer_.line_start(l), buffer_.next_boundary(buffer_.line_end(l)))}, cx);
  } else if (press.modifiers.shift) {
    std::vector<Selection> list = cursors_;
    list.back() = selection_to_hit(list.back().anchor, *hit);
    set_cursors(std::move(list), cx);
  } else if (press.modifiers.alt) {
    std::vector<Selection> list = cursors_;
    list.push_back(selection_to_hit(hit->first, *hit));
    set_cursors(std::move(list), cx);
  } else {
    selecting_ = true;
    set_cursors({selection_to_hit(hit->first, *hit)}, cx);
  }
}

void CodeEditor::on_secondary_press(std::uint64_t line, float x, orv_gui::Window& window, Cx& cx, std::uint64_t part) {
  window.input().focus(focus_handle_);
  const auto hit = hit_test_row(line, x, cx, part);
  if (!hit) return;
  for (const Selection& s : cursors_) {
    if (!s.is_empty() && s.start() <= hit->first && hit->first <= s.end()) return;
  }
  set_cursors({selection_to_hit(hit->first, *hit)}, cx);
}

void CodeEditor::on_line_drag(std::uint64_t line, const orv_gui::MouseMoveEvent& move, Cx& cx, std::uint64_t part) {
  if (!selecting_ || move.pressed != orv_gui::MouseButton::Left) return;
  const auto hit = hit_test_row(line, move.position.x, cx, part);
  if (!hit || (primary().head == hit->first && primary().affinity == hit->second)) return;
  std::vector<Selection> list = cursors_;
  list.back() = selection_to_hit(list.back().anchor, *hit);
  set_cursors(std::move(list), cx);
}

void CodeEditor::end_press(Cx& cx) {
  selecting_ = false;
  (void)cx;
}

}  // namespace orv_tavu_component::editor
