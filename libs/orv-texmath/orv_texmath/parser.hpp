// The reader of LaTeX math: tokens, macro expansion and the nodes of the formula.
#pragma once

#include <orv_texmath/ast.hpp>
#include <orv_texmath/texmath.hpp>

#include <string_view>

namespace orv_texmath {

// `display` when the formula is a display: TeX allows \tag and the display environments only there.
Outcome<NodeList> parse(std::string_view tex, bool display);

// A colour written as a name, "#rgb", "#rrggbb" or six hex digits, as 0xRRGGBBAA.
std::optional<std::uint32_t> parse_colour(std::string_view text);

}  // namespace orv_texmath
