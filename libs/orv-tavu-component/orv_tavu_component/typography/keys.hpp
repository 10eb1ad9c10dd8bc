// Key labels: keystroke texts of the program's tables ("secondary-shift-s") parsed for this
// platform and turned into the symbols (style 0) or words (styles 1 and 2) the user knows.
#pragma once

#include <orv_gui/input/keystroke.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::typography::keys {

// 0 symbols ("cmd" for the command modifier), 1 words with "Win", 2 words with "Super".
using KeyStyle = std::uint8_t;

// Parses one keystroke with "secondary" read as "ctrl" (`use_ctrl`) or "cmd". A text that does
// not parse is a broken rule of the program's own tables and stops it with
// "bad keystroke {}: {}".
orv_gui::Keystroke platform_keystroke(std::string_view text, bool use_ctrl);

// The labels of one keystroke: its modifiers in the order control, alt, shift, platform,
// function, then its key.
std::vector<std::string> keystroke_parts(const orv_gui::Keystroke& keystroke, KeyStyle style);

// One key's label: the arrows, the named keys of the table, else the name in upper case.
std::string key_label(std::string_view key, KeyStyle style);

// A shortcut as one text: each keystroke's parts joined with "+" (nothing in the symbol style),
// the keystrokes of a chord separated by a space.
std::string shortcut_label(std::string_view text, KeyStyle style);

// The keystroke texts of a combination, split at white space.
std::vector<std::string_view> combination_keystrokes(std::string_view text);

}  // namespace orv_tavu_component::typography::keys
