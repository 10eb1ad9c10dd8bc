// The state styles every control of the kit shares: the focus ring, the hover background (with
// the link underline) and the pressed background, each replacing an earlier one of its kind; and
// the conversion of theme colours to the framework's.
#pragma once

#include <orv_tavu_component/theme/color.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime.hpp>

namespace orv_tavu_component::theme {

inline orv_gui::Hsla to_gui(const Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// Four equal corners of `r` px.
inline orv_gui::Corners<std::optional<orv_gui::Length>> corners(float r) {
  return {orv_gui::px(r), orv_gui::px(r), orv_gui::px(r), orv_gui::px(r)};
}
// Four equal border widths.
inline orv_gui::Edges<std::optional<float>> borders(float w) { return {w, w, w, w}; }

// The border in the palette's `focus` colour while the element's tracked handle is focused; the
// element's own border width draws it.
orv_gui::Div apply_focus_ring(orv_gui::Div element, const orv_gui::App& cx);
orv_gui::Div apply_hover_background(orv_gui::Div element, const Hsla& color);
// The hover background and, for a link, a 1 px straight underline in the text colour.
orv_gui::Div apply_hover_style(orv_gui::Div element, const Hsla& background, bool link);
// The background while the left button is down on the element.
orv_gui::Div apply_pressed_background(orv_gui::Div element, const Hsla& color);

}  // namespace orv_tavu_component::theme
