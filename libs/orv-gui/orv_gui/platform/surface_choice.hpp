// Inside the backend only: whether a desktop window tries OpenGL, decided from what the machine
// shows before any OpenGL library is loaded. Where OpenGL could only be Mesa's software
// rasteriser, the raster path draws faster on the CPU and keeps the rasteriser (about 90 MB of
// code, threads and buffers) out of memory.
#pragma once

#include <orv_gui/window/window.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace orv_gui::platform {

// What can be learnt of the machine's OpenGL without loading it.
struct GpuSigns {
  // Qt's platform plugin: "xcb", "wayland", "offscreen", ...
  std::string platform;
  // A GPU render node (/dev/dri/renderD*) this process may read and write.
  bool render_node = false;
  // X11: the server offers direct rendering (DRI3 or DRI2), which Mesa's GPU drivers draw through.
  bool x_direct_rendering = false;
  // X11: the server carries a vendor's own OpenGL (NV-GLX), which needs neither of the above.
  bool x_vendor_gl = false;
};

struct SurfaceChoice {
  // Try an OpenGL context; without one the window draws with raster, unless OpenGL was asked for.
  bool gl = false;
  // Why, for the log line.
  std::string why;
};

// `wanted` is ORV_GUI_RENDERER's answer (none for auto): an explicit choice always stands.
SurfaceChoice choose_surface(std::optional<Renderer> wanted, const GpuSigns& signs);

// Whether `dir` holds a render node (renderD*) this process may read and write.
bool readable_render_node(const std::filesystem::path& dir = "/dev/dri");

}  // namespace orv_gui::platform
