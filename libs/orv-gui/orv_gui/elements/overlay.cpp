/*
 * Works out where a child of known size goes, each axis on its own: the corner gives a start,
 * SwitchAnchor may mirror that start about the point, and the fitting modes clamp it last.
 */
#include <orv_gui/elements/overlay.hpp>

#include <algorithm>

namespace orv_gui {
namespace {

// One axis: `start` of a child of `length`, in [margin, window - margin].
float snap(float start, float length, float window, float margin) {
  // A child longer than the room makes hi smaller than margin; the outer max then wins and the
  // start stays at the margin. With window 800, margin 8 and length 200, a start of 700 gives hi
  // 592, which is returned.
  float hi = window - margin - length;
  return std::max(margin, std::min(start, hi));
}

}  // namespace

Bounds anchored_bounds(Point anchor, AnchorCorner corner, Size child, Size window, AnchorFit fit, float margin) {
  bool from_left = corner == AnchorCorner::TopLeft || corner == AnchorCorner::BottomLeft;  // grows right
  bool from_top = corner == AnchorCorner::TopLeft || corner == AnchorCorner::TopRight;     // grows down
  auto place = [](float at, float length, bool grows_forward) { return grows_forward ? at : at - length; };
  float x = place(anchor.x, child.width, from_left);
  float y = place(anchor.y, child.height, from_top);
  if (fit == AnchorFit::SwitchAnchor) {
    auto overflow = [&](float start, float length, float limit) {
      return std::max(0.0f, margin - start) + std::max(0.0f, start + length - (limit - margin));
    };
    float other_x = place(anchor.x, child.width, !from_left);
    // Switches only for strictly less overflow, so a tie keeps the side asked for. With the
    // numbers above, 700 overflows by 108 and 500 by 0, so x becomes 500.
    if (overflow(x, child.width, window.width) > 0 && overflow(other_x, child.width, window.width) < overflow(x, child.width, window.width))
      x = other_x;
    float other_y = place(anchor.y, child.height, !from_top);
    if (overflow(y, child.height, window.height) > 0 && overflow(other_y, child.height, window.height) < overflow(y, child.height, window.height))
      y = other_y;
  }
  if (fit != AnchorFit::None) {
    if (fit != AnchorFit::SnapVertically) x = snap(x, child.width, window.width, margin);
    y = snap(y, child.height, window.height, margin);
  }
  return Bounds{{x, y}, child};
}

}  // namespace orv_gui
