// The TeX formula layout engine: LaTeX math in, a laid-out formula with its box and an SVG of it
// (glyphs as outlines, so the SVG needs no font) out, or a failure with a message and, where it is
// known, the byte position in the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace orv_texmath {

struct Failure {
  std::string message;
  std::optional<std::size_t> position;  // byte offset into the TeX source
};

template <typename T>
using Outcome = tl::expected<T, Failure>;

struct Settings {
  bool display = false;        // display style, else text (inline) style
  float red = 0, green = 0, blue = 0, alpha = 1;  // drawing colour, channels 0..1
  double font_size = 16;       // px per em
  double line_thickness = 0.6; // px, for fraction bars and over- and underlines
};

// Width (never negative), height (above the baseline) and depth (below it) are in ems of the font
// size; the SVG is in px with its origin at the top left of the formula box, whose baseline is at
// height × size, and its viewBox covers the box and all the ink, which may stand outside the box
// (\smash, \mathllap, negative kerns), so the viewBox may start left of or above the origin.
struct Layout {
  double width = 0, height = 0, depth = 0;
  std::string svg;
  // What the formula draws otherwise than written: a character no font has is a box.
  std::vector<std::string> warnings;
};

// The parse check: none when the source parses as an inline formula (or as a display with
// `display`), else why not and where.
std::optional<Failure> check(std::string_view tex, bool display = false);

Outcome<Layout> typeset(std::string_view tex, const Settings& settings);

}  // namespace orv_texmath
