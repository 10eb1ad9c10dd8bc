/*
 * Builds the picture shown for a dragged item: a bordered, shadowed row with an optional icon and
 * a label. `ghost_preview` returns a callback that makes a `DragGhost` entity when it runs, and
 * that view's `render` passes its label and icon to `ghost_element`, which takes colours, font and
 * scales from the global theme.
 */
#include <orv_tavu_component/primitives/ghost.hpp>

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

namespace orv_tavu_component::primitives::ghost {

orv_gui::AnyElement ghost_element(const orv_gui::App& cx, const std::string& label, icons::IconName icon) {
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  orv_gui::Div row = orv_gui::div().id("drag-ghost").with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::rem(0.375f);
    s.row_gap = orv_gui::rem(0.375f);
    s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::rem(0.25f), orv_gui::rem(0.5f), orv_gui::rem(0.25f),
                                                               orv_gui::rem(0.5f)};
    // Radius and font size follow separate theme scales: a radius scale of 1.5 gives 9 px here,
    // and a text scale of 1.25 gives 15 px text below.
    s.corner_radii = theme::corners(6.0f * t.radius_scale);
    s.background = theme::to_gui(p.overlay);
    s.border_widths = theme::borders(1);
    s.border_color = theme::to_gui(p.border);
    s.box_shadows = tooltip::elevation_shadows(t);
    s.text.font_family = t.ui_font;
    s.text.font_size = orv_gui::px(12.0f * t.text_scale);
    s.text.color = theme::to_gui(p.fg);
  });
  if (icon != icons::IconName::None)
    row = orv_gui::Div(std::move(row).child(icon::Icon(icon).size(icon::IconSize::Small).color(p.fg_muted)));
  return orv_gui::Div(std::move(row).child(orv_gui::text(label).no_wrap()));
}

orv_gui::AnyElement DragGhost::render(orv_gui::Window&, orv_gui::Context<DragGhost>& cx) {
  // A null label is drawn as an empty string.
  return ghost_element(cx, label ? *label : std::string(), icon);
}

orv_gui::DragPreview ghost_preview(i18n::SharedText label, icons::IconName icon) {
  // The callback owns its label and copies it into each view, so it can outlive this call and run
  // more than once.
  return [label = std::move(label), icon](orv_gui::App& cx) -> std::shared_ptr<void> {
    auto view = cx.new_entity<DragGhost>([&](orv_gui::Context<DragGhost>&) { return DragGhost{label, icon}; });
    // The type is erased to void, so whoever reads the pointer has to cast it back to `AnyView`,
    // not to `DragGhost`.
    return std::make_shared<orv_gui::AnyView>(std::move(view));
  };
}

}  // namespace orv_tavu_component::primitives::ghost
