#include <orv_zivu/output/drawings.hpp>

#include <orv_tavu_component/documents/diagram/drawer.hpp>
#include <orv_tavu_component/typography/math.hpp>

#include <orv_gui/scene/svg.hpp>

#include <algorithm>
#include <limits>
#include <variant>

namespace orv_zivu::output {
namespace {

namespace math = orv_tavu_component::typography::math;

// 11 pt in CSS pixels, the body text size of the page's style sheet.
constexpr double kFontPx = 11.0 * 96.0 / 72.0;

math::FormulaOutcome<math::ViewBox> measure(std::string_view svg) {
  auto info = orv_gui::read_svg_info(svg);
  if (!info) return tl::unexpected(math::FormulaFailure{info.error().text(), std::nullopt});
  const orv_gui::Bounds& ink = info->ink;
  if (ink.size.width <= 0 && ink.size.height <= 0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return math::ViewBox{nan, nan, nan, nan};
  }
  return math::ViewBox{ink.left(), ink.top(), ink.size.width, ink.size.height};
}

orv::Unexpected formula_failure(const math::FormulaFailure& f) {
  return orv::fail(orv::ErrorKind::InvalidData, "{}", math::failure_text(f));
}

}  // namespace

orv::Result<std::string> render_formula_svg(std::string_view tex, bool display) {
  orv_texmath::Settings s;
  s.display = display;
  s.font_size = kFontPx;
  s.line_thickness = std::max(kFontPx / 26.0, 0.5);
  auto laid = orv_texmath::typeset(tex, s);
  if (!laid) return formula_failure(laid.error());
  const double w = laid->width * kFontPx, h = (laid->height + laid->depth) * kFontPx;
  auto boxed = math::wrap_svg(laid->svg, math::ViewBox{0, 0, w, h});
  if (!boxed) return formula_failure(boxed.error());
  auto final_svg = math::formula_svg(*boxed, w, h, measure);
  if (!final_svg) return formula_failure(final_svg.error());
  return std::move(final_svg->svg);
}

orv::Result<std::string> render_diagram_svg(std::string_view source) {
  namespace diagram = orv_tavu_component::documents::diagram;
  diagram::SvgResult r = diagram::Drawer::export_svg(source);
  if (auto* svg = std::get_if<diagram::SvgText>(&r)) return std::move(svg->svg);
  return orv::fail(orv::ErrorKind::InvalidData, "{}", std::get<diagram::Failure>(r).text);
}

}  // namespace orv_zivu::output
