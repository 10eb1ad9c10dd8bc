// Flowchart node shapes: the size a label needs in each shape, the Graphviz outline that edges
// are clipped at, where the label sits, and the SVG of the shape.
#pragma once

#include <orv_mermaid/model.hpp>
#include <orv_mermaid/svg.hpp>

#include <string>

namespace orv_mermaid {

struct ShapeSize {
  double w = 0, h = 0;
};

ShapeSize shape_size(NodeShape shape, double text_w, double text_h);
std::string layout_shape(NodeShape shape);
// Symbols (a junction dot, a fork bar, an hourglass, ...) are drawn without their label.
bool shape_shows_label(NodeShape shape);
// Where the label's centre lies from the centre of the shape's box.
Point label_offset(NodeShape shape, const Box& b);
// `fill`, `stroke` and `extra` (a style attribute) are already escaped.
std::string shape_svg(NodeShape shape, const Box& b, const std::string& fill, const std::string& stroke,
                      const std::string& extra);

}  // namespace orv_mermaid
