/*
 * Turns shortcut texts into labels in three steps: split a chord into keystrokes, parse each one
 * after settling what "secondary" means, and list the labels of its modifiers and key.
 * `shortcut_label` runs all three and joins the labels into one text. The style also decides the
 * parsing, as `style != 0` is passed for `use_ctrl`.
 */
#include <orv_tavu_component/typography/keys.hpp>

#include <orv_gui/input/key_label.hpp>

#include <orv/stop.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>

namespace orv_tavu_component::typography::keys {
namespace {

struct Named {
  std::string_view key, symbol;
};

// The symbol style's own keys; the words are the framework's labels.
constexpr std::array<Named, 14> named_keys = {{
    {"up", "↑"},
    {"down", "↓"},
    {"left", "←"},
    {"right", "→"},
    {"tab", "⇥"},
    {"enter", "↩"},
    {"escape", "⎋"},
    {"delete", "⌦"},
    {"backspace", "⌫"},
    {"end", "End"},
    {"home", "Home"},
    {"space", "Space"},
    {"pageup", "PgUp"},
    {"pagedown", "PgDn"},
}};

}  // namespace

// Replaces only a whole part equal to "secondary": "secondary-shift-s" becomes "ctrl-shift-s" or
// "cmd-shift-s" before it is parsed.
orv_gui::Keystroke platform_keystroke(std::string_view text, bool use_ctrl) {
  std::string rewritten;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = text.find('-', start);
    std::string_view part = text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    // Empty parts get their dash back too, so "ctrl--" reaches the parser unchanged.
    if (start > 0) rewritten += '-';
    rewritten += part == "secondary" ? (use_ctrl ? "ctrl" : "cmd") : part;
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  auto parsed = orv_gui::Keystroke::parse(rewritten);
  // Quotes the text as the caller wrote it, not the rewritten one. The stop must not return,
  // because the result is dereferenced next.
  if (!parsed) orv::stop(fmt::format("bad keystroke {}: {}", text, parsed.error().text()));
  return std::move(*parsed);
}

// A key missing from the table gets the same word in the symbol style as in the others.
std::string key_label(std::string_view key, KeyStyle style) {
  if (style == 0)
    for (const Named& n : named_keys)
      if (n.key == key) return std::string(n.symbol);
  return orv_gui::key_word(key);
}

std::vector<std::string> keystroke_parts(const orv_gui::Keystroke& k, KeyStyle style) {
  const bool symbols = style == 0;
  std::vector<std::string> parts;
  const orv_gui::Modifiers& m = k.modifiers;
  if (m.control) parts.emplace_back(symbols ? "⌃" : "Ctrl");
  if (m.alt) parts.emplace_back(symbols ? "⌥" : "Alt");
  if (m.shift) parts.emplace_back(symbols ? "⇧" : "Shift");
  // The one modifier whose word differs between styles 1 and 2.
  if (m.platform) parts.emplace_back(symbols ? "⌘" : style == 1 ? "Win" : "Super");
  if (m.function) parts.emplace_back(symbols ? "fn" : "Fn");
  parts.push_back(key_label(k.key, style));
  return parts;
}

// The views point into `text`, which must outlive them. Runs of blanks, also at either end, give
// no empty entries.
std::vector<std::string_view> combination_keystrokes(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string shortcut_label(std::string_view text, KeyStyle style) {
  std::string out;
  for (std::string_view stroke : combination_keystrokes(text)) {
    if (!out.empty()) out += ' ';
    const std::vector<std::string> parts = keystroke_parts(platform_keystroke(stroke, style != 0), style);
    out += fmt::format("{}", fmt::join(parts, style == 0 ? "" : "+"));
  }
  return out;
}

}  // namespace orv_tavu_component::typography::keys
