// Where things land in a drawing: directions inside subgraphs and composite states, frames of
// nested sequence blocks, and Gantt axis labels.
#include <orv_mermaid/fonts.hpp>
#include <orv_mermaid/parse.hpp>
#include <orv_mermaid/render.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace orv_mermaid;

namespace {

Drawing draw(const char* src) {
  auto parsed = parse_diagram(src);
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().text());
  if (!parsed) return {};
  auto d = draw_diagram(*parsed, light_theme(), test_support::installed_fonts());
  EXPECT_TRUE(d) << (d ? "" : d.error().text());
  return d ? *d : Drawing{};
}

[[maybe_unused]] std::map<std::string, Box> node_boxes(const Drawing& d) {
  std::map<std::string, Box> out;
  for (const auto& n : d.skeleton.nodes) out[n.id] = n.box;
  for (const auto& n : d.skeleton.clusters) out[n.id] = n.box;
  return out;
}

// Every element named `tag` with its attribute text.
std::vector<std::string> elements(const std::string& svg, const std::string& tag) {
  std::vector<std::string> out;
  std::string open = "<" + tag + " ";
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1))
    out.push_back(svg.substr(at + open.size(), svg.find('>', at) - at - open.size()));
  return out;
}

double number(const std::string& attributes, const std::string& name) {
  return std::strtod(test_support::attribute(attributes, name).c_str(), nullptr);
}

TEST(SequenceDrawing, ANestedFrameStaysInsideTheFrameAroundIt) {
  Drawing d = draw(
      "sequenceDiagram\n"
      "  participant A\n"
      "  participant B\n"
      "  loop Every minute\n"
      "    A->>B: ping\n"
      "    opt when the server is slow to answer the ping\n"
      "      B-->>A: still here\n"
      "    end\n"
      "  end\n");
  std::vector<Box> frames;
  for (const std::string& r : elements(d.svg, "rect"))
    if (test_support::attribute(r, "fill") == "none" && test_support::attribute(r, "stroke") == light_theme().block_border)
      frames.push_back({number(r, "x"), number(r, "y"), number(r, "width"), number(r, "height")});
  ASSERT_EQ(frames.size(), 2u);
  const Box& inner = frames[0];  // frames are drawn as they close
  const Box& outer = frames[1];
  EXPECT_LT(outer.x, inner.x);
  EXPECT_GT(outer.x + outer.w, inner.x + inner.w);
  EXPECT_LT(outer.y, inner.y);
  EXPECT_GT(outer.y + outer.h, inner.y + inner.h);
}

TEST(GanttDrawing, AxisLabelsNeitherOverlapNorRunPastTheGrid) {
  const char* sources[] = {
      "gantt\n dateFormat YYYY-MM-DD\n axisFormat %Y-%m-%d %a\n tickInterval 1week\n section S\n"
      " a : 2024-01-01, 30d\n b : 45d\n",
      "gantt\n dateFormat YYYY-MM-DD\n axisFormat %B %Y\n tickInterval 1month\n a : 2020-01-01, 900d\n",
      "gantt\n dateFormat YYYY-MM-DD\n a : 2024-01-01, 10d\n",
  };
  TextMeasurer measure(test_support::installed_fonts(), light_theme().font_family);
  double size = light_theme().font_size * 0.85;
  for (const char* src : sources) {
    Drawing d = draw(src);
    double grid_right = 0;
    for (const std::string& r : elements(d.svg, "rect"))
      if (test_support::attribute(r, "fill") == light_theme().section_fill) grid_right = std::max(grid_right, number(r, "width"));
    ASSERT_GT(grid_right, 0) << src;
    std::vector<std::pair<double, double>> spans;
    for (const test_support::TextElement& t : test_support::text_elements(d.svg)) {
      if (number(t.attributes, "font-size") != size) continue;
      double x = number(t.attributes, "x"), w = measure.width(t.content, size);
      spans.emplace_back(x - w / 2, x + w / 2);
    }
    ASSERT_GE(spans.size(), 2u) << src;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_GE(spans[i].first, 0) << src;
      EXPECT_LE(spans[i].second, grid_right + 0.01) << src;
      if (i > 0) {
        EXPECT_GT(spans[i].first, spans[i - 1].second + 4) << src << " label " << i;
      }
    }
  }
}

}  // namespace
