// The editor's default key bindings, in four tables added in a fixed order: the source toggle,
// the look keys and find; the block and format keys (`zivu_keymap`); the table keys; copying as
// Markdown and pasting as plain text. The suite's file keys are bound by the shell.
#pragma once

#include <orv_gui/input/keymap.hpp>
#include <orv_gui/runtime.hpp>

#include <vector>

namespace orv_zivu::menus {

// The four tables in the order they are added.
std::vector<std::vector<orv_gui::KeyBindingRow>> zivu_key_tables();
// Adds the block and format table.
void zivu_keymap(orv_gui::App& cx);
// Adds the four tables once per application; a later call adds nothing.
void bind_zivu_keys(orv_gui::App& cx);

}  // namespace orv_zivu::menus
