// Reads any bytes as an Omarchy colours.toml, with and without the light-mode marker; whatever
// the reader accepts must be colours in range, and a palette built from them either is refused or
// holds colours in range too.
#include <orv_ui/theme/omarchy/colors.hpp>
#include <orv_ui/theme/omarchy/palette.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

namespace omarchy = orv_ui::theme::omarchy;

// In range up to the rounding of float arithmetic (a saturation of 1.0000001 is full).
void check(const omarchy::Hsla& c) {
  constexpr float slack = 1e-5f;
  for (float v : {c.h, c.s, c.l, c.a})
    if (!std::isfinite(v) || v < -slack || v > 1 + slack) std::abort();
}

void check(const std::optional<omarchy::Hsla>& c) {
  if (c) check(*c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& [key, value] : omarchy::omarchy_colors_map(text))
    if (key.empty()) std::abort();
  for (bool light_marker : {false, true}) {
    auto colors = omarchy::parse_omarchy_colors(text, light_marker);
    if (!colors) continue;
    const omarchy::OmarchyColors& o = *colors;
    for (const auto* c : {&o.background, &o.foreground, &o.bright_foreground, &o.selection}) check(*c);
    for (const auto* c : {&o.red, &o.bright_red, &o.green, &o.bright_green, &o.yellow, &o.bright_yellow, &o.blue,
                          &o.bright_blue, &o.magenta, &o.bright_magenta, &o.cyan, &o.bright_cyan, &o.accent, &o.orange})
      check(*c);
    auto palette = omarchy::build_omarchy_palette(o);
    if (!palette) continue;
    const orv_tavu_component::theme::ThemeColors& t = palette->colors;
    for (const omarchy::Hsla& c : t.terminal) check(c);
    for (const omarchy::Hsla& c : t.chart) check(c);
    for (std::string_view name : orv_tavu_component::theme::palette_color_names()) check(t.palette.color(name));
    for (std::string_view name : orv_tavu_component::theme::syntax_color_names()) check(t.syntax.color(name));
  }
  return 0;
}
