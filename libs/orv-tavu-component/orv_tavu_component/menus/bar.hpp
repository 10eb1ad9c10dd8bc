// `MenuBar`: the row of menu titles drawn inside the window. The application's menus are turned
// into menu levels when one is shown or opened (actions run through the window and show the keys
// the key map reported for them when the bar was drawn); a press on a title, hovering across
// titles while a menu is open, and the bar's keys open a title's menu as a cascade dropping down
// below it. What lasts between frames is element state under the bar's id: its focus handle, the
// `Open` of its menu and its `Titles`.
#pragma once

#include <orv_tavu_component/menus/menu.hpp>
#include <orv_tavu_component/menus/model.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/input/action.hpp>

#include <cstddef>
#include <functional>
#include <memory>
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
  // A command that cannot run now (no document open, say): shown, but pressing it does nothing.
  bool disabled = false;
  // Drawn as a checked check item, with the kit's check icon in its icon slot.
  bool checked = false;
};
struct AppMenuItem {
  std::variant<AppSeparator, AppSubmenu, AppSystemMenu, AppAction> item;
};
struct AppMenu {
  std::string name;
  std::vector<AppMenuItem> items;
};

// The keystrokes that win for an action in the window's current context, labelled for a person
// ("Ctrl+Shift+S") and joined by single spaces; none when it is not bound.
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

inline constexpr std::string_view bar_log_target = "orv_tavu_component::menus::bar";

// Title heights by the theme's density 0, 1, 2: 1.25, 1.5, 1.75 rem.
float title_height_rem(std::uint8_t density);

// The titles' rectangles (written by their probes) and the selected title.
struct Titles {
  std::vector<orv_gui::Bounds> bounds;
  std::size_t selected = 0;

  // Opens the menu of title `n` below its rectangle; a title the bar did not lay out stops the
  // program.
  static void open_index(orv_gui::App& cx, const orv_gui::Entity<Titles>& titles, const orv_gui::Entity<Open>& open,
                         const std::vector<MenuData>& levels, std::size_t n, bool mark_first);
};

// The keys the window's key map shows for an action where the focus is now.
KeysFor window_keys(orv_gui::Window& window, orv_gui::App& cx);

class MenuBar : public orv_gui::Element {
 public:
  // A bar without menus stops the program.
  MenuBar(orv_gui::ElementId id, std::vector<AppMenu> menus);

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  orv_gui::ElementId id_;
  std::shared_ptr<const std::vector<AppMenu>> menus_;  // shared with the frame's listeners
  orv_gui::AnyElement built_;
};

}  // namespace orv_tavu_component::menus::bar
