#include <orv_texmath/texmath.hpp>

#include <orv_texmath/layout.hpp>
#include <orv_texmath/parser.hpp>
#include <orv_texmath/svg.hpp>

#include <algorithm>
#include <cmath>

namespace orv_texmath {

std::optional<Failure> check(std::string_view tex) {
  auto parsed = parse(tex);
  if (!parsed) return parsed.error();
  return std::nullopt;
}

namespace {

std::uint32_t channel(float c) {
  const float v = std::clamp(c, 0.0f, 1.0f);
  return std::uint32_t(std::lround(v * 255.0f));
}

}  // namespace

Outcome<Layout> typeset(std::string_view tex, const Settings& settings) {
  if (!(settings.font_size > 0) || !std::isfinite(settings.font_size))
    return tl::unexpected(Failure{"the font size must be a positive number", std::nullopt});
  auto parsed = parse(tex);
  if (!parsed) return tl::unexpected(parsed.error());
  LayoutOptions options;
  options.display = settings.display;
  options.colour = (channel(settings.red) << 24) | (channel(settings.green) << 16) |
                   (channel(settings.blue) << 8) | channel(settings.alpha);
  const double thickness = std::isfinite(settings.line_thickness) && settings.line_thickness > 0
                               ? settings.line_thickness
                               : 0.04 * settings.font_size;
  options.rule = thickness / settings.font_size;
  auto box = lay_out(*parsed, options);
  if (!box) return tl::unexpected(box.error());
  Layout out;
  out.width = box->w;
  out.height = box->h;
  out.depth = box->d;
  out.svg = write_svg(*box, settings.font_size);
  return out;
}

}  // namespace orv_texmath
