// Reads the engine's own SVG back and measures what it draws: the ink box of every outline (by
// its points), rectangle and stroked line, in the SVG's user units.
#pragma once

#include <orv_texmath/texmath.hpp>

#include <string_view>

namespace orv_texmath {

struct Bounds {
  double x = 0, y = 0, w = 0, h = 0;  // all not-a-number when nothing is drawn
};

Outcome<Bounds> svg_bounds(std::string_view svg);

}  // namespace orv_texmath
