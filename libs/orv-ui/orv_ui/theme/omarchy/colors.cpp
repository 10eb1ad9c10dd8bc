/*
 * Reads theme text in three layers: omarchy_colors_map splits lines into keys and raw values,
 * omarchy_color turns the first filled key of a list into a colour, and parse_omarchy_colors asks
 * for each role and fills the gaps. Failures differ by layer. A line with unsupported characters
 * is skipped with a warning, while a missing background or foreground, a requested value that is
 * not a colour, or an unknown mode fails the whole parse.
 */
#include <orv_ui/theme/omarchy/colors.hpp>

#include <orv/log.hpp>
#include <orv/text.hpp>

#include <cmath>

namespace orv_ui::theme::omarchy {

namespace {

constexpr std::string_view kTarget = "orv_ui::theme::omarchy::colors";
namespace kit = orv_tavu_component::theme;

bool key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// This set is wider than a hex colour needs. A value such as "rgb(1,2,3)" enters the map and
// becomes an error only if omarchy_color reads it.
bool value_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("#(),._+/% -").find(c) != std::string_view::npos;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && std::string_view(" \t\r\n\f\v").find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && std::string_view(" \t\r\n\f\v").find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// With quotes, trailing text is dropped: "#1e1e2e" followed by a note gives just #1e1e2e. Without
// quotes the whole trimmed rest of the line is the value, note included. An opening quote that is
// never closed takes everything to the end of the line.
std::string value_of(std::string_view raw) {
  size_t q = raw.find_first_of("\"'");
  if (q == std::string_view::npos) return std::string(trim_ascii(raw));
  std::string_view rest = raw.substr(q + 1);
  // The quoted text runs to the next quote of either kind; what follows it is ignored.
  return std::string(rest.substr(0, rest.find_first_of("\"'")));
}

// Turns absence into an error under the role's main name, whichever aliases were tried. A
// malformed value has already failed inside omarchy_color with a message of its own.
orv::Result<Hsla> must(const ColorsMap& map, std::string_view name, std::initializer_list<std::string_view> keys) {
  auto c = ORV_TRY(omarchy_color(map, keys));
  if (!c) return orv::fail(orv::ErrorKind::InvalidData, "'{}' is missing", name);
  return *c;
}

// The result is empty only when both colours are missing, so a theme that gives the plain colour
// always has a bright one too.
std::optional<Hsla> or_lightened(std::optional<Hsla> bright, const std::optional<Hsla>& plain) {
  if (bright) return bright;
  if (plain) return lightened(*plain);
  return std::nullopt;
}

int byte_of(float channel) { return static_cast<int>(std::lround(channel * 255.0f)); }

}  // namespace

ColorsMap omarchy_colors_map(std::string_view text) {
  ColorsMap map;
  size_t start = 0;
  // start may equal the size, for empty text or after a final newline. That pass sees an empty
  // line, stores nothing and leaves by the break.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t eq = line.find('=');
    // Without "=" the whole line is the key and the value is empty. Such a line still overwrites
    // an earlier value of the same key, and omarchy_color then treats the key as absent.
    std::string_view raw_key = line.substr(0, eq);
    std::string_view raw_value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
    std::string key;
    // Spaces and quotes are dropped anywhere in the key, which also lets the "#" test below catch
    // indented comments. Tabs are kept, so a key holding one is skipped with the warning.
    for (char c : raw_key)
      if (c != ' ' && c != '"' && c != '\'') key.push_back(c);
    if (!key.empty() && key.front() != '#') {
      bool key_ok = true;
      for (char c : key) key_ok = key_ok && key_char(c);
      if (!key_ok) {
        orv::log_warn(kTarget, "theme: omarchy colors skip '{}', its name has unsupported characters", key);
      } else {
        std::string value = value_of(raw_value);
        bool value_ok = true;
        for (char c : value) value_ok = value_ok && value_char(c);
        if (!value_ok) orv::log_warn(kTarget, "theme: omarchy colors skip '{}', its value has unsupported characters", key);
        else map[key] = std::move(value);
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return map;
}

orv::Result<std::optional<Hsla>> omarchy_color(const ColorsMap& map, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    auto it = map.find(key);
    // An empty value passes the search on to the next alias, but a malformed one ends it: with red
    // empty, color1 is used, while red = "tomato" is an error even if color1 is good.
    if (it == map.end() || it->second.empty()) continue;
    const std::string& v = it->second;
    bool ok = v.size() == 7 && v[0] == '#';
    for (size_t i = 1; ok && i < 7; ++i) ok = is_hex(v[i]);
    if (!ok)
      return orv::fail(orv::Error(orv::ErrorKind::InvalidData, fmt::format("'{}' is not #rrggbb", v))
                           .context(fmt::format("key '{}'", key)));
    // The check above leaves exactly six hex digits, so stoul cannot throw and the result is at
    // most 0xffffff.
    return std::optional<Hsla>(kit::hsla_from_rgb(static_cast<std::uint32_t>(std::stoul(v.substr(1), nullptr, 16))));
  }
  return std::optional<Hsla>();
}

Hsla lightened(const Hsla& c) {
  kit::Rgba r = kit::to_rgba(c);
  // Moves a channel a fifth of its remaining distance to 1: 0 becomes 0.2, 0.5 becomes 0.6, and 1
  // stays 1, so an opaque colour stays opaque.
  auto up = [](float v) { return v + (1.0f - v) * 0.2f; };
  return kit::to_hsla(kit::Rgba{up(r.r), up(r.g), up(r.b), up(r.a)});
}

orv::Result<OmarchyColors> parse_omarchy_colors(std::string_view text, bool light_marker) {
  ColorsMap map = omarchy_colors_map(text);
  OmarchyColors o;
  o.background = ORV_TRY(must(map, "background", {"background", "bg", "color0"}));
  o.foreground = ORV_TRY(must(map, "foreground", {"foreground", "fg", "color7"}));
  o.red = ORV_TRY(omarchy_color(map, {"red", "color1"}));
  // The plain colour must be read before its bright partner, which is derived from it when the
  // theme names none.
  o.bright_red = or_lightened(ORV_TRY(omarchy_color(map, {"bright_red", "color9"})), o.red);
  o.green = ORV_TRY(omarchy_color(map, {"green", "color2"}));
  o.bright_green = or_lightened(ORV_TRY(omarchy_color(map, {"bright_green", "color10"})), o.green);
  o.yellow = ORV_TRY(omarchy_color(map, {"yellow", "color3"}));
  o.bright_yellow = or_lightened(ORV_TRY(omarchy_color(map, {"bright_yellow", "color11"})), o.yellow);
  o.blue = ORV_TRY(omarchy_color(map, {"blue", "color4"}));
  o.bright_blue = or_lightened(ORV_TRY(omarchy_color(map, {"bright_blue", "color12"})), o.blue);
  o.magenta = ORV_TRY(omarchy_color(map, {"magenta", "color5", "purple"}));
  o.bright_magenta = or_lightened(ORV_TRY(omarchy_color(map, {"bright_magenta", "color13", "bright_purple"})), o.magenta);
  o.cyan = ORV_TRY(omarchy_color(map, {"cyan", "color6"}));
  o.bright_cyan = or_lightened(ORV_TRY(omarchy_color(map, {"bright_cyan", "color14"})), o.cyan);

  std::string mode;
  // A filled mode wins over theme_type, and either one wins over the marker and the brightness
  // test below. The comparison is case-sensitive, so "Dark" is refused.
  if (auto it = map.find("mode"); it != map.end() && !it->second.empty()) mode = it->second;
  else if (auto t = map.find("theme_type"); t != map.end()) mode = t->second;
  if (mode == "dark") {
    o.dark = true;
  } else if (mode == "light") {
    o.dark = false;
  } else if (!mode.empty()) {
    return orv::fail(orv::ErrorKind::InvalidData, "mode is '{}', not dark or light", mode);
  } else if (light_marker) {
    o.dark = false;
  } else {
    kit::Rgba bg = kit::to_rgba(o.background);
    // The three channels add up to at most 765, so 383 is just above half. #7f7f7f sums to 381 and
    // is dark; #808080 sums to 384 and is light.
    o.dark = byte_of(bg.r) + byte_of(bg.g) + byte_of(bg.b) < 383;
  }

  o.bright_foreground = ORV_TRY(omarchy_color(map, {"bright_foreground", "bright_fg", "color15"})).value_or(o.foreground);
  o.accent = ORV_TRY(omarchy_color(map, {"accent"}));
  o.selection = ORV_TRY(omarchy_color(map, {"selection", "selection_background", "color8"})).value_or(o.background);
  o.orange = ORV_TRY(omarchy_color(map, {"orange"}));
  // Orange can still be empty here, when yellow is missing as well.
  if (!o.orange) o.orange = o.yellow;
  return o;
}

}  // namespace orv_ui::theme::omarchy
