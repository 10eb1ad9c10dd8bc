// Mermaid diagrams of documents: the drawing request, the SVG of a diagram in the theme's page and
// text colours, the diagram font database, and SVG with its text turned into outlines for export.
#pragma once

#include <orv_tavu_component/theme/color.hpp>

#include <orv_mermaid/fonts.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace orv_tavu_component::documents::diagram {

struct DiagramKey {
  std::shared_ptr<const std::string> source;
  std::string background;   // "#rrggbb"
  std::string text_colour;  // "#rrggbb"
  uint32_t scale = 100;     // percent
  bool dark = false;
  bool operator==(const DiagramKey& o) const {
    return *source == *o.source && background == o.background && text_colour == o.text_colour && scale == o.scale &&
           dark == o.dark;
  }
};

// SVG text, or the failure text shown in the diagram's failure panel.
struct SvgText {
  std::string svg;
};
struct Failure {
  std::string text;
};
using SvgResult = std::variant<SvgText, Failure>;

class Drawer {
 public:
  static SvgResult render_svg(const DiagramKey& key);
  // SVG whose text has become outlines; fails when a letter has no font.
  static SvgResult parse_svg(std::string_view svg);
  // The export's SVG: white page, black text, light theme, outlines.
  static SvgResult export_svg(std::string_view source);
};

// Built once per process, read-only afterwards.
const orv_mermaid::FontDatabase& diagram_fonts();

// "#rrggbb" of a theme colour, alpha dropped.
std::string hex_colour(const theme::Hsla& colour);

}  // namespace orv_tavu_component::documents::diagram
