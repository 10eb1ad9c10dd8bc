/*
 * Turns numbers, labels, point lists and style properties into SVG text. Svg::text builds on the
 * free functions: coordinates and sizes go through num, label text and colour through escape,
 * while anchor and extra are inserted as given. Each finished element is appended to the out
 * string, so elements stand in the order of the calls. Emphasis marks must still be in a label
 * when it reaches Svg::text, because that is where they become tspans.
 */
#include <orv_mermaid/svg.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace orv_mermaid {

// NaN and the infinities come out as "0", so a coordinate is always a plain decimal: 3.14159 gives
// "3.14", 2.5 gives "2.5".
std::string num(double v) {
  if (!std::isfinite(v)) v = 0;
  double r = std::round(v * 100) / 100;
  if (r == 0) r = 0;  // no "-0"
  // The fixed two decimals guarantee a point, which stops the zero stripping: 100 becomes "100.00"
  // and then "100", never "1".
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

// Keys and values are written unescaped, so they must not hold a quote; parse_style lets none
// through.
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
  // Emphasis marks open and close runs drawn bold or italic; a run open at a line's end goes on
  // in the next line.
  int strong = 0, em = 0;
  std::size_t start = 0;
  int i = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string content, run;
    bool shown = false;
    // Writes the run with the current strong and em counts, so it has to be called before a mark
    // changes them.
    auto flush = [&] {
      if (run.empty()) return;
      shown = true;
      // Spaces at a styled run's ends stand outside it: some readers drop them at a tspan's edge.
      std::size_t lead = run.find_first_not_of(' '), tail = run.find_last_not_of(' ');
      if ((strong > 0 || em > 0) && lead != std::string::npos)
        content += run.substr(0, lead) +
                   fmt::format("<tspan{}{}>{}</tspan>", strong > 0 ? " font-weight=\"bold\"" : "", em > 0 ? " font-style=\"italic\"" : "",
                               escape(run.substr(lead, tail - lead + 1))) +
                   run.substr(tail + 1);
      else
        content += escape(run);
      run.clear();
    };
    for (char c : line) {
      if (!is_emphasis_mark(c)) {
        run += c;
        continue;
      }
      flush();
      // An off mark with nothing open is ignored, since the counts stop at zero.
      if (c == kStrongOn) ++strong;
      else if (c == kStrongOff) strong = std::max(0, strong - 1);
      else if (c == kEmphasisOn) ++em;
      else em = std::max(0, em - 1);
    }
    flush();
    // A line that is empty or holds only marks gives no element, yet i still grows, so its height
    // is kept. With top 10, line height 20 and ascent 15, the second line's baseline is at 45.
    if (shown) {
      out += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"{}\" font-size=\"{}\" fill=\"{}\"{}{}>{}</text>\n", num(x),
                         num(top + i * line_height + ascent), anchor, num(size), escape(colour),
                         bold ? " font-weight=\"bold\"" : "", extra, content);
    }
    ++i;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

}  // namespace orv_mermaid
