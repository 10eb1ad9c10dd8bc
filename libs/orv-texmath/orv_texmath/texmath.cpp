/*
 * Turns TeX source into a measured box and an SVG, or into a Failure. The source is parsed, laid
 * out, measured and only then written as SVG, and the first step that fails ends the run with its
 * own error. The parse check stops after the first step, so a formula that passes it can still be
 * refused for its font size, layout or extent.
 */
#include <orv_texmath/texmath.hpp>

#include <orv_texmath/layout.hpp>
#include <orv_texmath/memory.hpp>
#include <orv_texmath/parser.hpp>
#include <orv_texmath/svg.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace orv_texmath {

std::optional<Failure> check(std::string_view tex, bool display) {
  try {
    auto parsed = parse(tex, display);
    if (!parsed) return parsed.error();
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

namespace {

// The largest picture a formula may make, in ems: far past any formula a page shows, and small
// enough that rasterising it cannot exhaust memory.
constexpr double kMaxSide = 1000;
// Binds before the side limit for most shapes: 200 by 60 em has short enough sides but covers
// 12000 square em, so it is refused.
constexpr double kMaxArea = 10000;

std::optional<Failure> too_large(const Box& box) {
  const Extent e = drawn_extent(box);
  const double w = e.x1 - e.x0, h = e.y1 - e.y0;
  if (w <= kMaxSide && h <= kMaxSide && w * h <= kMaxArea) return std::nullopt;
  // NaN fails every comparison above and so lands here, as infinity does; neither would make a
  // readable size in the message below.
  if (!std::isfinite(w) || !std::isfinite(h)) return Failure{"the formula is too large to draw", std::nullopt};
  return Failure{fmt::format("the formula is too large to draw: {:.4g} by {:.4g} em, where at most {} em a "
                             "side and {} square em are allowed",
                             w, h, kMaxSide, kMaxArea),
                 std::nullopt};
}

std::uint32_t channel(float c) {
  const float v = std::clamp(c, 0.0f, 1.0f);
  // Rounds to the nearest step: 0.5 gives 127.5, which becomes 128.
  return std::uint32_t(std::lround(v * 255.0f));
}

}  // namespace

namespace {

Outcome<Layout> set_formula(std::string_view tex, const Settings& settings) {
  if (!(settings.font_size > 0) || !std::isfinite(settings.font_size))
    return tl::unexpected(Failure{"the font size must be a positive number", std::nullopt});
  auto parsed = parse(tex, settings.display);
  if (!parsed) return tl::unexpected(parsed.error());
  LayoutOptions options;
  options.display = settings.display;
  // Packed as red, green, blue, alpha from the top byte down; the default opaque black is
  // 0x000000FF.
  options.colour = (channel(settings.red) << 24) | (channel(settings.green) << 16) |
                   (channel(settings.blue) << 8) | channel(settings.alpha);
  const double thickness = std::isfinite(settings.line_thickness) && settings.line_thickness > 0
                               ? settings.line_thickness
                               : 0.04 * settings.font_size;
  // Pixels become ems: the defaults give 0.6 / 16 = 0.0375, and the fallback comes to 0.04 at
  // every font size.
  options.rule = thickness / settings.font_size;
  std::vector<std::string> warnings;
  options.warnings = &warnings;
  auto box = lay_out(*parsed, options);
  if (!box) return tl::unexpected(box.error());
  // Measured before write_svg, so no SVG is built for a refused box.
  if (auto big = too_large(*box)) return tl::unexpected(*big);
  Layout out;
  // A box kerned back past its start takes no room: text after it starts where it starts.
  out.width = std::max(0.0, box->w);
  out.height = box->h;
  out.depth = box->d;
  out.svg = write_svg(*box, settings.font_size);
  out.warnings = std::move(warnings);
  return out;
}

}  // namespace

Outcome<Layout> typeset(std::string_view tex, const Settings& settings) {
  try {
    return set_formula(tex, settings);
  } catch (const std::bad_alloc&) {
    return tl::unexpected(out_of_memory());
  } catch (const std::length_error&) {
    // Standard containers throw this, not bad_alloc, when asked to grow past their maximum size.
    return tl::unexpected(out_of_memory());
  }
}

}  // namespace orv_texmath
