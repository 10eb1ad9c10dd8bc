/*
 * Draws a chevron turned by an angle that depends on the open state, the number of changes counted
 * so far and the eased progress. `compose` gets the count from element state under the
 * disclosure's id, then draws the chevron still or wraps it in an animation that calls the same
 * builder at each step.
 */
#include <orv_tavu_component/primitives/disclosure.hpp>

#include <orv_tavu_component/motion/changes.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>

#include <fmt/core.h>

#include <numbers>

namespace orv_tavu_component::primitives::disclosure {

float disclosure_angle(bool open, std::uint64_t changes, float eased) {
  const float quarter = std::numbers::pi_v<float> / 2;
  // With no change counted the progress is ignored and the end angle is used at once. Otherwise
  // closing runs backwards: at eased 0.25 it gives 0.75 of 90 degrees, or 67.5.
  if (changes == 0) return open ? quarter : 0.0f;
  return (open ? eased : 1.0f - eased) * quarter;
}

orv_gui::AnyElement Disclosure::compose(orv_gui::ElementContext& cx) {
  orv_gui::AnyElement tree;
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Hsla color = color_.value_or(t.colors.palette.fg_subtle);
  const bool open = open_;
  const icon::IconSize size = size_;
  const std::uint64_t n = cx.with_id(id_, [&] { return motion::Changes<bool>::track(cx, "turns", open); });
  auto chevron = [=](float eased) {
    return orv_gui::AnyElement(
        icon::Icon(icons::IconName::ChevronRight).size(size).color(color).rotate(disclosure_angle(open, n, eased)));
  };
  orv_gui::AnyElement inner;
  // The count is part of the animation's id, so each counted change gets a turn of its own.
  if (n == 0) inner = chevron(0);
  else inner = orv_gui::animated(fmt::format("turn-{}", n), motion::transition(t, motion::popup_in, motion::ease_out_cubic), chevron);
  tree = orv_gui::div().id(id_).child(std::move(inner));
  return tree;
}

}  // namespace orv_tavu_component::primitives::disclosure
