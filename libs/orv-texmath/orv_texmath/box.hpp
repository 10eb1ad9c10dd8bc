// Laid-out material: a box with width, height and depth in ems, holding glyphs, filled rectangles
// and stroked lines at positions relative to its baseline origin (y grows downwards).
#pragma once

#include <orv_texmath/font.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace orv_texmath {

struct Piece {
  enum Kind : std::uint8_t { Glyph, Rect, Line };
  Kind kind = Glyph;
  const Face* face = nullptr;
  std::uint32_t glyph = 0;
  double x = 0, y = 0;  // glyph origin, rectangle's top left, or line start
  double scale = 1;     // glyphs: ems per em of the font; lines: stroke width
  double w = 0, h = 0;  // rectangle size, or the line's run to its end
  std::uint32_t colour = 0;  // 0xRRGGBBAA
};

struct Box {
  double w = 0, h = 0, d = 0;
  std::vector<Piece> pieces;
  double italic = 0;                 // italic correction of a lone glyph
  std::optional<double> accent;      // where accents attach on a lone glyph
  bool single = false;               // one character, so scripts sit as on a letter

  // Adds another box's drawing with its origin at (dx, dy).
  void place(const Box& other, double dx, double dy) {
    for (Piece p : other.pieces) {
      p.x += dx;
      p.y += dy;
      pieces.push_back(p);
    }
  }
};

}  // namespace orv_texmath
