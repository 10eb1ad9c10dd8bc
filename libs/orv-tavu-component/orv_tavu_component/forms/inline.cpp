/*
 * Runs one label edit at a time in a text field of its own. `begin` creates the field, subscribes
 * to its events and gives it focus; submit, loss of focus and Escape all lead to `finish`, which
 * closes the edit and, unless it was cancelled, passes the text to the owner's callback.
 */
#include <orv_tavu_component/forms/inline.hpp>

#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::forms::inline_edit {

void Editing::begin(std::string_view label, KeepFn on_keep, orv_gui::Window& window, orv_gui::Context<Editing>& cx) {
  // Finishing first hands the earlier edit's text to its own callback; assigning over `open` would
  // drop it unheard.
  if (open) finish(false, window, cx);
  orv_gui::Entity<text::TextInput> input = cx.new_entity<text::TextInput>([&](orv_gui::Context<text::TextInput>& fcx) {
    text::TextInput field(window, fcx);
    field.set_text(label, fcx);
    return field;
  });
  const orv_gui::WindowId window_id = window.id();
  orv_gui::Subscription sub = cx.subscribe<text::TextInputEvent>(
      input, [window_id](Editing& e, orv_gui::Entity<text::TextInput>, const text::TextInputEvent& ev,
                         orv_gui::Context<Editing>& c) {
        const bool submit = ev == text::TextInputEvent::Submit;
        if (!submit && ev != text::TextInputEvent::Blur) return;
        // A submit counts even while `pending_focus` is held and releases it; a blur during that
        // time leaves the edit open.
        if (submit) e.pending_focus.reset();
        else if (e.pending_focus) return;
        orv_gui::Window* w = orv_gui::find_open_window(c, window_id);
        if (!w) {
          // The window went first: nobody is left to hear the text.
          e.open.reset();
          return;
        }
        e.finish(false, *w, c);
      });
  window.input().focus(input.read(cx).focus_handle());
  open = OpenEdit{std::move(input), std::move(sub), std::make_shared<KeepFn>(std::move(on_keep)), window_id};
  cx.notify();
}

void Editing::finish(bool cancel, orv_gui::Window& window, orv_gui::Context<Editing>& cx) {
  if (!open) return;
  // The edit leaves `open` before the callback runs, so a callback that calls `begin` or `finish`
  // finds no edit in progress and the text is kept once.
  OpenEdit edit = std::move(*open);
  open.reset();
  edit.subscription = orv_gui::Subscription();
  if (cancel) {
    orv::log_info(log_target, "inline edit: cancelled");
  } else {
    auto kept = std::make_shared<const std::string>(edit.input.read(cx).text());
    orv::log_info(log_target, "inline edit: kept");
    if (edit.on_keep && *edit.on_keep) (*edit.on_keep)(std::move(kept), window, cx);
  }
  cx.notify();
  // The field goes with its last handle.
}

orv_gui::Listener<orv_gui::KeyEvent> cancel_on_escape(orv_gui::WeakEntity<Editing> editing) {
  return [editing = std::move(editing)](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
    if (e.keystroke.key != "escape" || e.keystroke.modifiers.any() || !ecx.app || !ecx.window) return;
    auto strong = editing.upgrade();
    // With the owner gone, Escape is left to other listeners.
    if (!strong) return;
    ecx.stop_propagation();
    strong->update(*ecx.app, [&](Editing& ed, orv_gui::Context<Editing>& c) { ed.finish(true, *ecx.window, c); });
  };
}

}  // namespace orv_tavu_component::forms::inline_edit
