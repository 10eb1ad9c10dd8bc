// A wrapper that reports its child's laid-out bounds in prepaint, before the child's own
// prepaint: the way a control measures itself or its parts after layout.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>

#include <functional>

namespace orv_tavu_component::primitives {

class BoundsProbe : public orv_gui::Element {
 public:
  BoundsProbe(orv_gui::AnyElement child, std::function<void(orv_gui::Bounds, orv_gui::ElementContext&)> report)
      : child_(std::move(child)), report_(std::move(report)) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override {
    layout_ = child_.request_layout(cx);
    return layout_;
  }
  void prepaint(orv_gui::ElementContext& cx) override {
    if (report_ && layout_ != orv_gui::kNoLayoutNode) report_(cx.bounds(layout_), cx);
    child_.prepaint(cx);
  }
  void paint(orv_gui::ElementContext& cx) override { child_.paint(cx); }

 private:
  orv_gui::AnyElement child_;
  std::function<void(orv_gui::Bounds, orv_gui::ElementContext&)> report_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

}  // namespace orv_tavu_component::primitives
