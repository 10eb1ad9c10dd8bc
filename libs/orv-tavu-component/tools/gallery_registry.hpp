// Scenes that live in their own gallery_<name>.hpp register here, so adding one touches no other
// scene's file: `inline const gallery::SceneRegistration reg{{"name", size, false, build}};`.
#pragma once

#include <orv_gui/runtime.hpp>
#include <orv_gui/scene.hpp>
#include <orv_gui/window.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gallery {

struct SceneEntry {
  std::string_view name;
  orv_gui::Size size;
  // A scene that draws the window's frame itself.
  bool client_decorations = false;
  // Builds the root view. With a shot path the scene arranges its own shot (see `shoot_after`)
  // and sets `status` to 1 when it fails.
  std::function<orv_gui::AnyView(orv_gui::Window&, orv_gui::App&, const std::optional<std::string>& shot, int& status)>
      build;
};

inline std::vector<SceneEntry>& scene_registry() {
  static std::vector<SceneEntry> scenes;
  return scenes;
}

inline const SceneEntry* find_registered_scene(std::string_view name) {
  for (const SceneEntry& e : scene_registry())
    if (e.name == name) return &e;
  return nullptr;
}

struct SceneRegistration {
  explicit SceneRegistration(SceneEntry e) { scene_registry().push_back(std::move(e)); }
};

// Writes the window's image to `path` and quits.
inline void write_shot(orv_gui::App& cx, orv_gui::WindowId id, const std::string& path, int& status) {
  orv_gui::Window* w = orv_gui::find_open_window(cx, id);
  auto img = w ? w->render_image() : orv::Result<orv_gui::RgbaImage>(orv::fail(orv::ErrorKind::NotFound, "window not found"));
  auto written = img ? orv_gui::write_png(*img, path) : orv::Result<void>(orv::fail(img.error()));
  if (!written) {
    std::fprintf(stderr, "orv-kit-gallery: %s\n", written.error().text().c_str());
    status = 1;
  }
  cx.quit();
}

inline orv_gui::Task<void> shoot_later(orv_gui::AsyncApp app, orv_gui::WindowId id, std::string path,
                                       std::chrono::milliseconds delay, int& status) {
  orv_gui::Timer wait = app.timer(delay);
  co_await wait;
  (void)app.update([&](orv_gui::App& cx) { write_shot(cx, id, path, status); });
}

// The shot of a scene that moves waits until its transitions are over.
inline void shoot_after(orv_gui::Window& win, const std::optional<std::string>& shot, int& status,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(400)) {
  if (!shot) return;
  win.on_first_frame([path = *shot, delay, &status](orv_gui::Window& w, orv_gui::App& c) {
    c.foreground_executor().spawn(shoot_later(c.to_async(), w.id(), path, delay, status)).detach();
  });
}

}  // namespace gallery
