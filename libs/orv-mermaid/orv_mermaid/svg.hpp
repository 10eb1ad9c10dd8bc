// A small SVG writer: fixed number format and escaped text, so the same drawing gives the same
// bytes.
#pragma once

#include <orv_mermaid/model.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orv_mermaid {

struct Point {
  double x = 0, y = 0;
};
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  double cx() const { return x + w / 2; }
  double cy() const { return y + h / 2; }
};

std::string num(double v);
std::string escape(std::string_view text);
std::string points(const std::vector<Point>& pts);
// Style properties as an SVG style attribute value (empty when none apply).
std::string style_text(const StyleProps& props);
// A value of the properties, or the fallback.
std::string prop(const StyleProps& props, std::string_view key, std::string fallback);

class Svg {
 public:
  std::string out;

  void add(std::string_view s) { out += s; }
  // Draws each line of `text` centred on x (anchor "middle"), or starting at x ("start") or
  // ending at x ("end"); `top` is the top of the first line box.
  void text(double x, double top, std::string_view text, std::string_view anchor, double size, double line_height,
            double ascent, std::string_view colour, bool bold = false, std::string_view extra = {});
};

}  // namespace orv_mermaid
