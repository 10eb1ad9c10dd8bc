// Lays a parsed formula out by TeX's rules for math, with the math font's OpenType MATH values.
#pragma once

#include <orv_texmath/ast.hpp>
#include <orv_texmath/box.hpp>
#include <orv_texmath/texmath.hpp>

#include <string>
#include <vector>

namespace orv_texmath {

struct LayoutOptions {
  bool display = false;
  std::uint32_t colour = 0x000000FF;
  double rule = 0.04;  // fraction bar and over- and underline thickness, in ems
  std::vector<std::string>* warnings = nullptr;  // where to say what was drawn in place of what
};

Outcome<Box> lay_out(const NodeList& formula, const LayoutOptions& options);

}  // namespace orv_texmath
