/*
 * Works out animation progress from start times kept by id. A frame runs begin_frame, then step
 * for each drawn animation, then end_frame, which forgets ids not stepped and tells whether any
 * animation still runs.
 */
#include <orv_gui/animation.hpp>

#include <algorithm>
#include <cmath>

namespace orv_gui {

float Animation::raw_progress(Duration elapsed) const {
  // Tested first, so a zero duration never reaches the division or remainder below.
  if (duration <= Duration::zero()) return 1;
  if (elapsed <= Duration::zero()) return 0;
  if (one_shot) {
    if (elapsed >= duration) return 1;
    return float(double(elapsed.count()) / double(duration.count()));
  }
  // Integer remainder: no drift however long the loop has run.
  return float(double((elapsed % duration).count()) / double(duration.count()));
}

void AnimationClock::begin_frame(Instant now, bool reduce_motion) {
  now_ = now;
  reduce_motion_ = reduce_motion;
  running_ = false;
  seen_.clear();
}

AnimationFrame AnimationClock::step(const std::string& id, const Animation& animation) {
  seen_.insert(id);
  // An existing start is left alone, so redrawing continues the animation instead of restarting
  // it.
  auto [it, fresh] = starts_.try_emplace(id, now_);
  float raw;
  bool running;
  if (reduce_motion_) {
    raw = animation.one_shot ? 1.0f : 0.0f;
    running = false;
  } else {
    raw = animation.raw_progress(now_ - it->second);
    running = !animation.one_shot || raw < 1;
  }
  (void)fresh;
  running_ = running_ || running;
  float eased = animation.easing ? animation.easing(raw) : raw;
  return {eased, running};
}

bool AnimationClock::end_frame() {
  std::erase_if(starts_, [&](const auto& kv) { return !seen_.contains(kv.first); });
  return running_;
}

}  // namespace orv_gui
