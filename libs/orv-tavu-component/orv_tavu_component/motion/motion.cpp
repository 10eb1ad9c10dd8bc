/*
 * Builds animation descriptors that obey the theme's reduce-motion switch: a one-shot still runs,
 * only shorter, while a loop comes back empty and the caller must draw something still.
 */
#include <orv_tavu_component/motion/motion.hpp>

namespace orv_tavu_component::motion {

orv_gui::Animation transition(const theme::Theme& theme, orv_gui::Duration duration,
                              std::function<float(float)> easing) {
  orv_gui::Animation a = orv_gui::Animation::once(theme.reduce_motion ? reduced_duration : duration);
  a.easing = std::move(easing);
  return a;
}

std::optional<orv_gui::Animation> loop(const theme::Theme& theme, orv_gui::Duration duration,
                                       std::function<float(float)> easing) {
  if (theme.reduce_motion) return std::nullopt;
  orv_gui::Animation a = orv_gui::Animation::looping(duration);
  a.easing = std::move(easing);
  return a;
}

orv_gui::Div countdown_step(orv_gui::Div element, float eased, float start) {
  // With start 0.8 and eased 0.25 the width is 0.75 x 0.8, or 60%; at eased 1 it is zero.
  const float fraction = (1.0f - eased) * start;
  return std::move(element).with_style([&](orv_gui::StyleRefinement& s) { s.width = orv_gui::percent(fraction * 100.0f); });
}

}  // namespace orv_tavu_component::motion
