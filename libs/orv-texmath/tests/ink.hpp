// Test helpers: a formula's laid-out box, and the ink of a run of its pieces (glyphs by their
// outlines' extents, rectangles and lines by their corners), in ems with y growing downwards.
#pragma once

#include <orv_texmath/layout.hpp>
#include <orv_texmath/parser.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace ink {

inline std::optional<orv_texmath::Box> lay(std::string_view tex, bool display) {
  auto parsed = orv_texmath::parse(tex, display);
  if (!parsed) {
    ADD_FAILURE() << tex << ": " << parsed.error().message;
    return std::nullopt;
  }
  orv_texmath::LayoutOptions options;
  options.display = display;
  auto box = orv_texmath::lay_out(*parsed, options);
  if (!box) {
    ADD_FAILURE() << tex << ": " << box.error().message;
    return std::nullopt;
  }
  return *box;
}

struct Extent {
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
};

inline Extent of(const orv_texmath::Piece& p) {
  if (p.kind == orv_texmath::Piece::Glyph) {
    const auto m = p.face->metrics(p.glyph);
    return {p.x, p.y - m.height * p.scale, p.x + m.advance * p.scale, p.y + m.depth * p.scale};
  }
  return {std::min(p.x, p.x + p.w), std::min(p.y, p.y + p.h), std::max(p.x, p.x + p.w), std::max(p.y, p.y + p.h)};
}

// The ink of pieces [from, to) of a box.
inline Extent of(const orv_texmath::Box& b, std::size_t from, std::size_t to) {
  Extent e;
  for (std::size_t i = from; i < to && i < b.pieces.size(); ++i) {
    const Extent p = of(b.pieces[i]);
    e.left = std::min(e.left, p.left);
    e.top = std::min(e.top, p.top);
    e.right = std::max(e.right, p.right);
    e.bottom = std::max(e.bottom, p.bottom);
  }
  return e;
}

}  // namespace ink
