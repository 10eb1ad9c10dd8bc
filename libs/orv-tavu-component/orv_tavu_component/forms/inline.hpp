// `Editing`: lets a component edit one of its own labels in place. While an edit runs the owner
// draws the edit's text field where the label was; Enter or a loss of focus keeps the text (a
// loss of focus not while `pending_focus` is held), Escape in the owner's element cancels. The
// kept text goes to the owner as typed, untrimmed: what an empty or unchanged name means is the
// owner's to decide.
#pragma once

#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/subscription.hpp>
#include <orv_gui/window/window_handle.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv_gui {
class Window;
}

namespace orv_tavu_component::forms::inline_edit {

inline constexpr std::string_view log_target = "orv_tavu_component::forms::inline";

using KeepFn = std::function<void(std::shared_ptr<const std::string>, orv_gui::Window&, orv_gui::App&)>;

class Editing {
 public:
  struct OpenEdit {
    orv_gui::Entity<text::TextInput> input;
    orv_gui::Subscription subscription;
    std::shared_ptr<KeepFn> on_keep;
    orv_gui::WindowId window;
  };

  // Present while an edit runs.
  std::optional<OpenEdit> open;
  // While one is held, a loss of focus of the field does not keep the edit; a submit releases it.
  std::optional<orv_gui::FocusHandle> pending_focus;

  // A field holding `label`, focused, whose submit and loss of focus end the edit. An edit already
  // running is kept first.
  void begin(std::string_view label, KeepFn on_keep, orv_gui::Window& window, orv_gui::Context<Editing>& cx);
  // Ends the open edit, if any: kept (on_keep hears the field's text) or cancelled.
  void finish(bool cancel, orv_gui::Window& window, orv_gui::Context<Editing>& cx);

  bool editing() const { return open.has_value(); }
  // The field to draw while an edit runs.
  std::optional<orv_gui::Entity<text::TextInput>> field() const {
    if (!open) return std::nullopt;
    return open->input;
  }
};

// The owner's key-down listener for the element that holds the field: "escape" cancels the edit
// and goes no further.
orv_gui::Listener<orv_gui::KeyEvent> cancel_on_escape(orv_gui::WeakEntity<Editing> editing);

}  // namespace orv_tavu_component::forms::inline_edit
