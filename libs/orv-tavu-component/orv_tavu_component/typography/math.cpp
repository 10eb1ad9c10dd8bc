/*
 * Quantises a formula's inputs into integers, then undoes that packing on load to lay out, wrap,
 * measure and rasterise the formula. The engine's SVG is given a new root twice: first with the
 * plain layout box, so that the measuring step reads a root with a known size, then with the union
 * of that box and the measured ink. Each step returns an outcome, and the first failure ends the
 * chain. The functions keep no state between calls.
 */
#include <orv_tavu_component/typography/math.hpp>

#include <orv_gui/scene.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace orv_tavu_component::typography::math {

// Hashes the text, not the pointer, because equality compares the strings; two keys holding
// separate copies of one formula must land in the same bucket. A null text contributes 0.
std::size_t FormulaKeyHash::operator()(const FormulaKey& k) const {
  std::size_t h = k.tex ? std::hash<std::string>()(*k.tex) : 0;
  for (std::uint64_t v : {std::uint64_t(k.display), std::uint64_t(k.color), std::uint64_t(k.size),
                          std::uint64_t(k.scale)})
    h = h * 1099511628211ull ^ std::hash<std::uint64_t>()(v);
  return h;
}

namespace {

// 255 x c cut toward zero; channels outside 0..1 are held to it.
std::uint32_t channel_byte(float c) {
  // Written as a negated comparison so that not-a-number also gives 0; converting it to an integer
  // would be undefined. Example: 0.5 gives 127.5, cut to 127.
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  return std::uint32_t(255.0f * c);
}

// Hundredths, rounded half away from zero; out-of-range values are held to the field.
std::uint32_t hundredths(float v) {
  // A float 13.3 is stored as about 13.30000019; times 100 and rounded it becomes 1330, so such
  // noise does not split keys.
  const double r = std::round(double(v) * 100.0);
  if (!(r > 0)) return 0;
  if (r >= 4294967295.0) return 4294967295u;
  return std::uint32_t(r);
}

std::string number(double v) {
  if (v == 0) v = 0;  // no "-0"
  return fmt::format("{}", v);
}

}  // namespace

FormulaKey formula_key(std::shared_ptr<const std::string> tex, bool display, float font_size_px,
                       float scale_factor, const theme::Hsla& fg) {
  const theme::Rgba c = theme::to_rgba(fg);
  FormulaKey k;
  k.tex = std::move(tex);
  k.display = display;
  // Opaque red packs to 0xFF0000FF; load takes the channels out by the same shifts, so both must
  // change together.
  k.color = (channel_byte(c.r) << 24) | (channel_byte(c.g) << 16) | (channel_byte(c.b) << 8) |
            channel_byte(c.a);
  k.size = hundredths(font_size_px);
  k.scale = hundredths(scale_factor);
  return k;
}

// Works on the text alone: everything up to the first '>' counts as the root tag, so the input
// must begin with that tag. Attributes of the old root are lost.
FormulaOutcome<std::string> wrap_svg(std::string_view svg, const ViewBox& box) {
  const std::size_t open = svg.find('>');
  if (open == std::string_view::npos)
    return tl::unexpected(FormulaFailure{"the formula engine wrote no svg tag", std::nullopt});
  // The last closing tag is taken, so nested svg elements stay inside. A self-closed root has none
  // and fails here.
  const std::size_t close = svg.rfind("</svg>");
  if (close == std::string_view::npos || close <= open)
    return tl::unexpected(FormulaFailure{"the formula engine left the svg open", std::nullopt});
  const std::string_view inner = svg.substr(open + 1, close - open - 1);
  std::string out = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"{} {} {} {}\" width=\"{}\" height=\"{}\">",
      number(box.x), number(box.y), number(box.w), number(box.h), number(box.w), number(box.h));
  out.append(inner);
  out += "</svg>";
  return out;
}

// With a 20 x 10 box and ink at x -1, y 2, 22 wide and 7 high, the edges become -1, 0, 21 and 10,
// giving the view box "-1 0 22 10".
FormulaOutcome<FormulaSvg> formula_svg(std::string_view svg, double w, double h, const SvgMeasure& measure) {
  auto drawn = measure(svg);
  if (!drawn) return tl::unexpected(FormulaFailure{drawn.error().message, std::nullopt});
  // fmin and fmax let a number win over not-a-number, so an empty drawing keeps the formula box.
  const double left = std::fmin(drawn->x, 0.0);
  const double top = std::fmin(drawn->y, 0.0);
  const double right = std::fmax(drawn->x + drawn->w, w);
  const double bottom = std::fmax(drawn->y + drawn->h, h);
  const ViewBox box{left, top, right - left, bottom - top};
  auto wrapped = wrap_svg(svg, box);
  if (!wrapped) return tl::unexpected(wrapped.error());
  return FormulaSvg{std::move(*wrapped), box};
}

orv_gui::Bounds pixel_exact_bounds(orv_gui::Point at, const orv_gui::RgbaImage& image, float scale) {
  // Zero, negative and not-a-number scales fall back to 1, which keeps the divisions below
  // defined. Example: x 10.3 at scale 1.5 is 15.45, rounds to 15 and returns as 10.
  if (!(scale > 0)) scale = 1;
  return orv_gui::Bounds{{std::round(at.x * scale) / scale, std::round(at.y * scale) / scale},
                         {float(image.width) / scale, float(image.height) / scale}};
}

std::string failure_text(const FormulaFailure& failure) {
  if (failure.position) return fmt::format("{} at {}", failure.message, *failure.position);
  return failure.message;
}

// The bounds of what the framework's reader sees drawn; not-a-number fields when nothing is.
FormulaOutcome<ViewBox> measure_svg_ink(std::string_view svg) {
  auto info = orv_gui::read_svg_info(svg);
  if (!info) return tl::unexpected(FormulaFailure{info.error().text(), std::nullopt});
  const orv_gui::Bounds& ink = info->ink;
  // Both sides must be empty: a bare horizontal rule may have no height and still counts as ink.
  if (ink.size.width <= 0 && ink.size.height <= 0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return ViewBox{nan, nan, nan, nan};
  }
  return ViewBox{ink.left(), ink.top(), ink.size.width, ink.size.height};
}

FormulaOutcome<FormulaSvg> typeset_formula_svg(std::string_view tex, orv_texmath::Settings s,
                                               const SvgMeasure& measure) {
  const double f = s.font_size;
  // One px at font size 26, and never thinner than half a px, which holds from size 13 down. The
  // caller's own thickness is overwritten.
  s.line_thickness = std::max(f / 26.0, 0.5);
  auto laid = orv_texmath::typeset(tex, s);
  if (!laid) return tl::unexpected(laid.error());
  // The layout is in multiples of the font size: height 0.7 plus depth 0.2 at 20 px is 18 px.
  const double w = laid->width * f, h = (laid->height + laid->depth) * f;
  auto boxed = wrap_svg(laid->svg, ViewBox{0, 0, w, h});
  if (!boxed) return tl::unexpected(boxed.error());
  return formula_svg(*boxed, w, h, measure);
}

FormulaOutcome<RenderedFormula> Typesetter::load(const FormulaKey& key) { return load(key, measure_svg_ink); }

FormulaOutcome<RenderedFormula> Typesetter::load(const FormulaKey& key, const SvgMeasure& measure) {
  // The view points into the key's string, so the key must outlive the call; a null text is
  // typeset as an empty one.
  const std::string_view tex = key.tex ? std::string_view(*key.tex) : std::string_view();
  orv_texmath::Settings s;
  s.display = key.display;
  s.red = float((key.color >> 24) & 0xFF) / 255.0f;
  s.green = float((key.color >> 16) & 0xFF) / 255.0f;
  s.blue = float((key.color >> 8) & 0xFF) / 255.0f;
  s.alpha = float(key.color & 0xFF) / 255.0f;
  s.font_size = key.size / 100.0;
  auto final_svg = typeset_formula_svg(tex, s, measure);
  if (!final_svg) return tl::unexpected(final_svg.error());
  auto image = orv_gui::rasterize_svg(final_svg->svg, float(key.scale) / 100.0f);
  if (!image) return tl::unexpected(FormulaFailure{image.error().text(), std::nullopt});
  return RenderedFormula{std::move(final_svg->svg), final_svg->box.w, final_svg->box.h, std::move(*image)};
}

}  // namespace orv_tavu_component::typography::math
