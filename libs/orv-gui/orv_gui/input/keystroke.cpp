/*
 * Converts between keystroke text and Keystroke values, one at a time or as a sequence.
 * Keystroke::parse cuts the text into modifiers and key, checks both and passes the result through
 * normalise; Keystroke::pressed skips the checks but shares normalise, so a parsed binding and a
 * reported key compare equal. parse_keystrokes runs parse on each space-separated part and returns
 * the first error, which fixed_keystrokes turns into a program stop.
 */
#include <orv_gui/input/keystroke.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <array>

namespace orv_gui {

namespace {

constexpr std::array<std::string_view, 27> kNamedKeys = {
    "escape", "enter",  "space", "tab",    "backspace", "delete", "insert", "up",  "down",
    "left",   "right",  "home",  "end",    "pageup",    "pagedown", "f1",   "f2",  "f3",
    "f4",     "f5",     "f6",    "f7",     "f8",        "f9",     "f10",    "f11", "f12",
};

// The byte length of one UTF-8 character starting with `c`, or 0 for a continuation byte.
size_t utf8_len(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

// The length announced by the first byte must equal the whole size: "é" is 2 bytes and announces
// 2, while "ab" announces 1 and fails. A leading continuation byte announces 0, which no non-empty
// key matches.
bool is_single_char(std::string_view k) { return !k.empty() && utf8_len(static_cast<unsigned char>(k[0])) == k.size(); }

bool is_letter(std::string_view k) { return k.size() == 1 && k[0] >= 'a' && k[0] <= 'z'; }

bool is_named(std::string_view k) {
  for (auto n : kNamedKeys)
    if (n == k) return true;
  return false;
}

void normalise(Keystroke& k) {
  if (key_is_shiftless_char(k.key)) k.modifiers.shift = false;
}

}  // namespace

bool key_is_shiftless_char(std::string_view key) { return is_single_char(key) && !is_letter(key); }

orv::Result<Keystroke> Keystroke::parse(std::string_view text) {
  if (text.empty()) return orv::fail(orv::ErrorKind::InvalidInput, "empty keystroke");
  Keystroke k;
  // "ctrl--" and "-" name the "-" key.
  std::string_view mods;
  std::string_view key;
  if (text == "-") {
    key = text;
  } else if (text.size() >= 2 && text.substr(text.size() - 2) == "--") {
    // For "ctrl--" the key is "-" and mods is "ctrl-". Splitting at the last dash, as below, would
    // leave an empty key.
    key = text.substr(text.size() - 1);
    mods = text.substr(0, text.size() - 1);
  } else {
    size_t dash = text.rfind('-');
    if (dash == std::string_view::npos) {
      key = text;
    } else {
      key = text.substr(dash + 1);
      mods = text.substr(0, dash + 1);
    }
  }
  if (key.empty()) return orv::fail(orv::ErrorKind::InvalidInput, "no key");
  size_t pos = 0;
  while (pos < mods.size()) {
    size_t dash = mods.find('-', pos);
    // mods is empty or ends in a dash, so find succeeds on each round and the loop ends exactly at
    // mods.size().
    std::string_view m = mods.substr(pos, dash - pos);
    if (m == "ctrl" || m == "secondary") {
      k.modifiers.control = true;
    } else if (m == "alt") {
      k.modifiers.alt = true;
    } else if (m == "shift") {
      k.modifiers.shift = true;
    } else if (m == "cmd") {
      k.modifiers.platform = true;
    } else if (m == "fn") {
      k.modifiers.function = true;
    } else if (m.empty()) {
      // An empty name comes from a dash with nothing before it, as in "-a" or "ctrl--a".
      return orv::fail(orv::ErrorKind::InvalidInput, "no key");
    } else {
      return orv::fail(orv::ErrorKind::InvalidInput, "unknown modifier {}", m);
    }
    pos = dash + 1;
  }
  for (char c : key)
    if (c >= 'A' && c <= 'Z') return orv::fail(orv::ErrorKind::InvalidInput, "key names are lower case: {}", key);
  // A space passes as a single character but is refused here, because its key is named "space".
  if (!is_named(key) && (!is_single_char(key) || key == " "))
    return orv::fail(orv::ErrorKind::InvalidInput, "unknown key {}", key);
  k.key = std::string(key);
  normalise(k);
  return k;
}

Keystroke Keystroke::pressed(std::string key, Modifiers m) {
  Keystroke k{m, std::move(key)};
  normalise(k);
  return k;
}

// The order is fixed whatever order was parsed: "shift-secondary-a" comes back as "ctrl-shift-a".
std::string Keystroke::text() const {
  std::string out;
  if (modifiers.control) out += "ctrl-";
  if (modifiers.alt) out += "alt-";
  if (modifiers.shift) out += "shift-";
  if (modifiers.platform) out += "cmd-";
  if (modifiers.function) out += "fn-";
  out += key;
  return out;
}

orv::Result<KeystrokeSequence> parse_keystrokes(std::string_view text) {
  KeystrokeSequence seq;
  size_t pos = 0;
  while (true) {
    size_t sp = text.find(' ', pos);
    std::string_view part = text.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
    auto k = ORV_TRY(Keystroke::parse(part));
    seq.push_back(std::move(k));
    if (sp == std::string_view::npos) break;
    // After a trailing space pos equals text.size(); substr accepts that and yields an empty part,
    // which parse rejects.
    pos = sp + 1;
  }
  return seq;
}

std::string keystrokes_text(const KeystrokeSequence& seq) {
  std::string out;
  for (size_t i = 0; i < seq.size(); ++i) {
    if (i) out += ' ';
    out += seq[i].text();
  }
  return out;
}

KeystrokeSequence fixed_keystrokes(std::string_view text) {
  auto r = parse_keystrokes(text);
  if (!r) orv::stop(fmt::format("bad keystroke {}: {}", text, r.error().message()));
  return std::move(*r);
}

}  // namespace orv_gui
