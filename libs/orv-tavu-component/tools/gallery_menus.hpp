// Scenes of the lists, menus and navigation components for orv-kit-gallery.
// cascade: a page under a context menu opened at a point, walked by keys into a submenu, with a
//   check item, a radio pair, a row of buttons, keys and a disabled row; the shot waits for the
//   submenu's entrance.
// menu-button-tip: a row of menu buttons with the pointer resting on one until its tooltip shows.
#pragma once

#include "gallery_registry.hpp"

#include <orv_tavu_component/menus/hosts.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/scene.hpp>
#include <orv_gui/window.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace gallery {

namespace menus = orv_tavu_component::menus;

// Shows two context menus that open by themselves at a fixed point, then plays input into them and
// takes a picture. In both scenes a callback on the first frame spawns a coroutine, which waits,
// sends keys or a hover, waits again for the animation and writes the shot. Without a shot path it
// stops after the input and leaves the menu open. The coroutines look the window up by id after
// each wait, since it may have closed meanwhile. They hold status by reference, so the caller's
// variable must outlive them. This test admits only "cascade"; the tooltip scene has its own
// registration further down.
inline bool is_menu_scene(std::string_view scene) { return scene == "cascade"; }

// Builds the menu from top to bottom, each push adding the next row. The submenu is put together
// first because its row takes it as an argument. The order matters to walk_and_shoot(), which
// reaches "Open recent" by counting key presses.
inline menus::MenuLevel cascade_menu() {
  using menus::MenuItem;
  menus::MenuLevel recent;
  menus::push_menu_entry(recent, MenuItem("notes/plan.md"));
  menus::push_menu_entry(recent, MenuItem("README.md"));
  menus::push_menu_entry(recent, MenuItem("\u4f1a\u8bae\u8bb0\u5f55.md"));
  menus::push_separator(recent);
  menus::push_menu_entry(recent, MenuItem("Clear recent files"));

  menus::MenuLevel root;
  menus::push_heading(root, "Document");
  menus::push_menu_entry(root, menus::with_keys(MenuItem("New file"), "Ctrl+N"));
  menus::push_menu_entry(root, menus::with_submenu(MenuItem("Open recent"), recent));
  menus::push_menu_entry(root, menus::with_keys(MenuItem("Save as\u2026"), "Ctrl+Shift+S"));
  MenuItem wrap("Wrap long lines");
  // The kind is set on a named item before the push, so the row is complete when it enters the
  // level.
  wrap.kind = menus::Check{true};
  menus::push_menu_entry(root, wrap);
  menus::push_separator(root);
  // The pair's flags are written by hand, one false and one true; when changing them, keep exactly
  // one true so that it still reads as a choice.
  MenuItem narrow("Narrow text");
  narrow.kind = menus::Radio{false};
  MenuItem wide("Wide text");
  wide.kind = menus::Radio{true};
  menus::push_menu_entry(root, narrow);
  menus::push_menu_entry(root, wide);
  menus::menu_button_row(root, {MenuItem("Cut", "scissors"), MenuItem("Copy", "copy"), MenuItem("Paste", "clipboard")});
  MenuItem print("Print");
  print.disabled = true;
  menus::push_menu_entry(root, menus::with_keys(print, "Ctrl+P"));
  return root;
}

struct CascadeScene {
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<CascadeScene>& cx) {
    const auto& p = orv_tavu_component::theme::Theme::global(cx).colors.palette;
    orv_gui::Hsla bg{p.bg.h, p.bg.s, p.bg.l, p.bg.a};
    orv_gui::Hsla fg{p.fg_muted.h, p.fg_muted.s, p.fg_muted.l, p.fg_muted.a};
    auto page = orv_gui::div()
                    .with_style([&](orv_gui::StyleRefinement& s) {
                      // The page has the size menu_scene_size() reports for the window, so change
                      // the two together.
                      s.width = orv_gui::px(760);
                      s.height = orv_gui::px(520);
                      s.background = bg;
                      s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(24));
                      s.text.color = fg;
                      s.text.font_size = orv_gui::px(14);
                      s.text.font_family = "DejaVu Sans";
                    })
                    .child(orv_gui::text("A right press anywhere on the page opens its menu."));
    // Opens the menu at the point {80, 60} with no press needed. The menu is built again on each
    // draw, as the scene keeps no state of its own.
    return orv_gui::layered_root(
        menus::ContextMenu("gallery-menu", std::move(page), cascade_menu()).on_request(1, {80, 60}));
  }
};

// Walks into the submenu once the menu is drawn, then shoots after the entrance.
inline orv_gui::Task<void> walk_and_shoot(orv_gui::AsyncApp app, orv_gui::WindowId id, std::optional<std::string> path,
                                          int& status) {
  auto settle = app.timer(std::chrono::milliseconds(60));
  co_await settle;
  // The first press lands on "New file" and the second on "Open recent", the heading above them
  // being no stop. A row added before "Open recent" needs one more press here.
  for (const char* key : {"down", "down"}) {
    (void)app.update([&](orv_gui::App& cx) {
      // The lookup gives null once the window is closed, and the key is then skipped.
      if (orv_gui::Window* w = orv_gui::find_open_window(cx, id))
        w->dispatch_key_down(orv_gui::KeyEvent{orv_gui::Keystroke::pressed(key, {}), "", false});
    });
    // Leaves time for a frame between presses, so each key meets the menu as the one before left
    // it.
    auto step = app.timer(std::chrono::milliseconds(40));
    co_await step;
  }
  (void)app.update([&](orv_gui::App& cx) {
    // With "Open recent" current, the right key opens its submenu.
    if (orv_gui::Window* w = orv_gui::find_open_window(cx, id))
      w->dispatch_key_down(orv_gui::KeyEvent{orv_gui::Keystroke::pressed("right", {}), "", false});
  });
  if (!path) co_return;
  // Lets the submenu's entrance finish. With the waits before it the shot comes about 540 ms after
  // the first frame: 60 + 40 + 40 + 400.
  auto wait = app.timer(std::chrono::milliseconds(400));
  co_await wait;
  (void)app.update([&](orv_gui::App& cx) { write_shot(cx, id, *path, status); });
}

inline orv_gui::Size menu_scene_size(std::string_view) { return {760, 520}; }

// Rests the pointer on the middle button of the menu's button row until its tooltip has come in.
inline orv_gui::Task<void> rest_and_shoot(orv_gui::AsyncApp app, orv_gui::WindowId id, std::optional<std::string> path,
                                          int& status) {
  auto settle = app.timer(std::chrono::milliseconds(80));
  co_await settle;
  (void)app.update([&](orv_gui::App& cx) {
    // Both numbers in the id count from zero: row 0, button 1 is "Copy", the middle one of three.
    if (orv_gui::Window* w = orv_gui::find_open_window(cx, id)) (void)orv_gui::SyntheticInput(*w).hover("button-0:1");
  });
  if (!path) co_return;
  // Longer than the wait in walk_and_shoot(), because the tooltip appears only after the pointer
  // has rested for a while and then still has to come in.
  auto wait = app.timer(std::chrono::milliseconds(900));
  co_await wait;
  (void)app.update([&](orv_gui::App& cx) { write_shot(cx, id, *path, status); });
}

struct ButtonTipScene {
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<ButtonTipScene>& cx) {
    using menus::MenuItem;
    const auto& p = orv_tavu_component::theme::Theme::global(cx).colors.palette;
    menus::MenuLevel root;
    menus::menu_button_row(root, {menus::with_keys(MenuItem("Cut", "scissors"), "Ctrl+X"),
                                  menus::with_keys(MenuItem("Copy", "copy"), "Ctrl+C"),
                                  menus::with_keys(MenuItem("Paste", "clipboard"), "Ctrl+V")});
    menus::push_menu_entry(root, menus::with_keys(MenuItem("Select all"), "Ctrl+A"));
    auto page = orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
      // Same size as in the scene's registration below; keep them equal so that the page fills the
      // window.
      s.width = orv_gui::px(480);
      s.height = orv_gui::px(300);
      s.background = orv_gui::Hsla{p.bg.h, p.bg.s, p.bg.l, p.bg.a};
      s.text.font_family = "DejaVu Sans";
    });
    return orv_gui::layered_root(menus::ContextMenu("gallery-menu", std::move(page), std::move(root)).on_request(1, {60, 40}));
  }
};

// menu-button-tip: a context menu whose row of buttons shows only icons; the pointer rests on one,
// and its tooltip gives the label with the keys dimmed beside it.
inline const SceneRegistration button_tip_scene{{"menu-button-tip", {480, 300}, false,
    [](orv_gui::Window& win, orv_gui::App& cx, const std::optional<std::string>& shot, int& status) {
      // The callback runs after this function has returned, so it keeps its own copy of the path.
      // status is captured by reference because the result has to reach the caller.
      win.on_first_frame([shot, &status](orv_gui::Window& w, orv_gui::App& c) {
        // Detached because nobody keeps the task; it runs on to its end by itself.
        c.foreground_executor().spawn(rest_and_shoot(c.to_async(), w.id(), shot, status)).detach();
      });
      return orv_gui::AnyView(cx.new_entity<ButtonTipScene>([](orv_gui::Context<ButtonTipScene>&) { return ButtonTipScene{}; }));
    }}};

inline orv_gui::AnyView menu_scene(orv_gui::Window& win, orv_gui::App& cx, std::string_view,
                                   const std::optional<std::string>& shot, int& status) {
  // Registered before the view exists, which is fine because it runs at the first frame, when the
  // menu has been drawn and can take keys.
  win.on_first_frame([shot, &status](orv_gui::Window& w, orv_gui::App& c) {
    c.foreground_executor().spawn(walk_and_shoot(c.to_async(), w.id(), shot, status)).detach();
  });
  return orv_gui::AnyView(cx.new_entity<CascadeScene>([](orv_gui::Context<CascadeScene>&) { return CascadeScene{}; }));
}

}  // namespace gallery
