// `Disclosure`: the chevron of a collapsible item, right when closed and down when open. The owner
// keeps the open state; the chevron turns over 120 ms when it changes, never when it first shows.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/color.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <optional>

namespace orv_tavu_component::primitives::disclosure {

// The chevron's angle: a quarter turn when open; during a turn, the eased progress of it.
float disclosure_angle(bool open, std::uint64_t changes, float eased);

class Disclosure : public primitives::Composed {
 public:
  Disclosure(orv_gui::ElementId id, bool open) : id_(std::move(id)), open_(open) {}
  Disclosure&& size(icon::IconSize s) && {
    size_ = s;
    return std::move(*this);
  }
  Disclosure&& color(theme::Hsla c) && {
    color_ = c;
    return std::move(*this);
  }


 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  bool open_;
  icon::IconSize size_ = icon::IconSize::Medium;
  std::optional<theme::Hsla> color_;
};

}  // namespace orv_tavu_component::primitives::disclosure
