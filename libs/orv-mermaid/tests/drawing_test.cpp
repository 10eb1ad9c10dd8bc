// Where things land in a drawing: directions inside subgraphs and composite states, frames of
// nested sequence blocks, and Gantt axis labels.
#include <orv_mermaid/fonts.hpp>
#include <orv_mermaid/parse.hpp>
#include <orv_mermaid/render.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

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

std::map<std::string, Box> node_boxes(const Drawing& d) {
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

// `a` comes before `b` going `dir`: above it for top-down, left of it for left-right.
bool before(const Box& a, const Box& b, Direction dir) {
  switch (dir) {
    case Direction::TopDown: return a.y + a.h <= b.y;
    case Direction::BottomUp: return b.y + b.h <= a.y;
    case Direction::LeftRight: return a.x + a.w <= b.x;
    case Direction::RightLeft: return b.x + b.w <= a.x;
  }
  return false;
}

struct DirectionCase {
  const char* name;
  const char* src;
  std::vector<std::pair<std::vector<std::string>, Direction>> chains;  // ids in order, and their way
};

// A subgraph or composite state runs its own way, and what is nested in it runs that way too
// unless it has a way of its own; a subgraph that edges cross runs its parent's way instead
// (edges to the subgraph itself do not count).
TEST(GraphDrawing, ClustersRunTheirOwnDirection) {
  const DirectionCase cases[] = {
      {"column in a row, edges crossing",
       "flowchart LR\n start --> top\n subgraph col\n direction TB\n top --> mid --> bot\n"
       " subgraph nest\n n1 --> n2 --> n3\n end\n end\n col --> finish\n",
       {{{"start", "top", "mid", "bot"}, Direction::LeftRight}, {{"n1", "n2", "n3"}, Direction::LeftRight}}},
      {"column in a row, closed",
       "flowchart LR\n start --> col\n subgraph col\n direction TB\n top --> mid --> bot\n"
       " subgraph nest\n n1 --> n2\n end\n end\n col --> finish\n",
       {{{"top", "mid", "bot"}, Direction::TopDown}, {{"n1", "n2"}, Direction::TopDown}, {{"start", "col", "finish"}, Direction::LeftRight}}},
      {"row in a column, closed, nested with its own way",
       "flowchart TD\n a --> box\n subgraph box\n direction LR\n x --> y --> z\n subgraph up\n direction BT\n u1 --> u2\n end\n end\n",
       {{{"x", "y", "z"}, Direction::LeftRight}, {{"u1", "u2"}, Direction::BottomUp}, {{"a", "box"}, Direction::TopDown}}},
      {"right to left in a column, edges crossing",
       "flowchart TB\n a --> p\n subgraph back\n direction RL\n p --> q --> r\n end\n",
       {{{"a", "p", "q", "r"}, Direction::TopDown}}},
      {"a crossed subgraph's inside keeps a way of its own",
       "flowchart LR\n a --> p\n subgraph outer\n direction TB\n p --> q\n subgraph inner\n direction TB\n i1 --> i2\n end\n end\n",
       {{{"a", "p", "q"}, Direction::LeftRight}, {{"i1", "i2"}, Direction::TopDown}}},
      {"a subgraph linked as a whole keeps its way",
       "flowchart LR\n a --> s\n subgraph s\n direction TB\n t1 --> t2\n end\n",
       {{{"t1", "t2"}, Direction::TopDown}, {{"a", "s"}, Direction::LeftRight}}},
      {"composite state across a column",
       "stateDiagram-v2\n [*] --> M\n state M {\n direction LR\n Idle --> Heating : start\n Heating --> Holding\n }\n"
       " M --> Off : power cut\n Off --> [*]\n",
       {{{"Idle", "Heating", "Holding"}, Direction::LeftRight}, {{"M", "Off"}, Direction::TopDown}}},
      {"composite state in a row keeps the diagram's way inside",
       "stateDiagram-v2\n direction LR\n A --> C\n state C {\n c1 --> c2\n }\n C --> B\n",
       {{{"c1", "c2"}, Direction::LeftRight}, {{"A", "C", "B"}, Direction::LeftRight}}},
  };
  for (const DirectionCase& c : cases) {
    Drawing d = draw(c.src);
    std::map<std::string, Box> boxes = node_boxes(d);
    for (const auto& [ids, dir] : c.chains)
      for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
        ASSERT_TRUE(boxes.count(ids[i]) && boxes.count(ids[i + 1])) << c.name << ": " << ids[i] << ", " << ids[i + 1];
        EXPECT_TRUE(before(boxes[ids[i]], boxes[ids[i + 1]], dir)) << c.name << ": " << ids[i] << " before " << ids[i + 1];
      }
  }
}

// A transition out of a composite state runs between it and its neighbour, with room to show.
TEST(GraphDrawing, TransitionsFromACompositeStateAreNotSqueezed) {
  Drawing d = draw(
      "stateDiagram-v2\n [*] --> M\n state M {\n direction LR\n Idle --> Heating : start pressed\n"
      " Heating --> Holding : temperature reached\n Holding --> Idle : timer done\n }\n M --> Off : power cut\n");
  std::map<std::string, Box> boxes = node_boxes(d);
  for (const auto& e : d.skeleton.edges) {
    if (e.from != "M") continue;
    EXPECT_GE(std::hypot(e.end.x - e.start.x, e.end.y - e.start.y), 20) << "the arrow to " << e.to << " has no room";
  }
  EXPECT_TRUE(before(boxes["M"], boxes["Off"], Direction::TopDown));
}

// Concurrent regions of a composite state stand side by side across its way, level with each
// other, in the order written, each inside the state.
TEST(GraphDrawing, ConcurrentRegionsStandSideBySide) {
  const char* regions = "  [*] --> NumOff\n  NumOff --> NumOn : num\n  NumOn --> NumOff : num\n  --\n"
                        "  [*] --> CapsOff\n  CapsOff --> CapsOn : caps\n  CapsOn --> CapsOff : caps\n  --\n"
                        "  [*] --> ScrollOff\n  ScrollOff --> ScrollOn : scroll\n";
  const std::pair<const char*, Direction> cases[] = {
      {"", Direction::TopDown},
      {" direction LR\n", Direction::LeftRight},
  };
  const std::vector<std::vector<std::string>> members = {{"NumOff", "NumOn"}, {"CapsOff", "CapsOn"}, {"ScrollOff", "ScrollOn"}};
  for (auto [head, dir] : cases) {
    std::string src = std::string("stateDiagram-v2\n") + head + " [*] --> Active\n state Active {\n" + regions + " }\n";
    Drawing d = draw(src.c_str());
    std::map<std::string, Box> boxes = node_boxes(d);
    ASSERT_TRUE(boxes.count("Active")) << src;
    const Box& outer = boxes["Active"];
    bool across = dir == Direction::TopDown;  // regions run across the way of the flow
    for (std::size_t r = 0; r < members.size(); ++r) {
      for (const std::string& id : members[r]) {
        ASSERT_TRUE(boxes.count(id)) << src << id;
        const Box& b = boxes[id];
        EXPECT_TRUE(b.x >= outer.x && b.y >= outer.y && b.x + b.w <= outer.x + outer.w && b.y + b.h <= outer.y + outer.h) << src << id;
      }
      if (r == 0) continue;
      const Box& first = boxes[members[r][0]];
      const Box& before_it = boxes[members[r - 1][0]];
      // Level: the first states of the regions share their place along the flow.
      EXPECT_NEAR(across ? first.cy() : first.cx(), across ? before_it.cy() : before_it.cx(), 0.5) << src << members[r][0];
      for (const std::string& a : members[r - 1])
        for (const std::string& b : members[r])
          EXPECT_TRUE(across ? boxes[a].x + boxes[a].w <= boxes[b].x : boxes[a].y + boxes[a].h <= boxes[b].y) << src << a << " beside " << b;
    }
  }
}

// What a flowchart node of a named shape draws, without its place and size or its text.
std::string node_outline(const std::string& shape) {
  Drawing d = draw(("flowchart LR\n A@{ shape: " + shape + ", label: \"some text\" }").c_str());
  std::size_t at = d.svg.find("<g class=\"node\"");
  std::string g = d.svg.substr(at, d.svg.find("</g>", at) - at);
  for (std::size_t t = g.find("<text "); t != std::string::npos; t = g.find("<text ", t + 1)) g.replace(t, g.find("</text>", t) + 7 - t, "<text/>");
  for (const char* key : {" x=\"", " y=\"", " width=\"", " height=\"", " cx=\"", " cy=\""})
    for (std::size_t k = g.find(key); k != std::string::npos; k = g.find(key, k + 1)) {
      std::size_t start = k + std::strlen(key);
      g.erase(start, g.find('"', start) - start);
    }
  return g;
}

// Every shape name draws its own outline, not a plain rectangle; symbols stand without their label.
TEST(FlowchartDrawing, NamedShapesDrawTheirOwnOutline) {
  const char* names[] = {"rounded", "stadium", "fr-rect", "cyl", "circle", "dbl-circ", "odd", "diam", "hex", "lean-r",
                         "lean-l", "trap-b", "trap-t", "notch-rect", "hourglass", "bolt", "brace", "brace-r", "braces",
                         "delay", "h-cyl", "lin-cyl", "curv-trap", "div-rect", "doc", "tri", "fork", "win-pane", "f-circ",
                         "lin-doc", "lin-rect", "notch-pent", "flip-tri", "sl-rect", "docs", "st-rect", "flag", "sm-circ",
                         "fr-circ", "bow-rect", "cross-circ", "tag-doc", "tag-rect", "text"};
  const std::set<std::string> symbols = {"hourglass", "bolt", "fork", "f-circ", "sm-circ", "fr-circ", "cross-circ"};
  std::string plain = node_outline("rect");
  ASSERT_NE(plain.find("<text/>"), std::string::npos);
  std::map<std::string, std::string> outlines;
  for (const char* name : names) {
    std::string outline = node_outline(name);
    EXPECT_NE(outline, plain) << name << " is drawn as a plain rectangle";
    EXPECT_EQ(outline.find("<text/>") == std::string::npos, symbols.count(name) > 0) << name;
    outlines[name] = outline;
  }
  // Those that differ only in measures: their outlines must still be told apart by the eye.
  EXPECT_NE(outlines["doc"], outlines["flag"]);
  EXPECT_NE(outlines["lin-rect"], outlines["div-rect"]);
}

// Strong and emphasised parts of a flowchart label are drawn bold and italic, measured so, and
// stay so on the lines a long label wraps onto; no mark or delimiter is left in the text.
TEST(FlowchartDrawing, EmphasisIsDrawnBoldAndItalic) {
  Drawing d = draw("flowchart LR\n A[\"**bold** text\"] --> B[\"`_it_ and **both _x_**`\"]\n"
                   " C[\"**a long strong label that wraps over more than one line of its box**\"]\n D[\"bold text\"]\n");
  std::vector<std::string> contents;
  for (const test_support::TextElement& t : test_support::text_elements(d.svg)) contents.push_back(t.content);
  ASSERT_GE(contents.size(), 5u);
  EXPECT_EQ(contents[0], "<tspan font-weight=\"bold\">bold</tspan> text");
  EXPECT_EQ(contents[1], "<tspan font-style=\"italic\">it</tspan> and <tspan font-weight=\"bold\">both</tspan> "
                         "<tspan font-weight=\"bold\" font-style=\"italic\">x</tspan>");
  std::size_t wrapped = 0;
  for (std::size_t i = 2; i + 1 < contents.size(); ++i) {
    EXPECT_TRUE(contents[i].starts_with("<tspan font-weight=\"bold\">")) << contents[i];
    ++wrapped;
  }
  EXPECT_GE(wrapped, 2u);
  EXPECT_EQ(contents.back(), "bold text");
  for (char c : d.svg) EXPECT_FALSE(c >= 1 && c <= 4);
  EXPECT_EQ(d.svg.find('*'), std::string::npos);
  std::map<std::string, Box> boxes = node_boxes(d);
  EXPECT_GT(boxes["A"].w, boxes["D"].w);
  ASSERT_FALSE(d.skeleton.nodes.empty());
  EXPECT_EQ(d.skeleton.nodes[0].label, "bold text");
}

// A class name over two lines keeps both above the line under the name.
TEST(ClassDrawing, ANameOverTwoLinesFitsItsHeader) {
  Drawing d = draw("classDiagram\n class Circle[\"A circle\n of any size\"]\n Circle : +r\n");
  double baseline = 0, divider = 0;
  for (const test_support::TextElement& t : test_support::text_elements(d.svg))
    if (t.content == "of any size") baseline = number(t.attributes, "y");
  for (const std::string& p : elements(d.svg, "path")) {
    std::string path = test_support::attribute(p, "d");
    if (path.starts_with("M") && path.find(" H") != std::string::npos)
      divider = std::strtod(path.substr(path.find(',') + 1).c_str(), nullptr);
  }
  ASSERT_GT(baseline, 0);
  EXPECT_GT(divider, baseline + 2);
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

// Each axis label stands centred under its grid line, every so many lines from the first, with
// no two overlapping and none outside the drawing, which widens for them.
TEST(GanttDrawing, AxisLabelsStandUnderTheirGridLines) {
  const char* sources[] = {
      "gantt\n dateFormat YYYY-MM-DD\n axisFormat %Y-%m-%d %a\n tickInterval 1week\n section S\n"
      " a : 2024-01-01, 30d\n b : 45d\n",
      "gantt\n dateFormat YYYY-MM-DD\n axisFormat %B %Y\n tickInterval 1month\n a : 2020-01-01, 900d\n",
      "gantt\n dateFormat YYYY-MM-DD\n a : 2024-01-01, 10d\n",
      "gantt\n dateFormat YYYY-MM-DD\n axisFormat %Y-%m-%d\n a : 2024-01-03, 40d\n",
      "gantt\n dateFormat X\n axisFormat %s\n a : 0, 100\n b : 100, 250\n",
  };
  TextMeasurer measure(test_support::installed_fonts(), light_theme().font_family);
  double size = light_theme().font_size * 0.85;
  for (const char* src : sources) {
    Drawing d = draw(src);
    std::size_t g = d.svg.find("<g transform=\"translate(");
    ASSERT_NE(g, std::string::npos) << src;
    double dx = std::strtod(d.svg.c_str() + g + 24, nullptr);
    std::vector<double> grid;
    for (const std::string& p : elements(d.svg, "path"))
      if (test_support::attribute(p, "stroke") == light_theme().grid)
        grid.push_back(std::strtod(test_support::attribute(p, "d").c_str() + 1, nullptr));
    ASSERT_GE(grid.size(), 2u) << src;
    std::vector<std::pair<double, double>> spans;
    std::vector<std::size_t> under;  // the grid line of each label
    for (const test_support::TextElement& t : test_support::text_elements(d.svg)) {
      if (number(t.attributes, "font-size") != size) continue;
      EXPECT_EQ(t.content.find('%'), std::string::npos) << src << ": " << t.content;
      double x = number(t.attributes, "x"), w = measure.width(t.content, size);
      spans.emplace_back(x - w / 2, x + w / 2);
      auto at = std::find_if(grid.begin(), grid.end(), [&](double gx) { return std::abs(gx - x) < 0.02; });
      EXPECT_NE(at, grid.end()) << src << ": " << t.content << " stands under no grid line";
      if (at == grid.end()) break;
      under.push_back(static_cast<std::size_t>(at - grid.begin()));
    }
    ASSERT_GE(under.size(), 2u) << src;
    EXPECT_EQ(under[0], 0u) << src;
    std::size_t stride = under[1] - under[0];
    EXPECT_LT(under.back(), grid.size()) << src;
    EXPECT_LE(grid.size(), under.back() + stride) << src << ": a label is missing at the end";
    for (std::size_t i = 0; i < under.size(); ++i) {
      EXPECT_GE(spans[i].first, -dx - 0.01) << src;
      EXPECT_LE(spans[i].second, d.width - dx + 0.01) << src;
      if (i > 0) {
        EXPECT_EQ(under[i] - under[i - 1], stride) << src << " label " << i;
        EXPECT_GT(spans[i].first, spans[i - 1].second + 4) << src << " label " << i;
      }
    }
  }
}

}  // namespace
