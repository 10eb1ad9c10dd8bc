/*
 * Builds the buttons and rows of a self-drawn title bar and carries out what they ask for. Three
 * button looks share `control_button`, whose click ends in `route_window_control`, so minimise,
 * zoom and close behave alike whichever look is drawn. Caption and layout buttons read their icon
 * and kind from a packed `ControlEntry`, while the traffic-light button gets its glyph, colour and
 * kind as arguments. Hover changes come from style refinements, except for the caption icon, which
 * picks its tint at layout.
 */
#include <orv_tavu_component/shell/chrome.hpp>

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/shell/control_button.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_tavu_component::shell::chrome {

std::string_view kind_name(WindowControlKind kind) {
  switch (kind) {
    case WindowControlKind::Minimize: return "Minimize";
    case WindowControlKind::Maximize: return "Maximize";
    case WindowControlKind::Close: return "Close";
  }
  // Reached only by a value outside the enum, which `entry_kind` can produce because it casts all
  // 8 kind bits unchecked.
  return "Close";
}

void route_window_control(WindowControlKind kind, const OnClose& on_close, orv_gui::Window& window, orv_gui::App& cx) {
  orv::log_info(log_target, "window controls: {}", kind_name(kind));
  switch (kind) {
    case WindowControlKind::Minimize: window.minimize(); return;
    case WindowControlKind::Maximize: window.zoom(); return;
    case WindowControlKind::Close:
      // Both the shared pointer and the function inside it may be empty; either case goes to the
      // window's own close request.
      if (on_close && *on_close) (*on_close)(window, cx);
      else (void)window.request_close();
      return;
  }
}

void title_bar_click(const orv_gui::ClickEvent& e, orv_gui::Window& window) {
  // Only a count of exactly 2 zooms, so a third quick click does not zoom again.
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
  // The ring and the glyph take the shadow colour at a fraction of its own alpha: a shadow alpha
  // of 0.5 gives 0.06 for the ring and 0.3 for the glyph.
  const theme::Hsla ring{palette.shadow.h, palette.shadow.s, palette.shadow.l, palette.shadow.a * 0.12f};
  const theme::Hsla shown{palette.shadow.h, palette.shadow.s, palette.shadow.l, palette.shadow.a * 0.6f};
  orv_gui::Div d = control_button(std::string(kind_name(kind)), kind, on_close).with_style([&](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::rem(0.75f);
    s.height = orv_gui::rem(0.75f);
    // A radius far beyond half the 0.75 rem side turns the square into a circle.
    s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(9999));
    s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
    s.border_color = theme::to_gui(ring);
    s.background = theme::to_gui(active ? color : palette.border_strong);
    s.text.font_family = theme.ui_font;
    // Comes to 11 px at a 16 px rem and a text scale of 1, and follows both.
    s.text.font_size = orv_gui::rem(11.0f / 16.0f * theme.text_scale);
    s.text.font_weight = 700;
    // The glyph is always laid out but starts transparent, so showing it on hover does not move
    // anything. Without a `hover_group` it stays transparent.
    s.text.color = orv_gui::Hsla::transparent();
  });
  if (hover_group)
    d = orv_gui::Div(std::move(d).group_hover(*hover_group, [&](orv_gui::StyleRefinement& s) { s.text.color = theme::to_gui(shown); }));
  return std::move(d).child(orv_gui::text(std::move(glyph)));
}

namespace {

// An icon in one colour, or in another while the pointer is over the nearest element declaring
// `group`: the icon's tint is fixed when it is built, so the choice is made there.
class GroupTintedIcon : public orv_gui::Element {
 public:
  GroupTintedIcon(icons::IconName icon, std::string group, theme::Hsla rest, theme::Hsla hovered)
      : icon_(icon), group_(std::move(group)), rest_(rest), hovered_(hovered) {}
  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override {
    const std::vector<std::string> groups = cx.hovered_groups();
    // The tint follows the groups hovered at this moment, so a hover change shows in the icon only
    // when layout is requested again.
    const bool over = std::find(groups.begin(), groups.end(), group_) != groups.end();
    // Layout must come first in each frame: it makes the icon that `prepaint` and `paint` then
    // pass their calls to.
    built_ = primitives::icon::Icon(icon_).color(over ? hovered_ : rest_);
    return built_.request_layout(cx);
  }
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  icons::IconName icon_;
  std::string group_;
  theme::Hsla rest_, hovered_;
  orv_gui::AnyElement built_;
};

}  // namespace

orv_gui::AnyElement caption_button(const OnClose& on_close, const theme::Palette& palette, float title_bar_height,
                                   ControlEntry entry) {
  // An entry of 0x01020005 holds icon value 5, kind 2 (Close) and the shown bit. That bit is not
  // looked at here, so a caller that wants hidden entries left out has to filter them.
  const WindowControlKind kind = entry_kind(entry);
  const bool close = kind == WindowControlKind::Close;
  const std::string id = fmt::format("caption-{}", kind_name(kind));
  // The id doubles as the hover group name. It differs by kind, so hovering one caption button
  // does not brighten the icons of the others.
  orv_gui::Div d = control_button(id, kind, on_close).group(id).with_style([&](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::rem(2.875f);
    s.height = orv_gui::px(title_bar_height);
  });
  d = theme::apply_hover_background(std::move(d), close ? palette.danger : palette.hover);
  // An entry with no icon still gives a button of full size that hovers and clicks.
  if (entry_icon(entry) == icons::IconName::None) return orv_gui::AnyElement(std::move(d));
  return std::move(d).child(GroupTintedIcon(entry_icon(entry), id, palette.fg_muted, close ? palette.on_accent : palette.fg));
}

std::vector<orv_gui::AnyElement> layout_buttons(const OnClose& on_close, const theme::Theme& theme,
                                                const theme::Palette& palette, std::span<const ControlEntry> entries) {
  std::vector<orv_gui::AnyElement> out;
  // A density of 0 gives 1.25 rem, 1 gives 1.5 rem and 2 gives 1.75 rem.
  const float side = 1.25f + 0.25f * static_cast<float>(theme.density);
  for (ControlEntry e : entries) {
    // Unlike `caption_button`, this drops an entry without an icon altogether, so the result may
    // be shorter than `entries`, or empty.
    if (!entry_shown(e) || entry_icon(e) == icons::IconName::None) continue;
    const WindowControlKind kind = entry_kind(e);
    orv_gui::Div d = control_button(std::string(kind_name(kind)), kind, on_close).with_style([&](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::rem(side);
      s.height = orv_gui::rem(side);
      s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(9999));
      s.background = theme::to_gui(palette.hover);
    });
    d = theme::apply_hover_background(std::move(d), palette.active);
    out.push_back(std::move(d).child(primitives::icon::Icon(entry_icon(e)).color(palette.fg)));
  }
  return out;
}

}  // namespace orv_tavu_component::shell::chrome
