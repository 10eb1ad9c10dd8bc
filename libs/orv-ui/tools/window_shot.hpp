// The last step of the looking tools: draw the window's frame now, print its element dump when
// ORV_SHOT_DUMP is set, write its picture and quit. A failure is printed after "`program`: " and
// sets `status` to 1.
#pragma once

#include <orv_gui/runtime.hpp>
#include <orv_gui/scene.hpp>
#include <orv_gui/window.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orv_ui::tools {

inline void write_window_shot(orv_gui::App& cx, orv_gui::WindowId id, const std::string& shot, std::string_view program,
                              int& status) {
  orv_gui::Window* w = orv_gui::find_open_window(cx, id);
  // The picture is of a frame drawn now, after the entrances have ended.
  if (w) w->draw();
  if (w && std::getenv("ORV_SHOT_DUMP")) std::fprintf(stderr, "%s\n", w->dump_json().c_str());
  auto img = w ? w->render_image() : orv::Result<orv_gui::RgbaImage>(orv::fail(orv::ErrorKind::NotFound, "no window"));
  auto written = img ? orv_gui::write_png(*img, shot) : orv::Result<void>(orv::fail(img.error()));
  if (!written) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), written.error().text().c_str());
    status = 1;
  }
  cx.quit();
}

}  // namespace orv_ui::tools
