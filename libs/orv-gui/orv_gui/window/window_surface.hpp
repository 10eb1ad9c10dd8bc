// Internal: what a window needs of its native surface. The Qt backend implements it; a test
// window has none.
#pragma once

#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_ops.hpp>

namespace orv_gui::detail {

// The surface carries out the window-manager operations itself.
class WindowSurface : public WindowOps {
 public:
  // Paints the window's last frame at the surface's next update; the surface calls
  // Window::presented() once it is shown.
  virtual void present() = 0;
  // The number of the last frame the screen shows: the surface painted it and handed the pixels
  // to the window system.
  virtual uint64_t frames_shown() const = 0;
  // Returns once the window system has carried out every request the surface sent, so that what
  // it was handed is on the screen for any other program that looks (an X round trip).
  virtual void sync() {}
  virtual void set_title(const std::string& title) = 0;
  virtual void set_mode(WindowMode mode) = 0;
  // Takes the native window down at once, without asking anyone.
  virtual void close() = 0;
};

// A native surface when the application runs on the desktop platform, null on the windowless
// one; an error when the platform cannot make one (no OpenGL under ORV_GUI_RENDERER=gl).
orv::Result<std::unique_ptr<WindowSurface>> make_native_surface(AppState& app, Window& window, Renderer& chosen);

// The element tree's part of a window's frame (the element layer's hook when one is set).
void draw_root_elements(AnyElement& root, Window& w, App& cx, Frame& frame);
// The frame's dispatch tree: a node for each element that inserted a hitbox or declared
// listeners, a key context, a focus handle or accessibility info, nested as their id paths are,
// under one root node.
DispatchTree element_dispatch_tree(Window& w, App& cx);
// Text leaves of windows measured and painted by the platform's text system, unless the program
// installed its own ElementText; the text system is made on first use.
void install_window_text(App& cx);
// Ends a frame of that text system's caches (nothing when the program brought its own).
void end_window_text_frame(App& cx);

// Writes the probe files (ORV_GUI_DUMP, ORV_GUI_SHOT) once the app's first window is open.
void install_probes(App& cx);
// Registers the probe writes on a new window's first frame.
void attach_probes(App& cx, Window& w);

}  // namespace orv_gui::detail
