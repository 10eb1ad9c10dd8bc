// `ToggleButton`: a button that is on or off and reports the flipped state when clicked; owners
// place several side by side as a tool group. One without a callback looks and acts disabled.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_tavu_component/buttons/button.hpp>

#include <memory>
#include <optional>
#include <string>

namespace orv_tavu_component::buttons::group {

inline constexpr std::string_view log_target = "orv_tavu_component::buttons::group";

using ToggleFn = std::function<void(bool, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&)>;

class ToggleButton : public primitives::Composed {
 public:
  // `key` names the toggle in log lines and is its accessible name when nothing else is.
  ToggleButton(orv_gui::ElementId id, std::string key) : id_(std::move(id)), key_(std::move(key)) {}

  ToggleButton&& on_change(ToggleFn f) && {
    on_change_ = std::make_shared<ToggleFn>(std::move(f));
    return std::move(*this);
  }
  ToggleButton&& label(std::string text) && {
    label_ = std::move(text);
    return std::move(*this);
  }
  ToggleButton&& tooltip(std::string text) && {
    tooltip_ = std::move(text);
    return std::move(*this);
  }
  ToggleButton&& icon(IconName i) && {
    icon_ = i;
    return std::move(*this);
  }
  ToggleButton&& size(ButtonSize s) && {
    size_ = s;
    return std::move(*this);
  }
  ToggleButton&& on(bool value) && {
    on_ = value;
    return std::move(*this);
  }
  ToggleButton&& disabled(bool value) && {
    disabled_ = value;
    return std::move(*this);
  }


 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::shared_ptr<ToggleFn> on_change_;
  orv_gui::ElementId id_;
  std::string key_;
  std::optional<std::string> label_;
  std::optional<std::string> tooltip_;
  IconName icon_ = IconName::None;
  ButtonSize size_ = ButtonSize::Medium;
  bool on_ = false;
  bool disabled_ = false;
};

}  // namespace orv_tavu_component::buttons::group
