#include <orv_mermaid/node_shapes.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv_mermaid {

ShapeSize shape_size(NodeShape shape, double tw, double th) {
  const double px = 15, py = 9;
  double h = th + 2 * py;
  switch (shape) {
    case NodeShape::Rect:
    case NodeShape::Round: return {tw + 2 * px, h};
    case NodeShape::Stadium: return {tw + h + px, h};
    case NodeShape::Subroutine: return {tw + 2 * px + 16, h};
    case NodeShape::Asymmetric: return {tw + 2 * px + h / 2, h};
    case NodeShape::Cylinder: {
      double w = tw + 2 * px;
      double ry = std::min(12.0, w * 0.08 + 4);
      return {w, h + 2 * ry};
    }
    case NodeShape::Circle: {
      double d = std::max(tw, th) + 2 * py + 6;
      return {d, d};
    }
    case NodeShape::DoubleCircle: {
      double d = std::max(tw, th) + 2 * py + 16;
      return {d, d};
    }
    case NodeShape::Rhombus: {
      double dh = th + 2 * 26;
      double dw = tw / (1 - th / dh) + 20;
      return {std::max(dw, dh), dh};
    }
    case NodeShape::Hexagon: return {tw + 2 * px + h, h};
    case NodeShape::Parallelogram:
    case NodeShape::ParallelogramAlt:
    case NodeShape::Trapezoid:
    case NodeShape::TrapezoidAlt: return {tw + 2 * px + h, h};
  }
  return {tw + 2 * px, h};
}

std::string layout_shape(NodeShape shape) {
  switch (shape) {
    case NodeShape::Circle:
    case NodeShape::DoubleCircle: return "circle";
    case NodeShape::Rhombus: return "diamond";
    default: return "box";
  }
}

namespace {
std::string poly(const std::vector<Point>& pts, const std::string& fill, const std::string& stroke, const std::string& extra) {
  return fmt::format("<polygon points=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n", points(pts), fill, stroke, extra);
}
}  // namespace

std::string shape_svg(NodeShape shape, const Box& b, const std::string& fill, const std::string& stroke,
                      const std::string& extra) {
  double x = b.x, y = b.y, w = b.w, h = b.h;
  auto rect = [&](double rx) {
    return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n",
                       num(x), num(y), num(w), num(h), num(rx), fill, stroke, extra);
  };
  switch (shape) {
    case NodeShape::Rect: return rect(0);
    case NodeShape::Round: return rect(6);
    case NodeShape::Stadium: return rect(h / 2);
    case NodeShape::Subroutine:
      return rect(0) + fmt::format("<path d=\"M{},{} V{} M{},{} V{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                                   num(x + 8), num(y), num(y + h), num(x + w - 8), num(y), num(y + h), stroke);
    case NodeShape::Asymmetric:
      return poly({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x + h / 2, y + h / 2}}, fill, stroke, extra);
    case NodeShape::Cylinder: {
      double rx = w / 2, ry = std::min(12.0, w * 0.08 + 4);
      return fmt::format(
          "<path d=\"M{},{} A{},{} 0 0 0 {},{} V{} A{},{} 0 0 1 {},{} Z\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n"
          "<path d=\"M{},{} A{},{} 0 0 0 {},{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\"/>\n",
          num(x), num(y + ry), num(rx), num(ry), num(x + w), num(y + ry), num(y + h - ry), num(rx), num(ry), num(x),
          num(y + h - ry), fill, stroke, extra, num(x), num(y + ry), num(rx), num(ry), num(x + w), num(y + ry), stroke);
    }
    case NodeShape::Circle:
      return fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n", num(b.cx()),
                         num(b.cy()), num(w / 2), fill, stroke, extra);
    case NodeShape::DoubleCircle:
      return fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n"
                         "<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                         num(b.cx()), num(b.cy()), num(w / 2), fill, stroke, extra, num(b.cx()), num(b.cy()), num(w / 2 - 5), stroke);
    case NodeShape::Rhombus:
      return poly({{x + w / 2, y}, {x + w, y + h / 2}, {x + w / 2, y + h}, {x, y + h / 2}}, fill, stroke, extra);
    case NodeShape::Hexagon: {
      double s = h / 2;
      return poly({{x + s, y}, {x + w - s, y}, {x + w, y + h / 2}, {x + w - s, y + h}, {x + s, y + h}, {x, y + h / 2}}, fill, stroke, extra);
    }
    case NodeShape::Parallelogram:
      return poly({{x + h / 2, y}, {x + w, y}, {x + w - h / 2, y + h}, {x, y + h}}, fill, stroke, extra);
    case NodeShape::ParallelogramAlt:
      return poly({{x, y}, {x + w - h / 2, y}, {x + w, y + h}, {x + h / 2, y + h}}, fill, stroke, extra);
    case NodeShape::Trapezoid:
      return poly({{x + h / 2, y}, {x + w - h / 2, y}, {x + w, y + h}, {x, y + h}}, fill, stroke, extra);
    case NodeShape::TrapezoidAlt:
      return poly({{x, y}, {x + w, y}, {x + w - h / 2, y + h}, {x + h / 2, y + h}}, fill, stroke, extra);
  }
  return rect(0);
}

}  // namespace orv_mermaid
