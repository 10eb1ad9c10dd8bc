// Anchored overlays: a child placed by one of its corners at a point in window coordinates,
// optionally kept inside the window, either by moving it in or by first switching to the other
// side of the point (a popup below that does not fit opens above).
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>

namespace orv_gui {

enum class AnchorCorner { TopLeft, TopRight, BottomLeft, BottomRight };

enum class AnchorFit {
  None,          // placed as asked, even outside the window
  SnapToWindow,  // moved inside the window
  SwitchAnchor,  // on a side where it overflows, placed on the other side of the point when it
                 // fits better there; then moved inside
  SnapVertically,  // moved inside the window's height only, left and right as asked
};

// The child's bounds: its `corner` at `anchor`, `margin` px kept from the window's edges when
// fitting. A child larger than the window keeps its top-left edge inside.
Bounds anchored_bounds(Point anchor, AnchorCorner corner, Size child, Size window, AnchorFit fit, float margin = 0);

}  // namespace orv_gui
