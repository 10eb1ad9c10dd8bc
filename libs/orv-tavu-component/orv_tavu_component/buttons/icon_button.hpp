// `IconButton`: a square push button showing one icon, with the button variants' colours and
// sizes; its label, when given, is its tooltip and accessible name, else the icon's bare name.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_tavu_component/buttons/button.hpp>

#include <optional>
#include <string>

namespace orv_tavu_component::buttons {

class IconButton : public primitives::Composed {
 public:
  IconButton(orv_gui::ElementId id, IconName icon) : id_(std::move(id)), icon_(icon) {}

  IconButton&& label(std::string text) && {
    label_ = std::move(text);
    return std::move(*this);
  }
  IconButton&& on_click(ClickFn f) && {
    on_click_ = std::move(f);
    return std::move(*this);
  }
  IconButton&& disabled(bool on) && {
    disabled_ = on;
    return std::move(*this);
  }
  IconButton&& size(ButtonSize s) && {
    size_ = s;
    return std::move(*this);
  }
  IconButton&& variant(ButtonVariant v) && {
    variant_ = v;
    return std::move(*this);
  }



 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::optional<std::string> label_;
  ClickFn on_click_;
  IconName icon_;
  bool disabled_ = false;
  ButtonSize size_ = ButtonSize::Medium;
  ButtonVariant variant_ = ButtonVariant::Ghost;
};

}  // namespace orv_tavu_component::buttons
