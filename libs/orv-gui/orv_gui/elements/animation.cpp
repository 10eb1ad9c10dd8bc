/*
 * Computes animation progress in two ways: AnimationClock keeps start times itself, while Animated
 * keeps its start as element state and builds a child from the eased progress. Animated's
 * request_layout must run before prepaint and paint, which use the child it made.
 */
#include <orv_gui/elements/animation.hpp>

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/window/window.hpp>

#include <algorithm>
#include <cmath>

namespace orv_gui {

float Animation::raw_progress(Duration elapsed) const {
  if (duration <= Duration::zero()) return 1;
  if (elapsed <= Duration::zero()) return 0;
  // A one-shot holds 1 once its duration has passed; a loop wraps, so with a duration of 1000
  // ticks, 2500 elapsed gives 0.5 and 2000 gives 0.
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
  // The start is recorded even with reduced motion, so turning that off later resumes from the
  // original start.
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

LayoutId Animated::request_layout(ElementContext& cx) {
  return cx.with_id(id_, [&] {
    Instant now = cx.app().now();
    // The initial value is this frame's time, so a new animation begins with zero elapsed.
    Instant start = cx.element_state<Instant>("animation", StateLifetime::Frame, [&] { return now; });
    float raw;
    bool running;
    if (cx.app().reduce_motion()) {
      raw = animation_.one_shot ? 1.0f : 0.0f;
      running = false;
    } else {
      raw = animation_.raw_progress(now - start);
      running = !animation_.one_shot || raw < 1;
    }
    if (running) cx.window().request_animation_frame();
    // Builds a fresh child at each layout, replacing the previous one.
    child_ = step_(animation_.easing ? animation_.easing(raw) : raw);
    return child_.request_layout(cx);
  });
}

void Animated::prepaint(ElementContext& cx) {
  cx.with_id(id_, [&] { child_.prepaint(cx); });
}

void Animated::paint(ElementContext& cx) {
  cx.with_id(id_, [&] { child_.paint(cx); });
}

}  // namespace orv_gui
