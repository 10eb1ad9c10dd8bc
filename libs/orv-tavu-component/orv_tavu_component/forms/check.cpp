/*
 * Draws the check box from the state passed in. Colours and glyph are settled first, then two
 * builders, one for the box and one for the glyph, are used either once for a still picture or by
 * two nested animations, the outer for the fill and the inner for the glyph.
 */
#include <orv_tavu_component/forms/check.hpp>

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <optional>

namespace orv_tavu_component::forms::check {

orv_gui::AnyElement check_box_render(CheckState state, bool focused, bool disabled, std::uint64_t generation,
                                     orv_gui::Window& window) {
  const theme::Theme& t = theme::Theme::global(window.app());
  const theme::Palette& p = t.colors.palette;
  const bool filled = state != CheckState::Unchecked;
  const theme::Hsla fill = filled ? p.accent : p.surface;
  // The colour the fade starts from. The earlier state is not known here, so a change from checked
  // to indeterminate also fades in from the surface colour.
  const theme::Hsla other_fill = filled ? p.surface : p.accent;
  // Focus wins over the state, so a focused box shows the focus colour whether it is filled or
  // not.
  const theme::Hsla border = focused ? p.focus : filled ? p.accent : p.border_strong;
  const theme::Hsla ink = p.on_accent;
  std::optional<icons::IconName> icon;
  if (state == CheckState::Checked) icon = icons::IconName::Check;
  else if (state == CheckState::Indeterminate) icon = icons::IconName::Minus;
  const float radius = 4.0f * t.radius_scale;

  // Captures by value, as the animation keeps a copy that can run after this function has
  // returned.
  auto box = [=](theme::Hsla fill_now, orv_gui::AnyElement inside) -> orv_gui::AnyElement {
    return orv_gui::div()
        .id("check-box")
        .with_style([&](orv_gui::StyleRefinement& s) {
          s.flex_grow = 0.0f;
          s.flex_shrink = 0.0f;
          s.width = orv_gui::px(box_px);
          s.height = orv_gui::px(box_px);
          s.align_items = orv_gui::AlignItems::Center;
          s.justify_content = orv_gui::JustifyContent::Center;
          s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(radius));
          s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
          s.border_color = theme::to_gui(border);
          s.background = theme::to_gui(fill_now);
          if (disabled) s.opacity = 0.5f;
        })
        .child(std::move(inside));
  };
  auto glyph_at = [=](float scale, float alpha) -> orv_gui::AnyElement {
    // An unchecked box has no glyph, so after unchecking only the fill fades.
    if (!icon) return orv_gui::empty_element();
    return orv_gui::div().id("check-mark").child(primitives::icon::Icon(*icon)
                                                     .size(primitives::icon::IconSize::XSmall)
                                                     .color(theme::Hsla{ink.h, ink.s, ink.l, ink.a * alpha})
                                                     .scale(scale));
  };
  if (generation == 0) return box(fill, glyph_at(1.0f, 1.0f));

  const orv_gui::Animation run = motion::transition(t, motion::popup_in);
  // The generation is part of both animation ids, so a new count means a new animation, while a
  // redraw with the same count carries on with the running one.
  const auto gen = static_cast<std::int64_t>(generation);
  return orv_gui::animated(orv_gui::ElementId("check-fill", gen), run, [=](float f) {
    // At 0 the box has the other fill, at 1 its own. Halfway, the glyph is at scale 0.8 and half
    // its opacity.
    return box(theme::mix_hsla(other_fill, fill, f),
               orv_gui::animated(orv_gui::ElementId("check-glyph", gen), run,
                                 [=](float g) { return glyph_at(0.6f + 0.4f * g, g); }));
  });
}

}  // namespace orv_tavu_component::forms::check
