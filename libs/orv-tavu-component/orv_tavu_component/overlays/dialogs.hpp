// The stock dialogs: `ConfirmDialog` asks yes or no, `PromptDialog` asks for one line of text
// with an optional validator. Both are cards built on `Dialog`.
#pragma once

#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/overlays/dialog.hpp>

#include <orv_gui/runtime/entity.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::overlays::dialogs {

inline constexpr std::string_view log_target = "orv_tavu_component::overlays::dialogs";

using dialog::SharedCallback;
using Validator = std::shared_ptr<std::function<std::optional<std::string>(const std::string&)>>;
using SubmitFn = std::shared_ptr<std::function<void(const std::string&, orv_gui::Window&, orv_gui::App&)>>;

// The setters take the dialog as an rvalue and hand it back as one, so it is configured in one
// chain on a temporary; a named dialog needs std::move. The base calls `compose` only while it
// holds no built tree, so a setting made after that does not cause a rebuild.
class ConfirmDialog : public primitives::Composed {
 public:
  ConfirmDialog(orv_gui::ElementId id, std::string title, std::string message, std::string confirm_label, SharedCallback on_close)
      : id_(std::move(id)), title_(std::move(title)), message_(std::move(message)), confirm_label_(std::move(confirm_label)),
        on_close_(std::move(on_close)) {}

  ConfirmDialog&& on_confirm(SharedCallback f) && {
    on_confirm_ = std::move(f);
    return std::move(*this);
  }
  ConfirmDialog&& destructive(bool on) && {
    destructive_ = on;
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::string title_, message_, confirm_label_;
  // The constructor asks for the close callback, but the confirm callback keeps its default value
  // unless `on_confirm` is called.
  SharedCallback on_close_, on_confirm_;
  bool destructive_ = false;
};

class PromptDialog : public primitives::Composed {
 public:
  PromptDialog(orv_gui::ElementId id, std::string title, std::string submit_label,
               orv_gui::Entity<forms::text::TextInput> input, SharedCallback on_close)
      : id_(std::move(id)), title_(std::move(title)), submit_label_(std::move(submit_label)), input_(std::move(input)),
        on_close_(std::move(on_close)) {}

  PromptDialog&& message(std::string text) && {
    message_ = std::move(text);
    return std::move(*this);
  }
  PromptDialog&& validate(Validator v) && {
    validate_ = std::move(v);
    return std::move(*this);
  }
  PromptDialog&& on_submit(SubmitFn f) && {
    on_submit_ = std::move(f);
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::string title_, submit_label_;
  // Handle to an input the caller made: the entity lives apart from this element, so its text can
  // outlast a dialog that is built anew for the next frame.
  orv_gui::Entity<forms::text::TextInput> input_;
  SharedCallback on_close_;
  // Unset means no message was given, which stays distinct from an empty string.
  std::optional<std::string> message_;
  // This pointer and the next are null until their setters run, and a non-null one can still hold
  // an empty std::function.
  Validator validate_;
  SubmitFn on_submit_;
};

}  // namespace orv_tavu_component::overlays::dialogs
