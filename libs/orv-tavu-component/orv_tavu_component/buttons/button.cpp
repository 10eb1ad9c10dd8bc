/*
 * Turns a button's settings into an element tree for one frame. `Button::compose` fetches colours
 * and metrics, builds an inner row of icon, label and shortcut, wraps it in the sized and coloured
 * box, and then leaves by one of three exits: disabled, busy or clickable. The helpers in `detail`
 * hold the focus, press and disabled behaviour, so that other controls can share it.
 */
#include <orv_tavu_component/buttons/button.hpp>

#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/motion/spinner.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/typography/keys.hpp>

#include <orv_gui/window/window.hpp>

#include <algorithm>
#include <array>

namespace orv_tavu_component::buttons {

// Each row is in the order background, hover, pressed, text, border. `none` has zero alpha, so a
// variant without a border still reserves the border's width in `compose` and only its colour
// vanishes.
ButtonColors button_colors(ButtonVariant variant, const theme::Palette& p) {
  const theme::Hsla none{0, 0, 0, 0};
  switch (variant) {
    case ButtonVariant::Primary:
      return {p.accent, p.accent_hover, theme::mix_hsla(p.accent_hover, p.on_accent, 0.12f), p.on_accent, none};
    case ButtonVariant::Secondary: return {p.surface, p.hover, p.active, p.fg, p.border};
    case ButtonVariant::Outline: return {none, p.hover, p.active, p.fg, p.border_strong};
    case ButtonVariant::Ghost: return {none, p.hover, p.active, p.fg, none};
    case ButtonVariant::Soft: return {p.hover, p.active, theme::mix_hsla(p.active, p.border_strong, 0.5f), p.fg, none};
    case ButtonVariant::Success:
      return {p.success, theme::mix_hsla(p.success, p.fg, 0.14f), theme::mix_hsla(p.success, p.fg, 0.24f), p.on_accent, none};
    case ButtonVariant::Danger:
      return {p.danger, theme::mix_hsla(p.danger, p.fg, 0.14f), theme::mix_hsla(p.danger, p.fg, 0.24f), p.on_accent, none};
    case ButtonVariant::Link: return {none, none, none, p.link, none};
  }
  // Reached only by a value outside the enumerators, since the switch returns for all eight.
  return {none, none, none, p.fg, none};
}

ButtonMetrics button_metrics(ButtonSize size, std::uint8_t density) {
  static constexpr std::array<float, 3> text = {12, 13, 14}, height = {24, 28, 32}, pad = {8, 12, 16};
  // Both the size and the density are clamped, so an out-of-range value acts as the largest one
  // and cannot index past the arrays.
  const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(size), 2);
  const float step = static_cast<float>(std::min<std::uint8_t>(density, 2)) - 1.0f;  // -1, 0, +1
  // Density changes height and padding but not the text. Large at density 2 gives 14, 36 and 18;
  // Small at density 0 gives 12, 20 and 6.
  return {text[i], height[i] + 4.0f * step, pad[i] + 2.0f * step};
}

namespace detail {

orv_gui::FocusHandle own_focus_handle(orv_gui::ElementContext& cx, const orv_gui::ElementId& id) {
  // The key "focus" is the same for every control, so the surrounding id scope is what keeps their
  // handles apart.
  return cx.with_id(id, [&] {
    return cx.element_state<orv_gui::FocusHandle>("focus", orv_gui::StateLifetime::Frame,
                                                  [] { return orv_gui::FocusHandle().tab_stop(true).tab_index(0); });
  });
}

orv_gui::Div clickable(orv_gui::Div element, orv_gui::App& cx, const theme::Hsla& pressed, ClickFn on_click) {
  orv_gui::Div d = theme::apply_focus_ring(theme::apply_pressed_background(std::move(element), pressed), cx)
                       .on_mouse_down([](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
                         if (e.button == orv_gui::MouseButton::Left) ecx.prevent_default();
                       });
  // Without a callback the control keeps its pressed look, its focus ring and the press handler,
  // but gets no click listener.
  if (!on_click) return d;
  return std::move(d).on_click([f = std::move(on_click)](const orv_gui::ClickEvent& e, orv_gui::EventContext& ecx) {
    // The callback takes references, so a click that arrives without a window or an application is
    // dropped before the pointers are dereferenced.
    if (ecx.window && ecx.app) f(e, *ecx.window, *ecx.app);
  });
}

void fixed_centred_row(orv_gui::StyleRefinement& s) {
  s.flex_direction = orv_gui::FlexDirection::Row;
  s.flex_grow = 0.0f;
  s.flex_shrink = 0.0f;
  s.flex_basis = orv_gui::auto_length();
  s.align_items = orv_gui::AlignItems::Center;
  s.justify_content = orv_gui::JustifyContent::Center;
}

// Any description already in `info` is replaced. No focus tracking or click listener is added
// here, so callers must pass an element that has neither.
orv_gui::Div unavailable(orv_gui::Div element, orv_gui::App& cx, orv_gui::A11yInfo info) {
  info.description = *i18n::tr(cx, "state.unavailable");
  info.disabled = true;
  return std::move(element)
      .with_style([](orv_gui::StyleRefinement& s) {
        s.opacity = 0.45f;
        s.cursor = orv_gui::CursorStyle::NotAllowed;
      })
      .a11y(std::move(info))
      // The pointer still finds it: the cursor shows and a tooltip can appear.
      .on_hover_change([](bool, orv_gui::EventContext&) {});
}

}  // namespace detail

orv_gui::AnyElement Button::compose(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const ButtonColors c = button_colors(variant_, t.colors.palette);
  const ButtonMetrics m = button_metrics(size_, t.density);
  // The cast relies on `IconSize` numbering its steps as `ButtonSize` does, and the spinner's size
  // below relies on the same. Reordering either enum would change sizes without a compile error.
  const auto icon_step = static_cast<primitives::icon::IconSize>(size_);
  const bool link = variant_ == ButtonVariant::Link;

  orv_gui::Div row = orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.align_items = orv_gui::AlignItems::Center;
    // A zero minimum lets the row shrink below the width of its content when space is short; the
    // label's wrapper needs the same.
    s.min_width = orv_gui::px(0);
    s.column_gap = orv_gui::rem(6.0f / 16);
    s.row_gap = orv_gui::rem(6.0f / 16);
    // The content is hidden rather than left out, so it still takes part in layout and the button
    // keeps its width while busy.
    if (busy_) s.visibility = orv_gui::Visibility::Hidden;
  });
  if (icon_ != IconName::None) row = orv_gui::Div(std::move(row).child(primitives::icon::Icon(icon_).size(icon_step).color(c.text)));
  if (!label_.empty())
    row = orv_gui::Div(std::move(row).child(orv_gui::div()
                                   .with_style([](orv_gui::StyleRefinement& s) { s.min_width = orv_gui::px(0); })
                                   .child(orv_gui::text(label_).no_wrap())));
  if (trailing_icon_ != IconName::None)
    row = orv_gui::Div(std::move(row).child(primitives::icon::Icon(trailing_icon_).size(icon_step).color(c.text)));
  if (shortcut_) {
    const std::string shown = typography::keys::shortcut_label(*shortcut_, t.style);
    row = orv_gui::Div(std::move(row).child(orv_gui::div()
                                   .with_style([&](orv_gui::StyleRefinement& s) {
                                     // Only the left edge is set, as extra space before the
                                     // shortcut; the empty entries leave the other edges
                                     // unspecified.
                                     s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{
                                         std::nullopt, std::nullopt, std::nullopt, orv_gui::rem(4.0f / 16)};
                                     s.text.font_weight = 400;
                                     s.text.color = theme::to_gui(c.text).opacity(0.55f);
                                   })
                                   .child(orv_gui::text(shown).no_wrap())));
  }

  const GroupPosition pos = position_;
  orv_gui::Div outer = orv_gui::div().id(id_).with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_grow = 0.0f;
    s.flex_shrink = 1.0f;
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.min_width = orv_gui::px(0);
    s.align_items = orv_gui::AlignItems::Center;
    s.justify_content = orv_gui::JustifyContent::Center;
    s.column_gap = orv_gui::rem(6.0f / 16);
    s.row_gap = orv_gui::rem(6.0f / 16);
    // Metrics are px at a 16 px rem, so dividing by 16 makes them follow the rem: 28 becomes 1.75
    // rem. The font size below stays in px and follows the text scale instead.
    s.height = orv_gui::rem(m.height / 16);
    const float pad = link ? 0.0f : m.padding_x / 16;
    s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{std::nullopt, orv_gui::rem(pad), std::nullopt, orv_gui::rem(pad)};
    // A button with a neighbour on its left drops its left border, so the joint shows the
    // neighbour's right border alone and not a double line.
    const bool joined_left = pos == GroupPosition::Middle || pos == GroupPosition::Last;
    s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, joined_left ? 0.0f : 1.0f};
    const orv_gui::Length r = orv_gui::rem(6.0f * t.radius_scale / 16), square = orv_gui::px(0);
    const bool round_left = pos == GroupPosition::First || pos == GroupPosition::Whole;
    const bool round_right = pos == GroupPosition::Last || pos == GroupPosition::Whole;
    // The corners run clockwise from the top left. `First` rounds the two left ones, `Last` the
    // two right ones, `Middle` none and `Whole` all four.
    s.corner_radii = {round_left ? r : square, round_right ? r : square, round_right ? r : square, round_left ? r : square};
    s.border_color = theme::to_gui(c.border);
    s.text.font_size = orv_gui::px(m.text_px * t.text_scale);
    s.text.font_weight = 500;
    s.text.font_family = t.ui_font;
    s.text.color = theme::to_gui(c.text);
    s.background = theme::to_gui(c.background);
    if (full_width_) s.width = orv_gui::full();
  });
  outer = orv_gui::Div(std::move(outer).child(std::move(row)));
  if (busy_) {
    outer = orv_gui::Div(std::move(outer).child(
        orv_gui::div()
            .with_style([](orv_gui::StyleRefinement& s) {
              // Absolute with zero insets, the overlay covers the box without adding to its size,
              // and centres the spinner over the hidden row.
              s.position = orv_gui::Position::Absolute;
              s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(0), orv_gui::px(0), orv_gui::px(0), orv_gui::px(0)};
              s.align_items = orv_gui::AlignItems::Center;
              s.justify_content = orv_gui::JustifyContent::Center;
            })
            .child(motion::spinner::Spinner(id_.child("spinner"))
                       .size(static_cast<motion::spinner::SpinnerSize>(size_))
                       .color(c.text))));
  }

  orv_gui::A11yInfo info;
  info.role = orv_gui::A11yRole::Button;
  info.name = label_;
  // Tested before `busy_` and before any focus handle is attached, so a button that is both shows
  // the spinner but is dimmed and unfocusable, and a handle given by the caller goes unused.
  if (disabled_) return detail::unavailable(std::move(outer), app, std::move(info));

  orv_gui::FocusHandle handle = focus_handle_ ? *focus_handle_ : detail::own_focus_handle(cx, id_);
  outer = orv_gui::Div(std::move(outer).a11y(std::move(info)).track_focus(std::move(handle)));
  // A busy button stays focusable and keeps its ring, so the keyboard focus is not lost while work
  // runs. It returns before the hover style, the pressed background and the click listener are
  // added.
  if (busy_) {
    return theme::apply_focus_ring(std::move(outer), app)
        .on_mouse_down([](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
          if (e.button == orv_gui::MouseButton::Left) ecx.prevent_default();
        });
  }
  outer = orv_gui::Div(std::move(outer).with_style([](orv_gui::StyleRefinement& s) { s.cursor = orv_gui::CursorStyle::PointingHand; }));
  outer = theme::apply_hover_style(std::move(outer), c.hover, link);
  // The callback is moved out of the button, so one built button serves a single `compose`.
  return detail::clickable(std::move(outer), app, c.pressed, std::move(on_click_));
}

}  // namespace orv_tavu_component::buttons
