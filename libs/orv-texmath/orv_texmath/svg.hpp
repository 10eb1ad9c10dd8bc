// Writes a laid-out box as SVG: glyphs as filled outlines, rules as rectangles, strokes as lines.
#pragma once

#include <orv_texmath/box.hpp>

#include <string>

namespace orv_texmath {

// The number in its shortest decimal form with at most three decimals ("1.5", "-0.25", "3").
std::string svg_number(double v);

// The SVG of a box at `px` pixels per em, its origin at the top left of the box.
std::string write_svg(const Box& box, double px);

}  // namespace orv_texmath
