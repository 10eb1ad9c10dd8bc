// Where a window's content lies inside its surface: a window that draws its own decorations keeps
// its client inset (the shadow band) on every edge the window system has not tiled, and whatever
// is placed against the window's edges (notices, panels) measures from the content, not from the
// outside of that band.
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>

namespace orv_gui {

class Window;

// The viewport less the client inset on each untiled edge; the whole viewport with decorations
// drawn by the window system.
Bounds content_bounds(const Window& window);

}  // namespace orv_gui
