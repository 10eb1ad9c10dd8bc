/*
 * Builds a toggle as a centred box with an optional icon and label, styled by its on state, then
 * makes it either unavailable or clickable with the helpers of `Button`. It never changes its own
 * state: a click reports the flipped value, and the owner shows it by building the toggle again
 * with that value.
 */
#include <orv_tavu_component/buttons/group.hpp>

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::buttons::group {

orv_gui::AnyElement ToggleButton::compose(orv_gui::ElementContext& cx) {
  // A toggle with neither would have nothing to show, so this is treated as a programming error
  // and names the key.
  if (!label_ && icon_ == IconName::None) orv::stop(fmt::format("toggle {} needs a label or an icon", key_));
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const theme::Palette& p = t.colors.palette;
  const theme::Hsla text = on_ ? p.fg : p.fg_muted;
  const ButtonMetrics m = button_metrics(size_, t.density);
  const bool labelled = label_.has_value();

  orv_gui::Div outer = orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
    detail::fixed_centred_row(s);
    s.column_gap = orv_gui::rem(6.0f / 16);
    s.height = orv_gui::rem(m.height / 16);
    // The minimum width equals the height, so a toggle with only an icon is at least square: 28 by
    // 28 px for Medium at regular density. A label adds side padding and widens it.
    s.min_width = orv_gui::rem(m.height / 16);
    if (labelled)
      s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{std::nullopt, orv_gui::rem(m.padding_x / 16), std::nullopt,
                                                                 orv_gui::rem(m.padding_x / 16)};
    s.corner_radii = theme::corners(6.0f * t.radius_scale);
    s.border_widths = theme::borders(1);
    s.border_color = orv_gui::Hsla::transparent();
    s.text.font_family = t.ui_font;
    s.text.font_size = orv_gui::px(m.text_px * t.text_scale);
    s.text.font_weight = 500;
    s.text.color = theme::to_gui(text);
    if (on_) s.background = theme::to_gui(p.active);
  });
  if (icon_ != IconName::None)
    outer = orv_gui::Div(std::move(outer).child(
        primitives::icon::Icon(icon_).size(static_cast<primitives::icon::IconSize>(size_)).color(text)));
  if (label_) outer = orv_gui::Div(std::move(outer).child(orv_gui::text(*label_).no_wrap()));

  orv_gui::A11yInfo info;
  info.role = orv_gui::A11yRole::Button;
  // The visible label wins, then the tooltip, then the key, so the accessible name falls back to
  // the key only for an icon without a tooltip.
  info.name = label_ ? *label_ : tooltip_ ? *tooltip_ : key_;
  info.toggled = on_;
  if (disabled_ || !on_change_) {
    outer = detail::unavailable(std::move(outer), app, std::move(info));
  } else {
    outer = orv_gui::Div(std::move(outer)
                             .a11y(std::move(info))
                             .track_focus(detail::own_focus_handle(cx, id_))
                             .with_style([](orv_gui::StyleRefinement& s) { s.cursor = orv_gui::CursorStyle::PointingHand; }));
    // A toggle that is on already has the active background, so it gets no hover colour, and its
    // pressed colour is that same background.
    if (!on_) outer = theme::apply_hover_background(std::move(outer), p.hover);
    // Fixed when the element is built. If the owner does not rebuild the toggle, a second click
    // reports the same value again.
    const bool next = !on_;
    outer = detail::clickable(std::move(outer), app, on_ ? p.active : p.hover,
                              [f = on_change_, key = key_, next](const orv_gui::ClickEvent& e, orv_gui::Window& w, orv_gui::App& a) {
                                orv::log_info(log_target, "toggle {}: {}", key, next);
                                (*f)(next, e, w, a);
                              });
  }
  // The id is set here only when there is no tooltip; otherwise it is handed to `with_tooltip`.
  if (!tooltip_) return orv_gui::AnyElement(std::move(outer).id(id_));
  return primitives::tooltip::with_tooltip(std::move(outer), id_, std::make_shared<const std::string>(*tooltip_),
                                           m.height / 2 * cx.rem() / 16);
}

}  // namespace orv_tavu_component::buttons::group
