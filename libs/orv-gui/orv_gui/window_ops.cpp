/*
 * Gives resize edges their names, works out which window edges are tiled in a mode, and records an
 * inset call as text. The decorations take their tiling from the mode.
 */
#include <orv_gui/window_ops.hpp>

#include <orv_gui/window.hpp>

#include <fmt/format.h>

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
  // Reached when e matches no case above.
  return "Top";
}

Tiling tiling_for_mode(WindowMode mode) {
  bool all = mode == WindowMode::Maximized || mode == WindowMode::Fullscreen;
  return Tiling{all, all, all, all};
}

Decorations decorations_for(bool client_drawn, WindowMode mode) {
  if (!client_drawn) return Decorations{};
  // A client-drawn Fullscreen window gets true and four tiled edges; a Maximized one the same.
  return Decorations{true, tiling_for_mode(mode)};
}

void RecordingWindowOps::set_client_inset(float px) { calls.push_back(fmt::format("inset {}", px)); }

}  // namespace orv_gui
