/*
 * Attaches the kit's shared focus, hover and pressed styles to an element. Each function takes the
 * element by value, sets one state style and returns it, so the calls can be chained.
 */
#include <orv_tavu_component/theme/style_states.hpp>

#include <orv_tavu_component/theme/theme.hpp>

namespace orv_tavu_component::theme {

orv_gui::Div apply_focus_ring(orv_gui::Div element, const orv_gui::App& cx) {
  // The colour is looked up when the element is built, so a changed theme shows once the element
  // is built again.
  const orv_gui::Hsla ring = to_gui(Theme::global(cx).colors.palette.focus);
  // Only the border's colour: the element keeps its own border width, so the ring takes no room.
  return std::move(element).focus([&](orv_gui::StyleRefinement& s) { s.border_color = ring; });
}

orv_gui::Div apply_hover_background(orv_gui::Div element, const Hsla& color) {
  return std::move(element).hover([&](orv_gui::StyleRefinement& s) { s.background = to_gui(color); });
}

orv_gui::Div apply_hover_style(orv_gui::Div element, const Hsla& background, bool link) {
  return std::move(element).hover([&](orv_gui::StyleRefinement& s) {
    s.background = to_gui(background);
    // Without `link` the underline is left as it was and not cleared.
    if (link) s.text.underline = std::optional<orv_gui::Underline>(orv_gui::Underline{std::nullopt, 1, false});
  });
}

orv_gui::Div apply_pressed_background(orv_gui::Div element, const Hsla& color) {
  return std::move(element).active([&](orv_gui::StyleRefinement& s) { s.background = to_gui(color); });
}

}  // namespace orv_tavu_component::theme
