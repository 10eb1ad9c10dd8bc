// `EmptyState`: the placeholder where a list, pane or page has nothing to show: a round icon
// badge, a title, an optional description and hint, and action buttons; it rises 8 px while it
// fades in the first time it is shown.
#pragma once

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element_id.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::feedback::states {

class EmptyState : public primitives::Composed {
 public:
  EmptyState(orv_gui::ElementId id, icons::IconName icon, std::string title)
      : id_(std::move(id)), icon_(icon), title_(std::move(title)) {}

  EmptyState&& description(std::string text) && {
    description_ = std::move(text);
    return std::move(*this);
  }
  EmptyState&& hint(std::string text) && {
    hint_ = std::move(text);
    return std::move(*this);
  }
  // Appends the button to the actions, in call order.
  EmptyState&& action(buttons::Button button) && {
    actions_.emplace_back(std::move(button));
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  icons::IconName icon_;
  std::string title_;
  std::optional<std::string> description_, hint_;
  std::vector<orv_gui::AnyElement> actions_;
};

}  // namespace orv_tavu_component::feedback::states
