// The full colour record of the component theme made from an Omarchy theme's few colours: surfaces
// mixed from the background towards the foreground, text pulled towards black or white until it
// reads, the editor's own colours standing in for those the theme lacks, and a last check of every
// pair that must read, refusing a theme that cannot be made legible.
#pragma once

#include <orv_ui/theme/omarchy/colors.hpp>

#include <orv_tavu_component/theme/palette.hpp>

#include <orv/result.hpp>

#include <array>
#include <string>
#include <vector>

namespace orv_ui::theme::omarchy {

struct OmarchyPalette {
  orv_tavu_component::theme::ThemeColors colors;
  // Of red, green, yellow, blue, magenta, cyan and accent, in that order: the ones the editor's
  // own colours stood in for.
  std::vector<std::string> lacking;
};

// The refusal reads "{} on {} reads {:.2}:1, needs {}:1".
orv::Result<OmarchyPalette> build_omarchy_palette(const OmarchyColors& colors);

// Each hue, or the first 5 % step towards `fg` that reads at 3:1 on `bg`; else the first step of
// `fg` towards `target`; else `target`.
std::array<Hsla, 8> omarchy_chart_hues(const std::array<Hsla, 8>& hues, const Hsla& fg, const Hsla& target,
                                       const Hsla& bg);

}  // namespace orv_ui::theme::omarchy
