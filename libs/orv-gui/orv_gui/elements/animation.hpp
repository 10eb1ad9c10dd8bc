// Animations: a descriptor {duration, one-shot or looping, easing} and the start times the window
// keeps under each animated element's id. The same id continues a running animation across
// redraws, a new id starts from 0, a finished one-shot holds its end state, and while any runs
// the window asks for another frame. Progress reads the framework clock, so the virtual clock of
// the test mode drives it. With reduced motion a one-shot ends at once and a loop stands still.
#pragma once

#include <orv_gui/runtime/clock.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace orv_gui {

struct Animation {
  Duration duration{};
  bool one_shot = true;
  std::function<float(float)> easing;  // empty: linear

  static Animation once(Duration d) { return Animation{d, true, {}}; }
  static Animation looping(Duration d) { return Animation{d, false, {}}; }
  Animation& with_easing(std::function<float(float)> f) {
    easing = std::move(f);
    return *this;
  }
  // Raw progress in [0, 1] `elapsed` after the start, before easing.
  float raw_progress(Duration elapsed) const;
};

struct AnimationFrame {
  float progress = 0;   // eased
  bool running = false;  // asks for another frame
};

// A window's animation starts, keyed by element id path (debug notation). Ids not drawn in a frame
// are dropped after it, so drawing an id again starts over.
class AnimationClock {
 public:
  // Starts a frame at `now`; `reduce_motion` is the application's switch.
  void begin_frame(Instant now, bool reduce_motion);
  // The eased progress of the animation under `id` in this frame.
  AnimationFrame step(const std::string& id, const Animation& animation);
  // Ends the frame; true when an animation still runs (the window then asks for another frame).
  bool end_frame();

  size_t tracked() const { return starts_.size(); }

 private:
  std::unordered_map<std::string, Instant> starts_;
  std::unordered_set<std::string> seen_;
  Instant now_{};
  bool reduce_motion_ = false;
  bool running_ = false;
};

// The animation wrapper: `step(eased progress)` builds the element of each frame. The start time is
// frame-lifetime element state under `id`, so a new id (a restart) begins at 0 and an id not drawn
// for a frame starts over; the window asks for animation frames while it runs. The step's captures
// are owned by the element.
class Animated : public Element {
 public:
  Animated(ElementId id, Animation animation, std::function<AnyElement(float)> step)
      : id_(std::move(id)), animation_(std::move(animation)), step_(std::move(step)) {}

  LayoutId request_layout(ElementContext& cx) override;
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

 private:
  ElementId id_;
  Animation animation_;
  std::function<AnyElement(float)> step_;
  AnyElement child_;
};

inline Animated animated(ElementId id, Animation animation, std::function<AnyElement(float)> step) {
  return Animated(std::move(id), std::move(animation), std::move(step));
}

}  // namespace orv_gui
