// Mermaid diagrams of documents: the drawing request, the SVG of a diagram in the theme's page and
// text colours, its bitmap for the screen (the asset loader behind the `Diagram` element), the
// diagram font database with the SVG reading options over it, and SVG with its text turned into
// outlines for export.
#pragma once

#include <orv_tavu_component/theme/color.hpp>

#include <orv_mermaid/fonts.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace orv_gui {
class App;
struct RgbaImage;
}  // namespace orv_gui

namespace orv_tavu_component::documents::diagram {

struct DiagramKey {
  std::shared_ptr<const std::string> source;
  std::string background;   // "#rrggbb"
  std::string text_colour;  // "#rrggbb"
  uint32_t scale = 100;     // percent
  bool dark = false;

  std::string_view source_text() const { return source ? std::string_view(*source) : std::string_view(); }
  // Two keys are the same request when their texts are equal, whoever owns them; the asset cache
  // orders its keys.
  auto fields() const {
    return std::tuple<std::string_view, const std::string&, const std::string&, uint32_t, bool>(
        source_text(), background, text_colour, scale, dark);
  }
  bool operator==(const DiagramKey& o) const { return fields() == o.fields(); }
  bool operator<(const DiagramKey& o) const { return fields() < o.fields(); }
};

// SVG text, or the failure text shown in the diagram's failure panel.
struct SvgText {
  std::string svg;
};
struct Failure {
  std::string text;
};
using SvgResult = std::variant<SvgText, Failure>;

// What a text of an SVG asks of the fonts: its font-family list, weight and style.
struct FontRequest {
  std::vector<std::string> families;
  int weight = 400;
  bool italic = false;
};

// Picks the face that sets a text; none when the database has nothing to offer.
using FontChoice =
    std::function<const orv_mermaid::FontFace*(const orv_mermaid::FontDatabase&, const FontRequest&)>;

// How diagram SVG is read: the fonts that measure and set its texts, and the choice among them.
struct SvgOptions {
  const orv_mermaid::FontDatabase* fonts = nullptr;
  FontChoice font_choice;
};

// The reader's own choice: the first family of the list that has a face, nearest in weight and
// style.
const orv_mermaid::FontFace* default_font_choice(const orv_mermaid::FontDatabase& fonts, const FontRequest& request);
// The reader's own choice, else a regular upright sans-serif face, else the database's first face.
const orv_mermaid::FontFace* pick_fallback_face(const orv_mermaid::FontDatabase& fonts, const FontRequest& request);

// The diagram fonts with pick_fallback_face.
SvgOptions svg_options();

// A diagram drawn for the screen: the bitmap (at twice the key's scale) and the drawing's size in
// logical pixels.
struct DrawnDiagram {
  std::shared_ptr<const orv_gui::RgbaImage> bitmap;
  float width = 0;
  float height = 0;
};

class Drawer {
 public:
  static SvgResult render_svg(const DiagramKey& key);
  // SVG whose text has become outlines; fails when a letter has no font.
  static SvgResult parse_svg(std::string_view svg);
  static SvgResult parse_svg(std::string_view svg, const SvgOptions& options);
  // The export's SVG: white page, black text, light theme, outlines.
  static SvgResult export_svg(std::string_view source);

  // SVG, its size and its bitmap; slow, so it runs only as a background job of the asset cache.
  static std::variant<DrawnDiagram, Failure> load(const DiagramKey& key);

  // The asset loader the `Diagram` element holds through the framework's asset cache.
  using Key = DiagramKey;
  using Value = DrawnDiagram;
  static std::function<orv::Result<DrawnDiagram>()> job(orv_gui::App& app, const DiagramKey& key);
};

// Built once per process, read-only afterwards.
const orv_mermaid::FontDatabase& diagram_fonts();

// "#rrggbb" of a theme colour, alpha dropped.
std::string hex_colour(const theme::Hsla& colour);

}  // namespace orv_tavu_component::documents::diagram
