// The library's default key tables, each bound to the application's key map in one call. The
// `*_rows` functions give the rows in binding order, so a key map can be built without an
// application (tests resolve keystrokes against context stacks with them).
#pragma once

#include <orv_gui/input/keymap.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {
class App;
}

namespace orv_tavu_component::keys {

// The modifier word of the word-wise keystrokes of the text input's and the editor's tables.
inline constexpr std::string_view word_motion_modifier = "ctrl";

// A word-wise keystroke: `templ` ("{}-left") with the modifier word filled in. The texts live as
// long as the program, as key rows need.
std::string_view word_key(std::string_view templ);

// Context "OrvFocus": tab and f6 forwards, shift-tab and shift-f6 backwards.
std::vector<orv_gui::KeyBindingRow> focus_key_rows();
// Contexts "OrvInput" and "OrvForm", 30 rows.
std::vector<orv_gui::KeyBindingRow> input_key_rows();
// Context "OrvEditor", 43 rows.
std::vector<orv_gui::KeyBindingRow> editor_key_rows();
// Context "OrvTerminal", 8 rows; its keys name "ctrl" itself, not "secondary".
std::vector<orv_gui::KeyBindingRow> terminal_key_rows();
// Context "OrvRichText", 3 rows.
std::vector<orv_gui::KeyBindingRow> rich_text_key_rows();
// Contexts "MarkdownDocument" and "MarkdownDocument > OrvInput", 6 rows.
std::vector<orv_gui::KeyBindingRow> markdown_document_key_rows();

// Each adds its table to the application's key map in one call and redraws every window.
void bind_focus_keys(orv_gui::App& cx);
void bind_input_keys(orv_gui::App& cx);
void bind_editor_keys(orv_gui::App& cx);
void bind_terminal_keys(orv_gui::App& cx);
void bind_rich_text_keys(orv_gui::App& cx);
void bind_markdown_document_keys(orv_gui::App& cx);

}  // namespace orv_tavu_component::keys
