/*
 * Keeps the editor's view state in step with its text: selections, folds, focus, the blinking
 * caret, the chat box and the decorations a host sets. Selection requests are checked against
 * character boundaries, then pass through set_cursors, which also opens folds and restarts the
 * blink. Setters write their field and then notify the context for a redraw; changes a host must
 * hear of are emitted as events as well. Lines become display rows through the row layout, so
 * scrolling takes folds, wraps and leading spacers into account.
 */
#include <orv_tavu_component/editor/code_editor.hpp>

#include <orv_tavu_component/editor/inline_chat.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace orv_tavu_component::editor {
namespace {

constexpr std::string_view log_target = "orv_tavu_component::editor::state";

// A theme, when one is set, decides alone; the application's own setting counts only without one.
bool reduce_motion(const orv_gui::App& cx) {
  if (const auto* t = cx.try_global<theme::Theme>()) return t->reduce_motion;
  return cx.reduce_motion();
}

using chat::trim_blank;

}  // namespace

std::string_view event_name(const CodeEditorEvent& e) {
  // The order must match the alternatives of CodeEditorEvent, since the variant's index picks the
  // name: ReadOnlyChanged is index 4, the last entry.
  static constexpr std::string_view names[] = {"ChatAsked", "Changed", "LensClicked", "ChatClosed", "ReadOnlyChanged"};
  return names[e.index()];
}

CodeEditor::CodeEditor(std::string text, orv_gui::Window& window, Cx& cx) : buffer_(std::move(text)) {
  chat_input_ = cx.new_entity<forms::text::TextInput>([&](orv_gui::Context<forms::text::TextInput>& c) {
    forms::text::TextInput input(window, c);
    input.placeholder = "Ask to change this code";
    return input;
  });
  // The focus callbacks hold the editor weakly so that they do not keep it alive; the result of an
  // update is ignored.
  orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  focus_subscription_ = window.input().on_focus(focus_handle_, [self](orv_gui::App& app) {
    (void)self.update(app, [](CodeEditor& e, Cx& c) { e.handle_focus(c); });
  });
  blur_subscription_ = window.input().on_blur(focus_handle_, [self](orv_gui::App& app) {
    (void)self.update(app, [](CodeEditor& e, Cx& c) { e.handle_blur(c); });
  });
  chat_subscription_ = cx.subscribe<forms::text::TextInputEvent>(
      chat_input_, [](CodeEditor& e, orv_gui::Entity<forms::text::TextInput>, const forms::text::TextInputEvent& ev, Cx& c) {
        if (ev == forms::text::TextInputEvent::Submit) e.handle_chat_submit(c);
      });
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::load_text(std::string text, Cx& cx) {
  buffer_.assign(std::move(text));
  // Set directly rather than through set_cursors: a lone caret at 0 needs no normalising, and the
  // folds go too. Offsets into the old text must not outlive it.
  cursors_ = {Selection::caret(0)};
  history_ = UndoHistory();
  marked_range_.reset();
  pending_snapshot_.reset();
  folds_.clear();
  clear_derived();
  cx.emit(CodeEditorEvent{Changed{}});
  restart_blink(cx);
}

void CodeEditor::clear_derived() {
  diagnostics.clear();
  backgrounds_.clear();
  inlay_hints.clear();
  ghost_text.reset();
  // Slots are emptied in place, so the list keeps its length and each anchor its index.
  for (auto& a : anchors_) a.reset();
}

void CodeEditor::set_cursors(std::vector<Selection> list, Cx& cx) {
  cursors_ = normalize_cursors(std::move(list));
  if (!folds_.empty()) unfold_around_cursors(buffer_, current_regions(), folds_, cursors_);
  restart_blink(cx);
}

bool CodeEditor::valid_range(ByteRange r) const {
  if (buffer_.is_char_boundary(r.start) && buffer_.is_char_boundary(r.end)) return true;
  orv::log_error("orv_tavu_component::editor::edit", "code editor: no selection {}..{} in {} bytes", r.start, r.end,
                 buffer_.len());
  return false;
}

void CodeEditor::select_ranges(std::span<const ByteRange> ranges, Cx& cx) {
  std::vector<Selection> list;
  for (const ByteRange& r : ranges) {
    // An invalid range is dropped alone; the others still apply, and with none left the cursors
    // stay as they are.
    if (valid_range(r)) list.push_back(Selection::range(r.start, r.end));
  }
  if (list.empty()) return;
  // Normalised before the comparison because cursors_ is stored that way; an unchanged selection
  // then neither scrolls nor restarts the blink.
  list = normalize_cursors(std::move(list));
  if (list == cursors_) return;
  set_cursors(std::move(list), cx);
  scroll_to_cursor(orv_gui::ScrollStrategy::Center);
}

void CodeEditor::select_range(ByteRange range, Cx& cx) { select_ranges(std::span(&range, 1), cx); }

// Lines count from 0, so line_count() itself is refused. With a line start of 120 and an indent of
// 4 the caret lands at 124.
void CodeEditor::go_to_line(std::uint64_t line, Cx& cx) {
  if (line >= buffer_.line_count()) return;
  const std::uint64_t at = buffer_.line_start(line) + buffer_.line_indent(line);
  select_range({at, at}, cx);
  // Replaces the centring select_range asks for, and still scrolls when the caret was already
  // there and select_range returned early.
  scroll_to_cursor(orv_gui::ScrollStrategy::Top);
  cx.notify();
}

void CodeEditor::collapse_cursors(Cx& cx) {
  ghost_text.reset();
  set_cursors({Selection::caret(primary().head)}, cx);
}

std::vector<std::uint8_t> CodeEditor::hidden_lines() const {
  // An empty mask means that no line is hidden; callers must not index it by line unchecked.
  if (folds_.empty()) return {};
  return fold_mask(buffer_.line_count(), current_regions(), folds_);
}

std::uint64_t CodeEditor::cursor_row() const {
  const std::uint64_t line = buffer_.line_of_offset(primary().head);
  if (one_row_per_line()) return line + spacer_rows;
  const std::vector<DisplayRow> list = layout_rows();
  const std::uint64_t first = row_of_line(list, line, spacer_rows);
  // Back to an index into the list, which has no spacers. With 3 spacers and the line's first row
  // at index 12, first is 15; a caret in part 2 of three rows gives 15 + min(2, 2) = 17.
  const std::uint64_t at = first - spacer_rows;
  // The rows of a wrapped line follow its first row.
  if (at < list.size() && list[at].a == line && list[at].b == 0) {
    return first + std::min(row_part_of_caret(primary()), wraps_.row_count(line) - 1);
  }
  return first;
}

void CodeEditor::scroll_to_cursor(orv_gui::ScrollStrategy strategy) {
  scroll_handle_.scroll_to_item(static_cast<std::size_t>(cursor_row()), strategy);
  // An edit may wrap the lines anew: the next frame asks again with the rows rebuilt.
  cursor_scroll_ = strategy;
}

void CodeEditor::restart_blink(Cx& cx) {
  cursor_visible_ = true;
  // A new epoch makes a flip from an earlier loop do nothing, even if it still arrives after its
  // task was dropped.
  ++blink_epoch_;
  blink_task_.reset();
  if (!reduce_motion(cx) && focused_) {
    const std::uint64_t epoch = blink_epoch_;
    blink_task_.emplace(cx.spawn([epoch](orv_gui::WeakEntity<CodeEditor> self, orv_gui::AsyncApp app) -> orv_gui::Task<void> {
      for (;;) {
        orv_gui::Timer wait = app.timer(cursor_blink);
        co_await wait;
        auto flipped = app.update_entity(self, [epoch](CodeEditor& e, Cx& c) {
          if (e.blink_epoch_ != epoch) return;
          e.cursor_visible_ = !e.cursor_visible_;
          c.notify();
        });
        // The update fails once the entity is gone, which ends the loop.
        if (!flipped) co_return;
      }
    }));
  }
  cx.notify();
}

void CodeEditor::handle_focus(Cx& cx) {
  if (focused_) return;
  // Must precede restart_blink, which starts the timer only for a focused editor.
  focused_ = true;
  restart_blink(cx);
}

void CodeEditor::handle_blur(Cx& cx) {
  selecting_ = false;
  focused_ = false;
  blink_task_.reset();
  cx.notify();
}

void CodeEditor::handle_chat_submit(Cx& cx) {
  // An owned copy, because the input is cleared before the question is emitted.
  const std::string asked(trim_blank(chat_input_.read(cx).text()));
  if (asked.empty()) return;
  orv::log_info(log_target, "code editor: asked {}", asked);
  chat_input_.update(cx, [](forms::text::TextInput& input, orv_gui::Context<forms::text::TextInput>& c) { input.set_text("", c); });
  cx.emit(CodeEditorEvent{ChatAsked{std::make_shared<const std::string>(asked)}});
}

void CodeEditor::close_chat(orv_gui::Window& window, Cx& cx) {
  chat_line.reset();
  window.input().focus(focus_handle_);
  cx.emit(CodeEditorEvent{ChatClosed{}});
  cx.notify();
}

void CodeEditor::set_read_only(bool on, Cx& cx) {
  read_only_ = on;
  orv::log_info(log_target, "code editor: read only {}", on);
  cx.notify();
  cx.emit(CodeEditorEvent{ReadOnlyChanged{}});
}

void CodeEditor::set_backgrounds(std::vector<Background> list, Cx& cx) {
  // Filtering comes before the comparison, so a list that differs from the present one only by
  // dropped entries causes no redraw.
  std::erase_if(list, [&](const Background& b) {
    const bool keep = b.start <= b.end && buffer_.is_char_boundary(b.start) && buffer_.is_char_boundary(b.end);
    if (!keep) orv::log_error(log_target, "code editor: {} lies off the text; dropped", "a background");
    return !keep;
  });
  if (list == backgrounds_) return;
  backgrounds_ = std::move(list);
  cx.notify();
}

void CodeEditor::set_anchors(std::span<const std::uint64_t> offsets) { anchors_ = anchors_from_offsets(buffer_, offsets); }

void CodeEditor::toggle_fold_at_line(std::uint64_t line, Cx& cx) {
  // The qualifier is needed: this method's name hides the free function.
  if (editor::toggle_fold_at_line(buffer_, current_regions(), folds_, cursors_, line)) cx.notify();
}

void CodeEditor::toggle_breakpoint(std::uint64_t line, Cx& cx) {
  // erase returns how many entries it removed; 0 means the line had no breakpoint, so one is
  // added.
  if (!breakpoints_.erase(line)) breakpoints_.insert(line);
  orv::log_info(log_target, "code editor: breakpoints {{{}}}", fmt::join(breakpoints_, ", "));
  cx.notify();
}

void CodeEditor::set_look(float scale, bool dimming, bool centred, Cx& cx) {
  font_scale = scale;
  focus_dimming = dimming;
  typewriter = centred;
  last_centring_valid = false;
  cx.notify();
}

std::uint64_t CodeEditor::cursor_line() const { return buffer_.line_of_offset(primary().head); }

Point CodeEditor::cursor_point() const { return buffer_.offset_to_point(primary().head); }

std::uint64_t CodeEditor::top_line() const {
  if (rows.empty() || row_height <= 0) return 0;
  // The list's offset is negative when scrolled down.
  const float scrolled = std::max(0.0f, -scroll_handle_.offset());
  // An offset of -100 with rows 19 high gives row 5. From there the search goes down past rows
  // that show no text line, such as spacers.
  std::size_t row = std::min(static_cast<std::size_t>(scrolled / row_height), rows.size() - 1);
  for (; row < rows.size(); ++row) {
    if (rows[row].kind == RowKind::Line) return rows[row].a;
  }
  return 0;
}

void CodeEditor::scroll_to_line(std::uint64_t line, orv_gui::ScrollStrategy strategy) {
  // Clamped, so a line past the end scrolls to the last one.
  line = std::min(line, buffer_.line_count() - 1);
  scroll_handle_.scroll_to_item(static_cast<std::size_t>(row_of_line(layout_rows(), line, spacer_rows)), strategy);
}

void CodeEditor::replace_selection(std::string_view text, Cx& cx) {
  const Selection& p = primary();
  // Copied before the edit, since p refers into cursors_, which the edit may change. Three bytes
  // put in at 10 leave the caret at 13.
  const std::uint64_t start = p.start();
  if (!apply_edit(TextEdit{start, p.end(), std::string(text)}, cx)) return;
  const ByteRange caret{start + text.size(), start + text.size()};
  select_ranges(std::span(&caret, 1), cx);
}

}  // namespace orv_tavu_component::editor
