// Pie charts: sectors clockwise from the top in the theme's colours, percentages inside the
// larger sectors, a legend with the values when asked.
#include <orv_mermaid/canvas.hpp>

#include <fmt/core.h>

#include <cmath>
#include <numbers>

namespace orv_mermaid {

// Turns the slices of a pie chart into SVG sectors with an optional title and a legend. It
// measures before it draws: the sum of the values, the legend texts and the title decide the width
// and the pie's centre. The angle then runs on from slice to slice, each taking its share of the
// sum. Sectors and legend squares take their colour from the slice's index, so the two agree.
orv::Result<Drawing> draw_pie(const Diagram& d, Canvas& c) {
  const PieChart& p = std::get<PieChart>(d.body);
  const Theme& th = c.theme;
  Svg& svg = c.svg;
  const double r = 130;
  double title_h = 0;
  if (!d.title.empty()) title_h = c.size(d.title, 1.3, true).height + 14;
  double total = 0;
  for (const PieSlice& s : p.slices) total += s.value;
  double legend_w = 0;
  std::vector<std::string> legend;
  for (const PieSlice& s : p.slices) {
    std::string text = s.label;
    if (p.show_data) text += fmt::format(" [{}]", num(s.value));
    legend_w = std::max(legend_w, c.size(text).width);
    legend.push_back(std::move(text));
  }
  // The title stands over the whole drawing; a title wider than the pie and its legend widens
  // the drawing and they stand in its middle.
  double content_w = 2 * r + 20 + (legend.empty() ? 0 : 40 + 18 + 8 + legend_w);
  double title_w = title_h > 0 ? c.size(d.title, 1.3, true).width + 20 : 0;
  double width = std::max(content_w, title_w);
  double ox = (width - content_w) / 2;
  const double cx = ox + r + 10, cy = title_h + r + 10;
  // With no positive sum there are no shares to divide by, so only an empty outline is drawn; the
  // legend still follows.
  if (total <= 0) {
    svg.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(cx), num(cy), num(r),
                        escape(th.line)));
  } else {
    double angle = -std::numbers::pi / 2;
    for (std::size_t i = 0; i < p.slices.size(); ++i) {
      double frac = p.slices[i].value / total;
      // A skipped slice leaves the angle alone but still uses up its index, so later colours keep
      // matching the legend.
      if (frac <= 0) continue;
      const std::string& colour = th.pie[i % th.pie.size()];
      double next = angle + frac * 2 * std::numbers::pi;
      // An SVG arc that ends where it starts draws nothing, so a slice that fills the pie becomes
      // a circle.
      if (frac >= 0.9999) {
        svg.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"2\"/>\n", num(cx), num(cy), num(r),
                            escape(colour), escape(th.background)));
      } else {
        Point a{cx + r * std::cos(angle), cy + r * std::sin(angle)};
        Point b{cx + r * std::cos(next), cy + r * std::sin(next)};
        svg.add(fmt::format("<path d=\"M{},{} L{},{} A{},{} 0 {} 1 {},{} Z\" fill=\"{}\" stroke=\"{}\" stroke-width=\"2\"/>\n", num(cx), num(cy),
                            num(a.x), num(a.y), num(r), num(r), frac > 0.5 ? 1 : 0, num(b.x), num(b.y), escape(colour), escape(th.background)));
      }
      if (frac >= 0.04) {
        double mid = (angle + next) / 2;
        // Rounds to one decimal: a share of 0.12345 gives 123 after rounding, then 12.3%.
        std::string pct = fmt::format("{}%", num(std::round(frac * 1000) / 10));
        c.label_at(cx + r * 0.65 * std::cos(mid), cy + r * 0.65 * std::sin(mid), pct, {}, 0.95);
      }
      angle = next;
    }
  }
  // Centres the legend on the pie at 24 a row: three entries start 36 above the centre. A long
  // legend can reach below the pie, hence the larger of the two heights at the end.
  double ly = cy - (static_cast<double>(legend.size()) * 24) / 2;
  double lx = ox + 2 * r + 20 + 40;
  for (std::size_t i = 0; i < legend.size(); ++i) {
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"18\" height=\"18\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(lx),
                        num(ly + i * 24), escape(th.pie[i % th.pie.size()]), escape(th.background)));
    c.label(lx + 26, ly + i * 24 + 9 - c.measure.line_height(c.font_size) / 2, legend[i], {}, 1.0, false, "start");
  }
  if (title_h > 0) c.label(width / 2, 0, d.title, {}, 1.3, true);
  return c.finish(width, std::max(cy + r + 10, ly + static_cast<double>(legend.size()) * 24));
}

}  // namespace orv_mermaid
