// Diagrams drawn as their writer wrote them: a table of sources and what each must draw (its
// edges, its texts and the marks of its symbols), for syntax that was refused, dropped or
// drawn plain before.
#include <orv_mermaid/parse.hpp>
#include <orv_mermaid/render.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace orv_mermaid;

namespace {

struct WrittenCase {
  const char* what;
  const char* src;
  std::vector<std::string> edges;  // "from>to", each drawn
  std::vector<std::string> texts;  // each drawn
  std::vector<std::pair<std::string, int>> marks = {};  // SVG text and how often it stands there
  std::vector<std::string> not_drawn = {};                // texts that must not be drawn
};

// The drawing of a source in the light theme with the installed fonts; a parse or draw that fails
// fails the test and gives none.
std::optional<Drawing> drawn(const std::string& src) {
  auto parsed = parse_diagram(src);
  if (!parsed) {
    ADD_FAILURE() << parsed.error().text();
    return std::nullopt;
  }
  auto drawing = draw_diagram(*parsed, light_theme(), test_support::installed_fonts());
  if (!drawing) {
    ADD_FAILURE() << drawing.error().text();
    return std::nullopt;
  }
  return std::move(*drawing);
}

int occurrences(const std::string& svg, const std::string& part) {
  int n = 0;
  for (std::size_t at = svg.find(part); at != std::string::npos; at = svg.find(part, at + 1)) ++n;
  return n;
}

TEST(Written, EachDiagramDrawsWhatItsSourceSays) {
  const std::vector<WrittenCase> cases = {
      // Node names that read like keywords of other kinds, or in another case.
      {"a node named TITLE", "graph TB\n TITLE[\"Hello\"]\n TITLE --> A", {"TITLE>A"}, {"Hello", "A"}, {}, {"--> A"}},
      {"nodes named like statements", "flowchart TD\n Style --> A\n Class --> B\n Click --> C\n Classdef --> D\n End --> E",
       {"Style>A", "Class>B", "Click>C", "Classdef>D", "End>E"}, {"Style", "Class", "Click", "Classdef", "End"}},
      {"classes named like statements", "classDiagram\n Class --> Style\n Click --> Note\n Title <|-- Direction",
       {"Class>Style", "Click>Note", "Title>Direction"}, {"Class", "Style", "Click", "Note", "Title", "Direction"}},
      {"states named like statements", "stateDiagram-v2\n Style --> Class\n State --> Note\n Title --> Direction",
       {"Style>Class", "State>Note", "Title>Direction"}, {"Style", "Class", "State", "Note", "Title", "Direction"}},
      {"entities named like statements", "erDiagram\n Style ||--o{ Class : has\n Title ||--|| Direction : is",
       {"Style>Class", "Title>Direction"}, {"Style", "Class", "has", "Title", "Direction", "is"}},
      // Every half head of the sequence arrows, filled or a single stroke.
      {"half-arrows",
       "sequenceDiagram\n A-|\\B: a\n A--|\\B: b\n A-|/B: c\n A--|/B: d\n A/|-B: e\n A/|--B: f\n A\\|-B: g\n A\\|--B: h\n"
       " A-\\\\B: i\n A--\\\\B: j\n A-//B: k\n A--//B: l\n A//-B: m\n A//--B: n\n A\\\\-B: o\n A\\\\--B: p",
       {"A>B"}, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"},
       {{"class=\"half-head\"", 8}, {"class=\"stick-head\"", 8}, {"stroke-dasharray=\"4 3\"", 8}}},
      // Class relations written without spaces.
      {"class relations without spaces", "classDiagram\n A-->B\n A ..>C\n D<--E\n F--*G\n H<|--I\n J..|>K",
       {"A>B", "A>C", "D>E", "F>G", "H>I", "J>K"}, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"}},
      // Participant types draw their symbols; an alias names them.
      {"participant types",
       "sequenceDiagram\n participant A@{ \"type\" : \"boundary\" }\n participant B@{ \"type\" : \"control\" }\n"
       " participant C@{ \"type\" : \"entity\" }\n participant D@{ \"type\" : \"database\" }\n"
       " participant E@{ \"type\" : \"collections\" }\n participant F@{ \"type\" : \"queue\", \"alias\": \"Jobs\" }\n"
       " actor G@{ \"type\": \"database\" } as User DB\n A->>F: go\n G->>B: back",
       {"A>F", "G>B"}, {"A", "B", "C", "D", "E", "Jobs", "User DB", "go", "back"},
       {{"class=\"boundary\"", 2}, {"class=\"control\"", 2}, {"class=\"entity\"", 2}, {"class=\"database\"", 4},
        {"class=\"collections\"", 2}, {"class=\"queue\"", 2}, {"class=\"actor\"", 0}},
       {"F", "G"}},
      {"a data store node", "flowchart LR\n A@{ shape: datastore, label: \"Orders\" } --> B@{ shape: data-store }", {"A>B"}, {"Orders", "B"}},
      // Cardinalities in their short words, beside symbol lines.
      {"cardinality aliases", "erDiagram\n A 1--1 B : one\n C 1+--0+ D : many\n E only one .. zero or more F : maybe",
       {"A>B", "C>D", "E>F"}, {"one", "many", "maybe"}},
      {"a choice written in brackets", "stateDiagram-v2\n state X [[choice]]\n [*] --> X\n X --> A : yes\n X --> B : no",
       {"X>A", "X>B"}, {"yes", "no", "A", "B"}, {}, {"X", "[[choice]]"}},
      // A class definition's font style and weight reach the state's text.
      {"state classes in italics and bold", "stateDiagram-v2\n classDef it font-style:italic,font-weight:bold\n A --> B\n class A it",
       {"A>B"}, {"A", "B"}, {{"font-style=\"italic\"", 1}, {"font-weight=\"bold\"", 1}}},
  };
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto drawing = drawn(c.src);
    ASSERT_TRUE(drawing);
    const Skeleton& sk = drawing->skeleton;
    for (const std::string& e : c.edges) {
      bool found = std::any_of(sk.edges.begin(), sk.edges.end(), [&](const Skeleton::Edge& d) { return d.from + ">" + d.to == e; });
      EXPECT_TRUE(found) << "no edge " << e;
    }
    for (const std::string& t : c.texts)
      EXPECT_NE(std::find(sk.texts.begin(), sk.texts.end(), t), sk.texts.end()) << "text not drawn: " << t;
    for (const std::string& t : c.not_drawn)
      EXPECT_EQ(std::find(sk.texts.begin(), sk.texts.end(), t), sk.texts.end()) << "text drawn: " << t;
    for (const auto& [part, count] : c.marks) EXPECT_EQ(occurrences(drawing->svg, part), count) << part;
  }
}

// Compact Gantt charts put tasks that do not overlap in one row of their section; topAxis
// writes the axis above the rows as well as under them. Front matter or statement alike.
TEST(Written, GanttRowsAndAxes) {
  const std::string tasks =
      " dateFormat YYYY-MM-DD\n section S\n A :a, 2024-01-01, 3d\n B :b, 2024-01-02, 3d\n C :c, 2024-01-05, 2d\n"
      " section T\n D :d, after a, 1d\n E : 2024-01-06, 1d\n";
  struct Case {
    std::string src;
    std::size_t rows;        // distinct rows of bars
    std::size_t axis_texts;  // times the first tick's date is written
  } cases[] = {
      {"gantt\n" + tasks, 5, 1},
      {"---\ndisplayMode: compact\n---\ngantt\n" + tasks, 3, 1},
      {"---\nconfig:\n  gantt:\n    displayMode: compact\n    topAxis: true\n---\ngantt\n" + tasks, 3, 2},
      {"gantt\n displayMode compact\n topAxis\n" + tasks, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    auto drawing = drawn(c.src);
    ASSERT_TRUE(drawing);
    std::vector<double> ys;
    for (const Skeleton::Node& n : drawing->skeleton.nodes)
      if (std::find(ys.begin(), ys.end(), n.box.y) == ys.end()) ys.push_back(n.box.y);
    EXPECT_EQ(ys.size(), c.rows);
    const auto& texts = drawing->skeleton.texts;
    EXPECT_EQ(static_cast<std::size_t>(std::count(texts.begin(), texts.end(), "2024-01-01")), c.axis_texts);
  }
}

// A pie's title stands over the middle of the whole drawing, which is wide enough to hold it.
TEST(Written, ALongPieTitleIsNotCutOff) {
  const std::string title = "A very long title for a pie chart, much wider than the pie and its legend together";
  auto drawing = drawn("pie title " + title + "\n \"a\" : 1\n \"b\" : 2\n");
  ASSERT_TRUE(drawing);
  TextMeasurer measure(test_support::installed_fonts(), light_theme().font_family);
  double title_w = measure.width(title, light_theme().font_size * 1.3, true);
  EXPECT_GE(drawing->width, title_w);
  bool found = false;
  for (const test_support::TextElement& e : test_support::text_elements(drawing->svg)) {
    if (e.content != title) continue;
    found = true;
    // Body coordinates: the drawing's 8 units of margin stand on each side.
    double x = std::stod(test_support::attribute(e.attributes, "x"));
    EXPECT_NEAR(x, (drawing->width - 16) / 2, 1);
    EXPECT_GE(x - title_w / 2, -0.5);
  }
  EXPECT_TRUE(found);
}

// A relation's cardinalities stand beside its line past the end marks: the box of each keeps
// clear of the marked end it labels.
TEST(Written, CardinalitiesStandClearOfTheEnds) {
  for (const char* src : {"classDiagram\n Customer \"1\" --> \"*\" Ticket : buys", "classDiagram\n A \"1..*\" <|-- \"0..1\" B",
                          "classDiagram\n direction LR\n C \"many\" *-- \"one\" D : has", "classDiagram\n E \"x\" o-- \"y\" F"}) {
    SCOPED_TRACE(src);
    auto parsed = parse_diagram(src);
    ASSERT_TRUE(parsed) << parsed.error().text();
    const ClassRelation& r = std::get<ClassDiagram>(parsed->body).relations[0];
    auto drawing = draw_diagram(*parsed, light_theme(), test_support::installed_fonts());
    ASSERT_TRUE(drawing) << drawing.error().text();
    // Texts are written in the body's coordinates; the skeleton stands in the whole drawing's.
    const std::string& svg = drawing->svg;
    std::size_t g = svg.find("<g transform=\"translate(");
    ASSERT_NE(g, std::string::npos);
    double dx = std::stod(svg.substr(g + 24)), dy = std::stod(svg.substr(svg.find(',', g) + 1));
    const Skeleton::Edge& edge = drawing->skeleton.edges.at(0);
    TextMeasurer measure(test_support::installed_fonts(), light_theme().font_family);
    double size = light_theme().font_size * 0.9;
    struct End {
      std::string text;
      Point at;
      bool marked;
    };
    for (const End& end_of : {End{r.from_card, edge.start, r.from_end != RelEnd::None}, End{r.to_card, edge.end, r.to_end != RelEnd::None}}) {
      const std::string& text = end_of.text;
      const Point& end = end_of.at;
      bool found = false;
      for (const test_support::TextElement& e : test_support::text_elements(svg)) {
        if (e.content != text) continue;
        found = true;
        double w = measure.width(text, size), h = measure.line_height(size);
        double cx = std::stod(test_support::attribute(e.attributes, "x")) + dx;
        double top = std::stod(test_support::attribute(e.attributes, "y")) + dy - measure.ascent(size);
        // The end marks reach 14 to 18 units back from the end.
        double gap_x = std::max({cx - w / 2 - end.x, 0.0, end.x - (cx + w / 2)});
        double gap_y = std::max({top - end.y, 0.0, end.y - (top + h)});
        if (end_of.marked) {
          EXPECT_GE(std::hypot(gap_x, gap_y), 12) << text << " stands on the end mark";
        }
      }
      EXPECT_TRUE(found) << text;
    }
  }
}

}  // namespace

// Parts that no edge joins stand in the order they were written: left to right in a top-down
// graph, top to bottom in a left-right one, inside a subgraph as outside.
TEST(Written, UnconnectedPartsStandInTheirWrittenOrder) {
  struct Case {
    const char* src;
    bool down;  // the parts follow each other down the page
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {"flowchart TD\n A --> A2\n B --> B2\n C\n D", false, {"A", "B", "C", "D"}},
      {"flowchart LR\n A --> A2\n B --> B2\n C\n D", true, {"A", "B", "C", "D"}},
      {"flowchart RL\n A --> A2\n B\n C", true, {"A", "B", "C"}},
      {"flowchart TD\n subgraph S\n A\n B\n C\n end", false, {"A", "B", "C"}},
      {"flowchart LR\n subgraph S\n A --> A2\n B\n C\n end", true, {"A", "B", "C"}},
      {"stateDiagram-v2\n direction LR\n A --> A2\n B --> B2\n C", true, {"A", "B", "C"}},
      {"stateDiagram-v2\n state K {\n A\n B\n C\n }", false, {"A", "B", "C"}},
      {"classDiagram\n direction LR\n class A\n class B\n class C", true, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    auto drawing = drawn(c.src);
    ASSERT_TRUE(drawing);
    std::vector<double> at;
    for (const std::string& id : c.order) {
      auto n = std::find_if(drawing->skeleton.nodes.begin(), drawing->skeleton.nodes.end(), [&](const Skeleton::Node& k) { return k.id == id; });
      ASSERT_NE(n, drawing->skeleton.nodes.end()) << id;
      at.push_back(c.down ? n->box.cy() : n->box.cx());
    }
    for (std::size_t k = 1; k < at.size(); ++k) EXPECT_LT(at[k - 1], at[k]) << c.order[k - 1] << " before " << c.order[k];
  }
}

// An edge between subgraphs is drawn as long as one between nodes, not squeezed between their
// borders; an edge from a subgraph to itself loops on the subgraph's border, not on a node in it.
TEST(Written, SubgraphEdgesHaveTheirLengthAndLoops) {
  auto draw = [](const char* src) { return drawn(src).value_or(Drawing{}); };
  auto edge = [](const Drawing& d, const std::string& from, const std::string& to) {
    for (const Skeleton::Edge& e : d.skeleton.edges)
      if (e.from == from && e.to == to) return e;
    ADD_FAILURE() << "no edge " << from << " to " << to;
    return Skeleton::Edge{};
  };
  Drawing between = draw("flowchart TD\n subgraph S1\n A\n end\n subgraph S2\n B\n end\n S1 --> S2\n C --> D");
  Skeleton::Edge ss = edge(between, "S1", "S2"), cd = edge(between, "C", "D");
  EXPECT_GE(std::hypot(ss.end.x - ss.start.x, ss.end.y - ss.start.y), std::hypot(cd.end.x - cd.start.x, cd.end.y - cd.start.y) - 1);

  // The loop goes out across the flow, where the layout left room: no node stands there.
  for (const char* src : {"flowchart TD\n subgraph S\n A --> B\n end\n S -- again --> S\n S --> T\n C --> S\n E",
                          "flowchart LR\n subgraph S\n A --> B\n end\n S -- again --> S\n S --> T\n C --> S\n C --> D\n E\n F"}) {
    SCOPED_TRACE(src);
    bool across = std::string(src).find(" LR") != std::string::npos;
    Drawing loop = draw(src);
    Skeleton::Edge e = edge(loop, "S", "S");
    ASSERT_EQ(loop.skeleton.clusters.size(), 1u);
    const Box& s = loop.skeleton.clusters[0].box;
    for (Point p : {e.start, e.end}) {
      if (across) {
        EXPECT_TRUE(std::abs(p.y - s.y) < 1 || std::abs(p.y - s.y - s.h) < 1) << p.y;
        EXPECT_TRUE(p.x > s.x && p.x < s.x + s.w);
      } else {
        EXPECT_TRUE(std::abs(p.x - s.x) < 1 || std::abs(p.x - s.x - s.w) < 1) << p.x;
        EXPECT_TRUE(p.y > s.y && p.y < s.y + s.h);
      }
    }
    // The room the loop takes: 36 out from the border, as wide as the gap between its ends.
    Box reach = across ? Box{e.start.x - 20, e.start.y < s.cy() ? e.start.y - 36 : e.start.y, std::abs(e.end.x - e.start.x) + 40, 36}
                       : Box{e.start.x < s.cx() ? e.start.x - 36 : e.start.x, e.start.y - 20, 36, std::abs(e.end.y - e.start.y) + 40};
    for (const Skeleton::Node& n : loop.skeleton.nodes) {
      bool apart = n.box.x >= reach.x + reach.w || n.box.x + n.box.w <= reach.x || n.box.y >= reach.y + reach.h || n.box.y + n.box.h <= reach.y;
      EXPECT_TRUE(apart) << n.id << " stands where the loop runs";
    }
    EXPECT_NE(std::find(loop.skeleton.texts.begin(), loop.skeleton.texts.end(), "again"), loop.skeleton.texts.end());
  }
}
