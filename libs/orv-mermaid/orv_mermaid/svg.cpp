#include <orv_mermaid/svg.hpp>

#include <fmt/format.h>

#include <cmath>

namespace orv_mermaid {

std::string num(double v) {
  if (!std::isfinite(v)) v = 0;
  double r = std::round(v * 100) / 100;
  if (r == 0) r = 0;  // no "-0"
  std::string s = fmt::format("{:.2f}", r);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // XML 1.0 has no place for other control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += ' ';
        else out += c;
    }
  }
  return out;
}

std::string points(const std::vector<Point>& pts) {
  std::string s;
  for (const Point& p : pts) {
    if (!s.empty()) s += ' ';
    s += num(p.x) + "," + num(p.y);
  }
  return s;
}

std::string style_text(const StyleProps& props) {
  std::string s;
  for (const auto& [k, v] : props) {
    if (k == "color") continue;  // text colour, applied to the label
    s += k + ":" + v + ";";
  }
  return s;
}

std::string prop(const StyleProps& props, std::string_view key, std::string fallback) {
  for (const auto& [k, v] : props)
    if (k == key) return v;
  return fallback;
}

void Svg::text(double x, double top, std::string_view text, std::string_view anchor, double size, double line_height,
               double ascent, std::string_view colour, bool bold, std::string_view extra) {
  std::size_t start = 0;
  int i = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty()) {
      out += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"{}\" font-size=\"{}\" fill=\"{}\"{}{}>{}</text>\n", num(x),
                         num(top + i * line_height + ascent), anchor, num(size), escape(colour),
                         bold ? " font-weight=\"bold\"" : "", extra, escape(line));
    }
    ++i;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

}  // namespace orv_mermaid
