// Reading an Omarchy theme's `colors.toml`: a small line format of keys, "=" and quoted "#rrggbb"
// colours (not a general TOML reader), turned into the colours the palette builder takes, with
// the fallbacks each colour has and the theme's light or dark mode.
#pragma once

#include <orv_tavu_component/theme/color.hpp>

#include <orv/result.hpp>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv_ui::theme::omarchy {

using orv_tavu_component::theme::Hsla;

// Key to value, ordered by key; a later line with the same key wins. Lines with unsupported
// characters are left out with a warning.
using ColorsMap = std::map<std::string, std::string, std::less<>>;
ColorsMap omarchy_colors_map(std::string_view text);

// The first of `keys` present with a non-empty value decides: absent when none is; an error
// "key '{}': '{}' is not #rrggbb" when its value is no colour.
orv::Result<std::optional<Hsla>> omarchy_color(const ColorsMap& map, std::initializer_list<std::string_view> keys);

struct OmarchyColors {
  Hsla background, foreground;
  std::optional<Hsla> red, bright_red, green, bright_green, yellow, bright_yellow, blue, bright_blue, magenta,
      bright_magenta, cyan, bright_cyan;
  Hsla bright_foreground;
  std::optional<Hsla> accent;
  Hsla selection;
  std::optional<Hsla> orange;
  bool dark = false;
};

// `light_marker`: the theme folder holds `theme/light.mode`.
orv::Result<OmarchyColors> parse_omarchy_colors(std::string_view text, bool light_marker);

// 20 % of the way to white on the sRGB channels and alpha.
Hsla lightened(const Hsla& c);

}  // namespace orv_ui::theme::omarchy
