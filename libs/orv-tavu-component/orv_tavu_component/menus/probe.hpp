// A bounds probe: an invisible element laid over its parent (top-left corner, full size) whose
// prepaint hands its window rectangle to a callback in the same frame. Menus record row and panel
// rectangles with it, the menu bar its titles.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>

#include <functional>

namespace orv_tavu_component::menus {

class BoundsProbe : public orv_gui::Element {
 public:
  using Fn = std::function<void(orv_gui::Bounds, orv_gui::ElementContext&)>;
  explicit BoundsProbe(Fn on_bounds) : on_bounds_(std::move(on_bounds)) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override;

 private:
  Fn on_bounds_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

inline BoundsProbe bounds_probe(BoundsProbe::Fn f) { return BoundsProbe(std::move(f)); }

// The exact comparison the probes use: a rectangle is stored only when one of its numbers moved.
inline bool same_bounds(const orv_gui::Bounds& a, const orv_gui::Bounds& b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

}  // namespace orv_tavu_component::menus
