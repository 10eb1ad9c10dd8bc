// The menu bar's rules: the application's menus turned into menu levels on every draw (actions
// run through the window and show the keys the key map reports for them), and what the bar's
// keys do to the selected title and the open menu.
#pragma once

#include <orv_tavu_component/menus/model.hpp>

#include <orv_gui/input/action.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orv_tavu_component::menus::bar {

// The application's menu description, as the window shell hands it to the bar.
struct AppMenuItem;
struct AppSeparator {};
struct AppSubmenu {
  std::string name;
  std::vector<AppMenuItem> items;
};
struct AppSystemMenu {
  std::string name;
};
struct AppAction {
  std::string name;
  orv_gui::BoxedAction action;
};
struct AppMenuItem {
  std::variant<AppSeparator, AppSubmenu, AppSystemMenu, AppAction> item;
};
struct AppMenu {
  std::string name;
  std::vector<AppMenuItem> items;
};

// The keystrokes that win for an action in the window's current context, in text form joined by
// single spaces; none when it is not bound.
using KeysFor = std::function<std::optional<std::string>(const orv_gui::Action&)>;

MenuLevel convert_menu(const std::vector<AppMenuItem>& items, const KeysFor& keys_for);

// What a key does on the bar with `n` titles, the effective selection `selected`, and `shown`
// telling whether a menu is open.
struct BarKey {
  bool handled = false;
  std::optional<std::size_t> select;                    // move the selection, no menu
  std::optional<std::pair<std::size_t, bool>> open;     // open title i, marking its first row or not
};
BarKey bar_key(std::string_view key, std::size_t selected, std::size_t n, bool shown);

}  // namespace orv_tavu_component::menus::bar
