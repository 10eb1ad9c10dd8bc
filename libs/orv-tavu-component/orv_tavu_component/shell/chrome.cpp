#include <orv_tavu_component/shell/chrome.hpp>

#include <orv_tavu_component/shell/control_button.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::shell::chrome {

std::string_view kind_name(WindowControlKind kind) {
  switch (kind) {
    case WindowControlKind::Minimize: return "Minimize";
    case WindowControlKind::Maximize: return "Maximize";
    case WindowControlKind::Close: return "Close";
  }
  return "Close";
}

void route_window_control(WindowControlKind kind, const OnClose& on_close, orv_gui::Window& window, orv_gui::App& cx) {
  orv::log_info(log_target, "window controls: {}", kind_name(kind));
  switch (kind) {
    case WindowControlKind::Minimize: window.minimize(); return;
    case WindowControlKind::Maximize: window.zoom(); return;
    case WindowControlKind::Close:
      if (on_close && *on_close) (*on_close)(window, cx);
      else (void)window.request_close();
      return;
  }
}

void title_bar_click(const orv_gui::ClickEvent& e, orv_gui::Window& window) {
  if (e.click_count == 2 && !e.keyboard) window.zoom();
}

std::optional<orv_gui::AnyElement> title_bar_section(std::vector<orv_gui::AnyElement> elements) {
  if (elements.empty()) return std::nullopt;
  return orv_gui::AnyElement(orv_gui::div()
                                 .with_style([](orv_gui::StyleRefinement& s) {
                                   s.flex_direction = orv_gui::FlexDirection::Row;
                                   s.align_items = orv_gui::AlignItems::Center;
                                   s.column_gap = orv_gui::rem(0.5f);
                                 })
                                 .children(std::move(elements)));
}

orv_gui::AnyElement traffic_light_button(const OnClose& on_close, const theme::Theme& theme, bool active,
                                         const theme::Palette& palette, std::optional<std::string> hover_group,
                                         std::string glyph, const theme::Hsla& color, WindowControlKind kind) {
  const theme::Hsla ring{palette.shadow.h, palette.shadow.s, palette.shadow.l, palette.shadow.a * 0.12f};
  const theme::Hsla shown{palette.shadow.h, palette.shadow.s, palette.shadow.l, palette.shadow.a * 0.6f};
  orv_gui::Div d = control_button(std::string(kind_name(kind)), kind, on_close).with_style([&](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::rem(0.75f);
    s.height = orv_gui::rem(0.75f);
    s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(9999));
    s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
    s.border_color = theme::to_gui(ring);
    s.background = theme::to_gui(active ? color : palette.border_strong);
    s.text.font_family = theme.ui_font;
    s.text.font_size = orv_gui::rem(11.0f / 16.0f * theme.text_scale);
    s.text.font_weight = 700;
    s.text.color = orv_gui::Hsla::transparent();
  });
  if (hover_group)
    d = orv_gui::Div(std::move(d).group_hover(*hover_group, [&](orv_gui::StyleRefinement& s) { s.text.color = theme::to_gui(shown); }));
  return std::move(d).child(orv_gui::text(std::move(glyph)));
}

}  // namespace orv_tavu_component::shell::chrome
