// The inspection dump of a window's last frame and the command-line probes. The schema is in
// inspect.md beside this file; later changes only add keys.
#include <orv_gui/window/inspect_json.hpp>
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_script.hpp>
#include <orv_gui/window/window_surface.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>

#include <fstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace orv_gui {

namespace {

// A colour that is not set becomes null, so the key is still written.
Json optional_color(const std::optional<Hsla>& c) { return c ? color_json(*c) : Json(); }

const char* cursor_name(CursorStyle c) {
  switch (c) {
    case CursorStyle::Arrow: return "arrow";
    case CursorStyle::PointingHand: return "pointing_hand";
    case CursorStyle::IBeam: return "ibeam";
    case CursorStyle::NotAllowed: return "not_allowed";
    case CursorStyle::ResizeLeftRight: return "resize_left_right";
    case CursorStyle::ResizeUpDown: return "resize_up_down";
    case CursorStyle::ResizeUpLeftDownRight: return "resize_up_left_down_right";
    case CursorStyle::ResizeUpRightDownLeft: return "resize_up_right_down_left";
  }
  return "arrow";
}

// The identifiers one element declares, as one text ("OrvInput"; several joined by spaces).
std::string context_text(const KeyContext& c) {
  std::string out;
  for (const auto& n : c.names) {
    if (!out.empty()) out += ' ';
    out += n;
  }
  return out;
}

// The states array lists only what holds: toggled or checked being false and being unset both add
// nothing, so a reader cannot tell the two apart.
Json a11y_json(const A11yInfo& a) {
  Json j = Json::object();
  j["role"] = std::string(a11y_role_name(a.role));
  j["name"] = a.name;
  j["description"] = a.description;
  // Through exposed_value only: a masked field's text must not reach a dump file either.
  auto value = a.exposed_value();
  j["value"] = value ? Json(*value) : Json();
  Json states = Json::array();
  if (a.disabled) states.push_back("disabled");
  if (a.toggled.value_or(false)) states.push_back("toggled");
  if (a.checked.value_or(false)) states.push_back("checked");
  if (a.masked) states.push_back("masked");
  j["states"] = std::move(states);
  return j;
}

// What the window's input knows of the elements now: the dispatch nodes of the last frame by the
// element id path they carry (an element may have several: its own and a program's), hover and
// pressed state as of the last pointer event, and the focus.
class InputFacts {
 public:
  // Indexes the whole tree once, so that each element is then a lookup by path. Only references to
  // the input and its tree are kept, so the object must not outlive them. Nodes without a key
  // cannot be matched to an element and are left out.
  explicit InputFacts(const WindowInput& in) : in_(in), t_(in.tree()) {
    for (NodeId i = 0; i < t_.size(); ++i)
      if (!t_.node(i).key.empty()) nodes_[t_.node(i).key].push_back(i);
    NodeId f = in_.focused_node();
    if (f == kNoNode) return;
    // Every keyed node on the path to the focused one contains the focus, the focused node itself
    // included.
    for (NodeId n : t_.path(f))
      if (!t_.node(n).key.empty()) focus_path_.insert(t_.node(n).key);
    if (!t_.node(f).key.empty()) focused_key_ = t_.node(f).key;
  }

  const std::optional<std::string>& focused_key() const { return focused_key_; }

  // Merges what all nodes of one path know into the element's JSON. An element without nodes gets
  // false flags and nulls. The focus also counts as contained when the focused key continues this
  // path after a slash: "/list/row1" does not contain "/list/row10", but it does contain
  // "/list/row1/field".
  void add_to(Json& j, const std::string& path) const {
    auto it = nodes_.find(path);
    // A shared empty list lets the reference below bind without copying the list that was found.
    static const std::vector<NodeId> none;
    const std::vector<NodeId>& ns = it == nodes_.end() ? none : it->second;
    bool hovered = false, active = false, focused = false;
    const InputHitbox* hitbox = nullptr;
    const KeyContext* context = nullptr;
    const A11yInfo* a11y = nullptr;
    // The flags hold if any of the nodes has them, while the hitbox, context and accessibility
    // info each come from the first node that has one, in tree index order.
    for (NodeId n : ns) {
      const auto& node = t_.node(n);
      hovered = hovered || in_.is_hovered(n);
      active = active || in_.is_active(n);
      focused = focused || (node.focus && in_.is_focused(*node.focus));
      if (!hitbox && node.hitbox) hitbox = &*node.hitbox;
      if (!context && node.context) context = &*node.context;
      if (!a11y && node.a11y) a11y = &*node.a11y;
    }
    // A program's node for an element need not sit under the element's own node, so the id path
    // tells what lies inside it as well.
    bool contains = focused || focus_path_.contains(path) ||
                    (focused_key_ && focused_key_->size() > path.size() && focused_key_->starts_with(path) &&
                     (*focused_key_)[path.size()] == '/');
    j["hovered"] = hovered;
    j["active"] = active;
    j["focused"] = focused;
    j["contains_focused"] = contains;
    // Only the first hitbox is asked for a cursor; when it sets none the result is null, even if a
    // later node's hitbox has one.
    j["cursor"] = hitbox && hitbox->cursor ? Json(cursor_name(*hitbox->cursor)) : Json();
    j["key_context"] = context ? Json(context_text(*context)) : Json();
    j["a11y"] = a11y ? a11y_json(*a11y) : Json();
  }

 private:
  const WindowInput& in_;
  const DispatchTree& t_;
  std::unordered_map<std::string, std::vector<NodeId>> nodes_;
  std::unordered_set<std::string> focus_path_;
  std::optional<std::string> focused_key_;
};

// Joins what the frame recorded when it was painted with what the input knows now; the element's
// path is the link between the two.
Json element_json(const ElementRecord& e, const InputFacts& input) {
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
  input.add_to(j, e.path);
  // Unlike the other optional values, which are written as null, these two keys are present only
  // for elements painted in a deferred layer.
  if (e.priority) {
    j["layer"] = e.layer.value_or("");
    j["priority"] = *e.priority;
  }
  return j;
}

Json bindings_json(App& cx) {
  Json out = Json::array();
  const auto* km = cx.try_global<Keymap>();
  // Without a keymap the result is an empty array, not null.
  if (!km) return out;
  for (const KeyBinding& b : km->bindings()) {
    Json j = Json::object();
    j["keystrokes"] = keystrokes_text(b.keystrokes);
    j["action"] = std::string(b.action.name());
    j["context"] = b.predicate.is_empty() ? Json() : Json(b.predicate.text());
    out.push_back(std::move(j));
  }
  return out;
}

// The viewport, scale, rem, primitives and elements come from the last frame; the title, activity,
// place and input are read from the window at the time of the dump. The two can differ when
// something changed after that frame.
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
  // Indexed by the mode's numeric value, so the order must follow the enum and a new mode needs an
  // entry here.
  const char* modes[] = {"windowed", "maximized", "fullscreen"};
  j["place"] = {{"mode", modes[static_cast<int>(p.mode)]},
                {"bounds", Json::array({json_num(p.x), json_num(p.y), json_num(p.width), json_num(p.height)})}};
  j["frames_drawn"] = w.frames_drawn();
  j["primitives"] = f.scene.size();
  // Built once for the window and shared by all its elements, so the tree is not indexed again for
  // each.
  InputFacts input(w.input());
  Json els = Json::array();
  for (const auto& e : f.elements) els.push_back(element_json(e, input));
  j["elements"] = std::move(els);
  j["focused"] = input.focused_key() ? Json(*input.focused_key()) : Json();
  j["cursor"] = cursor_name(w.input().cursor());
  Json chain = Json::array();
  for (const KeyContext& c : w.input().key_context()) chain.push_back(context_text(c));
  j["key_contexts"] = std::move(chain);
  App& cx = w.app();
  j["bindings"] = bindings_json(cx);
  j["pending_timers"] = cx.state().scheduler->pending_timers();
  Json counts = Json::object();
  // JSON object keys are strings, so the entity is written as text.
  for (const auto& [entity, n] : cx.notify_counts()) counts[std::to_string(entity)] = n;
  j["notify_counts"] = std::move(counts);
  return j;
}

// Dumps every open window into one document, whichever window caused the dump; each entry has the
// same form as a single window's own dump.
std::string all_windows_json(App& cx) {
  Json root = Json::object();
  root["version"] = 2;
  Json ws = Json::array();
  for (Window* w : open_windows(cx)) ws.push_back(window_json(*w));
  root["windows"] = std::move(ws);
  return root.dump(1) + "\n";
}

// Each write replaces the previous dump as a whole. The stream is closed before it is tested
// because buffered text may only fail to reach the disk at that point.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) orv::log_warn("orv_gui::probe", "gui: could not write the dump {}", path);
}

// A window that cannot be rendered or a file that cannot be written is only logged; the program
// goes on.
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
  if (id == first) return path;
  auto dot = path.rfind('.');
  // A dot followed by a slash belongs to a directory name, so the id goes at the end: for window
  // 3, "out.d/shot" becomes "out.d/shot-3", while "shot.png" becomes "shot-3.png".
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return fmt::format("{}-{}", path, id);
  return fmt::format("{}-{}{}", path.substr(0, dot), id, path.substr(dot));
}

// For quit observers that do all their work before returning but still have to hand back a task.
Task<void> finished() { co_return; }

}  // namespace

std::string Window::dump_json() const { return window_json(*this).dump(1) + "\n"; }

namespace detail {

// Kept as an app global; its absence means that neither dump nor shot was asked for. The first
// window attached is remembered because its shot keeps the plain path.
struct ProbeSettings {
  std::string dump, shot;
  std::optional<WindowId> first;
};

void install_probes(App& cx) {
  install_script_probe(cx);
  auto dump = orv::env_var_text("ORV_GUI_DUMP");
  auto shot = orv::env_var_text("ORV_GUI_SHOT");
  // An empty variable counts as unset. With neither given no global is set, and the window side
  // then does nothing beyond the script probe.
  if ((!dump || dump->empty()) && (!shot || shot->empty())) return;
  cx.set_global(ProbeSettings{dump.value_or(""), shot.value_or(""), std::nullopt});
  // The quit route writes the dump once more, with every window still open.
  cx.on_app_quit([](App& c) {
    const auto* p = c.try_global<ProbeSettings>();
    if (p && !p->dump.empty()) write_text(p->dump, all_windows_json(c));
    return finished();
  }).detach();
}

// Has to run after the settings are installed and before the window's first frame, since the files
// are written from that frame's callback.
void attach_probes(App& cx, Window& w) {
  attach_script_probe(cx, w);
  // The lookup gives a const pointer, but the first window's id has to be stored in the global
  // itself.
  auto* p = const_cast<ProbeSettings*>(cx.try_global<ProbeSettings>());
  if (!p) return;
  // Set once and never moved on, so a later window gets a numbered shot even after the first has
  // closed.
  if (!p->first) p->first = w.id();
  // The callback runs later, so it looks the settings up again instead of holding the pointer.
  // Each window's first frame rewrites the dump with all windows open by then, while its shot goes
  // to a file of its own.
  w.on_first_frame([](Window& win, App& c) {
    const auto* p = c.try_global<ProbeSettings>();
    if (!p) return;
    if (!p->dump.empty()) write_text(p->dump, all_windows_json(c));
    if (!p->shot.empty()) write_shot(win, shot_path(p->shot, win.id(), p->first.value_or(win.id())));
  });
}

}  // namespace detail

}  // namespace orv_gui
