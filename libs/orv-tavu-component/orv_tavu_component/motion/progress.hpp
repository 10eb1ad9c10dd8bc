// `ProgressBar`: a thin bar of a known fraction, in equal segments with an optional lighter buffer
// fraction, gliding 200 ms from the old value to a new one; or, with no fraction, a piece that
// sweeps across the track in a 1.28 s loop (still in the middle with reduced motion).
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <cstdint>
#include <optional>

namespace orv_tavu_component::motion::progress {

// The value changes a bar has seen, kept under its id as "glide".
struct Glide {
  std::uint64_t count = 0;
  float from = 0;
  float value = 0;
};

// Takes in the value of this draw; a change (or a value that is not a number) starts a glide.
void glide_update(Glide& glide, float value);

// The fill of segment `index` of `segments` for a total fraction.
float segment_fraction(float total, std::uint64_t segments, std::uint64_t index);

// The sweeping piece's left edge as a fraction of the track at eased progress `e`.
inline float sweep_left(float e) { return 1.3f * e - 0.3f; }

class ProgressBar : public primitives::Composed {
 public:
  // An indeterminate bar.
  explicit ProgressBar(orv_gui::ElementId id) : id_(std::move(id)) {}
  // A bar at `value`; a value outside 0..1 (or not a number) stops the program.
  ProgressBar(orv_gui::ElementId id, float value);

  ProgressBar&& buffer(float fraction) && {
    buffer_ = fraction;
    return std::move(*this);
  }
  ProgressBar&& segments(std::uint64_t n) && {
    segments_ = n;
    return std::move(*this);
  }


 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::optional<float> value_;
  std::optional<float> buffer_;
  std::uint64_t segments_ = 1;
};

}  // namespace orv_tavu_component::motion::progress
