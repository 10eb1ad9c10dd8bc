// Writes a laid-out box as SVG: glyphs as filled outlines, rules as rectangles, strokes as lines.
#pragma once

#include <orv_texmath/box.hpp>

#include <string>

namespace orv_texmath {

// The number in its shortest decimal form with at most three decimals ("1.5", "-0.25", "3").
std::string svg_number(double v);

// The part of the plane a box's drawing covers: the box itself (at least zero wide) and all its
// ink, which smashed, lapped or kerned material may put outside it; in ems, y downwards.
struct Extent {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Extent drawn_extent(const Box& box);

// The SVG of a box at `px` pixels per em, its origin at the top left of the box; its size and
// viewBox cover the drawn extent, so nothing is cut off and no size is negative.
std::string write_svg(const Box& box, double px);

}  // namespace orv_texmath
