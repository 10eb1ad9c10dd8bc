/*
 * Draws a row of menu titles and turns keys, presses and hovering into a selected title and an
 * open or closed menu. Each layout pass builds a new frame object that the listeners share,
 * holding the entity handles, the menus and the key context. Listeners read the selection and open
 * state afresh when an event arrives, then use one routine that selects the title, sets the anchor
 * and opens the cascade. That routine needs the title rectangles the probes record, so the bar
 * sizes their list before any listener is attached.
 */
#include <orv_tavu_component/menus/bar.hpp>

#include <orv_tavu_component/menus/probe.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/key_label.hpp>
#include <orv_gui/input/keymap.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::menus::bar {

using orv_gui::App;
using orv_gui::Entity;
using orv_gui::StyleRefinement;

// Builds the whole tree at once, recursing into submenus and keeping the order of the entries. An
// empty `keys_for` is allowed and gives rows without key labels.
MenuLevel convert_menu(const std::vector<AppMenuItem>& items, const KeysFor& keys_for) {
  MenuLevel level;
  for (const AppMenuItem& i : items) {
    if (std::holds_alternative<AppSeparator>(i.item)) {
      push_separator(level);
    } else if (const auto* s = std::get_if<AppSubmenu>(&i.item)) {
      push_menu_entry(level, with_submenu(MenuItem(s->name), convert_menu(s->items, keys_for)));
    } else if (const auto* m = std::get_if<AppSystemMenu>(&i.item)) {
      // A system menu becomes a disabled row without a handler: its name shows, but `press`
      // returns nothing for it.
      MenuItem item(m->name);
      item.disabled = true;
      push_menu_entry(level, std::move(item));
    } else if (const auto* a = std::get_if<AppAction>(&i.item)) {
      MenuItem item(a->name);
      item.disabled = a->disabled;
      if (a->checked) item.kind = Check{true};
      // Both tests matter: the action may be unset, and calling an empty `std::function` throws.
      if (a->action && keys_for)
        if (std::optional<std::string> keys = keys_for(*a->action)) item = with_keys(std::move(item), std::move(*keys));
      // The handler captures its own copy of the action handle, so it does not refer back to
      // `items`. Disabled rows get a handler too; the cascade's `press` is what withholds it.
      item = with_handler(std::move(item), [action = a->action](orv_gui::Window& w, orv_gui::App&) {
        if (action) w.dispatch_action(*action);
      });
      push_menu_entry(level, std::move(item));
    }
  }
  return level;
}

// Pure decision without side effects: the caller applies `select` or `open`. An unhandled result
// lets the caller pass the key on, which also happens for every key when there are no titles,
// since the modulo below needs `n` above zero.
BarKey bar_key(std::string_view key, std::size_t s, std::size_t n, bool shown) {
  BarKey out;
  if (n == 0) return out;
  if (key == "right" || key == "left") {
    // Adding `n` before subtracting keeps the unsigned value from going below zero. With 4 titles,
    // left from 0 gives (0 + 4 - 1) % 4 = 3, and right from 3 gives 4 % 4 = 0.
    const std::size_t to = key == "right" ? (s + 1) % n : (s + n - 1) % n;
    out.handled = true;
    if (shown)
      out.open = std::make_pair(to, true);
    else
      out.select = to;
    return out;
  }
  // While a menu is open, only left and right belong to the bar; opening again from here would
  // reset the cascade's marks.
  if (shown) return out;
  // Enter and space open the menu with no row marked, while down also marks the first enabled row.
  if (key == "enter" || key == "space") out.open = std::make_pair(s, false);
  if (key == "down") out.open = std::make_pair(s, true);
  out.handled = out.open.has_value();
  return out;
}

// Any density other than 0 and 2 gets the middle height.
float title_height_rem(std::uint8_t density) { return density == 0 ? 1.25f : density == 2 ? 1.75f : 1.5f; }

// The selection and the cascade must change together, because layout draws the menu of the
// selected title. Opening also replaces whatever cascade was open, so this serves for switching
// titles as well.
void Titles::open_index(App& cx, const Entity<Titles>& titles, const Entity<Open>& open,
                        const std::vector<MenuData>& levels, std::size_t n, bool mark_first) {
  const std::vector<orv_gui::Bounds>& bounds = titles.read(cx).bounds;
  if (n >= bounds.size()) orv::stop(fmt::format("menu title {} is out of range of {}", n, bounds.size()));
  // Copied out before the update below, since `bounds` refers into the entity that is about to
  // change.
  const orv_gui::Bounds anchor = bounds[n];
  titles.update(cx, [&](Titles& t, orv_gui::Context<Titles>& ecx) {
    t.selected = n;
    ecx.notify();
  });
  // The anchor has to be set separately: opening a cascade resets its marks and pointer state but
  // leaves the anchor as it was.
  set_anchor(cx, open, anchor);
  if (n >= levels.size()) orv::stop(fmt::format("menu title {} is out of range of {}", n, levels.size()));
  open_menu(cx, open, *levels[n], Anchored{}, mark_first);
}

namespace {

// The returned function owns its key context but holds only a plain pointer to the keymap global,
// so it must not be used after that global is gone. Without a keymap the result is an empty
// function, which callers must test for.
KeysFor keys_in(App& cx, orv_gui::KeyContextStack stack) {
  const orv_gui::Keymap* keymap = cx.try_global<orv_gui::Keymap>();
  if (keymap == nullptr) return {};
  return [keymap, stack = std::move(stack)](const orv_gui::Action& a) -> std::optional<std::string> {
    const orv_gui::KeyBinding* b = keymap->binding_for_action(a, stack);
    if (b == nullptr) return std::nullopt;
    return orv_gui::keystrokes_label(b->keystrokes);
  };
}

}  // namespace

KeysFor window_keys(orv_gui::Window& window, App& cx) { return keys_in(cx, window.input().key_context()); }

MenuBar::MenuBar(orv_gui::ElementId id, std::vector<AppMenu> menus)
    : id_(std::move(id)), menus_(std::make_shared<const std::vector<AppMenu>>(std::move(menus))) {
  // `BarFrame::effective` subtracts one from the number of menus, which would wrap to a huge index
  // for an empty list.
  if (menus_->empty()) orv::stop("a menu bar needs menus");
}

namespace {

struct BarState {
  orv_gui::FocusHandle focus;
  Entity<Titles> titles;
};

// One frame's bar: its menus and the handles its listeners share.
struct BarFrame {
  Entity<Titles> titles;
  Entity<Open> open;
  std::shared_ptr<const std::vector<AppMenu>> menus;
  // The key context of the frame, so a menu shows the keys that were in force when it was drawn.
  orv_gui::KeyContextStack keys;
  CloseFn close;

  // The menus become levels only when one is shown or opened: most frames draw the bar closed,
  // and converting every menu with its key labels was a tenth of a keystroke's frame.
  const std::vector<MenuData>& levels(App& cx) const {
    // An empty cache can only mean "not built yet", because the constructor refuses an empty menu
    // list. The conversion therefore runs at most once per frame object.
    if (made.empty()) {
      const KeysFor keys_for = keys_in(cx, keys);
      for (const AppMenu& m : *menus) made.push_back(std::make_shared<const MenuLevel>(convert_menu(m.items, keys_for)));
    }
    return made;
  }
  // The stored selection can outlive a shorter menu list, so it is clamped on reading: 5 stored
  // with 3 menus gives 2. The stored value itself stays unchanged.
  std::size_t effective(App& cx) const { return std::min(titles.read(cx).selected, menus->size() - 1); }
  bool shown(App& cx) const { return open.read(cx).cascade.is_open(); }

 private:
  // Mutable because the listeners share the frame as const, yet the first of them to need the
  // levels fills this.
  mutable std::vector<MenuData> made;
};

}  // namespace

// Builds the complete bar anew and keeps it in `built_`, which prepaint and paint then use, so
// this must run before them.
orv_gui::LayoutId MenuBar::request_layout(orv_gui::ElementContext& cx) {
  App& app = cx.app();
  orv_gui::Window& window = cx.window();
  const theme::Theme& theme = theme::Theme::global(app);
  const theme::Palette& p = theme.colors.palette;
  BarState& st = cx.with_id(id_, [&]() -> BarState& {
    return cx.element_state<BarState>("titles", orv_gui::StateLifetime::Frame, [&] {
      return BarState{orv_gui::FocusHandle(), app.new_entity<Titles>([](orv_gui::Context<Titles>&) { return Titles{}; })};
    });
  });
  auto f = std::make_shared<BarFrame>();
  f->titles = st.titles;
  f->open = open_state(cx, id_);
  // The callback gets a downgraded handle, so holding it does not by itself keep the menu's state
  // alive.
  f->close = close_callback(id_, f->open.downgrade());
  const std::size_t n = menus_->size();
  // A changed number of menus leaves no rectangle of the old titles behind.
  if (st.titles.read(app).bounds.size() != n)
    st.titles.update(app, [&](Titles& t, orv_gui::Context<Titles>&) { t.bounds.assign(n, orv_gui::Bounds{}); });
  f->keys = window.input().key_context();
  f->menus = menus_;

  const bool focused = window.input().is_focused(st.focus);
  // These values describe the bar as drawn now. The listeners call `effective` and `shown` again
  // instead of capturing them, since either may change before an event arrives.
  const std::size_t s = f->effective(app);
  const bool shown = f->shown(app);
  std::shared_ptr<const BarFrame> frame = f;

  orv_gui::Div bar = orv_gui::div()
                         .id(id_)
                         .track_focus(st.focus)
                         .with_style([](StyleRefinement& s) {
                           s.align_items = orv_gui::AlignItems::Center;
                           s.column_gap = orv_gui::rem(0.125f);
                           s.position = orv_gui::Position::Relative;
                         })
                         .on_key_down([frame](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
                           App& a = *ecx.app;
                           BarKey k = bar_key(e.keystroke.key, frame->effective(a), frame->menus->size(), frame->shown(a));
                           if (!k.handled) return;
                           ecx.stop_propagation();
                           if (k.select)
                             frame->titles.update(a, [&](Titles& t, orv_gui::Context<Titles>& tcx) {
                               t.selected = *k.select;
                               tcx.notify();
                             });
                           if (k.open)
                             Titles::open_index(a, frame->titles, frame->open, frame->levels(a), k.open->first, k.open->second);
                         });
  for (std::size_t i = 0; i < n; ++i) {
    // The focus border marks the title that keys would act on; once a menu is shown, the
    // background marks its title instead.
    const bool keyboard_spot = i == s && focused && !shown;
    orv_gui::Div title =
        orv_gui::div()
            .id(orv_gui::ElementId("title", static_cast<std::int64_t>(i)))
            .with_style([&](StyleRefinement& st) {
              st.position = orv_gui::Position::Relative;
              st.align_items = orv_gui::AlignItems::Center;
              st.padding.left = orv_gui::rem(0.5f);
              st.padding.right = orv_gui::rem(0.5f);
              st.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(6 * theme.radius_scale));
              st.text.font_size = orv_gui::px(12 * theme.text_scale);
              st.height = orv_gui::rem(title_height_rem(theme.density));
              // The border always takes its one pixel and is only made transparent, so gaining
              // focus does not shift the titles.
              st.border_widths = orv_gui::Edges<std::optional<float>>::all(1.0f);
              st.border_color = keyboard_spot ? theme::to_gui(p.focus) : orv_gui::Hsla{0, 0, 0, 0};
              if (i == s && shown) st.background = theme::to_gui(p.hover);
            })
            .hover([&](StyleRefinement& st) { st.background = theme::to_gui(p.hover); })
            .on_mouse_down([frame, i](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
              if (e.button != orv_gui::MouseButton::Left || ecx.window == nullptr) return;
              ecx.prevent_default();
              App& a = *ecx.app;
              // A press on the title whose menu is open closes it; a press on another title
              // switches to that menu.
              if (i == frame->effective(a) && frame->shown(a))
                close_menu(*ecx.window, a, frame->open);
              else
                Titles::open_index(a, frame->titles, frame->open, frame->levels(a), i, false);
            })
            .on_hover_change([frame, i](bool on, orv_gui::EventContext& ecx) {
              App& a = *ecx.app;
              // Hovering never opens the first menu, it only switches between titles. Skipping the
              // selected title keeps its open cascade from being reset when the pointer comes back
              // to it.
              if (on && frame->shown(a) && i != frame->titles.read(a).selected)
                Titles::open_index(a, frame->titles, frame->open, frame->levels(a), i, false);
            })
            .child(orv_gui::text((*menus_)[i].name).no_wrap())
            .child(bounds_probe([titles = st.titles, i](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
              // Read only when a menu opens, so storing it draws nothing again.
              if (i < titles.read(pcx.app()).bounds.size() && !same_bounds(titles.read(pcx.app()).bounds[i], b))
                titles.update(pcx.app(), [&](Titles& t, orv_gui::Context<Titles>&) { t.bounds[i] = b; });
            }));
    std::move(bar).child(std::move(title));
  }
  std::move(bar).child(bounds_probe([open = f->open](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
    record_host(pcx.app(), open, b, false);
  }));
  // The levels are requested only in the shown case, which keeps the conversion out of frames with
  // a closed bar.
  std::move(bar).child(cx.with_id(id_, [&] {
    return shown ? render_menu(cx, id_, frame->levels(app)[s], frame->open, frame->close) : orv_gui::empty_element();
  }));
  built_ = std::move(bar);
  return built_.request_layout(cx);
}

}  // namespace orv_tavu_component::menus::bar
