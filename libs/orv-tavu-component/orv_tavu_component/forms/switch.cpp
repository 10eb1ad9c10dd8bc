/*
 * Draws an on/off switch from a value its owner holds and works out the motion of the thumb. A
 * draw fetches the focus handle and the count of value changes kept under the switch's id, builds
 * a still or an animated slider from them, and sets it in a row with the label, the accessibility
 * data and the handlers. A click only asks the owner for the opposite value; the thumb slides once
 * a later draw brings that value in.
 */
#include <orv_tavu_component/forms/switch.hpp>

#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/motion/changes.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <cmath>

namespace orv_tavu_component::forms::switches {

// A damped oscillation around 1. At t = 0 the sine is 0 and the cosine and exponential are 1, so
// it starts at 0; the sine's factor is 6.91 / 6.094047, which makes the starting speed zero too.
// It peaks near t = 0.52 at about 1.028.
float spring(float t) {
  // The formula alone gives about 0.999 at t = 1, so the end is pinned for the thumb to rest
  // exactly in place.
  if (t >= 1.0f) return 1.0f;
  const float w = 6.094047f;
  return 1.0f - (1.1338934f * std::sin(w * t) + std::cos(w * t)) * std::exp(-6.91f * t);
}

orv_gui::AnyElement Switch::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  // Bound by reference, so the tab stop set below lands on the stored handle and not on a copy.
  orv_gui::FocusHandle& focus = cx.with_id(id_, [&]() -> orv_gui::FocusHandle& {
    return cx.element_state<orv_gui::FocusHandle>("focus", orv_gui::StateLifetime::Frame, [] { return orv_gui::FocusHandle(); });
  });
  focus.tab_stop(!disabled_);
  const std::uint64_t changes = motion::Changes<bool>::track(cx, id_, on_);
  const bool focused = cx.window().input().is_focused(focus);

  // As locals these are copied by the [=] lambdas below; naming the members there would capture
  // `this`.
  const bool on = on_, disabled = disabled_;
  // The `other_` colours belong to the opposite value, the one an animation starts from.
  const theme::Hsla track = on ? p.accent : p.border_strong, other_track = on ? p.border_strong : p.accent;
  const theme::Hsla thumb = on ? p.on_accent : p.fg_muted, other_thumb = on ? p.fg_muted : p.on_accent;
  const theme::Hsla shadow{p.shadow.h, p.shadow.s, p.shadow.l, t.mode == theme::Mode::Dark ? 0.4f : 0.06f};
  // Unfocused, the border is transparent but keeps its 1 px width, so gaining focus does not shift
  // the thumb.
  const theme::Hsla border = focused ? p.focus : theme::Hsla{0, 0, 0, 0};

  auto thumb_el = [=](float margin, theme::Hsla color) -> orv_gui::AnyElement {
    return orv_gui::div().id("switch-knob").with_style([&](orv_gui::StyleRefinement& s) {
      s.height = orv_gui::full();
      s.aspect_ratio = 1.0f;
      s.flex_shrink = 0.0f;
      s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(9999));
      s.background = theme::to_gui(color);
      s.box_shadows = {orv_gui::BoxShadow{orv_gui::px(0), orv_gui::px(1), orv_gui::px(2), orv_gui::px(0), theme::to_gui(shadow)}};
      // The left margin alone places the thumb: 0 px is off and 14 px is on.
      s.margin.left = orv_gui::px(margin);
    });
  };
  auto track_el = [=](theme::Hsla color, orv_gui::AnyElement knob) -> orv_gui::AnyElement {
    return orv_gui::div()
        .id("switch-track")
        .with_style([&](orv_gui::StyleRefinement& s) {
          s.flex_grow = 0.0f;
          s.flex_shrink = 0.0f;
          s.align_items = orv_gui::AlignItems::Center;
          s.width = orv_gui::px(track_width);
          s.height = orv_gui::px(track_height);
          s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(track_padding));
          s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(9999));
          s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
          s.border_color = theme::to_gui(border);
          s.background = theme::to_gui(color);
          if (disabled) s.opacity = 0.5f;
        })
        .child(std::move(knob));
  };

  orv_gui::AnyElement slider;
  // With no change counted there is nothing to slide from, so the slider is drawn at rest.
  if (changes == 0) {
    slider = track_el(track, thumb_el(on ? thumb_travel : 0, thumb));
  } else {
    const orv_gui::Animation run = motion::transition(t, motion::fade);
    // The count is part of both animation ids, so each change of the value gets ids of its own and
    // a fresh run instead of continuing the finished one.
    const auto n = static_cast<std::int64_t>(changes);
    const float from = on ? 0.0f : 1.0f, to = on ? 1.0f : 0.0f;
    slider = orv_gui::animated(orv_gui::ElementId("switch-fill", n), run, [=](float f) {
      return track_el(theme::mix_hsla(other_track, track, f),
                      orv_gui::animated(orv_gui::ElementId("switch-thumb", n), run, [=](float g) {
                        // The position follows the spring while the colours follow the plain
                        // progress, as a mix beyond 1 would leave the two end colours. Turning on,
                        // a spring value of 1.028 puts the margin at about 14.4 px; turning off,
                        // at about -0.4 px.
                        return thumb_el(thumb_travel * (from + (to - from) * spring(g)), theme::mix_hsla(other_thumb, thumb, g));
                      }));
    });
  }

  orv_gui::A11yInfo a11y;
  a11y.role = orv_gui::A11yRole::Switch;
  // A visible label takes precedence over `name_`, so the spoken name matches the text on screen.
  a11y.name = label_ ? *label_ : name_;
  a11y.toggled = on;
  a11y.disabled = disabled;
  if (disabled) a11y.description = *i18n::tr(cx.app(), "state.unavailable");

  orv_gui::Div row = orv_gui::div()
                         .id(id_)
                         .a11y(std::move(a11y))
                         .with_style([&](orv_gui::StyleRefinement& s) {
                           s.flex_direction = orv_gui::FlexDirection::Row;
                           s.align_items = orv_gui::AlignItems::Center;
                           s.column_gap = orv_gui::px(8);
                           s.text.font_family = t.ui_font;
                           s.text.font_size = orv_gui::px(13 * t.text_scale);
                           s.text.color = theme::to_gui(disabled ? p.fg_disabled : p.fg);
                           s.cursor = disabled ? orv_gui::CursorStyle::NotAllowed : orv_gui::CursorStyle::PointingHand;
                         })
                         .child(std::move(slider));
  if (label_) {
    row = orv_gui::Div(std::move(row).child(orv_gui::div()
                                   .with_style([](orv_gui::StyleRefinement& s) {
                                     s.flex_grow = 1.0f;
                                     s.flex_shrink = 1.0f;
                                     // A zero basis with a zero minimum width lets the label fill
                                     // the rest of the row and shrink below its text's natural
                                     // width.
                                     s.flex_basis = orv_gui::px(0);
                                     s.min_width = orv_gui::px(0);
                                   })
                                   .child(orv_gui::text(*label_))));
  }
  // A disabled switch gets neither focus tracking nor handlers, so a click on it makes no request.
  if (!disabled) {
    // Unavailable, it takes no focus at all, not even from a press.
    row = orv_gui::Div(std::move(row).track_focus(focus));
    const std::string id_text = id_.debug();
    std::shared_ptr<ChangeFn> change = on_change_;
    row = orv_gui::Div(std::move(row)
              // The press stays with the switch: the keyboard focus does not move.
              .on_mouse_down([](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
                if (e.button == orv_gui::MouseButton::Left) ecx.prevent_default();
              })
              .on_click([id_text, change, on](const orv_gui::ClickEvent&, orv_gui::EventContext& ecx) {
                // `on` is the value that was drawn, so both the log and the callback name its
                // opposite, the value being requested.
                orv::log_info(log_target, "switch {}: {}", id_text, on ? "off" : "on");
                if (change && *change && ecx.window && ecx.app) (*change)(!on, *ecx.window, *ecx.app);
              }));
  }
  return row;
}

}  // namespace orv_tavu_component::forms::switches
