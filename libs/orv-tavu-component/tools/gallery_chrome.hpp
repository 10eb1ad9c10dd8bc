// The gallery's chrome scene: a window that draws its own frame, with a title bar of its own that
// moves it (following the theme's style), then the title bar in each of its three looks, a status
// bar, and the update banner available, downloading and ready. The settings scene: the section
// list beside a section of rows with their controls, the theme selector among them.
#pragma once

#include "gallery_registry.hpp"

#include <orv_tavu_component/forms/switch.hpp>
#include <orv_tavu_component/shell/frame.hpp>
#include <orv_tavu_component/shell/settings.hpp>
#include <orv_tavu_component/shell/status_bar.hpp>
#include <orv_tavu_component/shell/title_bar.hpp>
#include <orv_tavu_component/shell/update_banner.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gallery {

// Holds no state: each render reads the global theme afresh and rebuilds the whole column, so
// whatever should survive a redraw would need a field here. The parts are pushed into one vector
// from top to bottom and then wrapped in the resize border that frames the window.
struct ChromeScene {
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<ChromeScene>& cx) {
    namespace kit = orv_tavu_component;
    namespace tb = kit::shell::title_bar;
    namespace sb = kit::shell::status_bar;
    namespace ub = kit::shell::update_banner;
    const kit::theme::Theme& t = kit::theme::Theme::global(cx);
    const kit::theme::Palette& p = t.colors.palette;

    // Heading above each sample. Its size is 12 times the theme's text scale, so at a scale of 1.5
    // it is 18 px; the padding around it stays fixed.
    auto caption = [&](std::string s) {
      return orv_gui::AnyElement(orv_gui::div()
                                     .with_style([&](orv_gui::StyleRefinement& st) {
                                       st.padding = {orv_gui::px(14), orv_gui::px(16), orv_gui::px(6), orv_gui::px(16)};
                                       st.text.font_family = t.ui_font;
                                       st.text.font_size = orv_gui::px(12 * t.text_scale);
                                       st.text.font_weight = 600;
                                       st.text.color = kit::theme::to_gui(p.fg_muted);
                                     })
                                     .child(orv_gui::text(std::move(s))));
    };
    // Small labelled box used as title bar content. The caller passes the id because several chips
    // share one window, and each needs its own.
    auto chip = [&](orv_gui::ElementId id, const char* label) {
      return orv_gui::AnyElement(orv_gui::div()
                                     .id(id)
                                     .with_style([&](orv_gui::StyleRefinement& st) {
                                       st.padding = {orv_gui::px(2), orv_gui::px(8), orv_gui::px(2), orv_gui::px(8)};
                                       st.corner_radii = kit::theme::corners(4 * t.radius_scale);
                                       st.background = kit::theme::to_gui(p.hover);
                                       st.text.font_size = orv_gui::px(12 * t.text_scale);
                                       st.text.color = kit::theme::to_gui(p.fg);
                                     })
                                     .child(orv_gui::text(label)));
    };
    // Closes the window the call hands in instead of capturing one, so the handler holds no
    // reference to this render's arguments.
    auto quit = std::make_shared<tb::CloseFn>([](orv_gui::Window& win, orv_gui::App&) { win.remove(); });
    // One empty handler shared by the banners: their actions are supplied, but pressing them
    // changes nothing in the scene.
    auto nothing = std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>([](orv_gui::Window&, orv_gui::App&) {});

    std::vector<orv_gui::AnyElement> column;
    // The window's own bar. It is the one bar that sets no style, which leaves the look to the
    // theme, and the one given the closing handler; the three samples below cannot close the
    // window through it.
    column.push_back(tb::TitleBar("titlebar").title("Chrome").on_close(quit).trailing(chip("window-chip", "notes.md")));
    // The position in this array is the style number passed to the bar below, so the order
    // matters. A further style needs both a new text here and a higher loop bound.
    const char* looks[] = {"Traffic lights (style 0)", "Edge buttons (style 1)", "Round buttons (style 2)"};
    for (std::uint8_t s = 0; s < 3; ++s) {
      column.push_back(caption(looks[s]));
      // Pairing the name with the loop index keeps ids apart: the bars get ("sample-bar", 0) to
      // ("sample-bar", 2), and the menu and share chips follow the same pattern. A plain name
      // would repeat three times in one window.
      column.push_back(tb::TitleBar(orv_gui::ElementId("sample-bar", s))
                           .style(s)
                           .title("notes.md — Orv")
                           .leading(chip(orv_gui::ElementId("menu", s), "File"))
                           .trailing(chip(orv_gui::ElementId("share", s), "Share")));
    }
    column.push_back(caption("Status bar"));
    // The caret and bell items get empty click handlers so they appear as clickable items; the
    // mode, word count and branch items get none. The texts are fixed samples, not read from a
    // document.
    column.push_back(sb::StatusBar()
                         .left(sb::StatusBarItem("status-mode").icon(kit::icons::IconName::Code).label("Source"))
                         .left(sb::StatusBarItem("status-words").label("1,204 words"))
                         .right(sb::StatusBarItem("status-caret").label("Ln 3, Col 9").tooltip("Go to line").on_click(
                             [](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&) {}))
                         .right(sb::StatusBarItem("status-branch").icon(kit::icons::IconName::GitBranch).label("main"))
                         .right(sb::StatusBarItem("status-bell").icon(kit::icons::IconName::Bell).on_click(
                             [](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&) {})));
    column.push_back(caption("Update banner"));
    // Each state is given the handlers that suit it: download and dismiss here, dismiss alone
    // while downloading, restart and later once ready. The ids differ because the three banners
    // stand in the window together.
    column.push_back(ub::UpdateBanner("update-available", ub::UpdateState::available(), "0.2.0").on_download(nothing).on_dismiss(nothing));
    // A caption without text serves as a spacer: its padding of 14 above and 6 below separates
    // this banner from the next.
    column.push_back(caption(""));
    // Progress is a fraction, so 0.42 stands for 42 percent.
    column.push_back(ub::UpdateBanner("update-downloading", ub::UpdateState::downloading(0.42f), "0.2.0").on_dismiss(nothing));
    column.push_back(caption(""));
    column.push_back(ub::UpdateBanner("update-ready", ub::UpdateState::ready(), "0.2.0").on_restart(nothing).on_later(nothing));

    // The column is moved into the frame here, so nothing may be pushed to it afterwards. The
    // inner div fills the frame in both directions and stacks its children vertically.
    return orv_gui::into_element(kit::shell::frame::ResizeBorder().child(orv_gui::div()
                                                                            .with_style([&](orv_gui::StyleRefinement& st) {
                                                                              // What the application's root gives its page.
                                                                              st.text.font_family = t.ui_font;
                                                                              st.text.color = kit::theme::to_gui(p.fg);
                                                                              st.flex_direction = orv_gui::FlexDirection::Column;
                                                                              st.width = orv_gui::full();
                                                                              st.height = orv_gui::full();
                                                                            })
                                                                            .children(std::move(column))));
  }
};

// Unlike the chrome scene, this one keeps state between renders. Appearance makes a round trip:
// render passes it to the theme selector, the selector's callback writes it back, and the next
// render shows the new choice. Autosave is only read.
struct SettingsScene {
  orv_tavu_component::shell::settings::Appearance appearance = orv_tavu_component::shell::settings::Appearance::System;
  bool autosave = true;

  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<SettingsScene>& cx) {
    namespace kit = orv_tavu_component;
    namespace st = kit::shell::settings;
    const kit::theme::Theme& t = kit::theme::Theme::global(cx);
    const kit::theme::Palette& p = t.colors.palette;
    // The callback can run long after this render has returned, so it captures a weak handle by
    // value; capturing cx by reference would leave it dangling.
    auto self = cx.weak_entity();
    st::AppearanceFn pick = [self](st::Appearance a, orv_gui::Window&, orv_gui::App& app) {
      (void)self.update(app, [&](SettingsScene& s, orv_gui::Context<SettingsScene>& c) {
        // The choice is stored before notify, so the redraw it asks for finds the new value. Only
        // this scene's field changes; the global theme is left as it is.
        s.appearance = a;
        c.notify();
      });
    };
    orv_gui::AnyElement section =
        st::SettingsSection("General")
            .description("How the editor looks and keeps your work")
            .row(st::SettingsRow("Appearance").description("Light, dark, or as the desktop is").control(st::ThemeSelector("appearance", pick, appearance)))
            .row(st::SettingsRow("Autosave").description("Save a moment after typing stops").control(kit::forms::switches::Switch("autosave").on(autosave)))
            .row(st::SettingsRow("Language").description("Chosen from the desktop's locale"));
    // The id "general" is repeated as the second argument of SettingsLayout below, so renaming it
    // here means renaming it there. Only that section has content built for it.
    std::vector<st::SettingsSectionEntry> sections{{"general", "General", kit::icons::IconName::Settings},
                                                   {"documents", "Documents", kit::icons::IconName::FileText},
                                                   {"git", "Git", kit::icons::IconName::GitBranch},
                                                   {"storage", "Storage", kit::icons::IconName::Database}};
    return orv_gui::div()
        .with_style([&](orv_gui::StyleRefinement& s) {
          s.text.font_family = t.ui_font;
          s.text.color = kit::theme::to_gui(p.fg);
          s.background = kit::theme::to_gui(p.bg);
          s.flex_direction = orv_gui::FlexDirection::Column;
          s.width = orv_gui::full();
          s.height = orv_gui::full();
          s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(24));
        })
        .child(st::SettingsLayout(std::move(sections), "general", nullptr, std::move(section)));
  }
};

// An inline variable in a header is one object for the whole program, however many sources include
// it, so the scene is not registered twice. The lambda runs when called with a window and returns
// its root view.
inline const SceneRegistration settings_scene{{"settings", orv_gui::Size{760, 420}, false,
                                               [](orv_gui::Window& win, orv_gui::App& cx, const std::optional<std::string>& shot,
                                                  int& status) {
                                                 shoot_after(win, shot, status);
                                                 // Each call makes a new entity from the default
                                                 // field values, System appearance and autosave on,
                                                 // so choices made in one window do not carry over to
                                                 // another.
                                                 return orv_gui::AnyView(cx.new_entity<SettingsScene>(
                                                     [](orv_gui::Context<SettingsScene>&) { return SettingsScene{}; }));
                                               }}};

// Follows the same path as the settings registration, but with a larger window, to hold the three
// sample bars, the status bar and the three banners.
inline const SceneRegistration chrome_scene{{"chrome", orv_gui::Size{900, 640}, true,
                                             [](orv_gui::Window& win, orv_gui::App& cx, const std::optional<std::string>& shot,
                                                int& status) {
                                               shoot_after(win, shot, status);
                                               return orv_gui::AnyView(cx.new_entity<ChromeScene>(
                                                   [](orv_gui::Context<ChromeScene>&) { return ChromeScene{}; }));
                                             }}};

}  // namespace gallery
