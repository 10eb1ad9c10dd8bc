// `Spinner`: a small square busy mark in one of six kinds, each a loop of its own length, painted
// on a canvas at the loop's phase; with reduced motion one still picture at phase 0.3.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_tavu_component/theme/color.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/scene/scene.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace orv_tavu_component::motion::spinner {

enum class SpinnerKind : std::uint8_t { Ring = 0, Dots = 1, Bars = 2, Pulse = 3, Orbit = 4, Bounce = 5 };
// Side steps 0 to 5: 12, 14, 16, 20, 24 and 32 px times the text scale.
enum class SpinnerSize : std::uint8_t { XSmall = 0, Small = 1, Medium = 2, Large = 3, XLarge = 4, XXLarge = 5 };

inline constexpr std::string_view log_target = "orv_tavu_component::motion::spinner";

// One loop of the kind's picture.
std::chrono::nanoseconds spinner_loop(SpinnerKind kind);
float spinner_side_px(SpinnerSize size);

class Spinner : public primitives::Composed {
 public:
  explicit Spinner(orv_gui::ElementId id) : id_(std::move(id)) {}
  Spinner&& color(theme::Hsla c) && {
    color_ = c;
    return std::move(*this);
  }
  Spinner&& kind(SpinnerKind k) && {
    kind_ = k;
    return std::move(*this);
  }
  Spinner&& size(SpinnerSize s) && {
    size_ = s;
    return std::move(*this);
  }


 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::optional<theme::Hsla> color_;
  SpinnerKind kind_ = SpinnerKind::Ring;
  SpinnerSize size_ = SpinnerSize::Medium;
};

// The picture of `kind` at `phase` (0..1) inside `bounds`.
void paint_spinner(orv_gui::Scene& scene, float phase, const theme::Hsla& color, SpinnerKind kind,
                   orv_gui::Bounds bounds);

// A circular arc stroked as a polyline of max(ceil(32 x sweep / 2 pi), 2) segments; angles in
// radians, clockwise from the right. A path that does not build is logged and not painted.
void paint_arc(orv_gui::Scene& scene, const theme::Hsla& color, orv_gui::Point centre, float radius, float start,
               float sweep, float stroke_width);

// The number of segments `paint_arc` uses for `sweep`.
std::size_t arc_segments(float sweep);

}  // namespace orv_tavu_component::motion::spinner
