/*
 * Turns a flowchart node's shape and the size of its text into a box, and later that box into SVG.
 * The same shape value picks a case in each step: first the box size and the shape name for the
 * layout, then the shift of the label and the drawn outline inside the placed box. The steps share
 * no state but the constants below, so room added when sizing has to be taken up by the same
 * amount when drawing and when shifting the label. Small symbols have fixed sizes and show no
 * label.
 */
#include <orv_mermaid/node_shapes.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace orv_mermaid {

namespace {

// Room on each side of the text, so a plain box grows by twice these: text of 60 by 18 gets a box
// of 90 by 36. The triangle's label shift also counts on kPadY.
constexpr double kPadX = 15, kPadY = 9;
constexpr double kWave = 5;    // height of a document's wavy edge
constexpr double kInset = 10;  // the lines of lined, divided and window-pane shapes
constexpr double kStack = 5;   // the step between the sheets of a stack
constexpr double kSlope = 10;  // the rise of a sloped top

// The vertical radius of a cylinder's arcs. It grows with the width and stops at 12, reached at a
// width of 100; a width of 50 gives 8. Sizing, label shift and drawing each work it out again from
// the width, which sizing leaves unchanged for cylinders, so the three agree.
double cylinder_cap(double w) { return std::min(12.0, w * 0.08 + 4); }

}  // namespace

// `tw` and `th` are the text's width and height without padding. The result is the whole bounding
// box, with slants, arcs, stack steps and inner lines included, because shape_svg draws within the
// box and adds nothing outside it but half the stroke.
ShapeSize shape_size(NodeShape shape, double tw, double th) {
  const double px = kPadX, py = kPadY;
  double h = th + 2 * py, w = tw + 2 * px;
  using S = NodeShape;
  // There is no default case, so a compiler can warn when a new shape is missing here.
  switch (shape) {
    case S::Rect:
    case S::DataStore:
    case S::Round:
    case S::DividedRect:
    case S::TaggedRect: return {w, shape == S::DividedRect ? h + kInset : h};
    // The round ends have a radius of h / 2 each, which leaves a straight middle of tw + px.
    case S::Stadium: return {tw + h + px, h};
    case S::Subroutine: return {w + 16, h};
    case S::Asymmetric: return {w + h / 2, h};
    case S::Cylinder: return {w, h + 2 * cylinder_cap(w)};
    case S::LinedCylinder: return {w, h + 3 * cylinder_cap(w)};
    case S::Circle: {
      double d = std::max(tw, th) + 2 * py + 6;
      return {d, d};
    }
    // Ten more than the plain circle, five on each side. The inner ring is drawn five inside the
    // outer one, so it has the size a Circle would get for the same text.
    case S::DoubleCircle: {
      double d = std::max(tw, th) + 2 * py + 16;
      return {d, d};
    }
    case S::Rhombus: {
      double dh = th + 2 * 26;
      // At the top and bottom edge of the text a diamond is only (1 - th / dh) of its full width,
      // so the text's width is divided by that share. Text of 60 by 52 gives dh = 104, a share of
      // one half and dw = 60 / 0.5 + 20 = 140. As dh exceeds th by 52, the divisor stays above
      // zero.
      double dw = tw / (1 - th / dh) + 20;
      return {std::max(dw, dh), dh};
    }
    case S::Hexagon:
    case S::Parallelogram:
    case S::ParallelogramAlt:
    case S::Trapezoid:
    case S::TrapezoidAlt:
    // Slanted or round sides take h / 2 at each end. Text of 60 by 18 has w = 90 and h = 36, so
    // the box is 126 wide and the middle 90 stay free for the padded text.
    case S::CurvedTrapezoid: return {w + h, h};
    case S::NotchedRect:
    case S::NotchedPentagon:
    case S::BraceLeft:
    case S::BraceRight:
    case S::LinedRect: return {w + kInset, h};
    case S::Braces: return {w + 2 * kInset, h};
    case S::Delay:
    case S::HorizontalCylinder:
    case S::BowTieRect: return {w + h / 2, h};
    case S::Document:
    case S::TaggedDocument:
    case S::Flag: return {w, h + 2 * kWave};
    case S::LinedDocument: return {w + kInset, h + 2 * kWave};
    case S::StackedDocument: return {w + 2 * kStack, h + 2 * kWave + 2 * kStack};
    case S::StackedRect: return {w + 2 * kStack, h + 2 * kStack};
    case S::WindowPane: return {w + kInset, h + kInset};
    case S::SlopedRect: return {w, h + kSlope};
    // The label stands in the wide half, where the triangle is at least as wide as the text.
    case S::Triangle:
    // At half its height a triangle is half as wide as its base, here tw + px. The half that holds
    // the text is th + 1.5 * py high. label_offset works th back out of this height, so the two
    // formulas must change together.
    case S::FlippedTriangle: return {2 * (tw + px), 2 * (th + py) + py};
    case S::TextBlock: return {tw + 10, th + 6};
    case S::Hourglass: return {30, 30};
    case S::Bolt: return {24, 44};
    case S::ForkBar: return {70, 10};
    case S::FilledCircle: return {10, 10};
    case S::SmallCircle: return {16, 16};
    case S::FramedCircle: return {18, 18};
    case S::CrossedCircle: return {30, 30};
  }
  return {w, h};
}

// The names are Graphviz's node shapes, so that edges can end on an outline close to the drawn
// one. Shapes without a close match, cylinders and hexagons among them, count as their bounding
// box, and so does a shape added without a case here.
std::string layout_shape(NodeShape shape) {
  switch (shape) {
    case NodeShape::Circle:
    case NodeShape::DoubleCircle:
    case NodeShape::FilledCircle:
    case NodeShape::SmallCircle:
    case NodeShape::FramedCircle:
    case NodeShape::CrossedCircle: return "circle";
    case NodeShape::Rhombus: return "diamond";
    case NodeShape::Triangle: return "triangle";
    case NodeShape::FlippedTriangle: return "invtriangle";
    default: return "box";
  }
}

// The shapes that answer false are the ones to which shape_size gives a fixed size whatever the
// text, so a label would not fit in them.
bool shape_shows_label(NodeShape shape) {
  switch (shape) {
    case NodeShape::Hourglass:
    case NodeShape::Bolt:
    case NodeShape::ForkBar:
    case NodeShape::FilledCircle:
    case NodeShape::SmallCircle:
    case NodeShape::FramedCircle:
    case NodeShape::CrossedCircle: return false;
    default: return true;
  }
}

// How far the label's centre moves from the centre of the box, with y growing downwards. It
// expects a box sized by shape_size, since it undoes the uneven room added there.
Point label_offset(NodeShape shape, const Box& b) {
  using S = NodeShape;
  switch (shape) {
    // The top arc dips by one cap in the middle and the bottom arc bulges by one. The free room is
    // therefore centred one cap below the box's centre in the middle and level with it at the
    // sides; half a cap lies between the two.
    case S::Cylinder: return {0, cylinder_cap(b.w) / 2};
    case S::LinedCylinder: return {0, cylinder_cap(b.w)};
    case S::Document:
    // Moving up by kWave leaves all of the added 2 * kWave under the text, where the wave runs.
    case S::TaggedDocument: return {0, -kWave};
    case S::LinedDocument: return {kInset / 2, -kWave};
    // The front sheet is the lower left one. Its centre lies kStack left of and below the box's
    // centre, and the text then moves up by kWave as in a single document.
    case S::StackedDocument: return {-kStack, kStack - kWave};
    case S::StackedRect: return {-kStack, kStack};
    case S::DividedRect: return {0, kInset / 2};
    case S::WindowPane: return {kInset / 2, kInset / 2};
    case S::LinedRect: return {kInset / 2, 0};
    case S::SlopedRect: return {0, kSlope / 2};
    // Gives back th / 2, which puts the text's top edge at half the triangle's height. With th =
    // 20 the box is 67 high, and 67 / 4 - 27 / 4 = 10.
    case S::Triangle: return {0, b.h / 4 - 3 * kPadY / 4};
    case S::FlippedTriangle: return {0, -(b.h / 4 - 3 * kPadY / 4)};
    default: return {0, 0};
  }
}

namespace {

// `extra` follows the last attribute directly, so text that is not empty must begin with a space.
// The same holds for the other elements that take it.
std::string poly(const std::vector<Point>& pts, const std::string& fill, const std::string& stroke, const std::string& extra) {
  return fmt::format("<polygon points=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n", points(pts), fill, stroke, extra);
}

// The outline of a sheet with a wavy lower edge.
std::string document_path(double x, double y, double w, double h) {
  // The level the wave swings about. The control points lie 2 * kWave off it, but the curve itself
  // strays only about 2.9, so it stays inside the box, whose lower edge is kWave below.
  double base = y + h - kWave;
  return fmt::format("M{},{} H{} V{} C{},{} {},{} {},{} Z", num(x), num(y), num(x + w), num(base), num(x + w * 0.75),
                     num(base - 2 * kWave), num(x + w * 0.25), num(base + 2 * kWave), num(x), num(base));
}

}  // namespace

// The main outline carries `extra`, while added inner lines and rings do not. Elements are joined
// in painting order, later ones on top.
std::string shape_svg(NodeShape shape, const Box& b, const std::string& fill, const std::string& stroke,
                      const std::string& extra) {
  double x = b.x, y = b.y, w = b.w, h = b.h;
  auto rect_at = [&](double rx, double ry, double rw, double rh, double radius) {
    return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n",
                       num(rx), num(ry), num(rw), num(rh), num(radius), fill, stroke, extra);
  };
  auto rect = [&](double radius) { return rect_at(x, y, w, h, radius); };
  auto outline = [&](const std::string& d) {
    return fmt::format("<path d=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n", d, fill, stroke, extra);
  };
  // Without a fill, so that lines laid over an outline do not cover its paint.
  auto lines = [&](const std::string& d) {
    return fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\"/>\n", d, stroke);
  };
  auto circle = [&](double r, const std::string& paint, const std::string& rim, const std::string& more) {
    return fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n", num(b.cx()), num(b.cy()),
                       num(r), paint, rim, more);
  };
  // A curly brace standing at `bx`, its point towards `dir` (-1 left, 1 right).
  auto brace = [&](double bx, double dir) {
    // The brace is kInset wide in all, half on each side of `bx`. Holding `q` to a quarter of the
    // height keeps the straight pieces from running backwards on a low box.
    double d = kInset / 2 * dir, q = std::min(6.0, h / 4);
    return fmt::format("M{},{} Q{},{} {},{} V{} Q{},{} {},{} Q{},{} {},{} V{} Q{},{} {},{}", num(bx - d), num(y), num(bx), num(y),
                       num(bx), num(y + q), num(y + h / 2 - q), num(bx), num(y + h / 2), num(bx + d), num(y + h / 2), num(bx),
                       num(y + h / 2), num(bx), num(y + h / 2 + q), num(y + h - q), num(bx), num(y + h), num(bx - d), num(y + h));
  };
  // Comments have no box of their own: an unstroked one keeps their place (and their style).
  auto bare = [&] {
    return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"none\"{}/>\n", num(x), num(y), num(w),
                       num(h), extra);
  };
  using S = NodeShape;
  switch (shape) {
    case S::Rect: return rect(0);
    case S::Round: return rect(6);
    case S::Stadium: return rect(h / 2);
    case S::Subroutine: return rect(0) + lines(fmt::format("M{},{} V{} M{},{} V{}", num(x + 8), num(y), num(y + h), num(x + w - 8), num(y), num(y + h)));
    case S::Asymmetric: return poly({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x + h / 2, y + h / 2}}, fill, stroke, extra);
    case S::Cylinder:
    case S::LinedCylinder: {
      double rx = w / 2, ry = cylinder_cap(w);
      std::string out = outline(fmt::format("M{},{} A{},{} 0 0 0 {},{} V{} A{},{} 0 0 1 {},{} Z", num(x), num(y + ry), num(rx), num(ry),
                                            num(x + w), num(y + ry), num(y + h - ry), num(rx), num(ry), num(x), num(y + h - ry)));
      out += lines(fmt::format("M{},{} A{},{} 0 0 0 {},{}", num(x), num(y + ry), num(rx), num(ry), num(x + w), num(y + ry)));
      if (shape == S::LinedCylinder)
        out += lines(fmt::format("M{},{} A{},{} 0 0 0 {},{}", num(x), num(y + 2 * ry), num(rx), num(ry), num(x + w), num(y + 2 * ry)));
      return out;
    }
    case S::HorizontalCylinder: {
      double rx = h / 4, ry = h / 2;
      return outline(fmt::format("M{},{} H{} A{},{} 0 0 1 {},{} H{} A{},{} 0 0 1 {},{} Z", num(x + rx), num(y), num(x + w - rx), num(rx),
                                 num(ry), num(x + w - rx), num(y + h), num(x + rx), num(rx), num(ry), num(x + rx), num(y))) +
             lines(fmt::format("M{},{} A{},{} 0 0 0 {},{}", num(x + w - rx), num(y), num(rx), num(ry), num(x + w - rx), num(y + h)));
    }
    case S::Circle: return circle(w / 2, fill, stroke, extra);
    case S::DoubleCircle: return circle(w / 2, fill, stroke, extra) + circle(w / 2 - 5, "none", stroke, "");
    case S::Rhombus: return poly({{x + w / 2, y}, {x + w, y + h / 2}, {x + w / 2, y + h}, {x, y + h / 2}}, fill, stroke, extra);
    case S::Hexagon: {
      double s = h / 2;
      return poly({{x + s, y}, {x + w - s, y}, {x + w, y + h / 2}, {x + w - s, y + h}, {x + s, y + h}, {x, y + h / 2}}, fill, stroke, extra);
    }
    case S::Parallelogram: return poly({{x + h / 2, y}, {x + w, y}, {x + w - h / 2, y + h}, {x, y + h}}, fill, stroke, extra);
    case S::ParallelogramAlt: return poly({{x, y}, {x + w - h / 2, y}, {x + w, y + h}, {x + h / 2, y + h}}, fill, stroke, extra);
    case S::Trapezoid: return poly({{x + h / 2, y}, {x + w - h / 2, y}, {x + w, y + h}, {x, y + h}}, fill, stroke, extra);
    case S::TrapezoidAlt: return poly({{x, y}, {x + w, y}, {x + w - h / 2, y + h}, {x + h / 2, y + h}}, fill, stroke, extra);
    case S::NotchedRect: {
      // The cut shrinks on a low box so that it never goes past half the height.
      double c = std::min(kInset, h / 2);
      return poly({{x + c, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y + c}}, fill, stroke, extra);
    }
    case S::NotchedPentagon: {
      double c = std::min(kInset, h / 3);
      return poly({{x + c, y}, {x + w - c, y}, {x + w, y + c}, {x + w, y + h}, {x, y + h}, {x, y + c}}, fill, stroke, extra);
    }
    // The corner order makes two sides cross in the centre, which gives two triangles. Swapping
    // the last two points would draw a plain rectangle.
    case S::Hourglass: return poly({{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}}, fill, stroke, extra);
    case S::Bolt:
      return poly({{x + w * 0.65, y}, {x + w * 0.1, y + h * 0.55}, {x + w * 0.45, y + h * 0.55}, {x + w * 0.3, y + h},
                   {x + w * 0.9, y + h * 0.4}, {x + w * 0.55, y + h * 0.4}},
                  fill, stroke, extra);
    case S::BraceLeft: return bare() + lines(brace(x + kInset / 2, -1));
    case S::BraceRight: return bare() + lines(brace(x + w - kInset / 2, 1));
    case S::Braces: return bare() + lines(brace(x + kInset / 2, -1) + " " + brace(x + w - kInset / 2, 1));
    case S::Delay: {
      double r = h / 2;
      return outline(fmt::format("M{},{} H{} A{},{} 0 0 1 {},{} H{} Z", num(x), num(y), num(x + w - r), num(r), num(r), num(x + w - r),
                                 num(y + h), num(x)));
    }
    case S::CurvedTrapezoid: {
      double r = h / 2;
      return outline(fmt::format("M{},{} H{} A{},{} 0 0 1 {},{} H{} L{},{} Z", num(x + r), num(y), num(x + w - r), num(r), num(r),
                                 num(x + w - r), num(y + h), num(x + r), num(x), num(y + h / 2)));
    }
    case S::BowTieRect: {
      // Both sides bend to the left: the left one bulges out to x, the right one cuts in by h / 4.
      // The h / 2 added to the width pays for the two.
      double rx = h / 4, ry = h / 2;
      return outline(fmt::format("M{},{} H{} A{},{} 0 0 0 {},{} H{} A{},{} 0 0 1 {},{} Z", num(x + rx), num(y), num(x + w), num(rx),
                                 num(ry), num(x + w), num(y + h), num(x + rx), num(rx), num(ry), num(x + rx), num(y)));
    }
    case S::DividedRect: return rect(0) + lines(fmt::format("M{},{} H{}", num(x), num(y + kInset), num(x + w)));
    case S::LinedRect: return rect(0) + lines(fmt::format("M{},{} V{}", num(x + kInset), num(y), num(y + h)));
    case S::WindowPane:
      return rect(0) + lines(fmt::format("M{},{} V{} M{},{} H{}", num(x + kInset), num(y), num(y + h), num(x), num(y + kInset), num(x + w)));
    case S::TaggedRect: {
      double t = std::min(12.0, h / 3);
      return rect(0) + lines(fmt::format("M{},{} L{},{}", num(x + w - t), num(y + h), num(x + w), num(y + h - t)));
    }
    case S::StackedRect: {
      double sw = w - 2 * kStack, sh = h - 2 * kStack;
      // The back sheet comes first and the front one last, since later elements cover earlier
      // ones.
      return rect_at(x + 2 * kStack, y, sw, sh, 0) + rect_at(x + kStack, y + kStack, sw, sh, 0) + rect_at(x, y + 2 * kStack, sw, sh, 0);
    }
    case S::SlopedRect: return poly({{x, y + kSlope}, {x + w, y}, {x + w, y + h}, {x, y + h}}, fill, stroke, extra);
    case S::Document: return outline(document_path(x, y, w, h));
    case S::LinedDocument:
      return outline(document_path(x, y, w, h)) + lines(fmt::format("M{},{} V{}", num(x + kInset), num(y), num(y + h - kWave)));
    case S::TaggedDocument: {
      double t = std::min(12.0, h / 3), base = y + h - kWave;
      return outline(document_path(x, y, w, h)) + lines(fmt::format("M{},{} L{},{}", num(x + w - t), num(base), num(x + w), num(base - t)));
    }
    case S::StackedDocument: {
      double sw = w - 2 * kStack, sh = h - 2 * kStack;
      return outline(document_path(x + 2 * kStack, y, sw, sh)) + outline(document_path(x + kStack, y + kStack, sw, sh)) +
             outline(document_path(x, y + 2 * kStack, sw, sh));
    }
    case S::Flag: {
      // The upper and lower edges bend the same way at each x, up on the left and down on the
      // right, so the flag keeps its height along its width.
      double top = y + kWave, base = y + h - kWave;
      return outline(fmt::format("M{},{} C{},{} {},{} {},{} V{} C{},{} {},{} {},{} Z", num(x), num(top), num(x + w * 0.25), num(top - 2 * kWave),
                                 num(x + w * 0.75), num(top + 2 * kWave), num(x + w), num(top), num(base), num(x + w * 0.75),
                                 num(base + 2 * kWave), num(x + w * 0.25), num(base - 2 * kWave), num(x), num(base)));
    }
    case S::Triangle: return poly({{x + w / 2, y}, {x + w, y + h}, {x, y + h}}, fill, stroke, extra);
    case S::FlippedTriangle: return poly({{x, y}, {x + w, y}, {x + w / 2, y + h}}, fill, stroke, extra);
    // The symbols drawn in the line colour.
    case S::ForkBar:
      return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"2\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n", num(x),
                         num(y), num(w), num(h), stroke, stroke, extra);
    case S::FilledCircle:
    // Painted with the line colour, so the caller's `fill` has no effect. The two differ only in
    // the size shape_size gives them.
    case S::SmallCircle: return circle(w / 2, stroke, stroke, extra);
    case S::FramedCircle: return circle(w / 2, fill, stroke, extra) + circle(w / 2 - 4, stroke, "none", "");
    case S::CrossedCircle: {
      // A diagonal end lies on the rim when both its offsets are r * sqrt(0.5): a radius of 15
      // gives about 10.6.
      double r = w / 2, k = r * std::sqrt(0.5);
      return circle(r, fill, stroke, extra) + lines(fmt::format("M{},{} L{},{} M{},{} L{},{}", num(b.cx() - k), num(b.cy() - k), num(b.cx() + k),
                                                                num(b.cy() + k), num(b.cx() - k), num(b.cy() + k), num(b.cx() + k), num(b.cy() - k)));
    }
    case S::TextBlock: return bare();
    // A data flow's store: open at both ends, closed above and below.
    case S::DataStore:
      // The fill has no stroke of its own, because a stroked rectangle would close the sides as
      // well.
      return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"none\"{}/>\n", num(x), num(y), num(w), num(h),
                         fill, extra) +
             lines(fmt::format("M{},{} H{} M{},{} H{}", num(x), num(y), num(x + w), num(x), num(y + h), num(x + w)));
  }
  // Reached only by a value that has no case above, which is then drawn as a plain rectangle.
  return rect(0);
}

}  // namespace orv_mermaid
