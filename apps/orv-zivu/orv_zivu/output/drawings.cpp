#include <orv_zivu/output/drawings.hpp>

#include <orv_zivu/output/progress.hpp>

#include <orv_tavu_component/documents/diagram/drawer.hpp>
#include <orv_tavu_component/typography/math.hpp>

#include <orv_gui/scene/image.hpp>
#include <orv_gui/scene/paint.hpp>

#include <orv/picture_size.hpp>

#include <variant>

namespace orv_zivu::output {
namespace {

namespace math = orv_tavu_component::typography::math;

// 11 pt in CSS pixels, the body text size of the page's style sheet.
constexpr double kFontPx = 11.0 * 96.0 / 72.0;

orv::Unexpected formula_failure(const math::FormulaFailure& f) {
  return orv::fail(orv::ErrorKind::InvalidData, "{}", math::failure_text(f));
}

// A cancelled export draws nothing more; the page it was making is thrown away.
orv::Result<void> counted_step() {
  if (!export_step()) return unless_cancelled();
  return {};
}

}  // namespace

orv::Result<std::string> render_formula_svg(std::string_view tex, bool display) {
  ORV_TRY(counted_step());
  orv_texmath::Settings s;
  s.display = display;
  s.font_size = kFontPx;
  auto final_svg = math::typeset_formula_svg(tex, s, math::measure_svg_ink);
  if (!final_svg) return formula_failure(final_svg.error());
  return std::move(final_svg->svg);
}

orv::Result<std::string> render_diagram_svg(std::string_view source) {
  ORV_TRY(counted_step());
  namespace diagram = orv_tavu_component::documents::diagram;
  diagram::SvgResult r = diagram::Drawer::export_svg(source);
  if (auto* svg = std::get_if<diagram::SvgText>(&r)) return std::move(svg->svg);
  return orv::fail(orv::ErrorKind::InvalidData, "{}", std::get<diagram::Failure>(r).text);
}

orv::Result<std::optional<std::string>> reduced_picture_png(std::string_view bytes) {
  const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const std::optional<orv_gui::ImageSize> size = orv_gui::raster_image_size(raw);
  if (!size || std::uint64_t(size->width) * size->height <= orv::kPictureMaxPixels) return std::nullopt;
  // The decoder reads a picture past the limit at the reduced size itself.
  orv_gui::RgbaImage image = ORV_TRY_CTX(orv_gui::decode_image(raw), "picture");
  const std::vector<uint8_t> png = ORV_TRY_CTX(orv_gui::encode_png(image), "picture");
  return std::string(png.begin(), png.end());
}

}  // namespace orv_zivu::output
