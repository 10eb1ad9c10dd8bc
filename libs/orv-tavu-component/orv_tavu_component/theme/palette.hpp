// The colour sets of the light and dark modes, each with a high-contrast form: the 36 named
// colours (`Palette`), the 13 code colours (`Syntax`), and the 73-colour record around them with
// the terminal colours and chart hues (`ThemeColors`); and the blend of two whole sets.
#pragma once

#include <orv_tavu_component/theme/color.hpp>

#include <array>
#include <span>
#include <string_view>

namespace orv_tavu_component::theme {

#define ORV_PALETTE_COLORS(X)                                                                        \
  X(bg) X(surface) X(sunken) X(overlay) X(hover) X(active) X(border) X(border_strong) X(fg)          \
  X(fg_muted) X(fg_subtle) X(fg_disabled) X(accent) X(accent_hover) X(on_accent) X(on_media)          \
  X(focus) X(link) X(selection) X(success) X(warning) X(danger) X(info) X(success_subtle)            \
  X(warning_subtle) X(danger_subtle) X(info_subtle) X(backdrop) X(media_backdrop) X(shimmer) X(glass) \
  X(shadow) X(tooltip_bg) X(tooltip_fg) X(paper) X(ink)

#define ORV_SYNTAX_COLORS(X)                                                                           \
  X(keyword) X(string) X(number) X(comment) X(function) X(type_name) X(constant) X(property) X(tag) \
  X(attribute) X(operator_) X(punctuation) X(variable)

#define ORV_COLOR_FIELD(name) Hsla name;

struct Palette {
  ORV_PALETTE_COLORS(ORV_COLOR_FIELD)

  // The named colour; a name outside the table stops the program.
  Hsla color(std::string_view name) const;
  friend bool operator==(const Palette&, const Palette&) = default;
};

struct Syntax {
  // `operator` is a keyword of the language; its field carries a trailing underscore and keeps
  // the name "operator" for lookups.
  ORV_SYNTAX_COLORS(ORV_COLOR_FIELD)

  Hsla color(std::string_view name) const;
  friend bool operator==(const Syntax&, const Syntax&) = default;
};

#undef ORV_COLOR_FIELD

// The 73 colours in their fixed order: terminal, chart, the named colours, the code colours.
struct ThemeColors {
  // ANSI order: black, red, green, yellow, blue, magenta, cyan, white, then the bright forms.
  std::array<Hsla, 16> terminal;
  std::array<Hsla, 8> chart;
  Palette palette;
  Syntax syntax;
  friend bool operator==(const ThemeColors&, const ThemeColors&) = default;
};

// The field names of the named and of the code colours, in field order.
std::span<const std::string_view> palette_color_names();
std::span<const std::string_view> syntax_color_names();

ThemeColors build_light_palette(bool high_contrast);
ThemeColors build_dark_palette(bool high_contrast);

// The chart hues that replace the built ones when the alternative hues are chosen.
std::array<Hsla, 8> light_alt_chart_hues();
std::array<Hsla, 8> dark_alt_chart_hues();

// Every colour of the result is `mix_hsla` of the same colour of `from` and `to` at `t`.
ThemeColors blend_palettes(const ThemeColors& from, const ThemeColors& to, float t);
Syntax blend_syntax(const Syntax& from, const Syntax& to, float t);

}  // namespace orv_tavu_component::theme
