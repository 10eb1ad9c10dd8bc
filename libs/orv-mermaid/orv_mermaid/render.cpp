/*
 * Turns Mermaid source, or a diagram already parsed, into a complete SVG document. render_svg
 * parses and passes the result to draw_diagram, which picks the drawing function for the diagram's
 * kind and gets back a body in its own coordinates. draw_diagram then adds the margin and a
 * heading, moves the body and its skeleton by the same offset, and has svg_document wrap the
 * result. The point helpers and draw_mark serve line ends: the helpers find the direction a line
 * arrives from, and draw_mark places a shape along it.
 */
#include <orv_mermaid/render.hpp>

#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/parse.hpp>

#include <fmt/core.h>

#include <cmath>
#include <exception>

namespace orv_mermaid {

namespace {

constexpr double kPad = 8;

// Does to the skeleton what the translate group does to the SVG body, so that its boxes and edge
// ends match the final picture.
void shift(Skeleton& s, double dx, double dy) {
  for (auto* list : {&s.nodes, &s.clusters})
    for (Skeleton::Node& n : *list) {
      n.box.x += dx;
      n.box.y += dy;
    }
  for (Skeleton::Edge& e : s.edges) {
    e.start.x += dx;
    e.start.y += dy;
    e.end.x += dx;
    e.end.y += dy;
  }
}

}  // namespace

// Finds a point that gives the line's direction at its end, walking back past points within 0.5 of
// the end, whose direction would be unreliable. If none is far enough, it returns a point 1 above
// the end, which makes the direction downwards; an empty line gives the origin.
Point before_end(const std::vector<Point>& c) {
  if (c.size() < 2) return c.empty() ? Point{} : Point{c.back().x, c.back().y - 1};
  const Point& end = c.back();
  for (std::size_t i = c.size() - 1; i-- > 0;)
    if (std::hypot(c[i].x - end.x, c[i].y - end.y) > 0.5) return c[i];
  return Point{end.x, end.y - 1};
}

// Reversing the points makes the start the end, so the same search and fallbacks apply.
Point after_start(const std::vector<Point>& c) {
  std::vector<Point> r(c.rbegin(), c.rend());
  return before_end(r);
}

// Draws the mark with its front at or near tip, extending back towards from. Only the direction of
// from matters, not its distance.
void draw_mark(Svg& svg, Mark mark, Point tip, Point from, std::string_view stroke, std::string_view fill, double size) {
  double dx = tip.x - from.x, dy = tip.y - from.y;
  double len = std::hypot(dx, dy);
  // Coinciding points have no direction; pointing down avoids a division by zero.
  if (len < 1e-6) {
    dx = 0;
    dy = 1;
    len = 1;
  }
  dx /= len;
  dy /= len;
  double nx = -dy, ny = dx;  // normal
  // Maps a distance back from the tip and a distance sideways to a point. With the tip at (10,10)
  // and a line coming straight down, at(8, 3) is (7, 2).
  auto at = [&](double back, double side) { return Point{tip.x - dx * back + nx * side, tip.y - dy * back + ny * side}; };
  std::string s(escape(stroke)), f(escape(fill));
  switch (mark) {
    case Mark::Arrow:
      svg.add(fmt::format("<path d=\"M{} L{} L{} Z\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", points({tip}),
                          points({at(size, size * 0.45)}), points({at(size, -size * 0.45)}), s, s));
      break;
    case Mark::OpenArrow:
      svg.add(fmt::format("<path d=\"M{} L{} M{} L{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"/>\n",
                          points({at(size, size * 0.5)}), points({tip}), points({at(size, -size * 0.5)}), points({tip}), s));
      break;
    case Mark::HalfArrow:
      svg.add(fmt::format("<path d=\"M{} L{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"/>\n",
                          points({at(size, size * 0.5)}), points({tip}), s));
      break;
    // At size 10 the base lies 14 behind the tip and reaches 7 to each side.
    case Mark::Triangle:
      svg.add(fmt::format("<path d=\"M{} L{} L{} Z\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", points({tip}),
                          points({at(size * 1.4, size * 0.7)}), points({at(size * 1.4, -size * 0.7)}), f, s));
      break;
    // Both diamonds share one outline, 1.8 times size long and widest halfway; only the fill
    // differs.
    case Mark::Diamond:
    case Mark::FilledDiamond:
      svg.add(fmt::format("<path d=\"M{} L{} L{} L{} Z\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", points({tip}),
                          points({at(size * 0.9, size * 0.5)}), points({at(size * 1.8, 0)}), points({at(size * 0.9, -size * 0.5)}),
                          mark == Mark::FilledDiamond ? s : f, s));
      break;
    // The centre lies one radius behind the tip, so the circle just touches it.
    case Mark::Circle: {
      Point c = at(size * 0.45, 0);
      svg.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(c.x),
                          num(c.y), num(size * 0.45), f, s));
      break;
    }
    // The arms reach 0.4 of size from a centre 0.5 behind the tip, so the cross stops 0.1 of size
    // short of it.
    case Mark::Cross: {
      Point c = at(size * 0.5, 0);
      double r = size * 0.4;
      auto q = [&](double a, double b) { return Point{c.x + dx * a + nx * b, c.y + dy * a + ny * b}; };
      svg.add(fmt::format("<path d=\"M{} L{} M{} L{}\" stroke=\"{}\" stroke-width=\"2\"/>\n", points({q(-r, -r)}),
                          points({q(r, r)}), points({q(-r, r)}), points({q(r, -r)}), s));
      break;
    }
  }
}

// The body goes in as it is and must already be valid markup; the other strings are escaped here.
std::string svg_document(const Theme& theme, const std::string& family, double width, double height,
                         const std::string& title, const std::string& description, const std::string& body) {
  std::string out = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"0 0 {} {}\" "
      "font-family=\"{}, sans-serif\">\n",
      num(width), num(height), num(width), num(height), escape(family));
  if (!title.empty()) out += "<title>" + escape(title) + "</title>\n";
  if (!description.empty()) out += "<desc>" + escape(description) + "</desc>\n";
  // The background comes before the body because SVG paints in document order.
  out += fmt::format("<rect x=\"0\" y=\"0\" width=\"{}\" height=\"{}\" fill=\"{}\"/>\n", num(width), num(height), escape(theme.background));
  out += body;
  out += "</svg>\n";
  return out;
}

orv::Result<Drawing> draw_diagram(const Diagram& d, const Theme& theme, const FontDatabase& fonts) {
  if (!is_hex_colour(theme.background) || !is_hex_colour(theme.text))
    return orv::fail(orv::ErrorKind::InvalidInput, "the theme's background and text colours must be #rrggbb");
  // Exceptions from measuring or drawing become a result of kind Other; an error result from a
  // drawing function is returned unchanged.
  try {
    TextMeasurer measure(fonts, theme.font_family);
    Canvas c(theme, measure);
    orv::Result<Drawing> r;
    switch (d.kind) {
      case DiagramKind::Flowchart: r = draw_flowchart(d, c); break;
      case DiagramKind::Sequence: r = draw_sequence(d, c); break;
      case DiagramKind::Class: r = draw_class(d, c); break;
      case DiagramKind::State: r = draw_state(d, c); break;
      case DiagramKind::Er: r = draw_er(d, c); break;
      case DiagramKind::Pie: r = draw_pie(d, c); break;
      case DiagramKind::Gantt: r = draw_gantt(d, c); break;
    }
    if (!r) return r;
    Drawing body = std::move(*r);
    // Pie and Gantt diagrams get no heading here, though their title can still fill the SVG's
    // title element.
    bool own_title = d.kind == DiagramKind::Pie || d.kind == DiagramKind::Gantt;
    double title_h = 0, title_w = 0;
    Svg head;
    if (!own_title && !d.title.empty()) {
      TextSize ts = measure.measure(d.title, theme.font_size * 1.3, true);
      title_h = ts.height + 12;
      title_w = ts.width;
    }
    double width = std::max(body.width, title_w) + 2 * kPad;
    double height = body.height + title_h + 2 * kPad;
    // Centres the body under a wider title. A body 100 wide with a title 140 wide gives a width of
    // 156 and dx = 8 + (156 - 16 - 100) / 2 = 28.
    double dx = kPad + (width - 2 * kPad - body.width) / 2, dy = kPad + title_h;
    if (title_h > 0) {
      double s = theme.font_size * 1.3;
      head.text(width / 2, kPad, d.title, "middle", s, measure.line_height(s), measure.ascent(s), theme.text, true);
      // The heading is drawn outside the body, so it has to be added to the list of drawn texts
      // here.
      body.skeleton.texts.push_back(d.title);
    }
    std::string inner = head.out + fmt::format("<g transform=\"translate({},{})\">\n", num(dx), num(dy)) + body.svg + "</g>\n";
    shift(body.skeleton, dx, dy);
    Drawing out;
    out.width = width;
    out.height = height;
    // The accessible title wins over the visible one; if both are empty, no title element is
    // written.
    out.svg = svg_document(theme, measure.family(), width, height, d.acc_title.empty() ? d.title : d.acc_title, d.description, inner);
    out.skeleton = std::move(body.skeleton);
    return out;
  } catch (const std::exception& e) {
    return orv::fail(orv::ErrorKind::Other, "drawing failed: {}", e.what());
  }
}

// An error from either step is returned as it is; on success only the SVG text is kept and the
// skeleton is dropped.
orv::Result<std::string> render_svg(std::string_view source, const Theme& theme, const FontDatabase& fonts) {
  Diagram d = ORV_TRY(parse_diagram(source));
  Drawing drawing = ORV_TRY(draw_diagram(d, theme, fonts));
  return std::move(drawing.svg);
}

}  // namespace orv_mermaid
