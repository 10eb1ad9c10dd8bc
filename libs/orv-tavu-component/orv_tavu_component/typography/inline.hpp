// `KbdCombo`: a key combination drawn as key caps, one group per keystroke of a chord; the word
// styles put a "+" between the caps of a group.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>

#include <string>

namespace orv_tavu_component::typography::inline_text {

class KbdCombo : public orv_gui::Element {
 public:
  explicit KbdCombo(std::string combination) : combination_(std::move(combination)) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  std::string combination_;
  orv_gui::AnyElement built_;
};

}  // namespace orv_tavu_component::typography::inline_text
