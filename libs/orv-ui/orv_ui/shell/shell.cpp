/*
 * Builds one frame of a window from the parts a Shell has collected, working from the inside out:
 * page, header, fitted side panels and body, then the page frame, the focus scope and the resize
 * border. compose moves the children, tabs, panel views and status bar out of the members, so a
 * Shell can be composed only once. What must outlast the frame is kept elsewhere: the fade in
 * window-lifetime element state, and the panel settings in the Panels global.
 */
#include <orv_ui/shell/shell.hpp>
#include <orv_ui/shell/rebuilt.hpp>

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/settings/panels.hpp>
#include <orv_ui/shell/fit.hpp>
#include <orv_ui/shell/page.hpp>
#include <orv_ui/shell/panel.hpp>
#include <orv_ui/updates/updates.hpp>

#include <orv_tavu_component/layout/page.hpp>
#include <orv_tavu_component/menus/bar.hpp>
#include <orv_tavu_component/primitives/focus.hpp>
#include <orv_tavu_component/shell/frame.hpp>
#include <orv_tavu_component/shell/title_bar.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

namespace orv_ui::shell {

namespace {

namespace kit = orv_tavu_component::theme;
namespace bar = orv_tavu_component::menus::bar;

// Submenus go through this same function, so nesting and order are kept at each depth. The last
// branch uses std::get, which throws for any alternative but MenuAction; a new kind of menu item
// therefore needs its own branch before it.
std::vector<bar::AppMenuItem> bar_items(const std::vector<commands::MenuItem>& items) {
  std::vector<bar::AppMenuItem> out;
  for (const auto& i : items) {
    if (std::holds_alternative<commands::MenuSeparator>(i.item)) {
      out.push_back({bar::AppSeparator{}});
    } else if (const auto* sub = std::get_if<commands::Menu>(&i.item)) {
      out.push_back({bar::AppSubmenu{sub->name, bar_items(sub->items)}});
    } else {
      const auto& a = std::get<commands::MenuAction>(i.item);
      out.push_back({bar::AppAction{a.label, a.action, a.disabled, a.checked}});
    }
  }
  return out;
}

}  // namespace

orv_gui::AnyElement Shell::compose(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  orv_gui::Window& window = cx.window();
  const kit::Theme& theme = kit::Theme::global(app);
  // Reduced motion keeps the same fade path but cuts it from 200 ms to 1 ms, so the duration
  // handed to advance_fade is never zero.
  const orv_gui::Duration duration =
      theme.reduce_motion ? orv_gui::Duration(std::chrono::milliseconds(1)) : orv_gui::Duration(motion_duration);

  // A zero basis with grow 1 gives the page the width the right panel leaves over. The zero
  // minimum width lets it shrink below its content, which would otherwise push the panel out.
  orv_gui::Div page = orv_gui::div().id("page").with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = orv_gui::percent(0);
    s.min_width = orv_gui::px(0);
    s.height = orv_gui::full();
  });
  page = rebuilt(std::move(page).children(std::move(children_)));
  if (page_key) {
    // The fade needs its own id and window lifetime because the Shell is rebuilt each frame and
    // could not remember when the key last changed.
    page::Fade& fade = cx.with_id(orv_gui::ElementId("page-fade"), [&]() -> page::Fade& {
      return cx.element_state<page::Fade>(orv_gui::StateLifetime::Window, [&] { return page::Fade{*page_key, app.now()}; });
    });
    page::FadeStep step = page::advance_fade(fade, *page_key, app.now(), duration);
    page = rebuilt(std::move(page).with_style([&](orv_gui::StyleRefinement& s) { s.opacity = step.opacity; }));
    // Another frame is asked for only while the fade runs, so a finished fade does not keep the
    // window redrawing.
    if (step.running) window.request_animation_frame();
  }

  orv_gui::Div header = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
  });
  header = rebuilt(std::move(header).child(
      orv_gui::div()
          .with_style([](orv_gui::StyleRefinement& s) { s.flex_direction = orv_gui::FlexDirection::Column; })
          .child(orv_tavu_component::shell::title_bar::TitleBar(orv_gui::ElementId("titlebar")).title(title_))));
  if (app_chrome_) {
    if (auto banner = updates::update_banner_slot(app)) header = rebuilt(std::move(header).child(std::move(*banner)));
    // A null or an empty menu list leaves the bar out altogether, so no empty row appears.
    if (const auto* menus = commands::app_menus(app); menus && !menus->empty()) {
      std::vector<bar::AppMenu> converted;
      for (const auto& m : *menus) converted.push_back(bar::AppMenu{m.name, bar_items(m.items)});
      header = rebuilt(std::move(header).child(bar::MenuBar(orv_gui::ElementId("menu-bar"), std::move(converted))));
    }
  }
  header = rebuilt(std::move(header).child(std::move(tabs_)));

  const auto& stored = app.global<settings::panels::Panels>();
  // The fit must be computed before the two views are moved from below, since it asks whether each
  // one exists. It reads the current viewport width, so the panels are fitted again on each build.
  PanelFit fit = fit_panels(window.viewport_size().width, stored.left, stored.right, left_.has_value(), right.has_value());
  // A view that does not fit is replaced by nullopt, yet its SidePanel is still built with the
  // same id and the fitted width.
  std::optional<orv_gui::AnyView> left_content = fit.left_shown ? std::move(left_) : std::nullopt;
  std::optional<orv_gui::AnyView> right_content = fit.right_shown ? std::move(right) : std::nullopt;

  orv_gui::Div body = orv_gui::div()
                          .with_style([](orv_gui::StyleRefinement& s) {
                            s.flex_direction = orv_gui::FlexDirection::Row;
                            s.flex_grow = 1.0f;
                            s.flex_shrink = 1.0f;
                            s.flex_basis = orv_gui::percent(0);
                            // Lets the body become shorter than its content, so tall content does
                            // not push the status bar out of the window.
                            s.min_height = orv_gui::px(0);
                          })
                          .child(std::move(page))
                          .child(panel::SidePanel("right-panel", panel::Side::Right, fit.right, std::move(right_content)));

  orv_tavu_component::layout::page::AppShell frame;
  orv_gui::AnyElement framed =
      orv_gui::into_element(std::move(frame)
                                .top(std::move(header))
                                .side(panel::SidePanel("left-panel", panel::Side::Left, fit.left, std::move(left_content)))
                                .child(std::move(body))
                                .bottom(std::move(status_bar_)));

  const std::string font = theme.ui_font;
  // 13/16 is 0.8125 rem; with a text scale of 1.25 it becomes about 1.016 rem, or 16.25 px at a 16
  // px rem.
  const float text_rem = base_text_rem * theme.text_scale;
  orv_tavu_component::primitives::FocusScope scope =
      orv_tavu_component::primitives::FocusScope(focus_).root().with_style([&](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::full();
        s.height = orv_gui::full();
        if (!font.empty()) s.text.font_family = font;
        s.text.font_size = orv_gui::rem(text_rem);
      });
  scope = rebuilt(std::move(scope).child(std::move(framed)));
  return orv_gui::into_element(orv_tavu_component::shell::frame::ResizeBorder().child(std::move(scope)));
}

}  // namespace orv_ui::shell
