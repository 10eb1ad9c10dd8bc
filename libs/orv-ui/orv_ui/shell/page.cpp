/*
 * Restarts the fade when the key differs from the stored one, then computes the opacity from the
 * time since that start.
 */
#include <orv_ui/shell/page.hpp>

#include <algorithm>

namespace orv_ui::shell::page {

FadeStep advance_fade(Fade& fade, const std::string& key, orv_gui::Instant now, orv_gui::Duration duration) {
  if (fade.key != key) {
    fade.key = key;
    fade.start = now;
  }
  using Seconds = std::chrono::duration<double>;
  double passed = Seconds(now - fade.start).count();
  double t = std::min(1.0, passed / std::max(Seconds(duration).count(), 1.0 / (1 << 23)));
  double u = 1 - t;
  // Halfway, t = 0.5 gives (1 - 0.125) x 0.6 + 0.4 = 0.925.
  return FadeStep{static_cast<float>((1 - u * u * u) * 0.6 + fade_floor), now - fade.start < duration};
}

}  // namespace orv_ui::shell::page
