// Formulas and diagrams as SVG text for written pages: black on a white page, text as outlines,
// sized for the page's 11 pt body text.
#pragma once

#include <orv/result.hpp>

#include <string>
#include <string_view>

namespace orv_zivu::output {

// The TeX formula laid out in display or text style; the error's text says why it did not set.
orv::Result<std::string> render_formula_svg(std::string_view tex, bool display);

// The Mermaid diagram drawn for a light page; the error is the renderer's or the SVG reading's.
orv::Result<std::string> render_diagram_svg(std::string_view source);

}  // namespace orv_zivu::output
