// Mermaid text to SVG. Text stays text in the SVG, measured with the caller's font database.
// A source the renderer cannot draw gives an error text: a syntax error names its line, a kind
// it does not draw says so.
#pragma once

#include <orv_mermaid/fonts.hpp>
#include <orv_mermaid/model.hpp>
#include <orv_mermaid/svg.hpp>
#include <orv_mermaid/theme.hpp>

#include <orv/result.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orv_mermaid {

// What a drawing holds, for checks on its structure: the boxes of nodes and the ends of edges.
struct Skeleton {
  struct Node {
    std::string id, label;
    Box box;
  };
  struct Edge {
    std::string from, to, label;  // node or cluster ids
    Point start, end;
  };
  std::vector<Node> nodes;
  std::vector<Node> clusters;  // subgraphs, composite states, namespaces
  std::vector<Edge> edges;
  std::vector<std::string> texts;  // every text drawn
};

struct Drawing {
  std::string svg;
  double width = 0, height = 0;
  Skeleton skeleton;
};

// Draws a parsed diagram. An error here is the renderer's own fault on a diagram it could read.
orv::Result<Drawing> draw_diagram(const Diagram& diagram, const Theme& theme, const FontDatabase& fonts);

// Parses and draws. Parse errors keep their kind (InvalidInput, Unsupported); a failure while
// drawing a parsed diagram has the kind Other.
orv::Result<std::string> render_svg(std::string_view source, const Theme& theme, const FontDatabase& fonts);

}  // namespace orv_mermaid
