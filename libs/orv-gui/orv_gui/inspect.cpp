// The inspection dump of a window's last frame and the command-line probes. The schema is in
// inspect.md beside this file; later changes only add keys.
#include <orv_gui/inspect_json.hpp>
#include <orv_gui/window.hpp>
#include <orv_gui/window_script.hpp>
#include <orv_gui/window_surface.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>

#include <fstream>

namespace orv_gui {

namespace {

// An unset colour becomes JSON null, so its key stays in the dump and a reader can tell "not set"
// from a real colour.
Json optional_color(const std::optional<Hsla>& c) { return c ? color_json(*c) : Json(); }

Json element_json(const ElementRecord& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["path"] = e.path;
  j["bounds"] = bounds_json(e.bounds);
  j["visible"] = e.visible;
  j["text"] = e.text ? Json(*e.text) : Json();
  j["lines"] = e.lines;
  Json st = Json::object();
  st["background"] = optional_color(e.background);
  st["text_color"] = optional_color(e.text_color);
  st["font_family"] = e.font_family ? Json(*e.font_family) : Json();
  st["font_size"] = e.font_size ? Json(json_num(*e.font_size)) : Json();
  st["font_weight"] = e.font_weight ? Json(*e.font_weight) : Json();
  st["opacity"] = json_num(e.opacity);
  st["border_color"] = optional_color(e.border_color);
  st["border_widths"] = edges_json(e.border_widths);
  st["corner_radii"] = corners_json(e.corner_radii);
  j["style"] = std::move(st);
  j["paint_order"] = e.paint_order;
  return j;
}

// Reads the last drawn frame and draws nothing, so elements, viewport and scale describe that
// frame, while title, place and active state are asked of the window now.
Json window_json(const Window& w) {
  const Frame& f = w.last_frame();
  Json j = Json::object();
  j["id"] = w.id();
  j["title"] = w.title();
  j["renderer"] = std::string(renderer_name(w.renderer()));
  j["test_window"] = w.is_test_window();
  j["viewport"] = Json::array({json_num(f.viewport.width), json_num(f.viewport.height)});
  j["scale"] = json_num(f.scale);
  j["rem"] = json_num(f.rem);
  j["active"] = w.is_active();
  j["appearance"] = w.appearance() == Appearance::Dark ? "dark" : "light";
  WindowPlace p = w.place();
  // Indexed by the numeric value of the place's mode, so the names must keep the order of that
  // enum and a new mode needs a name here.
  const char* modes[] = {"windowed", "maximized", "fullscreen"};
  j["place"] = {{"mode", modes[static_cast<int>(p.mode)]},
                {"bounds", Json::array({json_num(p.x), json_num(p.y), json_num(p.width), json_num(p.height)})}};
  j["frames_drawn"] = w.frames_drawn();
  j["primitives"] = f.scene.size();
  Json els = Json::array();
  for (const auto& e : f.elements) els.push_back(element_json(e));
  j["elements"] = std::move(els);
  return j;
}

std::string all_windows_json(App& cx) {
  Json root = Json::object();
  root["version"] = 1;
  Json ws = Json::array();
  for (Window* w : open_windows(cx)) ws.push_back(window_json(*w));
  root["windows"] = std::move(ws);
  return root.dump(1) + "\n";
}

// Replaces the whole file, so a later dump overwrites an earlier one. Closing before the test
// flushes the buffer, which lets one check catch failures to open, write or flush; the program
// goes on after the warning.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) orv::log_warn("orv_gui::probe", "gui: could not write the dump {}", path);
}

void write_shot(Window& w, const std::string& path) {
  auto img = w.render_image();
  if (!img) {
    orv::log_warn("orv_gui::probe", "gui: no shot of window {}: {}", w.id(), img.error().text());
    return;
  }
  if (auto r = write_png(*img, path); !r) orv::log_warn("orv_gui::probe", "gui: {}", r.error().text());
}

// The shot of the first window goes to the path as given, later windows' next to it.
std::string shot_path(const std::string& path, WindowId id, WindowId first) {
  // With first window 3, window 7 turns "out/shot.png" into "out/shot-7.png". A dot followed by a
  // slash belongs to a directory, so "out.d/shot" becomes "out.d/shot-7".
  if (id == first) return path;
  auto dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return fmt::format("{}-{}", path, id);
  return fmt::format("{}-{}{}", path.substr(0, dot), id, path.substr(dot));
}

// An already complete task for the quit callback, which must return one though its work is done at
// once.
Task<void> finished() { co_return; }

}  // namespace

// Gives the bare object of one window, without the "version" and "windows" wrapper that
// all_windows_json adds.
std::string Window::dump_json() const { return window_json(*this).dump(1) + "\n"; }

namespace detail {

// Held as an app global. An empty path means that output is off, and `first` stays unset until
// attach_probes sees a window.
struct ProbeSettings {
  std::string dump, shot;
  std::optional<WindowId> first;
};

void install_probes(App& cx) {
  install_script_probe(cx);
  auto dump = orv::env_var_text("ORV_GUI_DUMP");
  auto shot = orv::env_var_text("ORV_GUI_SHOT");
  // Unset and empty variables count alike. With neither path given no global is stored, which is
  // how attach_probes knows to stop early; it reads the global when a window is attached, so this
  // must run before that.
  if ((!dump || dump->empty()) && (!shot || shot->empty())) return;
  cx.set_global(ProbeSettings{dump.value_or(""), shot.value_or(""), std::nullopt});
  // The quit route writes the dump once more, with every window still open.
  cx.on_app_quit([](App& c) {
    const auto* p = c.try_global<ProbeSettings>();
    if (p && !p->dump.empty()) write_text(p->dump, all_windows_json(c));
    return finished();
  }).detach();
}

void attach_probes(App& cx, Window& w) {
  attach_script_probe(cx, w);
  auto* p = const_cast<ProbeSettings*>(cx.try_global<ProbeSettings>());
  if (!p) return;
  // The first window attached keeps the plain shot path, even if another one draws its first frame
  // sooner.
  if (!p->first) p->first = w.id();
  w.on_first_frame([](Window& win, App& c) {
    const auto* p = c.try_global<ProbeSettings>();
    if (!p) return;
    // Each window's first frame rewrites the dump with all windows open by then, whereas the shot
    // below covers just the window that drew.
    if (!p->dump.empty()) write_text(p->dump, all_windows_json(c));
    if (!p->shot.empty()) write_shot(win, shot_path(p->shot, win.id(), p->first.value_or(win.id())));
  });
}

}  // namespace detail

}  // namespace orv_gui
