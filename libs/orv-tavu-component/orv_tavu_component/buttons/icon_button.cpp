/*
 * Builds a square button around one icon, restyled from the current theme each time it is
 * composed. The variant picks the colours, while the size and the theme's density pick the side
 * length. The disabled flag then sends the box down one of two paths: a muted, unavailable form,
 * or a focusable one with hover, pressed and click behaviour. A label adds a tooltip wrapper as
 * the last step.
 */
#include <orv_tavu_component/buttons/icon_button.hpp>

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

namespace orv_tavu_component::buttons {

orv_gui::AnyElement IconButton::compose(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const ButtonColors c = button_colors(variant_, t.colors.palette);
  const float side = button_metrics(size_, t.density).height;

  orv_gui::Div outer =
      orv_gui::div()
          .with_style([&](orv_gui::StyleRefinement& s) {
            detail::fixed_centred_row(s);
            // The side is a pixel length on a 16 px rem, so dividing by 16 lets the button grow
            // with the root font: 32 becomes 2 rem.
            s.width = orv_gui::rem(side / 16);
            s.height = orv_gui::rem(side / 16);
            s.corner_radii = theme::corners(6.0f * t.radius_scale);
            s.background = theme::to_gui(c.background);
            s.border_widths = theme::borders(1);
            s.border_color = theme::to_gui(c.border);
          })
          .child(primitives::icon::Icon(icon_).size(static_cast<primitives::icon::IconSize>(size_)).color(c.text));

  orv_gui::A11yInfo info;
  info.role = orv_gui::A11yRole::Button;
  info.name = label_ ? *label_ : std::string(icons::icon_name(icon_));
  if (disabled_) {
    outer = detail::unavailable(std::move(outer), app, std::move(info));
  } else {
    outer = orv_gui::Div(std::move(outer)
                             .a11y(std::move(info))
                             .track_focus(detail::own_focus_handle(cx, id_))
                             .with_style([](orv_gui::StyleRefinement& s) { s.cursor = orv_gui::CursorStyle::PointingHand; }));
    // This moves the click handler out of the element, so compose can hand it over only once.
    outer = detail::clickable(theme::apply_hover_background(std::move(outer), c.hover), app, c.pressed,
                              std::move(on_click_));
  }
  // Without a label the box takes the id itself; otherwise the id goes to the tooltip wrapper. The
  // offset is half the side in real pixels: a side of 32 at a 20 px rem gives 32 / 2 * 20 / 16 =
  // 20.
  if (!label_) return orv_gui::AnyElement(std::move(outer).id(id_));
  // The tooltip hangs from the button's middle, where the pointer rests on it.
  return primitives::tooltip::with_tooltip(std::move(outer), id_, std::make_shared<const std::string>(*label_),
                                           side / 2 * cx.rem() / 16);
}

}  // namespace orv_tavu_component::buttons
