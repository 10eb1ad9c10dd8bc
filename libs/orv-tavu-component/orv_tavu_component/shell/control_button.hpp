// What every window-control button shares, whatever its look: a click routes its kind, a left
// press is marked handled so it does not fall through to the window's own press handling (the
// title bar's move), and its content is centred both ways.
#pragma once

#include <orv_tavu_component/shell/chrome.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <string>

namespace orv_tavu_component::shell::chrome {

inline orv_gui::Div control_button(orv_gui::ElementId id, WindowControlKind kind, OnClose on_close) {
  return orv_gui::div()
      .id(std::move(id))
      .with_style([](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.align_items = orv_gui::AlignItems::Center;
        s.justify_content = orv_gui::JustifyContent::Center;
        s.flex_shrink = 0.0f;
      })
      .on_mouse_down([](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
        if (e.button == orv_gui::MouseButton::Left) ecx.prevent_default();
      })
      .on_click([kind, on_close = std::move(on_close)](const orv_gui::ClickEvent&, orv_gui::EventContext& ecx) {
        if (ecx.window && ecx.app) route_window_control(kind, on_close, *ecx.window, *ecx.app);
      });
}

}  // namespace orv_tavu_component::shell::chrome
