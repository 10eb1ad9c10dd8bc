/*
 * Pure mappings from pointer position and window mode to resize edges, cursors and decorations,
 * plus the text record of an inset call.
 */
#include <orv_gui/window/window_ops.hpp>

#include <orv_gui/style/style.hpp>
#include <orv_gui/window/window.hpp>

#include <fmt/core.h>

namespace orv_gui {

std::string_view resize_edge_name(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::Top: return "Top";
    case ResizeEdge::TopRight: return "TopRight";
    case ResizeEdge::Right: return "Right";
    case ResizeEdge::BottomRight: return "BottomRight";
    case ResizeEdge::Bottom: return "Bottom";
    case ResizeEdge::BottomLeft: return "BottomLeft";
    case ResizeEdge::Left: return "Left";
    case ResizeEdge::TopLeft: return "TopLeft";
  }
  return "Top";
}

// The comparisons are strict, and points beyond the window count too. In a 100 by 80 window with
// band 8, (95, 3) gives TopRight because 95 > 92; with the right side tiled it gives Top.
std::optional<ResizeEdge> resize_edge_at(Point p, Size size, float band, Tiling tiled) {
  const bool top = !tiled.top && p.y < band;
  // Top wins over bottom, and left over right below, where a small window makes the bands overlap.
  const bool bottom = !top && !tiled.bottom && p.y > size.height - band;
  const bool left = !tiled.left && p.x < band;
  const bool right = !left && !tiled.right && p.x > size.width - band;
  if (top) return left ? ResizeEdge::TopLeft : right ? ResizeEdge::TopRight : ResizeEdge::Top;
  if (bottom) return left ? ResizeEdge::BottomLeft : right ? ResizeEdge::BottomRight : ResizeEdge::Bottom;
  if (left) return ResizeEdge::Left;
  if (right) return ResizeEdge::Right;
  return std::nullopt;
}

CursorStyle resize_cursor(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::Top:
    case ResizeEdge::Bottom: return CursorStyle::ResizeUpDown;
    case ResizeEdge::Left:
    case ResizeEdge::Right: return CursorStyle::ResizeLeftRight;
    case ResizeEdge::TopLeft:
    case ResizeEdge::BottomRight: return CursorStyle::ResizeUpLeftDownRight;
    case ResizeEdge::TopRight:
    case ResizeEdge::BottomLeft: return CursorStyle::ResizeUpRightDownLeft;
  }
  return CursorStyle::Arrow;
}

// All four sides tiled means resize_edge_at finds no edge anywhere.
Tiling tiling_for_mode(WindowMode mode) {
  bool all = mode == WindowMode::Maximized || mode == WindowMode::Fullscreen;
  return Tiling{all, all, all, all};
}

Decorations decorations_for(bool client_drawn, WindowMode mode) {
  // The mode plays no part here.
  if (!client_drawn) return Decorations{};
  return Decorations{true, tiling_for_mode(mode)};
}

// Appended as text, so a test can check the order of calls.
void RecordingWindowOps::set_client_inset(float px) { calls.push_back(fmt::format("inset {}", px)); }

}  // namespace orv_gui
