// Keystrokes as a person reads them beside a command: "Ctrl+Shift+S", "Ctrl+-", "Alt+↑". A label
// is never parsed back; keymaps, settings and bindings keep the text form of keystroke.hpp.
#pragma once

#include <orv_gui/input/keystroke.hpp>

#include <string>
#include <string_view>

namespace orv_gui {

// The modifiers' words in the order control, alt, shift, platform ("Super"), function, then the
// key's word, joined by "+".
std::string keystroke_label(const Keystroke& k);
// The keystrokes' labels joined by single spaces ("Ctrl+K Ctrl+S").
std::string keystrokes_label(const KeystrokeSequence& seq);
// One key as a label shows it: the arrows, "Tab", "Enter", "Esc", "Del", "Backspace", "End",
// "Home", "Space", "PgUp", "PgDn", else the key's name in upper case ("S", "F2", "+").
std::string key_word(std::string_view key);

}  // namespace orv_gui
