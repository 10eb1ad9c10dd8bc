#include <orv_texmath/svg.hpp>

#include <fmt/format.h>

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

std::string write_svg(const Box& box, double px) {
  const double w = box.w * px, h = (box.h + box.d) * px;
  const Number width = shortest(w), height = shortest(h);
  std::string out;
  out.reserve(256 + box.pieces.size() * 160);
  fmt::format_to(std::back_inserter(out),
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\">",
                 width.view(), height.view());
  const double top = box.h;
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
