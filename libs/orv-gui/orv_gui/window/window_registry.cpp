/*
 * Keeps an application's open windows in one of its globals and opens, finds, lists and forgets
 * them. The first open_window creates that registry together with the redraw hook and the probes;
 * each window then gets an id and a surface, joins the list and has its content built. Forgetting
 * a window takes it off the list at once and tells the close observers from a deferred call.
 * Lookups in a drawn frame, the process-wide element hook and the renderer setting from the
 * environment live here too.
 */
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/closed_windows.hpp>
#include <orv_gui/window/window_surface.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>

#include <algorithm>

namespace orv_gui {

namespace {

// The open windows of one application, kept as one of its globals so they go with it.
struct WindowRegistry {
  std::vector<std::shared_ptr<Window>> windows;
  WindowId next = 1;
};

// Null until the first open_window sets the global, so callers check it; the cast lets them edit
// the global in place.
WindowRegistry* registry(App& cx) { return const_cast<WindowRegistry*>(cx.try_global<WindowRegistry>()); }

struct ClosedWindowObserver : detail::Handler {
  std::function<void(WindowId, App&)> fn;
};

// Apart from the registry, so that observing needs no open window yet.
struct ClosedWindowObservers {
  std::vector<std::shared_ptr<ClosedWindowObserver>> list;
};

ClosedWindowObservers* closed_observers(App& cx) {
  return const_cast<ClosedWindowObservers*>(cx.try_global<ClosedWindowObservers>());
}

void tell_closed(App& cx, WindowId id) {
  auto* observers = closed_observers(cx);
  if (!observers) return;
  // Observers registered while telling hear of the next close.
  auto list = observers->list;
  // The flag is read just before each call, so a handler ended by an earlier observer in the same
  // round is skipped.
  for (auto& h : list)
    if (h->alive) h->fn(id, cx);
  // Looked up again because the observers ran application code in between. Dead handlers stay in
  // the list until a close prunes them here.
  if (auto* now = closed_observers(cx)) std::erase_if(now->list, [](const auto& h) { return !h->alive; });
}

ElementFrameHook& hook_slot() {
  static ElementFrameHook h;
  return h;
}

}  // namespace

void set_element_frame_hook(ElementFrameHook hook) { hook_slot() = std::move(hook); }
const ElementFrameHook& element_frame_hook() { return hook_slot(); }

// The first match in frame order. The pointer leads into `elements` and is good only while that
// vector stays unchanged.
const ElementRecord* Frame::find(std::string_view id) const {
  for (const auto& e : elements)
    if (e.id == id) return &e;
  return nullptr;
}
std::vector<const ElementRecord*> Frame::find_all(std::string_view id) const {
  std::vector<const ElementRecord*> out;
  for (const auto& e : elements)
    if (e.id == id) out.push_back(&e);
  return out;
}
const ElementRecord* Frame::find_path(std::string_view path) const {
  for (const auto& e : elements)
    if (e.path == path) return &e;
  return nullptr;
}

std::string_view renderer_name(Renderer r) { return r == Renderer::OpenGL ? "OpenGL" : "raster"; }

orv::Result<std::optional<Renderer>> renderer_from_env() {
  auto v = orv::env_var_text("ORV_GUI_RENDERER");
  // Unset, empty and "auto" succeed with an empty optional, which leaves the choice open. The
  // match is exact, so "GL" is an error.
  if (!v || v->empty() || *v == "auto") return std::optional<Renderer>();
  if (*v == "gl") return std::optional<Renderer>(Renderer::OpenGL);
  if (*v == "raster") return std::optional<Renderer>(Renderer::Raster);
  return orv::fail(orv::ErrorKind::InvalidInput, "ORV_GUI_RENDERER is {:?}: use gl, raster or auto", *v);
}

Window* find_open_window(App& cx, WindowId id) {
  auto* r = registry(cx);
  if (!r) return nullptr;
  for (auto& w : r->windows)
    if (w->id() == id) return w.get();
  return nullptr;
}

// A fresh list of non-owning pointers: windows may open or close while a caller walks it, but a
// pointer must not be kept past its window's close.
std::vector<Window*> open_windows(App& cx) {
  std::vector<Window*> out;
  if (auto* r = registry(cx))
    for (auto& w : r->windows) out.push_back(w.get());
  return out;
}

orv::Result<AnyWindowHandle> open_window(App& cx, WindowOptions options,
                                         std::function<std::optional<AnyView>(Window&, App&)> build) {
  if (!cx.has_global<WindowRegistry>()) {
    cx.set_global(WindowRegistry{});
    // Any notify may change what a window shows: every window redraws.
    cx.state().window_notify_hook = [&cx](EntityId) {
      for (Window* w : open_windows(cx)) w->refresh();
    };
    detail::install_probes(cx);
  }
  detail::install_window_text(cx);
  auto* reg = registry(cx);
  // The id is used up even if the surface then fails: after a failed first open, the next window
  // gets 2.
  WindowId id = reg->next++;
  auto window = std::make_shared<Window>(cx.state(), id, std::move(options));
  Renderer chosen = Renderer::Raster;
  auto surface = detail::make_native_surface(cx.state(), *window, chosen);
  if (!surface) return orv::fail(orv::Error(surface.error()).context("the window did not open"));
  // A null surface is a success without native drawing. This has to be read before the move below
  // empties the pointer.
  bool native = *surface != nullptr;
  window->attach_surface(std::move(*surface), chosen);
  // Listed before `build` runs, so the builder can already find the window by id and a notify from
  // it refreshes this window too.
  reg->windows.push_back(window);
  detail::attach_probes(cx, *window);
  if (native) orv::log_info("orv_gui::window", "gui: window {} draws with {}", id, renderer_name(chosen));
  if (build) {
    auto view = cx.update([&](App& c) { return build(*window, c); });
    if (view) window->set_root_view(std::move(*view));
  }
  window->refresh();
  return window->handle();
}

void detail_forget_window(App& cx, WindowId id);
void detail_forget_window(App& cx, WindowId id) {
  auto* reg = registry(cx);
  if (!reg) return;
  auto it = std::find_if(reg->windows.begin(), reg->windows.end(), [&](auto& w) { return w->id() == id; });
  // An id already forgotten ends here, so observers hear of each close once.
  if (it == reg->windows.end()) return;
  auto keep = *it;  // the window outlives its removal from the list
  reg->windows.erase(it);
  cx.defer([keep, id](App& c) { tell_closed(c, id); });
}

Subscription observe_closed_windows(App& cx, std::function<void(WindowId, App&)> f) {
  if (!closed_observers(cx)) cx.set_global(ClosedWindowObservers{});
  auto h = std::make_shared<ClosedWindowObserver>();
  h->fn = std::move(f);
  closed_observers(cx)->list.push_back(h);
  return Subscription(h);
}

}  // namespace orv_gui
