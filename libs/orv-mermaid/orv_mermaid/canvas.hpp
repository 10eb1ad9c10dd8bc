// What every diagram kind's drawing shares: the theme, the text measurer, the SVG being
// written and the skeleton kept for checks.
#pragma once

#include <orv_mermaid/render.hpp>

#include <string>
#include <string_view>

namespace orv_mermaid {

struct Canvas {
  const Theme& theme;
  TextMeasurer& measure;
  Svg svg;
  Skeleton skeleton;
  double font_size;

  Canvas(const Theme& t, TextMeasurer& m) : theme(t), measure(m), font_size(t.font_size) {}

  // Hands the written SVG and the skeleton over as the finished drawing of that size.
  Drawing finish(double width, double height) { return Drawing{std::move(svg.out), width, height, std::move(skeleton)}; }

  TextSize size(std::string_view text, double scale = 1.0, bool bold = false) {
    return measure.measure(text, font_size * scale, bold);
  }
  // Text centred in a box of the text's own measured height starting at `top`.
  // `extra` holds more attributes of the text element (a font style).
  void label(double cx, double top, std::string_view text, std::string_view colour = {}, double scale = 1.0,
             bool bold = false, std::string_view anchor = "middle", std::string_view extra = {}) {
    if (text.empty()) return;
    double s = font_size * scale;
    svg.text(cx, top, text, anchor, s, measure.line_height(s), measure.ascent(s), colour.empty() ? theme.text : colour, bold, extra);
    skeleton.texts.push_back(plain_text(text));
  }
  // Breaks each line of `text` at spaces so that no line is wider than `max_width` (a single
  // word wider than that keeps its own line). Linear in the text: the strong runs left open by
  // the lines already broken are counted as each line is finished, not read again per word.
  std::string wrap(std::string_view text, double max_width, double scale = 1.0) {
    std::string out;
    int strong = 0;  // strong runs open at the start of the line being filled
    auto finish_line = [&](const std::string& line) {
      out += line;
      strong = open_strong_after(line, strong);
    };
    std::size_t start = 0;
    for (;;) {
      std::size_t nl = text.find('\n', start);
      std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
      std::string current;
      std::size_t p = 0;
      while (p <= line.size()) {
        std::size_t sp = line.find(' ', p);
        std::string_view word = line.substr(p, sp == std::string_view::npos ? std::string_view::npos : sp - p);
        std::string tried = current.empty() ? std::string(word) : current + " " + std::string(word);
        if (!current.empty() &&
            size(std::string(static_cast<std::size_t>(strong), kStrongOn) + tried, scale).width > max_width) {
          finish_line(current + "\n");
          current = std::string(word);
        } else {
          current = std::move(tried);
        }
        if (sp == std::string_view::npos) break;
        p = sp + 1;
      }
      finish_line(current);
      if (nl == std::string_view::npos) break;
      out += '\n';
      start = nl + 1;
    }
    return out;
  }
  // The strong runs open after `text` when `open` were open before it.
  static int open_strong_after(std::string_view text, int open) {
    for (char c : text) {
      if (c == kStrongOn) ++open;
      else if (c == kStrongOff && open > 0) --open;
    }
    return open;
  }
  // Text centred on a point.
  void label_at(double cx, double cy, std::string_view text, std::string_view colour = {}, double scale = 1.0,
                bool bold = false) {
    TextSize ts = size(text, scale, bold);
    label(cx, cy - ts.height / 2, text, colour, scale, bold);
  }
};

// Arrow heads and end marks, drawn as shapes (no markers) so every SVG reader shows them alike.
enum class Mark { Arrow, OpenArrow, Circle, Cross, Triangle, Diamond, FilledDiamond, HalfArrow };
// `tip` is the end of the line, `from` a point before it that gives the direction.
void draw_mark(Svg& svg, Mark mark, Point tip, Point from, std::string_view stroke, std::string_view fill, double size = 10);
// The point a little before the end of a curve, for the direction of its end mark.
Point before_end(const std::vector<Point>& curve);
Point after_start(const std::vector<Point>& curve);

// The finished SVG document around a body.
std::string svg_document(const Theme& theme, const std::string& family, double width, double height,
                         const std::string& title, const std::string& description, const std::string& body);

orv::Result<Drawing> draw_flowchart(const Diagram& d, Canvas& c);
orv::Result<Drawing> draw_sequence(const Diagram& d, Canvas& c);
orv::Result<Drawing> draw_class(const Diagram& d, Canvas& c);
orv::Result<Drawing> draw_state(const Diagram& d, Canvas& c);
orv::Result<Drawing> draw_er(const Diagram& d, Canvas& c);
orv::Result<Drawing> draw_pie(const Diagram& d, Canvas& c);
orv::Result<Drawing> draw_gantt(const Diagram& d, Canvas& c);

}  // namespace orv_mermaid
