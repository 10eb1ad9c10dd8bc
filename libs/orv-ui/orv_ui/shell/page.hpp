// The page fade: whenever the page key of a shell changes, the page comes back from opacity 0.4
// to 1 over the motion duration, fast at first and slow at the end. The state lives for the
// window's life under "page-fade".
#pragma once

#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/runtime/clock.hpp>

#include <string>

namespace orv_ui::shell::page {

inline constexpr float fade_floor = 0.4f;

struct Fade {
  std::string key;
  orv_gui::Instant start{};
};

struct FadeStep {
  float opacity = 1;
  bool running = false;
};

// (1 - (1 - t)³) x 0.6 + 0.4 with t the share of `duration` since the key last changed.
FadeStep advance_fade(Fade& fade, const std::string& key, orv_gui::Instant now, orv_gui::Duration duration);

}  // namespace orv_ui::shell::page
