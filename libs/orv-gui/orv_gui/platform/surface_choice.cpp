// Whether a desktop window tries OpenGL, from ORV_GUI_RENDERER and the signs of a GPU.
#include <orv_gui/platform/surface_choice.hpp>

#include <fmt/core.h>

#include <unistd.h>

namespace orv_gui::platform {

namespace {

constexpr std::string_view kSoftwareOnly = ", so OpenGL could only be software";

}  // namespace

SurfaceChoice choose_surface(std::optional<Renderer> wanted, const GpuSigns& s) {
  if (wanted == Renderer::Raster) return {false, "ORV_GUI_RENDERER=raster"};
  if (wanted == Renderer::OpenGL) return {true, "ORV_GUI_RENDERER=gl"};
  if (s.platform == "offscreen" || s.platform == "minimal")
    return {false, fmt::format("the {} platform has no display for OpenGL", s.platform)};
  if (s.platform == "xcb") {
    if (s.x_vendor_gl) return {true, "the X server carries its vendor's OpenGL"};
    if (!s.x_direct_rendering)
      return {false, fmt::format("the X server offers no direct rendering (DRI3 or DRI2){}", kSoftwareOnly)};
    if (!s.render_node) return {false, fmt::format("no GPU render node is readable{}", kSoftwareOnly)};
    return {true, "the X server offers direct rendering and a GPU render node is readable"};
  }
  // Every Wayland compositor's clients reach the GPU through a render node.
  if (s.platform.starts_with("wayland")) {
    if (!s.render_node) return {false, fmt::format("no GPU render node is readable{}", kSoftwareOnly)};
    return {true, "a GPU render node is readable"};
  }
  return {true, fmt::format("the {} platform may offer OpenGL", s.platform)};
}

bool readable_render_node(const std::filesystem::path& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    // Asked of the file, not opened: opening a GPU's node may wake it from its sleep.
    if (it->path().filename().string().starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0)
      return true;
  return false;
}

}  // namespace orv_gui::platform
