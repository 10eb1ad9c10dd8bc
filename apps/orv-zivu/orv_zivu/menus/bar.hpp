// The editor's four menus of the menu bar (Edit, Paragraph, Format, View) as plain data, built
// afresh in the current language from the action catalogue; the View menu's check marks follow
// the look it is given. They are installed after the application menu and File.
#pragma once

#include <orv_zivu/features/look.hpp>

#include <orv_ui/commands/commands.hpp>

#include <orv_platform/storage.hpp>

#include <orv_gui/input/action.hpp>
#include <orv_gui/runtime.hpp>

#include <string>
#include <variant>
#include <vector>

namespace orv_zivu::menus::bar {

struct Separator {
  friend bool operator==(const Separator&, const Separator&) = default;
};
// An action entry: its label, the action it dispatches, and whether it shows a check mark.
struct Entry {
  std::string label;
  orv_gui::BoxedAction action;
  bool checked = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};
struct Item;
struct Menu {
  std::string name;
  std::vector<Item> items;
  friend bool operator==(const Menu&, const Menu&) = default;
};
struct Item {
  std::variant<Separator, Menu, Entry> item;
  friend bool operator==(const Item&, const Item&) = default;
};

Menu edit_menu(const orv_gui::App& cx);
Menu paragraph_menu(const orv_gui::App& cx);
// The Paragraph menu's submenu.
Menu table_menu(const orv_gui::App& cx);
Menu format_menu(const orv_gui::App& cx);
Menu view_menu(const features::Look& look, const orv_gui::App& cx);

// Edit, Paragraph, Format, View.
std::vector<Menu> build_menus(const features::Look& look, const orv_gui::App& cx);

// The shell's form of a menu, marks included.
orv_ui::commands::Menu to_shell_menu(const Menu& menu);
// Replaces the window's menu bar whole: the application menu and File, then `menus`.
void install_menus(orv_platform::AppId app, const std::vector<Menu>& menus, orv_gui::App& cx);

}  // namespace orv_zivu::menus::bar
