// `Open`: the entity of one open menu, kept by its host as element state under (host id,
// "menu"). It holds the cascade's marks and placement and the focus the menu took; the functions
// here apply the cascade's rules to it inside the framework's updates, run pressed rows' handlers
// after the menu has closed, keep the row timers of submenu aiming on the framework clock, and
// draw the open levels (the panels themselves are drawn by draw.hpp).
#pragma once

#include <orv_tavu_component/menus/cascade.hpp>
#include <orv_tavu_component/primitives/focus.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/scroll.hpp>
#include <orv_gui/runtime/entity.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace orv_tavu_component::menus {

struct Open {
  Cascade cascade;
  // What had the focus before the menu took it.
  std::optional<orv_gui::Entity<primitives::Takeover>> saved_focus;
  // Counts openings: the entrance animation's ids carry it, so every opening enters afresh.
  std::uint64_t opened = 0;
  // The root level's rows scroll when they are taller than the panel may grow; every opening
  // starts at the top.
  orv_gui::ScrollHandle scroll;
};

using CloseFn = std::function<void(orv_gui::Window&, orv_gui::App&)>;
using MenuData = std::shared_ptr<const MenuLevel>;

// The host's `Open`, made on first use.
orv_gui::Entity<Open> open_state(orv_gui::ElementContext& cx, const orv_gui::ElementId& host);

void open_menu(orv_gui::App& cx, const orv_gui::Entity<Open>& open, const MenuLevel& data, Placement placement,
               bool mark_first);
// Closes and hands the focus back to what had it before the menu.
void close_menu(orv_gui::Window& window, orv_gui::App& cx, const orv_gui::Entity<Open>& open);
// The close callback of a host: logs "menu {host}: closed", then closes.
CloseFn close_callback(const orv_gui::ElementId& host, orv_gui::WeakEntity<Open> open);
void set_anchor(orv_gui::App& cx, const orv_gui::Entity<Open>& open, orv_gui::Bounds anchor);
// The host's rectangle from its bounds probe; with `also_anchor` it is the anchor too.
void record_host(orv_gui::App& cx, const orv_gui::Entity<Open>& open, orv_gui::Bounds bounds, bool also_anchor);

// A press of (level, row, spot): a runnable row closes the menu, then its handler runs.
void press_row(orv_gui::Window& window, orv_gui::App& cx, const orv_gui::Entity<Open>& open, const MenuData& data,
               Target at, const CloseFn& close);
// True when the menu handled the key.
bool menu_key(orv_gui::Window& window, orv_gui::App& cx, const orv_gui::Entity<Open>& open, const MenuData& data,
              std::string_view key, const CloseFn& close);
void aim_move(orv_gui::App& cx, const orv_gui::Entity<Open>& open, const MenuData& data, Target at, bool has_submenu,
              orv_gui::Point p);
void hover_end(orv_gui::App& cx, const orv_gui::Entity<Open>& open, Target at);

// The open menu's element for this frame: nothing while closed; the root panel at its point or
// below its anchor, and every open submenu beside its parent row.
orv_gui::AnyElement render_menu(orv_gui::ElementContext& cx, const orv_gui::ElementId& host, const MenuData& data,
                                const orv_gui::Entity<Open>& open, const CloseFn& close);

}  // namespace orv_tavu_component::menus
