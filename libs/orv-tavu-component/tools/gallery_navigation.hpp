// Scenes of the navigation components for orv-kit-gallery, each driven by synthetic input once
// drawn and shot after its entrance:
// command-palette: the palette over a page, "sa" typed, ranked rows with their matches marked.
// tabs: an editor tab strip narrower than its tabs (selected, dirty, pinned and preview tabs),
//   scrolled to the selected tab, and its overflow button at the right end.
// tabs-overflow: the same strip with the overflow button pressed: its list of every tab, the
//   selected one marked, opened under the button and kept inside the window.
// menu-bar: a menu bar with its File menu dropped down and walked into a submenu.
#pragma once

#include "gallery_registry.hpp"

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/menus/bar.hpp>
#include <orv_tavu_component/navigation/editor_tabs/editor_tabs.hpp>
#include <orv_tavu_component/navigation/palette/kinds.hpp>
#include <orv_tavu_component/primitives/layer.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gallery {

namespace nav = orv_tavu_component::navigation;

// A page in the theme's background under `content`, with a line of text to show what lies below.
inline orv_gui::AnyElement nav_page(orv_gui::App& cx, orv_gui::AnyElement top, std::string note) {
  const auto& t = orv_tavu_component::theme::Theme::global(cx);
  const auto& p = t.colors.palette;
  // The layered root lets the palette, the tab list and the dropped menu be drawn above the page
  // instead of taking part in its column. top comes first in that column and the padded note below
  // it.
  return orv_gui::layered_root(orv_gui::div()
                                   .with_style([&](orv_gui::StyleRefinement& s) {
                                     s.width = orv_gui::full();
                                     s.height = orv_gui::full();
                                     s.flex_direction = orv_gui::FlexDirection::Column;
                                     s.background = orv_tavu_component::theme::to_gui(p.bg);
                                     s.text.font_family = t.ui_font;
                                     s.text.font_size = orv_gui::px(13);
                                     s.text.color = orv_tavu_component::theme::to_gui(p.fg_muted);
                                   })
                                   .child(std::move(top))
                                   .child(orv_gui::div()
                                              .with_style([](orv_gui::StyleRefinement& s) {
                                                s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(24));
                                              })
                                              .child(orv_gui::text(std::move(note)))));
}

// One view type for all the scenes here, with the drawing passed in as a function. draw is called
// on every render, so it has to build fresh elements each time and must not move its captures
// away; state that should last lives in those captures, like the palette's open flag.
struct NavScene {
  std::function<orv_gui::AnyElement(orv_gui::App&)> draw;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<NavScene>& cx) { return draw(cx); }
};

// Runs `drive` once the scene has drawn, then shoots after the entrances are over.
inline orv_gui::Task<void> drive_and_shoot(orv_gui::AsyncApp app, orv_gui::WindowId id,
                                           std::function<void(orv_gui::SyntheticInput&)> drive,
                                           std::optional<std::string> path, int& status) {
  // Gives the first frame time to settle, so that the elements named by drive can be found. The
  // id, drive and path are parameters by value and live in the coroutine's frame across the waits;
  // status is a reference, so the caller's variable must outlive the task.
  auto settle = app.timer(std::chrono::milliseconds(80));
  co_await settle;
  (void)app.update([&](orv_gui::App& cx) {
    // The window may have closed during the wait; then the input is skipped.
    if (orv_gui::Window* w = orv_gui::find_open_window(cx, id)) {
      // Exists for this one call, so drive must not keep the reference it is given.
      orv_gui::SyntheticInput input(*w);
      drive(input);
    }
  });
  // Without a path the scene stays open in the state drive left it in.
  if (!path) co_return;
  auto wait = app.timer(std::chrono::milliseconds(450));
  co_await wait;
  (void)app.update([&](orv_gui::App& cx) { write_shot(cx, id, *path, status); });
}

inline orv_gui::AnyView nav_scene(orv_gui::Window& win, orv_gui::App& cx, const std::optional<std::string>& shot,
                                  int& status, std::function<orv_gui::AnyElement(orv_gui::App&)> draw,
                                  std::function<void(orv_gui::SyntheticInput&)> drive) {
  // The callback outlives this call, so it copies drive and the path. It hands them on to the
  // coroutine when the first frame is there, and input thus never meets an undrawn scene.
  win.on_first_frame([shot, &status, drive](orv_gui::Window& w, orv_gui::App& c) {
    c.foreground_executor().spawn(drive_and_shoot(c.to_async(), w.id(), drive, shot, status)).detach();
  });
  // The builder may move draw out because it is used once; from then on the entity owns it.
  return orv_gui::AnyView(cx.new_entity<NavScene>([&](orv_gui::Context<NavScene>&) { return NavScene{std::move(draw)}; }));
}

inline const SceneRegistration palette_scene{{"command-palette", {720, 520}, false,
    [](orv_gui::Window& win, orv_gui::App& cx, const std::optional<std::string>& shot, int& status) {
      // Shared by the draw function and the palette's close callback, which both hold a copy of
      // the pointer. Closing sets it to false, and the next draw then leaves the palette out.
      auto open = std::make_shared<bool>(true);
      return nav_scene(win, cx, shot, status,
          [open](orv_gui::App& c) {
            // Stays empty when the palette is closed. child() is given the optional as it is, so
            // the same page is drawn in both cases.
            std::optional<orv_gui::AnyElement> palette;
            if (*open)
              palette = nav::palette::CommandPalette("command-palette", [open](orv_gui::Window&, orv_gui::App&) { *open = false; })
                            .group("File", {{"new", "New file", "ctrl-n", "file-plus"},
                                            {"save", "Save", "ctrl-s", "save"},
                                            {"save-as", "Save as\u2026", "ctrl-shift-s", {}},
                                            {"export", "Export as PDF", "ctrl-e", "file-text"}})
                            .group("View", {{"source", "Show source", "ctrl-/", "code"},
                                            {"focus", "Focus mode", "f8", "eye"},
                                            {"sidebar", "Toggle side pane", {}, {}}})
                            .recent({"export"});
            return nav_page(c, orv_gui::div().child(std::move(palette)), "The palette lies over the page.");
          },
          [](orv_gui::SyntheticInput& input) { input.type_text("sa"); });
    }}};

// Eight tabs of every kind, more than a narrow window holds.
inline std::vector<nav::editor_tabs::EditorTab> gallery_tabs() {
  using nav::editor_tabs::EditorTab;
  // Called again on each draw, so the ids have to be the same each time; the scenes select "3" by
  // its id. The states are spread over the strip: 2 is pinned, 3 and 6 are dirty, 5 is a preview
  // and the rest are plain. The long title of tab 3 helps to push the strip past the window's
  // width.
  return {
      EditorTab::make("1", "welcome.md").with_icon("file-text"),
      EditorTab::make("2", "plan.md").with_icon("file-text").with_pinned(true),
      EditorTab::make("3", "meeting notes for the second quarter.md").with_icon("file-text").with_dirty(true),
      EditorTab::make("4", "\u4f1a\u8bae\u8bb0\u5f55.md").with_icon("file-text"),
      EditorTab::make("5", "draft.md").with_icon("file-text").with_preview(true),
      EditorTab::make("6", "README.md").with_icon("file-text").with_dirty(true),
      EditorTab::make("7", "todo.md").with_icon("file-text"),
      EditorTab::make("8", "changelog.md").with_icon("file-text"),
  };
}

// A scene of the tab strip above `note`, driven by `drive` once drawn.
inline SceneEntry tabs_scene_entry(std::string_view name, std::string note, std::function<void(orv_gui::SyntheticInput&)> drive) {
  // Both tab scenes share this entry and differ in name, note and input. The width of 560 is kept
  // below what the eight tabs need; in a wider window there would be nothing to scroll and no use
  // for the overflow button.
  return {name, {560, 300}, false,
          [note = std::move(note), drive = std::move(drive)](orv_gui::Window& win, orv_gui::App& cx,
                                                             const std::optional<std::string>& shot, int& status) {
            // note and drive are copied here and not moved, because the stored factory must still
            // hold them if it is called again. The draw function copies note once more on every
            // render for the same reason.
            return nav_scene(win, cx, shot, status,
                [note](orv_gui::App& c) {
                  // The id "office-tabs" is also the start of the path the overflow scene clicks,
                  // and "3" has to be an id from gallery_tabs().
                  return nav_page(c, nav::editor_tabs::EditorTabs("office-tabs", gallery_tabs()).selected("3"), note);
                },
                drive);
          }};
}

// The input is a hover and nothing is pressed, so the strip is shown with its list closed.
inline const SceneRegistration tabs_scene{tabs_scene_entry(
    "tabs", "Eight tabs in a narrow window; the button at the right lists them all.",
    [](orv_gui::SyntheticInput& input) { (void)input.hover("editor-tab-6"); })};

// The click names the button by path, beginning with the strip's id. If the id given to EditorTabs
// changes, this path has to change with it.
inline const SceneRegistration tabs_overflow_scene{tabs_scene_entry(
    "tabs-overflow", "The overflow button's list of every tab, kept inside the window.",
    [](orv_gui::SyntheticInput& input) { (void)input.click("office-tabs/overflow/button"); })};

// The menus appear in the order given here, and the scene below opens the first by its index, so
// File must stay in front.
inline std::vector<orv_tavu_component::menus::bar::AppMenu> gallery_app_menus() {
  namespace bar = orv_tavu_component::menus::bar;
  namespace ia = orv_tavu_component::actions::input;
  // Wraps a title and an action into a menu item. The actions are input actions and do not follow
  // the titles: "Quit" carries Delete and "About" carries Right, so do not read an item's effect
  // from its name.
  const auto run = [](std::string name, orv_gui::BoxedAction a) { return bar::AppMenuItem{bar::AppAction{std::move(name), std::move(a)}}; };
  // Built ahead as its own value and then placed as the second item of the File menu, after "New".
  bar::AppSubmenu recent{"Open Recent", {run("welcome.md", ia::Home{}), run("plan.md", ia::End{})}};
  return {bar::AppMenu{"File", {run("New", ia::Submit{}), bar::AppMenuItem{recent}, run("Save", ia::Enter{}),
                                bar::AppMenuItem{bar::AppSeparator{}}, bar::AppMenuItem{bar::AppSystemMenu{"Services"}},
                                run("Quit", ia::Delete{})}},
          bar::AppMenu{"Edit", {run("Undo", ia::Undo{}), run("Redo", ia::Redo{}), run("Copy", ia::Copy{})}},
          bar::AppMenu{"View", {run("Source", ia::Left{})}},
          bar::AppMenu{"Help", {run("About", ia::Right{})}}};
}

inline const SceneRegistration menu_bar_scene{{"menu-bar", {640, 400}, false,
    [](orv_gui::Window& win, orv_gui::App& cx, const std::optional<std::string>& shot, int& status) {
      // The input is a single click on title 0, counted from zero, which is File. The shot follows
      // 450 ms later, when the menu has come in.
      return nav_scene(win, cx, shot, status,
          [](orv_gui::App& c) {
            const auto& p = orv_tavu_component::theme::Theme::global(c).colors.palette;
            // The bar goes in as the page's top part. Its box sets its own background and the full
            // text colour, which take the place of the page's muted one inside it.
            return nav_page(c,
                            orv_gui::div()
                                .with_style([&](orv_gui::StyleRefinement& s) {
                                  s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(4));
                                  s.background = orv_tavu_component::theme::to_gui(p.sunken);
                                  s.text.color = orv_tavu_component::theme::to_gui(p.fg);
                                })
                                .child(orv_tavu_component::menus::bar::MenuBar("menu-bar", gallery_app_menus())),
                            "The File menu dropped down from its title.");
          },
          [](orv_gui::SyntheticInput& input) { (void)input.click("title:0"); });
    }}};

}  // namespace gallery
