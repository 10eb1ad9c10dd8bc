/*
 * Builds readable labels from keystrokes: keystrokes_label joins the results of keystroke_label,
 * which writes the modifiers in a fixed order and leaves the key itself to key_word.
 */
#include <orv_gui/input/key_label.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

namespace orv_gui {
namespace {

struct KeyWord {
  std::string_view key, word;
};

// The size has to equal the number of rows: a larger one would leave entries with an empty key,
// which an empty key name would match.
constexpr std::array<KeyWord, 14> kKeyWords = {{
    {"up", "↑"},
    {"down", "↓"},
    {"left", "←"},
    {"right", "→"},
    {"tab", "Tab"},
    {"enter", "Enter"},
    {"escape", "Esc"},
    {"delete", "Del"},
    {"backspace", "Backspace"},
    {"end", "End"},
    {"home", "Home"},
    {"space", "Space"},
    {"pageup", "PgUp"},
    {"pagedown", "PgDn"},
}};

}  // namespace

std::string keystroke_label(const Keystroke& k) {
  std::string out;
  if (k.modifiers.control) out += "Ctrl+";
  if (k.modifiers.alt) out += "Alt+";
  if (k.modifiers.shift) out += "Shift+";
  if (k.modifiers.platform) out += "Super+";
  if (k.modifiers.function) out += "Fn+";
  out += key_word(k.key);
  return out;
}

std::string keystrokes_label(const KeystrokeSequence& seq) {
  std::string out;
  for (size_t i = 0; i < seq.size(); ++i) {
    if (i) out += ' ';
    out += keystroke_label(seq[i]);
  }
  return out;
}

std::string key_word(std::string_view key) {
  for (const KeyWord& k : kKeyWords)
    if (k.key == key) return std::string(k.word);
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(key.data(), static_cast<int32_t>(key.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace orv_gui
