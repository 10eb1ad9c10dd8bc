// Window handles: an id and the root view's type, held by tasks across awaits. An update of a
// window that is gone fails with "window not found". Windows themselves come with the platform.
#pragma once

#include <orv_gui/runtime/app.hpp>

#include <cstdint>
#include <typeinfo>

namespace orv_gui {

class Window;
class AnyView;

using WindowId = uint64_t;

inline orv::Error window_not_found() { return orv::Error(orv::ErrorKind::Other, "window not found"); }

namespace detail {
// The open window with this id, or null. Filled in by the platform's window registry.
Window* find_window(AppState& s, WindowId id);
}  // namespace detail

class AnyWindowHandle {
 public:
  AnyWindowHandle(WindowId id, const std::type_info& root_type) : id_(id), root_type_(&root_type) {}
  WindowId window_id() const { return id_; }
  const std::type_info& root_type() const { return *root_type_; }
  bool operator==(const AnyWindowHandle& o) const { return id_ == o.id_; }

  // f(Window&, App&) inside an update; "window not found" when the window is closed.
  template <typename F>
  auto update(App& cx, F&& f) const {
    using R = std::invoke_result_t<F, Window&, App&>;
    Window* w = detail::find_window(cx.state(), id_);
    if (!w) return orv::Result<R>(orv::fail(window_not_found()));
    if constexpr (std::is_void_v<R>) {
      cx.update([&](App& c) { std::forward<F>(f)(*w, c); });
      return orv::Result<R>();
    } else {
      return orv::Result<R>(cx.update([&](App& c) { return std::forward<F>(f)(*w, c); }));
    }
  }
  // From a task: the app's failures first ("app was released", "app is quitting"), then the window's.
  template <typename F>
  auto update(const AsyncApp& cx, F&& f) const {
    using R = std::invoke_result_t<F, Window&, App&>;
    auto r = cx.update([&](App& app) { return update(app, std::forward<F>(f)); });
    if (!r) return orv::Result<R>(orv::fail(std::move(r).error()));
    return std::move(*r);
  }

 private:
  WindowId id_;
  const std::type_info* root_type_;
};

// A window whose root view is a V.
template <typename V>
class WindowHandle : public AnyWindowHandle {
 public:
  explicit WindowHandle(WindowId id) : AnyWindowHandle(id, typeid(V)) {}
};

}  // namespace orv_gui
