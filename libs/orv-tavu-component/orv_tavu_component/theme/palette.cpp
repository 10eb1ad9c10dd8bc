/*
 * Holds the stored colours of both modes and turns them into ThemeColors. build() walks the stored
 * tables by index and writes each colour through a table of member pointers; the lookups by name
 * and the blends use those same pointer tables. The stored values, the member pointers and the
 * names are therefore parallel arrays that must keep the field order of the colour lists in the
 * header. Nothing here keeps state: each build converts the constants anew.
 */
#include <orv_tavu_component/theme/palette.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::theme {
namespace {

// A stored colour: #rrggbb, or #rrggbbaa for the translucent ones.
struct Stored {
  std::uint32_t value;
  // The number alone cannot tell the two forms apart: 0x00000080 is black at about half opacity
  // with alpha, but the opaque dark blue #000080 without it.
  bool has_alpha = false;
  Hsla hsla() const { return has_alpha ? hsla_from_rgba(value) : hsla_from_rgb(value); }
};

// Marks an entry of the named table as #rrggbbaa; a bare {0x...} entry there is opaque.
constexpr Stored alpha(std::uint32_t rrggbbaa) { return {rrggbbaa, true}; }

// One mode's stored colours, each table in field order.
struct ModeColors {
  std::array<std::uint32_t, 16> terminal;
  std::array<std::uint32_t, 8> chart;
  // In the order of ORV_PALETTE_COLORS. The position is the only link to the field, so an entry
  // moved or left out shifts the colours after it, and a table that is too short still compiles,
  // with opaque black at its end.
  std::array<Stored, 36> named;
  // In the order of ORV_SYNTAX_COLORS, opaque colours only.
  std::array<std::uint32_t, 13> syntax;
  // border, border_strong, fg_muted, fg_subtle in the high-contrast form.
  std::array<std::uint32_t, 4> high_contrast;
};

constexpr ModeColors light_colors{
    {0x181613, 0xa34942, 0x287c42, 0x8c5f00, 0x346aac, 0x875093, 0x007c84, 0xacaaa8, 0x605d5a, 0xbd6158, 0x439458,
     0xa57710, 0x4c82c6, 0xa067ac, 0x00959c, 0xcccac8},
    {0x5182c1, 0x009589, 0xaa732b, 0xb8636b, 0x8572bb, 0x539156, 0xb66946, 0x138db1},
    {{{0xfcfaf7}, {0xffffff}, {0xf6f4f1}, {0xffffff}, {0xf2f0ed}, {0xe9e7e5}, {0xe1dfdd}, {0xcccac8}, {0x181613},
      {0x605d5a}, {0x696764}, {0xacaaa8}, {0x181613}, {0x302d2b}, {0xfcfaf7}, {0xffffff}, {0x3772bb}, {0x2863ab},
      alpha(0x3772bb33), {0x267b4c}, {0xa25f12}, {0xba3e38}, {0x2e69b2}, {0xe7f9ec}, {0xfef2dd}, {0xffefec},
      {0xebf4ff}, alpha(0x18161352), alpha(0x0e0d0bf8), alpha(0xffffffb3), alpha(0xfcfaf7b8), {0x181613},
      {0x181613}, {0xfcfaf7}, {0xffffff}, {0x181613}}},
    {0x714ca6, 0x317a45, 0xa3591b, 0x696764, 0x2863ab, 0x1e7777, 0xaa5529, 0xa14759, 0xa14759, 0x9f5d12, 0x605d5a,
     0x605d5a, 0x181613},
    {0xa6a4a2, 0x82807d, 0x44423f, 0x575552},
};

// The same positions as in the light table; a colour added to one mode has to be added to the
// other at the same index.
constexpr ModeColors dark_colors{
    {0x3f3f3f, 0xe1897f, 0x6fb880, 0xc99d4e, 0x74a7e8, 0xc38ecf, 0x35b9c0, 0xafadab, 0x5c5a58, 0xfda297, 0x89d298,
     0xe3b667, 0x8dc1ff, 0xdda7ea, 0x56d3da, 0xf3f1f0},
    {0x79a7e2, 0x4eb9ad, 0xcd995c, 0xdc8a90, 0xa998dd, 0x7cb57d, 0xd9906f, 0x56b2d4},
    {{{0x252525}, {0x2c2c2c}, {0x202020}, {0x323232}, {0x383838}, {0x3f3f3f}, {0x3f3f3f}, {0x555555}, {0xf3f1f0},
      {0xc4c2c0}, {0xacaaa8}, {0x5c5a58}, {0xf3f1f0}, {0xd9d7d5}, {0x252525}, {0xffffff}, {0x69a1e8}, {0x7eb1f3},
      alpha(0x69a1e84d), {0x6bbc89}, {0xe8b45e}, {0xe5756e}, {0x77abec}, {0x182c1f}, {0x342611}, {0x3a1d1b},
      {0x19273a}, alpha(0x00000080), alpha(0x000000f8), alpha(0xffffff10), alpha(0x252525b8), {0x000000},
      {0x4a4a4a}, {0xf3f1f0}, {0xf3f1f0}, {0x181613}}},
    {0xbba3e8, 0x8ac596, 0xeaab78, 0xacaaa8, 0x85b6e9, 0x84c9c8, 0xeda382, 0xe29fa9, 0xe29fa9, 0xe1b671, 0xafadab,
     0xafadab, 0xf3f1f0},
    {0x6a6966, 0x858380, 0xcfcdcb, 0xafadab},
};

// Alternative chart hues, in the same eight slots as the `chart` table they stand in for.
constexpr std::array<std::uint32_t, 8> light_alt_chart{0x0240b1, 0x08a399, 0xcd8017, 0x844954,
                                                       0xa276e3, 0x184606, 0xb84f10, 0x20789d};
constexpr std::array<std::uint32_t, 8> dark_alt_chart{0x3471e3, 0x57b6b2, 0xf6a537, 0xde545a,
                                                      0x9d8dec, 0xc4ecb7, 0xffd93d, 0x52dafe};

// Expands the header's list into one member pointer per colour, so that entry i leads to the field
// for named[i] and palette_names[i]. When the list grows, the size 36 must grow with it here and
// in the other two arrays, or the extra initializer does not compile.
#define ORV_COLOR_MEMBER(name) &Palette::name,
constexpr std::array<Hsla Palette::*, 36> palette_members{ORV_PALETTE_COLORS(ORV_COLOR_MEMBER)};
#undef ORV_COLOR_MEMBER
// The same table for the code colours, matched by index with the stored syntax colours and
// syntax_names.
#define ORV_COLOR_MEMBER(name) &Syntax::name,
constexpr std::array<Hsla Syntax::*, 13> syntax_members{ORV_SYNTAX_COLORS(ORV_COLOR_MEMBER)};
#undef ORV_COLOR_MEMBER

// Written by hand, so the order must be kept equal to ORV_PALETTE_COLORS: two names swapped here
// would make color() return each other's colours without any error.
constexpr std::array<std::string_view, 36> palette_names{
    "bg",         "surface",      "sunken",         "overlay",        "hover",          "active",
    "border",     "border_strong", "fg",            "fg_muted",       "fg_subtle",      "fg_disabled",
    "accent",     "accent_hover", "on_accent",      "on_media",       "focus",          "link",
    "selection",  "success",      "warning",        "danger",         "info",           "success_subtle",
    "warning_subtle", "danger_subtle", "info_subtle", "backdrop",     "media_backdrop", "shimmer",
    "glass",      "shadow",       "tooltip_bg",     "tooltip_fg",     "paper",          "ink"};
// "operator" stands at the index of the field `operator_`; the other names equal their fields.
constexpr std::array<std::string_view, 13> syntax_names{"keyword",  "string",    "number",   "comment",  "function",
                                                        "type_name", "constant", "property", "tag",      "attribute",
                                                        "operator", "punctuation", "variable"};

std::array<Hsla, 8> convert(const std::array<std::uint32_t, 8>& stored) {
  std::array<Hsla, 8> out;
  for (std::size_t i = 0; i < 8; ++i) out[i] = hsla_from_rgb(stored[i]);
  return out;
}

// Fills the normal form first and then overwrites some named colours for high contrast, so the
// overrides must stay after the loops.
ThemeColors build(const ModeColors& mode, bool high_contrast) {
  ThemeColors c;
  for (std::size_t i = 0; i < c.terminal.size(); ++i) c.terminal[i] = hsla_from_rgb(mode.terminal[i]);
  c.chart = convert(mode.chart);
  // The stored entry decides for itself whether its last byte is alpha, through Stored::hsla().
  for (std::size_t i = 0; i < palette_members.size(); ++i) c.palette.*palette_members[i] = mode.named[i].hsla();
  for (std::size_t i = 0; i < syntax_members.size(); ++i) c.syntax.*syntax_members[i] = hsla_from_rgb(mode.syntax[i]);
  if (high_contrast) {
    c.palette.border = hsla_from_rgb(mode.high_contrast[0]);
    c.palette.border_strong = hsla_from_rgb(mode.high_contrast[1]);
    c.palette.fg_muted = hsla_from_rgb(mode.high_contrast[2]);
    c.palette.fg_subtle = hsla_from_rgb(mode.high_contrast[3]);
    // Glass is stored translucent, with alpha 0xb8 in both modes. In high contrast it takes the
    // opaque background instead, so nothing shows through it.
    c.palette.glass = c.palette.bg;
  }
  return c;
}

}  // namespace

Hsla Palette::color(std::string_view name) const {
  // A linear search for the exact, case-sensitive name; the index found picks the member pointer.
  for (std::size_t i = 0; i < palette_names.size(); ++i) {
    if (palette_names[i] == name) return this->*palette_members[i];
  }
  orv::stop(fmt::format("no {} color {}", "Palette", name));
}

Hsla Syntax::color(std::string_view name) const {
  for (std::size_t i = 0; i < syntax_names.size(); ++i) {
    // Lookups use "operator"; "operator_" is not in the table and stops the program.
    if (syntax_names[i] == name) return this->*syntax_members[i];
  }
  orv::stop(fmt::format("no {} color {}", "Syntax", name));
}

// The spans view constant arrays of static lifetime, so a caller may keep them.
std::span<const std::string_view> palette_color_names() { return palette_names; }
std::span<const std::string_view> syntax_color_names() { return syntax_names; }

ThemeColors build_light_palette(bool high_contrast) { return build(light_colors, high_contrast); }
ThemeColors build_dark_palette(bool high_contrast) { return build(dark_colors, high_contrast); }

std::array<Hsla, 8> light_alt_chart_hues() { return convert(light_alt_chart); }
std::array<Hsla, 8> dark_alt_chart_hues() { return convert(dark_alt_chart); }

Syntax blend_syntax(const Syntax& from, const Syntax& to, float t) {
  Syntax out;
  // Walking the pointer table covers each listed field, so a colour added to the list is blended
  // with no change here.
  for (auto member : syntax_members) out.*member = mix_hsla(from.*member, to.*member, t);
  return out;
}

// Each colour is mixed separately. At t <= 0 or t >= 1 the result equals `from` or `to` exactly,
// because mix_hsla returns its inputs there.
ThemeColors blend_palettes(const ThemeColors& from, const ThemeColors& to, float t) {
  ThemeColors out;
  for (std::size_t i = 0; i < out.terminal.size(); ++i) out.terminal[i] = mix_hsla(from.terminal[i], to.terminal[i], t);
  for (std::size_t i = 0; i < out.chart.size(); ++i) out.chart[i] = mix_hsla(from.chart[i], to.chart[i], t);
  for (auto member : palette_members) out.palette.*member = mix_hsla(from.palette.*member, to.palette.*member, t);
  out.syntax = blend_syntax(from.syntax, to.syntax, t);
  return out;
}

}  // namespace orv_tavu_component::theme
