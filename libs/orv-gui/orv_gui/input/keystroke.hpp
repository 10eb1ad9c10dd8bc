// Keystrokes: "secondary-shift-s", "alt-%", "ctrl-k ctrl-s". Modifiers come first, joined to the
// key by "-"; "secondary" is the platform's command modifier (Control on Linux) and "cmd" the
// platform modifier itself. A sequence separates its keystrokes by one space.
//
// Normal form: a single-character key other than a letter is named by the character it produces,
// without "shift" ("secondary-+", "secondary-{"), so the binding matches what the user types
// whatever the layout puts under shift. Letters and named keys keep shift ("shift-tab").
#pragma once

#include <orv/result.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // "cmd": the Super key on Linux
  bool function = false;  // "fn"
  bool operator==(const Modifiers&) const = default;
  bool any() const { return control || alt || shift || platform || function; }
};

struct Keystroke {
  Modifiers modifiers;
  // "escape", "enter", "f5", "a", "+", … in lower case.
  std::string key;

  // Parses one keystroke and brings it to the normal form. Errors: "empty keystroke", "no key",
  // "unknown modifier {m}", "unknown key {k}", "key names are lower case: {k}".
  static orv::Result<Keystroke> parse(std::string_view text);
  // A keystroke as the platform reports it: the key and modifiers, shift dropped as above.
  static Keystroke pressed(std::string key, Modifiers m);

  // The canonical text that parses back to the same keystroke: "ctrl-alt-shift-cmd-fn-key".
  std::string text() const;
  bool operator==(const Keystroke&) const = default;
};

using KeystrokeSequence = std::vector<Keystroke>;

// Keystrokes separated by one space each; errors as Keystroke::parse, and "empty keystroke" for a
// doubled or trailing space.
orv::Result<KeystrokeSequence> parse_keystrokes(std::string_view text);
// The keystrokes' text forms joined by single spaces.
std::string keystrokes_text(const KeystrokeSequence& seq);

// A fixed keystroke text of the program: one that does not parse is a broken rule and stops the
// program with "bad keystroke {text}: {error}".
KeystrokeSequence fixed_keystrokes(std::string_view text);

// True when the key names a single character that is not a letter (its shift is dropped).
bool key_is_shiftless_char(std::string_view key);

}  // namespace orv_gui
