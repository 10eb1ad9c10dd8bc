// Readers of the shell's menu bar in the window's last frame, for the menu tests and orv-menu-view:
// its titles, the panels of the open menu and their rows, whether a row lies inside its panel's
// view (a dropped-down menu scrolls beyond 17.5 rem), the rows that readers hear checked, and the
// wheel turns over a panel that bring one of its rows into view.
#pragma once

#include <orv_gui/a11y.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/window.hpp>

#include <fmt/core.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>

namespace orv_zivu::menus::bar_frame {

inline orv_gui::Point centre(const orv_gui::ElementRecord& r) {
  return {r.bounds.origin.x + r.bounds.size.width / 2, r.bounds.origin.y + r.bounds.size.height / 2};
}

inline const orv_gui::ElementRecord* title(const orv_gui::Frame& f, std::size_t i) {
  for (const auto* rec : f.find_all(fmt::format("title:{}", i)))
    if (rec->path.find("menu-bar/") != std::string::npos) return rec;
  return nullptr;
}

inline const orv_gui::ElementRecord* panel(const orv_gui::Frame& f, int k) {
  return f.find(fmt::format("menu-bar/panel-{}", k));
}

inline const orv_gui::ElementRecord* row(const orv_gui::Frame& f, int k, std::size_t r) {
  for (const auto* rec : f.find_all(fmt::format("row:{}", r)))
    if (rec->path.find(fmt::format("menu-bar/panel-{}/", k)) != std::string::npos) return rec;
  return nullptr;
}

// Whether the whole row lies inside its panel, where the pointer reaches it.
inline bool row_inside_panel(const orv_gui::Frame& f, int k, std::size_t r) {
  const orv_gui::ElementRecord* rec = row(f, k, r);
  const orv_gui::ElementRecord* level = panel(f, k);
  return rec && level && rec->bounds.top() >= level->bounds.top() && rec->bounds.bottom() <= level->bounds.bottom();
}

// The labels of level k's rows that readers hear checked.
inline std::set<std::string> checked_rows(orv_gui::Window& window, int k) {
  std::set<std::string> out;
  const orv_gui::A11yTree tree = orv_gui::a11y_tree(window.input(), "");
  for (const orv_gui::A11yNode& n : tree.nodes)
    if (n.info.role == orv_gui::A11yRole::MenuItem && n.key.find(fmt::format("menu-bar/panel-{}/", k)) != std::string::npos &&
        n.info.checked.value_or(false))
      out.insert(n.info.name);
  return out;
}

// Turns the wheel over level k's panel three lines a notch, towards row r, until the row is inside
// the panel; false when it never gets there.
inline bool scroll_into_view(orv_gui::Window& window, orv_gui::SyntheticInput& input, const std::function<void()>& draw,
                             int k, std::size_t r) {
  for (int turn = 0; turn < 100 && !row_inside_panel(window.last_frame(), k, r); ++turn) {
    const orv_gui::ElementRecord* level = panel(window.last_frame(), k);
    const orv_gui::ElementRecord* rec = row(window.last_frame(), k, r);
    if (!level || !rec) return false;
    // A turn towards the user (negative) moves towards the menu's end.
    const float dy = rec->bounds.top() < level->bounds.top() ? 3.0f : -3.0f;
    if (!input.scroll(centre(*level), 0, dy)) return false;
    draw();
  }
  return row_inside_panel(window.last_frame(), k, r);
}

}  // namespace orv_zivu::menus::bar_frame
