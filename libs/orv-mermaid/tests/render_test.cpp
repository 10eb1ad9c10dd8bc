// Rendering: the caller's colours, escaped text, safe links, the font database and measuring,
// and errors that keep their kind.
#include <orv_mermaid/parse.hpp>
#include <orv_mermaid/render.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <iterator>

using namespace orv_mermaid;

namespace {

// Checks the library from diagram source to finished drawing. Some tests search the SVG string
// that render_svg returns, while the table of odd sources goes through parse_diagram and
// draw_diagram and compares the skeleton's ids, edges, boxes and texts. Those tests share one set
// of installed fonts. The font tests build their own databases, one filled step by step and one
// left empty.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The reference is to a function-local static, so the system fonts are loaded on the first call
// and shared by later ones.
const FontDatabase& render_fonts() { return test_support::installed_fonts(); }

TEST(Theme, CallerSetsBackgroundAndTextColours) {
  Theme t = dark_theme();
  // Refused values are a colour name, five digits instead of six, and a string whose quote and
  // "/>" would end the attribute and element if written out unescaped.
  EXPECT_FALSE(t.set_background("red"));
  EXPECT_FALSE(t.set_text_colour("#12345"));
  EXPECT_FALSE(t.set_text_colour("#1234\"/>"));
  ASSERT_TRUE(t.set_background("#102030"));
  ASSERT_TRUE(t.set_text_colour("#abcdef"));
  for (const char* src : {"flowchart LR\n A[one] -->|two| B\n subgraph S\n B\n end", "sequenceDiagram\n A->>B: hi\n Note over A: n",
                          "pie title P\n \"a\" : 1", "gantt\n title G\n a : 2020-01-01, 2d"}) {
    auto svg = render_svg(src, t, render_fonts());
    ASSERT_TRUE(svg) << svg.error().text();
    EXPECT_NE(svg->find("<rect x=\"0\" y=\"0\" width="), std::string::npos);
    EXPECT_NE(svg->find("fill=\"#102030\"/>"), std::string::npos) << src;
    // Every text without a style of its own takes the caller's colour.
    int texts = 0;
    for (const test_support::TextElement& e : test_support::text_elements(*svg)) {
      // A text with no fill attribute yields an empty string here, which fails the comparison
      // below rather than being skipped.
      std::string fill = test_support::attribute(e.attributes, "fill");
      if (fill == t.background) continue;  // numbers inside filled marks
      EXPECT_EQ(fill, "#abcdef") << src;
      ++texts;
    }
    // Without this count the loop would pass on an SVG that had no text in the caller's colour.
    EXPECT_GT(texts, 0) << src;
  }
}

TEST(Render, TextIsEscapedAndLinksAreSafe) {
  auto svg = render_svg(
      "flowchart LR\n"
      "  A[\"<script>alert('x')</script>&more\"] --> B\n"
      "  click A \"https://example.com/?a=1&b=2\"\n"
      "  click B \"javascript:alert(1)\"\n",
      light_theme(), render_fonts());
  ASSERT_TRUE(svg) << svg.error().text();
  EXPECT_EQ(svg->find("<script"), std::string::npos);
  // The closing tag is part of the searched string, so the label must end right after "more" with
  // nothing added or cut.
  EXPECT_NE(svg->find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;more</text>"), std::string::npos);
  EXPECT_NE(svg->find("<a href=\"https://example.com/?a=1&amp;b=2\">"), std::string::npos);
  // The word may not occur anywhere, neither as a link target nor as text.
  EXPECT_EQ(svg->find("javascript"), std::string::npos);
}

TEST(Render, ErrorsKeepTheParsersTextAndKind) {
  // The stray "end" is on the third line of the source, counting the flowchart header as the
  // first, and no subgraph is open there.
  auto syntax = render_svg("flowchart TD\n A --> B\n end", light_theme(), render_fonts());
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error().kind(), orv::ErrorKind::InvalidInput);
  EXPECT_EQ(syntax.error().text(), "syntax error on line 3: \"end\" without a subgraph");
  auto kind = render_svg("quadrantChart\n title x", light_theme(), render_fonts());
  ASSERT_FALSE(kind);
  EXPECT_EQ(kind.error().kind(), orv::ErrorKind::Unsupported);
  EXPECT_EQ(kind.error().text(), "diagram kind quadrantChart is not supported");
  Theme bad = light_theme();
  // Assigning the field goes around set_background, so the refusal has to come from render_svg
  // itself.
  bad.background = "url(#x)";
  EXPECT_FALSE(render_svg("pie\n \"a\" : 1", bad, render_fonts()));
}

struct OddCase {
  std::string src;
  // Space-separated, sorted: node ids, cluster ids, edges as "from>to", and texts drawn
  // (words of several-word texts joined by "_").
  std::string nodes, clusters, edges, texts;
};

// Sorting is by byte value and comes before spaces become underscores, so capitals precede small
// letters: {"self", "A", "A"} gives "A A self". Duplicates stay, which lets a case state how often
// a text is drawn.
std::string joined(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string out;
  for (std::string& i : items) {
    std::replace(i.begin(), i.end(), ' ', '_');
    out += (out.empty() ? "" : " ") + i;
  }
  return out;
}

// How far a point lies outside a box (0 inside or on its border).
double outside(const Box& b, Point p) {
  // For a box with x 10 and w 20, a point at x 35 gives max(-25, 0, 5) = 5. Beyond a corner both
  // distances are positive and hypot joins them.
  double dx = std::max({b.x - p.x, 0.0, p.x - (b.x + b.w)});
  double dy = std::max({b.y - p.y, 0.0, p.y - (b.y + b.h)});
  return std::hypot(dx, dy);
}

// Sources at the edges of each kind draw what they hold, and every edge ends at what it joins.
TEST(Render, OddButValidSources) {
  // The expected strings are compared as written, so their words must already be in the order
  // joined() produces.
  std::vector<OddCase> cases = {
      {"flowchart LR\n A --> A", "A", "", "A>A", "A"},
      {"flowchart LR\n subgraph empty\n end\n A --> empty", "A", "empty", "A>empty", "A empty"},
      {"flowchart TD\n subgraph a\n x --> y\n end\n a --> a", "x y", "a", "a>a x>y", "a x y"},
      {"flowchart TD\n A", "A", "", "", "A"},
      {"flowchart LR\n A e1@--> B\n e1@{ animate: true }", "A B", "", "A>B", "A B"},
      {"sequenceDiagram\n A->>A: self\n activate A\n", "A", "", "A>A", "A A self"},
      {"sequenceDiagram\n participant A\n", "A", "", "", "A A"},
      {"classDiagram\n class A\n A <|-- A", "A", "", "A>A", "A"},
      // Start and end dots are named by their place: the scope's, and the region's.
      {"stateDiagram-v2\n [*] --> [*]", "[*]end/-1/0 [*]start/-1/0", "", "[*]start/-1/0>[*]end/-1/0", ""},
      {"stateDiagram-v2\n state A {\n }\n [*] --> A", "[*]start/-1/0", "A", "[*]start/-1/0>A", "A"},
      {"erDiagram\n A ||--|| A : self", "A", "", "A>A", "A self"},
      {"pie\n \"none\" : 0", "", "", "", "none"},
      {"pie title empty", "", "", "", "empty"},
      {"gantt\n title nothing yet", "", "", "", "nothing_yet"},
      {"gantt\n m : milestone, 2020-01-01, 0d", "m", "", "", "m"},
      {"gantt\n v : vert, 2020-01-01, 0d", "", "", "", "v"},
  };
  // Composite states ten deep, each running the other way from the one around it.
  OddCase deep{"stateDiagram-v2\n", "", "", "", ""};
  std::vector<std::string> nodes, clusters, edges;
  // Each pass leaves its brace open, so S1 lies inside S0, S2 inside S1 and so on; the ten closing
  // braces follow in a loop of their own.
  for (int i = 0; i < 10; ++i) {
    std::string n = std::to_string(i);
    deep.src += " state S" + n + " {\n  direction " + (i % 2 ? "LR" : "TB") + "\n  a" + n + " --> b" + n + "\n";
    nodes.insert(nodes.end(), {"a" + n, "b" + n});
    clusters.push_back("S" + n);
    edges.push_back("a" + n + ">b" + n);
  }
  for (int i = 0; i < 10; ++i) deep.src += " }\n";
  deep.nodes = joined(nodes);
  deep.clusters = joined(clusters);
  deep.edges = joined(edges);
  // Cluster names are drawn as texts too. They join the list only now, after deep.nodes was built
  // from the nodes alone.
  nodes.insert(nodes.end(), clusters.begin(), clusters.end());
  deep.texts = joined(nodes);
  cases.push_back(deep);
  for (const OddCase& c : cases) {
    for (const Theme& t : {light_theme(), dark_theme()}) {
      auto parsed = parse_diagram(c.src);
      ASSERT_TRUE(parsed) << c.src << "\n" << parsed.error().text();
      auto d = draw_diagram(*parsed, t, render_fonts());
      ASSERT_TRUE(d) << c.src << "\n" << d.error().text();
      const Skeleton& k = d->skeleton;
      // Nodes and clusters share one map because an edge may end at either, as in "A --> empty".
      std::map<std::string, Box> boxes;
      std::vector<std::string> nodes, clusters, edges;
      for (const Skeleton::Node& n : k.nodes) {
        nodes.push_back(n.id);
        boxes[n.id] = n.box;
      }
      for (const Skeleton::Node& n : k.clusters) {
        clusters.push_back(n.id);
        boxes[n.id] = n.box;
      }
      for (const Skeleton::Edge& e : k.edges) edges.push_back(e.from + ">" + e.to);
      std::vector<std::string> texts;
      for (const std::string& x : k.texts)
        if (x.find_first_not_of("0123456789-: .%") != std::string::npos) texts.push_back(x);  // axis numbers left out
      EXPECT_EQ(joined(nodes), c.nodes) << c.src;
      EXPECT_EQ(joined(clusters), c.clusters) << c.src;
      EXPECT_EQ(joined(edges), c.edges) << c.src;
      EXPECT_EQ(joined(texts), c.texts) << c.src;
      for (const Skeleton::Edge& e : k.edges) {
        // A point inside the box counts as distance 0, so this catches ends that stop short of or
        // miss their box, with 2 units of slack.
        EXPECT_LE(outside(boxes[e.from], e.start), 2.0) << c.src << " " << e.from << ">" << e.to;
        EXPECT_LE(outside(boxes[e.to], e.end), 2.0) << c.src << " " << e.from << ">" << e.to;
      }
      // render_svg starts again from the source text, so the one-call path is covered as well.
      EXPECT_TRUE(render_svg(c.src, t, render_fonts())) << c.src;
    }
  }
}

TEST(Fonts, DatabaseLoadsFilesAndBytesAndMapsGenericFamilies) {
  FontDatabase db;
  auto missing = db.load_font_file("/nonexistent/font.ttf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), orv::ErrorKind::NotFound);
  auto garbage = db.load_font_data({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind(), orv::ErrorKind::InvalidData);
  // Asked before any successful load: the two failed loads must not have left a face that answers
  // this name.
  EXPECT_EQ(db.query("sans-serif"), nullptr);

  std::ifstream in(kDejaVu, std::ios::binary);
  // The skip leaves the test here, but the error checks above have already run.
  if (!in) GTEST_SKIP() << "no DejaVu Sans on this machine";
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(db.load_font_data(std::move(bytes)));
  ASSERT_EQ(db.faces().size(), 1u);
  EXPECT_EQ(db.faces()[0].family, "DejaVu Sans");
  ASSERT_NE(db.query("dejavu sans"), nullptr);
  db.set_generic_family(GenericFamily::SansSerif, "DejaVu Sans");
  // Comparing addresses shows that the generic name leads to the stored face itself.
  EXPECT_EQ(db.query("sans-serif"), &db.faces()[0]);

  TextMeasurer m(db, "sans-serif");
  EXPECT_EQ(m.family(), "DejaVu Sans");
  double narrow = m.width("iii", 14), wide = m.width("WWW", 14);
  EXPECT_GT(wide, narrow * 2);
  // Width grows in proportion to size: doubling 14 to 28 doubles the width, within 0.01.
  EXPECT_NEAR(m.width("WWW", 28), 2 * wide, 0.01);
  TextSize two_lines = m.measure("short\na longer line", 14);
  // The longer line alone sets the width, while the height counts both lines.
  EXPECT_DOUBLE_EQ(two_lines.width, m.width("a longer line", 14));
  EXPECT_DOUBLE_EQ(two_lines.height, 2 * m.line_height(14));
}

TEST(Fonts, EmptyDatabaseStillDraws) {
  FontDatabase none;
  // With no face to measure with, rendering must still succeed and write the label.
  auto svg = render_svg("flowchart LR\n A[a label] --> B[another]", light_theme(), none);
  ASSERT_TRUE(svg) << svg.error().text();
  EXPECT_NE(svg->find(">a label</text>"), std::string::npos);
}

}  // namespace
