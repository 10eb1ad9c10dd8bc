#include <orv_tavu_component/layout/scroll_aids.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>

namespace orv_tavu_component::layout::scroll_aids {

orv_gui::AnyElement ScrollShadow::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const float offset = handle_.offset().y;
  const float furthest = handle_.max_offset().height;
  const std::vector<orv_gui::BoxShadow> shadows = theme::box_shadows(
      t.mode == theme::Mode::Dark ? std::span<const theme::ShadowLayer>(dark_edge_shadow)
                                  : std::span<const theme::ShadowLayer>(light_edge_shadow),
      t.colors.palette.shadow);
  // Each edge is a box just outside the region, taller than the blur reaches, whose shadow falls
  // onto the content: a box of no height would cast nothing, and one cast away from the content
  // would be clipped off. The bottom edge casts the preset upwards. The boxes paint nothing
  // themselves, and the overlay clips their hitboxes away.
  constexpr float reach = 48;
  std::vector<orv_gui::BoxShadow> upwards = shadows;
  for (orv_gui::BoxShadow& b : upwards) b.offset_y.value = -b.offset_y.value;
  auto edge = [&](const char* id, bool top) {
    return orv_gui::div().id(id).with_style([&](orv_gui::StyleRefinement& s) {
      s.position = orv_gui::Position::Absolute;
      s.inset = {top ? std::optional<orv_gui::Length>(orv_gui::px(-reach)) : std::nullopt, orv_gui::px(0),
                 top ? std::nullopt : std::optional<orv_gui::Length>(orv_gui::px(-reach)), orv_gui::px(0)};
      s.height = orv_gui::px(reach);
      s.box_shadows = top ? shadows : upwards;
    });
  };
  // No id on the overlay: an id gives a box a hitbox, and this one would cover the content.
  orv_gui::Div overlay = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset = {orv_gui::px(0), std::nullopt, std::nullopt, orv_gui::px(0)};
    s.width = orv_gui::full();
    s.height = orv_gui::full();
    s.overflow_x = orv_gui::Overflow::Hidden;
    s.overflow_y = orv_gui::Overflow::Hidden;
  });
  if (offset < 0) overlay = orv_gui::Div(std::move(overlay).child(edge("scroll-shadow-top", true)));
  if (-offset < furthest) overlay = orv_gui::Div(std::move(overlay).child(edge("scroll-shadow-bottom", false)));
  return overlay;
}

}  // namespace orv_tavu_component::layout::scroll_aids
