// The reader of LaTeX math: tokens, macro expansion and the nodes of the formula.
#pragma once

#include <orv_texmath/ast.hpp>
#include <orv_texmath/texmath.hpp>

#include <string_view>

namespace orv_texmath {

Outcome<NodeList> parse(std::string_view tex);

// A colour written as a name, "#rgb", "#rrggbb" or six hex digits, as 0xRRGGBBAA.
std::optional<std::uint32_t> parse_colour(std::string_view text);

}  // namespace orv_texmath
