/*
 * Insets a window's viewport edge by edge and clamps the size at zero, so a surface smaller than
 * its insets never gets a negative one.
 */
#include <orv_gui/window/content_bounds.hpp>

#include <orv_gui/window/window.hpp>

#include <algorithm>

namespace orv_gui {

Bounds content_bounds(const Window& window) {
  const Size vp = window.viewport_size();
  const Decorations d = window.decorations();
  if (!d.client_drawn) return Bounds{Point{0, 0}, vp};
  const float b = window.client_inset();
  const float left = d.tiling.left ? 0 : b, right = d.tiling.right ? 0 : b;
  const float top = d.tiling.top ? 0 : b, bottom = d.tiling.bottom ? 0 : b;
  // An 800 by 600 viewport with inset 10, tiled on the left only, gives origin (0, 10) and size
  // 790 by 580.
  return Bounds{Point{left, top}, Size{std::max(0.0f, vp.width - left - right), std::max(0.0f, vp.height - top - bottom)}};
}

}  // namespace orv_gui
