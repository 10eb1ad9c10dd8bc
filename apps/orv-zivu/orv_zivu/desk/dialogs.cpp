// The overlays above the window shell, each drawn while its member of the desk is set: the
// office's pending question first, then the overlays of the editor's features in a fixed order, so
// later ones lie above earlier ones.
#include <orv_zivu/desk/dialog_button.hpp>

#include <orv_office/dialogs.hpp>

#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

namespace orv_zivu::desk {

namespace kit = orv_tavu_component;
using kit::buttons::Button;
using kit::buttons::ButtonVariant;
using kit::overlays::dialog::Dialog;
using kit::overlays::dialog::SharedCallback;

// No button exists yet when this returns: the builder makes one once a dialog hands it a close
// callback. The desk is held weakly and the outcome of the update is dropped, so the closing part
// of the click runs even when the step could not.
kit::overlays::dialog::ButtonBuilder desk_button(std::string id, std::string label, ButtonVariant variant,
                                                 orv_gui::WeakEntity<Desk> weak, DeskStep step, bool enabled) {
  // The strings are moved into the builder because the button may be built after the caller's
  // locals are gone.
  return [id = std::move(id), label = std::move(label), variant, weak, step, enabled](const SharedCallback& close) {
    return Button(orv_gui::ElementId(id), label)
        .variant(variant)
        .disabled(!enabled)
        .on_click([weak, step, close](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& c) {
          (void)weak.update(c, [&](Desk& d, Desk::Cx& dc) { step(d, w, dc); });
          // Closing comes after the desk update has returned, so a close callback that updates the
          // desk itself, as those from desk_dismiss do, is not nested in the step's own update. A
          // null callback is allowed and closes nothing.
          if (close) (*close)(w, c);
        });
  };
}

// The callback is shared, so the dialog and its buttons can hold the same one. It keeps the desk
// weakly and does not prolong its life.
SharedCallback desk_dismiss(orv_gui::WeakEntity<Desk> weak, DeskStep step) {
  return std::make_shared<kit::overlays::dialog::Callback>([weak, step](orv_gui::Window& w, orv_gui::App& c) {
    (void)weak.update(c, [&](Desk& d, Desk::Cx& dc) { step(d, w, dc); });
  });
}

namespace {

// An office button hands its id to the office; the slot it leaves behind (empty, or the next
// tab's question of a quit) is what the next frame draws, so the button never closes a dialog itself.
kit::overlays::dialog::ButtonBuilder office_button(const orv_office::DialogButton& b, ButtonVariant variant,
                                                   orv_gui::WeakEntity<Desk> weak) {
  // Id and label are taken by value, since the dialog view they come from is a local of
  // office_overlays and ends with that call.
  return [id = b.id, label = *b.label, variant, weak](const SharedCallback&) {
    return Button(orv_gui::ElementId(id), label)
        .variant(variant)
        .on_click([weak, id](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& c) {
          (void)weak.update(c, [&](Desk& d, Desk::Cx& dc) { d.press_dialog(id, w, dc); });
        });
  };
}

// Picks the weight of a button by its place: one button alone is Primary, two are Ghost and
// Primary, three are Ghost, Outline and Primary. The count test keeps a lone button from being
// drawn as the quiet first one.
ButtonVariant office_variant(size_t at, size_t count) {
  if (at == 0 && count > 1) return ButtonVariant::Ghost;
  return at + 1 == count ? ButtonVariant::Primary : ButtonVariant::Outline;
}

}  // namespace

void Desk::office_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window&, Cx& cx) {
  // The view is derived anew from the office at each call; an empty result means there is no
  // question and nothing is added.
  std::optional<orv_office::DialogView> shown = orv_office::office_dialog_view(office, cx);
  if (!shown) return;
  auto weak = cx.weak_entity();
  // Dismissing a question is its Cancel.
  auto dismiss = desk_dismiss(weak, [](Desk& d, orv_gui::Window& w, Cx& dc) { d.press_dialog("office-dialog-cancel", w, dc); });
  Dialog dialog(orv_gui::ElementId(shown->id), *shown->title, dismiss);
  if (!shown->prompt) {
    // The setters work on a moved dialog, and the result is wrapped into a new one and assigned
    // back. The variable therefore holds a usable dialog again before the next round of the loop
    // reads it.
    dialog = Dialog(std::move(dialog).description(*shown->body));
    for (size_t i = 0; i < shown->buttons.size(); ++i)
      dialog = Dialog(std::move(dialog).button(office_button(shown->buttons[i], office_variant(i, shown->buttons.size()), weak)));
    out.push_back(orv_gui::AnyElement(std::move(dialog)));
    return;
  }
  // From here on the question is a prompt, and std::get throws if the office holds another kind of
  // dialog. A prompt must therefore only be set for a LockedDialog.
  const auto& locked = std::get<orv_office::LockedDialog>(office.dialog);
  const kit::theme::Palette& p = kit::theme::Theme::global(cx).colors.palette;
  orv_gui::Div body = orv_gui::div().id("office-locked-body").with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.row_gap = orv_gui::rem(0.375f);
  });
  body = decltype(body)(std::move(body)
                            .child(orv_gui::text(*shown->body).id("office-locked-label"))
                            .child(orv_gui::AnyElement(kit::forms::input::Input(locked.password).invalid(locked_error.has_value()))));
  // The same optional marks the field as invalid above and adds the message here, so the two
  // appear and go together. The first dereference opens the optional, the second reaches the text
  // it holds.
  if (locked_error) {
    body = decltype(body)(std::move(body).child(orv_gui::text(**locked_error)
                                                    .id("office-locked-error")
                                                    .with_text_style([&](orv_gui::TextStyleRefinement& s) {
                                                      s.color = kit::theme::to_gui(p.danger);
                                                    })));
  }
  // Handing over the password field's focus handle lets typing start there, without a click first.
  dialog = Dialog(std::move(dialog).focus_first(locked.password.read(cx).focus_handle()).child(orv_gui::AnyElement(std::move(body))));
  // Each button of a prompt opens the locked document, whatever its id says; leaving the question
  // goes through the dismiss callback. The close callback is ignored, so the dialog stays up for
  // as long as the office still reports it.
  for (const orv_office::DialogButton& b : shown->buttons) {
    dialog = Dialog(std::move(dialog).button([id = b.id, label = *b.label, weak](const SharedCallback&) {
      return Button(orv_gui::ElementId(id), label)
          .variant(ButtonVariant::Primary)
          .on_click([weak](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& c) {
            (void)weak.update(c, [&](Desk& d, Desk::Cx& dc) { d.open_locked_document(w, dc); });
          });
    }));
  }
  out.push_back(orv_gui::AnyElement(std::move(dialog)));
}

std::vector<orv_gui::AnyElement> Desk::overlays(orv_gui::Window& window, Cx& cx) {
  std::vector<orv_gui::AnyElement> out;
  office_overlays(out, window, cx);
  disk_overlays(out, window, cx);
  export_overlays(out, window, cx);
  session_overlays(out, window, cx);
  copy_overlays(out, window, cx);
  menu_overlays(out, window, cx);
  return out;
}

}  // namespace orv_zivu::desk
