// `KbdCombo`: a key combination drawn as key caps, one group per keystroke of a chord; the word
// styles put a "+" between the caps of a group.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>

#include <string>

namespace orv_tavu_component::typography::inline_text {

class KbdCombo : public primitives::Composed {
 public:
  explicit KbdCombo(std::string combination) : combination_(std::move(combination)) {}


 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::string combination_;
};

}  // namespace orv_tavu_component::typography::inline_text
