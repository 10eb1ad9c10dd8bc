#include <orv_texmath/svg.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

namespace orv_texmath {

namespace {

// A formula's SVG is mostly numbers, so each is written into the output where it goes, never
// through a string of its own.
struct Number {
  char text[32];
  std::size_t size = 0;
  std::string spill;  // a number too long for the text, which a formula's sizes never make
  std::string_view view() const { return spill.empty() ? std::string_view(text, size) : std::string_view(spill); }
};

Number shortest(double v) {
  Number n;
  if (!std::isfinite(v)) v = 0;
  const double thousandths = std::round(v * 1000);
  // Written as whole thousandths, which is what three decimals of the rounded value print; past
  // 2^53 thousandths a double has no such digits, and the general writer takes over.
  if (std::fabs(thousandths) < 9.0e15) {
    auto k = static_cast<long long>(thousandths);
    if (k == 0) {
      n.text[0] = '0';
      n.size = 1;
      return n;
    }
    const bool negative = k < 0;
    unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
    char digits[24];
    std::size_t d = 0;
    unsigned fraction = static_cast<unsigned>(u % 1000);
    for (unsigned long long whole = u / 1000; whole > 0 || d == 0; whole /= 10) digits[d++] = char('0' + whole % 10);
    if (negative) n.text[n.size++] = '-';
    while (d > 0) n.text[n.size++] = digits[--d];
    if (fraction != 0) {
      n.text[n.size++] = '.';
      for (unsigned place = 100; fraction != 0; place /= 10) {
        n.text[n.size++] = char('0' + fraction / place);
        fraction %= place;
      }
    }
    return n;
  }
  double r = thousandths / 1000;
  n.spill = fmt::format("{:.3f}", r);
  while (n.spill.back() == '0') n.spill.pop_back();
  if (n.spill.back() == '.') n.spill.pop_back();
  return n;
}

void put(std::string& out, double v) { out += shortest(v).view(); }

void put_colour(std::string& out, const char* name, std::uint32_t c) {
  static constexpr char hex[] = "0123456789abcdef";
  out += ' ';
  out += name;
  out += "=\"#";
  for (int shift = 28; shift >= 8; shift -= 4) out += hex[(c >> shift) & 0xF];
  out += '"';
  const unsigned a = c & 0xFF;
  if (a != 0xFF) {
    out += ' ';
    out += name;
    out += "-opacity=\"";
    put(out, a / 255.0);
    out += '"';
  }
}

}  // namespace

std::string svg_number(double v) { return std::string(shortest(v).view()); }

Extent drawn_extent(const Box& box) {
  Extent e{0, -box.h, std::max(box.w, 0.0), box.d};
  auto add = [&](double x, double y) {
    e.x0 = std::min(e.x0, x);
    e.y0 = std::min(e.y0, y);
    e.x1 = std::max(e.x1, x);
    e.y1 = std::max(e.y1, y);
  };
  for (const Piece& p : box.pieces) {
    switch (p.kind) {
      case Piece::Glyph: {
        const GlyphMetrics m = p.face->metrics(p.glyph);
        if (m.left == m.right && m.height == -m.depth) break;  // a glyph of no ink
        add(p.x + m.left * p.scale, p.y - m.height * p.scale);
        add(p.x + m.right * p.scale, p.y + m.depth * p.scale);
        break;
      }
      case Piece::Rect:
        add(p.x, p.y);
        add(p.x + p.w, p.y + p.h);
        break;
      case Piece::Line: {
        const double half = p.scale / 2;
        add(std::min(p.x, p.x + p.w) - half, std::min(p.y, p.y + p.h) - half);
        add(std::max(p.x, p.x + p.w) + half, std::max(p.y, p.y + p.h) + half);
        break;
      }
    }
  }
  return e;
}

std::string write_svg(const Box& box, double px) {
  const double top = box.h;
  const Extent e = drawn_extent(box);
  const Number left = shortest(e.x0 * px), up = shortest((e.y0 + top) * px);
  const Number width = shortest(std::max(0.0, (e.x1 - e.x0) * px)), height = shortest(std::max(0.0, (e.y1 - e.y0) * px));
  std::string out;
  out.reserve(256 + box.pieces.size() * 160);
  fmt::format_to(std::back_inserter(out),
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"{2} {3} {0} {1}\">",
                 width.view(), height.view(), left.view(), up.view());
  // Glyphs of one size share their scale, whose six digits are the dearest number to write.
  double scale_of_text = std::nan("");
  std::string scale_text;
  for (const Piece& p : box.pieces) {
    const double x = p.x * px, y = (p.y + top) * px;
    switch (p.kind) {
      case Piece::Glyph: {
        const std::string& d = p.face->outline(p.glyph);
        if (d.empty()) break;
        const double s = p.scale * px / p.face->upem();
        out += "<path";
        put_colour(out, "fill", p.colour);
        out += " transform=\"matrix(";
        if (!(s == scale_of_text)) {
          scale_of_text = s;
          scale_text.clear();
          // A scale too small for three decimals keeps six, so that the glyph does not vanish.
          if (shortest(s * 1000).view() == "0") fmt::format_to(std::back_inserter(scale_text), "{:.6f}", s);
          else fmt::format_to(std::back_inserter(scale_text), "{:.6g}", s);
          fmt::format_to(std::back_inserter(scale_text), " 0 0 {:.6g} ", -s);
        }
        out += scale_text;
        put(out, x);
        out += ' ';
        put(out, y);
        out += ")\" d=\"";
        out += d;
        out += "\"/>";
        break;
      }
      case Piece::Rect:
        if (!(p.w > 0 && p.h > 0)) break;  // a rule of no size draws nothing, as in TeX
        out += "<rect x=\"";
        put(out, x);
        out += "\" y=\"";
        put(out, y);
        out += "\" width=\"";
        put(out, p.w * px);
        out += "\" height=\"";
        put(out, p.h * px);
        out += '"';
        put_colour(out, "fill", p.colour);
        out += "/>";
        break;
      case Piece::Line:
        out += "<line x1=\"";
        put(out, x);
        out += "\" y1=\"";
        put(out, y);
        out += "\" x2=\"";
        put(out, x + p.w * px);
        out += "\" y2=\"";
        put(out, y + p.h * px);
        out += "\" stroke-width=\"";
        put(out, p.scale * px);
        out += "\" stroke-linecap=\"round\"";
        put_colour(out, "stroke", p.colour);
        out += "/>";
        break;
    }
  }
  out += "</svg>";
  return out;
}

}  // namespace orv_texmath
