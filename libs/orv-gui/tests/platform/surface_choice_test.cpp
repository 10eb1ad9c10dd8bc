// Which surface a desktop window tries: ORV_GUI_RENDERER first, then the signs of a GPU that the
// machine shows before any OpenGL library is loaded.
#include <orv_gui/platform/surface_choice.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace orv_gui::platform {
namespace {

namespace fs = std::filesystem;

// Checks choose_surface against a table of requests and GPU signs passed in as arguments, then
// readable_render_node against a folder built on disk. Each table row pairs the expected answer
// with a fragment of the logged reason, so a right answer for the wrong cause still fails. The
// second test takes one temporary folder through successive states, so its steps depend on their
// order.
TEST(SurfaceChoice, RendererVariableThenTheSignsOfAGpu) {
  struct Case {
    const char* name;
    std::optional<Renderer> wanted;
    // The rows fill this by position: platform name, render node, direct rendering on the X
    // server, a vendor's GLX.
    GpuSigns signs;
    bool gl;
    const char* why;  // a part of the reason logged
  } cases[] = {
      {"raster asked for on a GPU", Renderer::Raster, {"xcb", true, true, false}, false, "ORV_GUI_RENDERER=raster"},
      {"gl asked for under Xvfb", Renderer::OpenGL, {"xcb", false, false, false}, true, "ORV_GUI_RENDERER=gl"},
      {"gl asked for offscreen", Renderer::OpenGL, {"offscreen", false, false, false}, true, "ORV_GUI_RENDERER=gl"},
      {"offscreen", std::nullopt, {"offscreen", true, true, false}, false, "offscreen platform"},
      {"minimal", std::nullopt, {"minimal", true, true, false}, false, "minimal platform"},
      {"Xvfb on a machine without a GPU", std::nullopt, {"xcb", false, false, false}, false, "no direct rendering"},
      {"Xvfb on a machine with a GPU", std::nullopt, {"xcb", true, false, false}, false, "no direct rendering"},
      {"a GPU's X server, no node here", std::nullopt, {"xcb", false, true, false}, false, "no GPU render node"},
      {"a GPU's X server", std::nullopt, {"xcb", true, true, false}, true, "direct rendering"},
      {"a vendor's GLX, no node", std::nullopt, {"xcb", false, false, true}, true, "vendor's OpenGL"},
      {"Wayland, no node", std::nullopt, {"wayland", false, false, false}, false, "no GPU render node"},
      {"Wayland's EGL plugin, no node", std::nullopt, {"wayland-egl", false, false, false}, false, "no GPU render node"},
      {"Wayland with a node", std::nullopt, {"wayland", true, false, false}, true, "render node is readable"},
      {"another platform", std::nullopt, {"eglfs", false, false, false}, true, "eglfs platform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SurfaceChoice got = choose_surface(c.wanted, c.signs);
    EXPECT_EQ(got.gl, c.gl);
    EXPECT_NE(got.why.find(c.why), std::string::npos) << got.why;
    // A fallback nobody asked for must also mention software. Wayland without a node is thus
    // checked for "no GPU render node" and for "software", while the offscreen row is checked for
    // its own fragment alone.
    if (!c.gl && !c.wanted && c.signs.platform != "offscreen" && c.signs.platform != "minimal") {
      EXPECT_NE(got.why.find("software"), std::string::npos) << got.why;
    }
  }
}

// Only a render node counts, and only one this process may read and write.
TEST(SurfaceChoice, ARenderNodeIsReadable) {
  // The process id keeps runs side by side out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / fmt::format("orv-gui-dri-{}", getpid());
  // Clears what an earlier process with the same id may have left, since the first check needs the
  // folder to be missing.
  fs::remove_all(dir);
  EXPECT_FALSE(readable_render_node(dir)) << "no such folder";
  fs::create_directories(dir);
  EXPECT_FALSE(readable_render_node(dir)) << "an empty folder";
  // Plain files stand in for device nodes. Each temporary stream closes at the end of its
  // statement, so the file exists before the next check.
  std::ofstream(dir / "card0").put('\n');
  std::ofstream(dir / "by-path").put('\n');
  EXPECT_FALSE(readable_render_node(dir)) << "a display card's node is not a render node";
  std::ofstream(dir / "renderD128").put('\n');
  EXPECT_TRUE(readable_render_node(dir));
  // Root passes permission checks whatever the mode bits say, so the read-only case means nothing
  // there.
  if (::geteuid() != 0) {
    fs::permissions(dir / "renderD128", fs::perms::owner_read);
    EXPECT_FALSE(readable_render_node(dir)) << "read but not write";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orv_gui::platform
