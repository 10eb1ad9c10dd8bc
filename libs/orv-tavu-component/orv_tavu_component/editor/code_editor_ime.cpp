// The code editor's side of the platform's text input: the eight operations in UTF-16 code units,
// converted at this edge (rounded up to a character boundary, clamped to the text), a composition
// at the primary cursor recorded as one undo step, and the handler the view registers.
#include <orv_tavu_component/editor/code_editor.hpp>

#include <orv_tavu_component/editor/long_lines.hpp>

#include <orv_gui/input/ime.hpp>
#include <orv_gui/text/text_utf16.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace orv_tavu_component::editor {
namespace {

// Answers the platform's text input queries about the editor and applies its edits. The platform
// holds an EditorInputHandler, which reaches the editor through a weak entity and forwards each
// request to the CodeEditor method of the same name; those methods convert between UTF-16 ranges
// and byte offsets through the buffer. A composition runs through replace_and_mark_text_in_range,
// which tracks the provisional text in marked_range_ and keeps its undo step open in
// pending_snapshot_ until an empty composition or unmark_text commits it. The geometry queries use
// the row list, so they answer only for text that has a Line row.
constexpr std::string_view ime_target = "orv_tavu_component::editor::ime";

// A platform range as bytes of the text, smaller end first.
std::pair<std::uint64_t, std::uint64_t> to_bytes(const TextBuffer& b, orv_gui::Utf16Range r) {
  // A range may arrive with its end before its start. Callers subtract the two offsets as unsigned
  // numbers, so the order has to be settled here.
  r = r.ordered();
  return {b.offset_of_utf16(r.start), b.offset_of_utf16(r.end)};
}

orv_gui::Utf16Range to_utf16(const TextBuffer& b, std::uint64_t start, std::uint64_t end) {
  return {static_cast<std::uint32_t>(b.utf16_before(start)), static_cast<std::uint32_t>(b.utf16_before(end))};
}

// The same over a short text of its own (a composition's).
std::pair<std::uint64_t, std::uint64_t> to_bytes(std::string_view text, orv_gui::Utf16Range r) {
  r = r.ordered();
  auto [s, e] = orv_gui::utf16_range_to_bytes(text, r.start, r.end);
  return {s, e};
}

class EditorInputHandler final : public orv_gui::InputHandler {
 public:
  EditorInputHandler(orv_gui::AsyncApp app, orv_gui::WeakEntity<CodeEditor> editor)
      : app_(std::move(app)), editor_(std::move(editor)) {}

  std::optional<orv_gui::SelectedRange> selected_text_range() override {
    return read<orv_gui::SelectedRange>([](const CodeEditor& e, orv_gui::App&) { return e.selected_text_range(); });
  }
  std::optional<orv_gui::Utf16Range> marked_text_range() override {
    // The result is an optional inside an optional: the outer one is empty when the editor cannot
    // be reached, the inner one when no composition is open. Both come out as nullopt.
    auto r = read<std::optional<orv_gui::Utf16Range>>([](const CodeEditor& e, orv_gui::App&) { return e.marked_text_range(); });
    return r ? *r : std::nullopt;
  }
  std::optional<std::string> text_for_range(orv_gui::Utf16Range range, orv_gui::Utf16Range* adjusted) override {
    return read<std::string>([&](const CodeEditor& e, orv_gui::App&) {
      auto [text, used] = e.text_for_range(range);
      if (adjusted) *adjusted = used;
      return text;
    });
  }
  void replace_text_in_range(std::optional<orv_gui::Utf16Range> range, std::string_view text) override {
    update([&](CodeEditor& e, CodeEditor::Cx& c) {
      orv::log_debug(ime_target, "code editor: replace {} with {} bytes", range ? fmt::format("{}..{}", range->start, range->end) : "none",
                     text.size());
      std::optional<std::pair<std::uint64_t, std::uint64_t>> r;
      // The numbers stay UTF-16 units here; only their order is settled, nothing is turned into
      // bytes as to_bytes would do.
      if (range) r = std::pair<std::uint64_t, std::uint64_t>{range->ordered().start, range->ordered().end};
      e.replace_text_in_range(r, text, c);
    });
  }
  void replace_and_mark_text_in_range(std::optional<orv_gui::Utf16Range> range, std::string_view text,
                                      std::optional<orv_gui::Utf16Range> selected) override {
    update([&](CodeEditor& e, CodeEditor::Cx& c) { e.replace_and_mark_text_in_range(range, text, selected, c); });
  }
  void unmark_text() override {
    update([](CodeEditor& e, CodeEditor::Cx& c) { e.unmark_text(c); });
  }
  std::optional<orv_gui::Bounds> bounds_for_range(orv_gui::Utf16Range range) override {
    auto r = read<std::optional<orv_gui::Bounds>>([&](const CodeEditor& e, orv_gui::App& app) { return e.bounds_for_range(range, app); });
    return r ? *r : std::nullopt;
  }
  std::optional<uint32_t> character_index_for_point(orv_gui::Point p) override {
    auto r = read<std::optional<uint32_t>>([&](const CodeEditor& e, orv_gui::App& app) { return e.character_index_for_point(p, app); });
    return r ? *r : std::nullopt;
  }

 private:
  template <typename R, typename F>
  std::optional<R> read(F&& f) {
    // The strong handle lives for this one call. The editor holds this handler in input_handler_,
    // so a lasting strong handle would make the two keep each other alive.
    auto strong = editor_.upgrade();
    if (!strong) return std::nullopt;
    auto r = app_.update([&](orv_gui::App& app) -> R { return f(strong->read(app), app); });
    if (!r) return std::nullopt;
    return std::move(*r);
  }
  template <typename F>
  void update(F&& f) {
    (void)app_.update_entity(editor_, std::forward<F>(f));
  }

  orv_gui::AsyncApp app_;
  orv_gui::WeakEntity<CodeEditor> editor_;
};

}  // namespace

orv_gui::SelectedRange CodeEditor::selected_text_range() const {
  const Selection& p = primary();
  // The flag says that the head stands before the anchor: anchor 8 and head 3 give the range 3..8
  // with the flag set.
  return {to_utf16(buffer_, p.start(), p.end()), p.head < p.anchor};
}

std::optional<orv_gui::Utf16Range> CodeEditor::marked_text_range() const {
  if (!marked_range_) return std::nullopt;
  return to_utf16(buffer_, marked_range_->first, marked_range_->second);
}

std::pair<std::string, orv_gui::Utf16Range> CodeEditor::text_for_range(orv_gui::Utf16Range range) const {
  if (buffer_.len() == 0) return {std::string(), orv_gui::Utf16Range{0, 0}};
  auto [c, f] = to_bytes(buffer_, range);
  // The range is rebuilt from the byte offsets, so the caller learns which text it really got when
  // the asked range was clamped or cut through a character.
  return {buffer_.text().substr(c, f - c), to_utf16(buffer_, c, f)};
}

void CodeEditor::replace_and_mark_text_in_range(std::optional<orv_gui::Utf16Range> range, std::string_view text,
                                                std::optional<orv_gui::Utf16Range> selected, Cx& cx) {
  if (read_only_) return;
  orv::log_debug(ime_target, "code editor: compose {} bytes", text.size());
  // What gets replaced is the asked range, else the text composed so far, else the primary
  // selection. With "k" marked at 10..11, composing "ka" without a range replaces 10..11 and marks
  // 10..12.
  std::uint64_t s = 0, e = 0;
  if (range) std::tie(s, e) = to_bytes(buffer_, *range);
  else if (marked_range_) std::tie(s, e) = *marked_range_;
  else std::tie(s, e) = std::pair{primary().start(), primary().end()};
  // The state before the composition, pushed as one step when it ends.
  if (!pending_snapshot_) {
    // Only the first update of a composition takes the cursors, before the edit and set_cursors
    // below move them; later updates keep that first state, so one undo returns to it.
    pending_snapshot_ = UndoStep{};
    pending_snapshot_->cursors = cursors_;
  }
  edit_unless_read_only({TextEdit{s, e, std::string(text)}}, true, cx);
  std::uint64_t caret = 0;
  if (!text.empty()) {
    marked_range_ = std::pair{s, s + text.size()};
    // `selected` counts inside the composed text, not the buffer, and only its end is used.
    // Composing one three-byte character at s = 10 without `selected` marks 10..13 and puts the
    // caret at 13.
    caret = selected ? to_bytes(text, *selected).second : text.size();
  } else {
    // Empty text means the composition was withdrawn or deleted: nothing is left to mark, the undo
    // step closes, and the caret goes to s.
    marked_range_.reset();
    commit_pending_undo(cx);
  }
  set_cursors({Selection::caret(s + caret)}, cx);
}

void CodeEditor::unmark_text(Cx& cx) {
  // The composed text stays in the buffer as ordinary text; only its mark goes and its undo step
  // is closed.
  marked_range_.reset();
  commit_pending_undo(cx);
  cx.notify();
}

// Gives the box of the one display column at the start of the range; the range's end only tells a
// caret from a stretch of text. There is no box when the line has no row of its own, as inside a
// fold, or while the row height is not positive.
std::optional<orv_gui::Bounds> CodeEditor::bounds_for_range(orv_gui::Utf16Range range, orv_gui::App& cx) const {
  const std::uint64_t o = to_bytes(buffer_, {range.start, range.start}).first;
  const std::uint64_t line = buffer_.line_of_offset(o);
  // Finds the first row of the line (part 0). The part worked out below is added to its index,
  // which relies on the rows of a wrapped line standing one after another.
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const DisplayRow& r) { return r.kind == RowKind::Line && r.a == line && r.b == 0; });
  if (row == rows.end() || !(row_height > 0)) return std::nullopt;
  const DisplayLine shown = display_line(line, cx);
  const ShapedDisplayLine shaped = shaped_display_line(shown, cx);
  // Past the shown part of a long line the columns go on in advances (x_for_display_column).
  const ByteRange bytes = line_shown_part(buffer_, line, ghost_text);
  const std::string_view text = std::string_view(buffer_.text()).substr(bytes.start, bytes.end - bytes.start);
  const std::uint64_t column = buffer_.offset_to_point(std::min(o, line_shown_range(buffer_, line, ghost_text).end)).column;
  const std::uint64_t d = display_column(shown.insertions, text, column);
  float x0 = x_for_display_column(shaped, d), x1 = x_for_display_column(shaped, d + 1);
  // On a wrapped line the box stands on the row that holds the character, from that row's start.
  std::uint64_t part = 0;
  if (const std::span<const std::uint32_t> breaks = wraps_.breaks(line); !breaks.empty() && shaped.shaped) {
    // The caret's own box follows the row the caret stands on.
    const bool caret = range.start == range.end && o == primary().head && primary().is_empty();
    // A line with n breaks has n + 1 rows, so breaks.size() is the last valid part.
    part = std::min<std::uint64_t>(caret ? row_part_of_caret(primary()) : row_part_of_offset(o), breaks.size());
    const float row_x = shaped.shaped->x_of(row_part_bytes(breaks, part, shown.text->size()).first);
    x0 -= row_x;
    x1 -= row_x;
  }
  // Row 12 with part 2 gives i = 14; with viewport_top 100, row height 20 and scroll offset -40
  // the top is 100 + 280 - 40 = 340.
  const auto i = static_cast<float>(static_cast<std::uint64_t>(row - rows.begin()) + part);
  return orv_gui::Bounds{{text_left + x0, viewport_top + i * row_height + scroll_handle_.offset()}, {x1 - x0, row_height}};
}

std::optional<std::uint64_t> CodeEditor::line_at_y(float y) const {
  const std::optional<std::size_t> index = line_row_at_y(y);
  if (!index) return std::nullopt;
  return rows[*index].a;
}

std::optional<std::size_t> CodeEditor::line_row_at_y(float y) const {
  if (!(row_height > 0)) return std::nullopt;
  // The inverse of the top computed in bounds_for_range: y 345 with viewport_top 100, offset -40
  // and row height 20 gives 285 / 20 = 14.25, so row 14. A point above the first row counts as row
  // 0, one below the last has no row.
  const float r = std::max(0.0f, std::floor((y - viewport_top - scroll_handle_.offset()) / row_height));
  if (!(r < static_cast<float>(rows.size()))) return std::nullopt;
  const auto index = static_cast<std::size_t>(r);
  if (rows[index].kind != RowKind::Line) return std::nullopt;
  return index;
}

std::optional<std::uint32_t> CodeEditor::character_index_for_point(orv_gui::Point p, orv_gui::App& cx) const {
  if (!(char_advance > 0)) return std::nullopt;
  const std::optional<std::size_t> index = line_row_at_y(p.y);
  if (!index) return std::nullopt;
  const std::optional<std::uint64_t> hit = hit_test_line(rows[*index].a, p.x, cx, rows[*index].b);
  if (!hit) return std::nullopt;
  return to_utf16(buffer_, 0, *hit).end;
}

std::shared_ptr<orv_gui::InputHandler> CodeEditor::input_handler(Cx& cx) {
  // Made on first use and then shared, so the platform gets the same handler on every call.
  if (!input_handler_) input_handler_ = std::make_shared<EditorInputHandler>(cx.to_async(), cx.weak_entity());
  return input_handler_;
}

}  // namespace orv_tavu_component::editor
