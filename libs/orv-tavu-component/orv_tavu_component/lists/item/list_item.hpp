// `ListItem`: one drawn row of a list: a label with an optional description and hint, optional
// elements before and after the texts, and the selected, focused, disabled and emphasised looks.
// A row with a click handler reacts to clicks unless it is disabled.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orv_tavu_component::lists::item {

using ClickFn = std::function<void(const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&)>;

class ListItem : public primitives::Composed {
 public:
  ListItem(orv_gui::ElementId id, std::string label) : id_(std::move(id)), label_(std::move(label)) {}

  ListItem&& description(std::string text) && {
    description_ = std::move(text);
    return std::move(*this);
  }
  ListItem&& hint(std::string text) && {
    hint_ = std::move(text);
    return std::move(*this);
  }
  ListItem&& leading(orv_gui::AnyElement e) && {
    leading_ = std::move(e);
    return std::move(*this);
  }
  ListItem&& trailing(orv_gui::AnyElement e) && {
    trailing_ = std::move(e);
    return std::move(*this);
  }
  ListItem&& on_click(ClickFn f) && {
    on_click_ = std::move(f);
    return std::move(*this);
  }
  ListItem&& selected(bool on) && {
    selected_ = on;
    return std::move(*this);
  }
  ListItem&& focused(bool on) && {
    focused_ = on;
    return std::move(*this);
  }
  ListItem&& disabled(bool on) && {
    disabled_ = on;
    return std::move(*this);
  }
  ListItem&& emphasised(bool on) && {
    emphasised_ = on;
    return std::move(*this);
  }
  // The label's colour: the n-th colour of the palette from `fg` (0 fg, 1 fg_muted, 2 fg_subtle,
  // 3 fg_disabled).
  ListItem&& tone(std::uint8_t n) && {
    tone_ = n;
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::string label_;
  std::optional<std::string> description_, hint_;
  std::optional<orv_gui::AnyElement> leading_, trailing_;
  ClickFn on_click_;
  bool selected_ = false, focused_ = false, disabled_ = false, emphasised_ = false;
  std::uint8_t tone_ = 0;
};

}  // namespace orv_tavu_component::lists::item
