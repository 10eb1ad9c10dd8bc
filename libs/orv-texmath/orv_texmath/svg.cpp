#include <orv_texmath/svg.hpp>

#include <fmt/format.h>

#include <cmath>

namespace orv_texmath {

std::string svg_number(double v) {
  if (!std::isfinite(v)) return "0";
  double r = std::round(v * 1000) / 1000;
  if (r == 0) r = 0;  // no "-0"
  std::string s = fmt::format("{:.3f}", r);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // Returned, not assigned over s: g++ 12 warns falsely on a literal assigned there.
  if (s == "-0") return std::string(1, '0');
  return s;
}

namespace {

std::string colour_attr(const char* name, std::uint32_t c) {
  std::string s = fmt::format(" {}=\"#{:06x}\"", name, c >> 8);
  const unsigned a = c & 0xFF;
  if (a != 0xFF) s += fmt::format(" {}-opacity=\"{}\"", name, svg_number(a / 255.0));
  return s;
}

}  // namespace

std::string write_svg(const Box& box, double px) {
  const double w = box.w * px, h = (box.h + box.d) * px;
  std::string out = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\">",
      svg_number(w), svg_number(h));
  const double top = box.h;
  for (const Piece& p : box.pieces) {
    const double x = p.x * px, y = (p.y + top) * px;
    switch (p.kind) {
      case Piece::Glyph: {
        const std::string& d = p.face->outline(p.glyph);
        if (d.empty()) break;
        const double s = p.scale * px / p.face->upem();
        out += fmt::format("<path{} transform=\"matrix({} 0 0 {} {} {})\" d=\"{}\"/>",
                           colour_attr("fill", p.colour), svg_number(s * 1000) == "0" ? fmt::format("{:.6f}", s) : fmt::format("{:.6g}", s),
                           fmt::format("{:.6g}", -s), svg_number(x), svg_number(y), d);
        break;
      }
      case Piece::Rect:
        out += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"{}/>", svg_number(x),
                           svg_number(y), svg_number(p.w * px), svg_number(p.h * px),
                           colour_attr("fill", p.colour));
        break;
      case Piece::Line:
        out += fmt::format(
            "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke-width=\"{}\" stroke-linecap=\"round\"{}/>",
            svg_number(x), svg_number(y), svg_number(x + p.w * px), svg_number(y + p.h * px),
            svg_number(p.scale * px), colour_attr("stroke", p.colour));
        break;
    }
  }
  out += "</svg>";
  return out;
}

}  // namespace orv_texmath
