// Formulas and diagrams as SVG text for written pages: black on a white page, text as outlines,
// sized for the page's 11 pt body text; and pictures too large for a page made smaller.
#pragma once

#include <orv/result.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orv_zivu::output {

// The TeX formula laid out in display or text style; the error's text says why it did not set.
orv::Result<std::string> render_formula_svg(std::string_view tex, bool display);

// The Mermaid diagram drawn for a light page; the error is the renderer's or the SVG reading's.
orv::Result<std::string> render_diagram_svg(std::string_view source);

// A raster picture of more than orv::kPictureMaxPixels as the PNG bytes of it at
// orv::picture_read_size, as the screen shows it; none for a picture within the limit or one
// whose size the header does not tell; an error for one that does not decode.
orv::Result<std::optional<std::string>> reduced_picture_png(std::string_view bytes);

}  // namespace orv_zivu::output
