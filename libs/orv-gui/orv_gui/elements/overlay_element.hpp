// The anchored element: its child placed by a corner at a point in window coordinates, optionally
// kept inside the window (see overlay.hpp), taking no room. The placement needs the child's size
// and the parent's origin, which the layout gives only afterwards: they are kept from the last
// frame under the element's id, and a frame that finds them changed asks for another, so a new
// popup settles on its second frame. Put it in a deferred element to draw it above the content.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/overlay.hpp>

#include <optional>

namespace orv_gui {

class Anchored : public Element {
 public:
  Anchored(ElementId id, Point anchor, AnchorCorner corner, AnyElement child)
      : id_(std::move(id)), anchor_(anchor), corner_(corner), child_(std::move(child)) {}
  Anchored&& fit(AnchorFit f, float margin = 0) && {
    fit_ = f;
    margin_ = margin;
    return std::move(*this);
  }

  LayoutId request_layout(ElementContext& cx) override;
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

 private:
  struct Kept {
    Point parent_origin;
    Size size;
  };
  ElementId id_;
  Point anchor_;
  AnchorCorner corner_;
  AnchorFit fit_ = AnchorFit::None;
  float margin_ = 0;
  AnyElement child_;
  Point offset_;  // the inset used, relative to the parent's origin
  LayoutId layout_ = kNoLayoutNode;
  LayoutId child_layout_ = kNoLayoutNode;
};

inline Anchored anchored(ElementId id, Point anchor, AnchorCorner corner, AnyElement child) {
  return Anchored(std::move(id), anchor, corner, std::move(child));
}

}  // namespace orv_gui
