// The field's view and its 29 key actions: movement by grapheme cluster, word and logical line,
// selection, deletion, the clipboard, undo, Enter and Submit. Every edit here goes through
// `replace_range` without coalescing, so each is its own undo step.
#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/forms/text/segments.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/forms/text/input_rows.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>

#include <orv_gui/a11y/a11y.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::forms::text {

namespace {

constexpr std::string_view actions_log_target = "orv_tavu_component::forms::text::actions";

using Cx = orv_gui::Context<TextInput>;
using Handler = void (*)(TextInput&, Cx&, orv_gui::EventContext&);

// The range is held in ascending order whichever end is the head, so equal ends mean a bare caret
// and (2, 5) means three selected bytes.
bool has_range(const TextInput& f) { return f.selected_range().first < f.selected_range().second; }

// Serves three jobs: with a selection it replaces or, given empty text, deletes; with a bare caret
// the range is empty and the text is simply inserted there.
void edit_selection(TextInput& f, Cx& cx, std::string_view with) { f.replace_range(f.selected_range(), with, false, cx); }

// Only announces the event: the text, selection and undo history stay as they are, and the
// reaction belongs to whoever subscribes.
void submit(TextInput&, Cx& cx) {
  orv::log_info(actions_log_target, "text input: submitted");
  cx.emit(TextInputEvent::Submit);
}

// Checks neither the mask nor an empty selection; the Copy and Cut handlers must do both before
// calling.
void copy_selection(TextInput& f, Cx& cx) {
  orv_gui::ClipboardItem item;
  // substr wants a length, not an end, so a selection of (3, 8) becomes substr(3, 5).
  item.text = f.text().substr(f.selected_range().first, f.selected_range().second - f.selected_range().first);
  if (auto written = field_clipboard(cx).write(item); !written)
    orv::log_error(actions_log_target, "text input: copy failed: {}", written.error().text());
}

}  // namespace

// Finds the offset one visual row above or below the head by turning the head into a point,
// shifting it by one line height and hit-testing the result. It works on the last paint's layout,
// so wrapped rows count as rows, and it moves nothing itself: callers pass the result to move_to
// or select_to.
std::uint64_t TextInput::vertical_target(bool up) const {
  std::uint64_t h = head();
  // Before the first paint there are no rows to measure, so the head stays where it is.
  if (!last_layout_) return h;
  const InputLayout& l = *last_layout_;
  orv_gui::Point at{0, 0};
  // While the placeholder shows, the rows hold its text rather than the field's, so the caret is
  // taken to be at the origin.
  if (!l.placeholder_shown) {
    // Rows are indexed by drawn bytes. In a masked field each bullet takes three bytes, so offset
    // 1 of "ab" is drawn offset 3.
    std::uint64_t d = to_drawn(h);
    const InputRow* r = l.rows ? row_at(*l.rows, d) : nullptr;
    if (!r) return h;
    // position_of works within one line, hence the row's start is subtracted going in and its top
    // added coming out.
    orv_gui::Point p = r->line->position_of(static_cast<uint32_t>(d - r->start));
    at = {p.x, r->top + p.y};
  }
  // Aims at the middle of the neighbouring row, away from the edges between rows. With a line
  // height of 20 and the caret at y 20, up gives 10 and down gives 50.
  float y = at.y + l.line_height / 2 + (up ? -l.line_height : l.line_height);
  // Going up from the first row lands above the text (0 + 10 - 20 = -10), which means the start of
  // the text.
  if (y < 0) return 0;
  // Hit-testing takes window pixels, so the text area's origin is added and the scroll taken off.
  return index_for_position({l.bounds.origin.x + at.x - scroll_offset_.x, l.bounds.origin.y + y - scroll_offset_.y});
}

orv_gui::AnyElement TextInput::render(orv_gui::Window& window, Cx& cx) {
  (void)window;
  namespace ia = actions::input;
  // The handlers below keep this weak handle, so the box's callbacks do not hold the field alive.
  orv_gui::WeakEntity<TextInput> self = cx.weak_entity();

  orv_gui::A11yInfo a11y;
  a11y.role = orv_gui::A11yRole::TextField;
  a11y.name = label.empty() ? placeholder : label;
  // A masked field's text is withheld from assistive technology; only the mask flag is reported.
  if (!masked) a11y.value = text_;
  a11y.masked = masked;
  a11y.disabled = disabled;
  a11y.caret = head();
  // The anchor is the end opposite head(): for (2, 6) reversed, the caret is 2 and the anchor 6.
  a11y.anchor = selection_reversed_ ? selected_range_.second : selected_range_.first;
  a11y.text_handler = input_handler(cx, self);

  auto box = orv_gui::div()
                 .id("orv-text-input")
                 .key_context("OrvInput")
                 .track_focus(focus_handle_)
                 .a11y(std::move(a11y))
                 .with_style([&](orv_gui::StyleRefinement& s) {
                   s.width = orv_gui::full();
                   s.cursor = disabled ? orv_gui::CursorStyle::NotAllowed : orv_gui::CursorStyle::IBeam;
                 });

  // The first argument is an empty tag that only supplies the action type A. Handler is a plain
  // function pointer, so the lambdas passed in cannot capture; they get the field, its context and
  // the event as arguments instead.
  auto on = [&]<typename A>(A, Handler run) {
    // The setters change the box in place and hand it back; nothing is moved here.
    (void)std::move(box).on_action<A>([self, run](const A&, orv_gui::EventContext& e) {
      (void)self.update(*e.app, [&](TextInput& f, Cx& c) { run(f, c, e); });
    });
  };

  on(ia::Backspace{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    if (has_range(f)) return edit_selection(f, c, "");
    std::uint64_t at = f.selected_range().first;
    if (at == 0) return;
    // Removes a whole grapheme cluster: for "e" followed by a combining acute accent, the caret at
    // 3 deletes (0, 3), not just the accent.
    f.replace_range({previous_grapheme_boundary(f.text(), at), at}, "", false, c);
  });
  on(ia::Delete{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    if (has_range(f)) return edit_selection(f, c, "");
    std::uint64_t at = f.selected_range().first;
    if (at >= f.text().size()) return;
    f.replace_range({at, next_grapheme_boundary(f.text(), at)}, "", false, c);
  });
  on(ia::DeleteWordLeft{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    if (has_range(f)) return edit_selection(f, c, "");
    std::uint64_t h = f.head();
    f.replace_range({TextInput::previous_word_start(f.text(), h), h}, "", false, c);
  });
  on(ia::Left{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    // A selection collapses to its left edge without stepping further, whichever end is the head:
    // (2, 5) gives 2. Right does the same with the right edge.
    if (has_range(f)) return f.move_to(f.selected_range().first, c);
    f.move_to(previous_grapheme_boundary(f.text(), f.head()), c);
  });
  on(ia::Right{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    if (has_range(f)) return f.move_to(f.selected_range().second, c);
    f.move_to(next_grapheme_boundary(f.text(), f.head()), c);
  });
  on(ia::Up{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) { f.move_to(f.vertical_target(true), c); });
  on(ia::Down{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    // A single-line field has no row below, so Down goes to the end of the text.
    f.move_to(f.multi_line ? f.vertical_target(false) : f.text().size(), c);
  });
  on(ia::SelectLeft{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.select_to(previous_grapheme_boundary(f.text(), f.head()), c);
  });
  on(ia::SelectRight{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.select_to(next_grapheme_boundary(f.text(), f.head()), c);
  });
  on(ia::SelectUp{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) { f.select_to(f.vertical_target(true), c); });
  on(ia::SelectDown{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) { f.select_to(f.vertical_target(false), c); });
  // Unlike Left, this starts from the head even when text is selected, and move_to then drops the
  // selection.
  on(ia::WordLeft{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.move_to(TextInput::previous_word_start(f.text(), f.head()), c);
  });
  on(ia::WordRight{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.move_to(TextInput::next_word_end(f.text(), f.head()), c);
  });
  on(ia::SelectWordLeft{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.select_to(TextInput::previous_word_start(f.text(), f.head()), c);
  });
  on(ia::SelectWordRight{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.select_to(TextInput::next_word_end(f.text(), f.head()), c);
  });
  // Home and End look only at the text, so in a wrapped line they go to the ends of the logical
  // line, not of the visual row.
  on(ia::Home{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.move_to(TextInput::line_start_before(f.text(), f.head()), c);
  });
  on(ia::End{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.move_to(TextInput::line_end_after(f.text(), f.head()), c);
  });
  on(ia::SelectHome{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.select_to(TextInput::line_start_before(f.text(), f.head()), c);
  });
  on(ia::SelectEnd{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.select_to(TextInput::line_end_after(f.text(), f.head()), c);
  });
  on(ia::SelectAll{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    f.select_all(c);
  });
  on(ia::Copy{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    if (!f.masked && has_range(f)) copy_selection(f, c);
  });
  on(ia::Cut{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    if (f.masked || !has_range(f)) return;
    // Copying must come first, because the edit removes the selected text.
    copy_selection(f, c);
    edit_selection(f, c, "");
  });
  on(ia::Paste{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    auto item = field_clipboard(c).read();
    if (!item) {
      orv::log_error(actions_log_target, "text input: paste failed: {}", item.error().text());
      return;
    }
    // An item without text leaves the selection untouched. The text goes in raw, since
    // replace_range applies the field's own rules to it.
    if (item->text) edit_selection(f, c, *item->text);
  });
  on(ia::Undo{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) { f.undo(c); });
  on(ia::Redo{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) { f.redo(c); });
  on(ia::Enter{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    if (f.multi_line) edit_selection(f, c, "\n");
    else submit(f, c);
  });
  on(ia::Newline{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) {
    if (f.multi_line) edit_selection(f, c, "\n");
  });
  // Submits in multi-line fields too, where Enter only inserts a line break.
  on(ia::Submit{}, [](TextInput& f, Cx& c, orv_gui::EventContext&) { submit(f, c); });
  on(ia::ShowCharacterPalette{}, [](TextInput&, Cx&, orv_gui::EventContext& e) {
    if (e.window) e.window->show_character_palette();
  });

  // The mouse: presses in the box, moves and releases anywhere while a drag lasts.
  (void)std::move(box)
            .on_mouse_down([self](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
              if (!ecx.window || e.button == orv_gui::MouseButton::Middle) return;
              (void)self.update(*ecx.app, [&](TextInput& f, Cx& c) {
                if (e.button == orv_gui::MouseButton::Left) f.on_mouse_down(e, *ecx.window, c);
                else f.on_secondary_mouse_down(e, *ecx.window, c);
              });
            })
            .on_mouse_move(
                [self](const orv_gui::MouseMoveEvent& e, orv_gui::EventContext& ecx) {
                  (void)self.update(*ecx.app, [&](TextInput& f, Cx& c) { f.on_mouse_drag(e, c); });
                },
                orv_gui::MouseWhere::Anywhere)
            .on_mouse_up(
                [self](const orv_gui::MouseUpEvent& e, orv_gui::EventContext& ecx) {
                  // Releasing another button must not end a drag begun with the left one, as
                  // on_mouse_up clears the selecting flag.
                  if (e.button != orv_gui::MouseButton::Left) return;
                  (void)self.update(*ecx.app, [&](TextInput& f, Cx& c) { f.on_mouse_up(c); });
                },
                orv_gui::MouseWhere::Anywhere);

  // Here the box really is moved out, so every handler has to be attached before this point.
  return std::move(box).child(text_input_element(cx.entity()));
}

}  // namespace orv_tavu_component::forms::text
