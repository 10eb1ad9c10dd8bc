// The editor's menu rows as plain menu data: rows that dispatch an action or type a keystroke,
// the button rows and submenus that the document's context menu and the menu bar share, and the
// labels of block kinds.
#pragma once

#include <orv_tavu_component/menus/model.hpp>

#include <orv_gui/input/action.hpp>
#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {
class Window;
}

namespace orv_zivu::menus {

using orv_tavu_component::menus::MenuItem;
using orv_tavu_component::menus::MenuLevel;

// A row that dispatches a copy of the action in the window; its keys are the binding that wins
// in the window's key context now, none when it is not bound.
MenuItem action_menu_item(std::string label, orv_gui::BoxedAction action, orv_gui::Window& window, orv_gui::App& cx);
// The same with an icon.
MenuItem action_menu_item(std::string label, std::string icon, orv_gui::BoxedAction action, orv_gui::Window& window,
                          orv_gui::App& cx);
// A row that shows the keystroke and types it into the window once the menu has closed.
MenuItem keystroke_menu_item(std::string label, std::string icon, std::string_view keystroke, orv_gui::Window& window);
// A row that puts the text on the clipboard as plain text.
MenuItem copy_text_item(std::string label, std::string text);

// Cut, Copy, Paste, Delete Selected; all but Paste need a selection.
std::vector<MenuItem> edit_buttons(bool has_selection, orv_gui::Window& window, orv_gui::App& cx);
std::vector<MenuItem> copy_as_items(orv_gui::Window& window, orv_gui::App& cx);
MenuLevel copy_paste_submenu(orv_gui::Window& window, orv_gui::App& cx);
std::vector<MenuItem> format_buttons(orv_gui::Window& window, orv_gui::App& cx);
std::vector<MenuItem> block_buttons(orv_gui::Window& window, orv_gui::App& cx);
MenuLevel context_table_submenu(orv_gui::Window& window, orv_gui::App& cx);
MenuLevel heading_submenu(orv_gui::Window& window, orv_gui::App& cx);
MenuLevel insert_submenu(bool inline_text, orv_gui::Window& window, orv_gui::App& cx);

// The translated label of a block kind 0 to 14; a heading's by its level, 0 counted as 1 and
// anything above 6 as 6.
std::string block_kind_label(uint8_t kind, uint8_t level, const orv_gui::App& cx);

}  // namespace orv_zivu::menus
