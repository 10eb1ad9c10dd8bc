// TeX formulas as pictures: the key of one rendering, the re-rooting of the engine's SVG with a
// view box, the read-back that widens the view box to all that is drawn, and the background load
// that turns a key into a rendered formula or a failure.
#pragma once

#include <orv_gui/scene.hpp>
#include <orv_tavu_component/theme/color.hpp>
#include <orv_texmath/texmath.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::typography::math {

// Everything that changes the pixels of a rendering; equal keys share one rendering.
struct FormulaKey {
  std::shared_ptr<const std::string> tex;
  bool display = false;
  std::uint32_t color = 0;  // 8-bit RGBA packed from the high byte down
  std::uint32_t size = 0;   // font size in px x 100
  std::uint32_t scale = 0;  // window scale factor x 100

  friend bool operator==(const FormulaKey& a, const FormulaKey& b) {
    const bool same_tex = a.tex == b.tex || (a.tex && b.tex && *a.tex == *b.tex);
    return same_tex && a.display == b.display && a.color == b.color && a.size == b.size &&
           a.scale == b.scale;
  }
};

struct FormulaKeyHash {
  std::size_t operator()(const FormulaKey& k) const;
};

// A failure of any step: the message shown to the user and, for parse failures, the byte
// position in the TeX source.
using FormulaFailure = orv_texmath::Failure;

template <typename T>
using FormulaOutcome = orv_texmath::Outcome<T>;

struct ViewBox {
  double x = 0, y = 0, w = 0, h = 0;
};

// The key for a formula drawn in `fg` at a font size in px and a window scale factor.
FormulaKey formula_key(std::shared_ptr<const std::string> tex, bool display, float font_size_px,
                       float scale_factor, const theme::Hsla& fg);

// The engine's SVG with its root replaced by one carrying the view box, width and height.
FormulaOutcome<std::string> wrap_svg(std::string_view svg, const ViewBox& box);

// Measures what an SVG draws (its bounding box; not-a-number fields when it draws nothing).
using SvgMeasure = std::function<FormulaOutcome<ViewBox>(std::string_view svg)>;

struct FormulaSvg {
  std::string svg;
  ViewBox box;
};

// Re-roots an SVG whose formula box is w x h so that its view box also covers every part drawn
// outside that box (glyph parts above the top or left of the origin are not clipped).
FormulaOutcome<FormulaSvg> formula_svg(std::string_view svg, double w, double h, const SvgMeasure& measure);

// Measures with the UI framework's SVG reader.
FormulaOutcome<ViewBox> measure_svg_ink(std::string_view svg);

// Lays out TeX with the given settings (font size in px; the rule thickness follows from it),
// then wraps and re-roots the SVG: what the editor draws and what pages embed.
FormulaOutcome<FormulaSvg> typeset_formula_svg(std::string_view tex, orv_texmath::Settings settings,
                                               const SvgMeasure& measure);

// A formula laid out, written as the final SVG and rasterised at the key's scale; its size is in
// px at scale 1.
struct RenderedFormula {
  std::string svg;
  double width = 0, height = 0;
  orv_gui::RgbaImage image;
};

// Where a formula's picture is painted so that each of its pixels covers one device pixel: the
// device-pixel corner nearest `at` and the picture's own size at `scale`. Anywhere else the
// painter resamples it, and the thin strokes of a formula fade toward the background.
orv_gui::Bounds pixel_exact_bounds(orv_gui::Point at, const orv_gui::RgbaImage& image, float scale);

// The first line of the failure view: the message, with " at " and the position when known.
std::string failure_text(const FormulaFailure& failure);

// The asset loader of formulas: parse, lay out, write and re-root; runs on a background thread.
class Typesetter {
 public:
  // Measures with the UI framework's SVG reader.
  static FormulaOutcome<RenderedFormula> load(const FormulaKey& key);
  // The same with another reader of SVG.
  static FormulaOutcome<RenderedFormula> load(const FormulaKey& key, const SvgMeasure& measure);
};

}  // namespace orv_tavu_component::typography::math
