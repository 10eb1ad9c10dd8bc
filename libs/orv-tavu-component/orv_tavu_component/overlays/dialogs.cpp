/*
 * Builds two ready dialogs on top of the general one: a question with a confirm button, and a
 * single text field whose value can be checked before it is sent. Both hand over a cancel button
 * and an action button as builders, which receive the close callback when the dialog is composed.
 * In both, the action closes the dialog first and then tells its own callback, so the owner's
 * close callback runs on confirming and sending too. The prompt's button and Enter key share one
 * submit function, which checks the text again at that moment.
 */
#include <orv_tavu_component/overlays/dialogs.hpp>

#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::overlays::dialogs {

namespace {

using OptEdges = orv_gui::Edges<std::optional<orv_gui::Length>>;

// Id and label are captured by copy because the builder runs later, inside the dialog's own
// compose. Cancelling has no callback of its own: the owner sees only the close.
dialog::ButtonBuilder cancel_button(const orv_gui::ElementId& id, std::string label) {
  return [id, label](const SharedCallback& close) {
    return buttons::Button(id.child("cancel"), label)
        .variant(buttons::ButtonVariant::Ghost)
        .size(buttons::ButtonSize::Medium)
        .position(buttons::GroupPosition::Whole)
        .on_click([close](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) { (*close)(w, a); });
  };
}

// Element state of one prompt, telling whether its text has already been selected.
struct Primed {
  bool primed = false;
};

}  // namespace

orv_gui::AnyElement ConfirmDialog::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const orv_gui::Hsla muted = theme::to_gui(t.colors.palette.fg_muted);
  const float size = 0.75f * t.text_scale;
  const std::string id_text = id_.debug();
  // The click handler can run after this object is gone, so it takes copies of the callback, id
  // and label instead of `this`.
  SharedCallback confirmed = on_confirm_;
  const buttons::ButtonVariant variant = destructive_ ? buttons::ButtonVariant::Danger : buttons::ButtonVariant::Primary;
  const orv_gui::ElementId id = id_;
  const std::string label = confirm_label_;
  return dialog::Dialog(id_, title_, on_close_)
      .child(orv_gui::div()
                 .id(id_.child("said"))
                 .with_style([&](orv_gui::StyleRefinement& s) {
                   s.flex_direction = orv_gui::FlexDirection::Row;
                   s.align_items = orv_gui::AlignItems::Start;
                   s.column_gap = orv_gui::rem(0.75f);
                   s.padding.top = orv_gui::rem(0.375f);
                   s.text.font_size = orv_gui::rem(size);
                   s.text.color = muted;
                 })
                 .child(orv_gui::text(message_)))
      .button(cancel_button(id_, *i18n::tr(cx.app(), "dialog.cancel")))
      .button([id, label, variant, id_text, confirmed](const SharedCallback& close) {
        return buttons::Button(id.child("confirm"), label)
            .variant(variant)
            .size(buttons::ButtonSize::Medium)
            .position(buttons::GroupPosition::Whole)
            .on_click([close, id_text, confirmed](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) {
              orv::log_info(log_target, "confirm dialog {}: confirmed", id_text);
              (*close)(w, a);
              // Runs after the close, so focus is already handed back and a dialog opened from
              // here does not compete with this one. A null or empty callback still closes the
              // dialog.
              if (confirmed && *confirmed) (*confirmed)(w, a);
            });
      });
}

orv_gui::AnyElement PromptDialog::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  // Kept under the dialog's id and not in a member, so the flag can outlast this object. While the
  // state lasts, later compositions leave the user's cursor and selection alone.
  Primed& primed = cx.with_id(id_.child("primed"), [&]() -> Primed& {
    return cx.element_state<Primed>("primed", orv_gui::StateLifetime::Frame, [] { return Primed{}; });
  });
  if (!primed.primed) {
    primed.primed = true;
    // A suggested value is selected whole, so typing replaces it.
    input_.update(cx.app(), [](forms::text::TextInput& in, orv_gui::Context<forms::text::TextInput>& c) {
      in.select_range({0, in.text().size()}, c);
    });
  }
  const std::string text = input_.read(cx.app()).text();
  // The validator returns a message for bad text and nothing for good text. Without a validator,
  // any text passes.
  const std::optional<std::string> error = validate_ && *validate_ ? (*validate_)(text) : std::nullopt;
  // An empty field is not marked invalid, though its error still blocks the button below. With a
  // validator that refuses empty text, the prompt opens with no message and a disabled button.
  const bool shows_error = error && !text.empty();

  orv_gui::Div column = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.row_gap = orv_gui::rem(0.375f);
  });
  if (message_)
    column = orv_gui::Div(std::move(column).child(orv_gui::div()
                                                      .with_style([&](orv_gui::StyleRefinement& s) {
                                                        s.text.font_size = orv_gui::rem(0.75f * t.text_scale);
                                                        s.text.color = theme::to_gui(p.fg_muted);
                                                      })
                                                      .child(orv_gui::text(*message_))));
  column = orv_gui::Div(std::move(column).child(forms::input::Input(input_).invalid(shows_error)));
  if (shows_error)
    column = orv_gui::Div(std::move(column).child(orv_gui::div()
                                                      .id(id_.child("error"))
                                                      .with_style([&](orv_gui::StyleRefinement& s) {
                                                        s.text.font_size = orv_gui::px(11 * t.text_scale);
                                                        s.text.color = theme::to_gui(p.danger);
                                                      })
                                                      .child(orv_gui::text(*error))));

  const std::string id_text = id_.debug();
  // Shared between the button and Enter. The disabled button does not stop Enter, and `blocked`
  // reflects the text at composition, so the check is made again here on the current text.
  auto submit = std::make_shared<dialog::EnterFn>(
      [input = input_, validate = validate_, told = on_submit_, id_text](const SharedCallback& close, orv_gui::Window& w,
                                                                         orv_gui::App& a) {
        // A copy taken before closing, so the value handed to on_submit_ is the one that was
        // checked, whatever the close callback does to the input.
        const std::string now = input.read(a).text();
        if (validate && *validate) {
          if (std::optional<std::string> e = (*validate)(now)) {
            orv::log_info(log_target, "prompt dialog {}: held back, {}", id_text, *e);
            // Returning before the close keeps the dialog open with the text as typed.
            return;
          }
        }
        orv::log_info(log_target, "prompt dialog {}: sent", id_text);
        (*close)(w, a);
        if (told && *told) (*told)(now, w, a);
      });
  const orv_gui::ElementId id = id_;
  const std::string label = submit_label_;
  // Taken from the error itself, not from `shows_error`, so the button is also disabled while an
  // unshown error exists.
  const bool blocked = error.has_value();
  return dialog::Dialog(id_, title_, on_close_)
      .child(std::move(column))
      .focus_first(input_.read(cx.app()).focus_handle())
      .on_enter([submit](const SharedCallback& close, orv_gui::Window& w, orv_gui::App& a) { (*submit)(close, w, a); })
      .button(cancel_button(id_, *i18n::tr(cx.app(), "dialog.cancel")))
      .button([id, label, blocked, submit](const SharedCallback& close) {
        return buttons::Button(id.child("submit"), label)
            .variant(buttons::ButtonVariant::Primary)
            .size(buttons::ButtonSize::Medium)
            .position(buttons::GroupPosition::Whole)
            .disabled(blocked)
            .on_click([submit, close](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) { (*submit)(close, w, a); });
      });
}

}  // namespace orv_tavu_component::overlays::dialogs
