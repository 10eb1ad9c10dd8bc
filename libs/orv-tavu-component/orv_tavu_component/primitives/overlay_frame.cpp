/*
 * Wraps an overlay's content in a focus takeover, a dismissing backdrop and a trapped focus scope.
 * The parts are put together inside the `built` callback, since entering the takeover and reading
 * the window's focus both need an element context.
 */
#include <orv_tavu_component/primitives/overlay_frame.hpp>

#include <orv_tavu_component/primitives/built.hpp>
#include <orv_tavu_component/primitives/focus.hpp>

#include <orv_gui/window/window.hpp>

#include <memory>

namespace orv_tavu_component::primitives {

orv_gui::AnyElement overlay_frame(orv_gui::ElementId id, orv_gui::FocusHandle field, orv_gui::AnyElement content,
                                  DismissFn on_close) {
  // The callback moves the content out of this holder, so one returned element can build it once;
  // a later frame needs a new call.
  auto held = std::make_shared<orv_gui::AnyElement>(std::move(content));
  return built([id = std::move(id), field = std::move(field), held,
                on_close = std::move(on_close)](orv_gui::ElementContext& cx) -> orv_gui::AnyElement {
    orv_gui::Entity<Takeover> takeover = Takeover::enter(cx, id);
    const orv_gui::FocusHandle own = takeover.read(cx.app()).handle;
    // The frame after opening, or after the focus fell back to the overlay.
    if (cx.window().input().is_focused(own)) cx.window().input().focus(field);
    auto dismiss = std::make_shared<DismissFn>(
        [weak = takeover.downgrade(), on_close](orv_gui::Window& w, orv_gui::App& app) {
          // A takeover that is already gone is skipped, and `on_close` still runs.
          if (auto t = weak.upgrade()) Takeover::leave(*t, w, app);
          if (on_close) on_close(w, app);
        });
    return Backdrop(id.child("scrim"))
        .on_dismiss(std::move(dismiss))
        .child(FocusScope(own).trap().id(id).child(std::move(*held)));
  });
}

}  // namespace orv_tavu_component::primitives
