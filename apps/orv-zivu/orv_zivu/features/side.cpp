#include <orv_zivu/features/side.hpp>

#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/window.hpp>

namespace orv_zivu::features {

namespace theme = orv_tavu_component::theme;

void Side::show(std::vector<SideEntry> next, orv_gui::Context<Side>& cx) {
  if (next == entries) return;
  entries = std::move(next);
  cx.notify();
}

orv_gui::AnyElement Side::render(orv_gui::Window&, orv_gui::Context<Side>& cx) {
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  orv_gui::Div list = orv_gui::div().id("zivu-side").with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.width = orv_gui::full();
    s.height = orv_gui::full();
    s.padding = {orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f)};
    s.row_gap = orv_gui::rem(0.125f);
    s.text.font_family = t.ui_font;
    s.text.font_size = orv_gui::rem(13.0f / 16.0f * t.text_scale);
    s.text.color = theme::to_gui(p.fg_muted);
  });
  for (const SideEntry& e : entries) {
    auto pick = on_pick;
    const std::uint64_t id = e.id;
    list = decltype(list)(std::move(list).child(
        orv_gui::div()
            .id(orv_gui::ElementId("zivu-side-entry", static_cast<int64_t>(e.id)))
            .with_style([&](orv_gui::StyleRefinement& s) {
              s.padding = {orv_gui::rem(0.25f), orv_gui::rem(0.5f), orv_gui::rem(0.25f), orv_gui::rem(0.5f)};
              s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(6));
              if (e.current) {
                s.background = theme::to_gui(p.selection);
                s.text.color = theme::to_gui(p.fg);
              }
            })
            .hover([&](orv_gui::StyleRefinement& s) { s.background = theme::to_gui(p.hover); })
            .on_click([pick, id](const orv_gui::ClickEvent&, orv_gui::EventContext& ec) {
              if (pick && ec.window) (*pick)(id, *ec.window, *ec.app);
            })
            .child(orv_gui::text(e.name))));
  }
  return list;
}

}  // namespace orv_zivu::features
