// The kit's motion rules: the three easing curves, animation descriptors under the theme's
// reduce-motion switch (a one-shot lasts 1 ms, a loop is not animated at all), and the countdown
// step. Restarting is never explicit: a component changes the animated element's id.
#pragma once

#include <orv_tavu_component/theme/easing.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>

#include <chrono>
#include <functional>
#include <optional>

namespace orv_tavu_component::motion {

inline float linear(float t) { return t; }
using theme::ease_in_out_cubic;
using theme::ease_out_cubic;

// Exactly 1,000,000 ns: the element reaches its end state on the next frame.
inline constexpr orv_gui::Duration reduced_duration = std::chrono::milliseconds(1);

// Durations the kit uses.
inline constexpr orv_gui::Duration popup_in = std::chrono::milliseconds(120);
inline constexpr orv_gui::Duration fade = std::chrono::milliseconds(200);
inline constexpr orv_gui::Duration glide = std::chrono::milliseconds(320);

// A one-shot transition of `duration` (1 ms with reduced motion), with `easing` (linear when
// empty).
orv_gui::Animation transition(const theme::Theme& theme, orv_gui::Duration duration,
                              std::function<float(float)> easing = {});

// A loop of `duration`, or none with reduced motion: the host then draws its still picture.
std::optional<orv_gui::Animation> loop(const theme::Theme& theme, orv_gui::Duration duration,
                                       std::function<float(float)> easing = {});

// The countdown bar's step: the element's width becomes (1 - eased) x `start` of its parent,
// `start` being the fraction left when the run began.
orv_gui::Div countdown_step(orv_gui::Div element, float eased, float start);

}  // namespace orv_tavu_component::motion
