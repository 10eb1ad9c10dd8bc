// Every diagram of the corpus renders, and its drawing keeps its structure: every label is
// drawn, node boxes do not overlap, every edge ends on the nodes it joins.
#include <orv_mermaid/node_shapes.hpp>
#include <orv_mermaid/parse.hpp>
#include <orv_mermaid/render.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace orv_mermaid;

namespace {

// Turns each .mmd file of the corpus directory into one parameterised test that parses it once and
// draws it in both themes. The parsed model serves twice: expected_texts reads from it the strings
// to look for, and draw_diagram makes the SVG and the skeleton of boxes and edges that are
// checked. Texts are searched for in the SVG, while overlaps and edge ends are measured on the
// skeleton. The helpers keep no state, so the tests can run in any order.
const FontDatabase& fonts() { return test_support::installed_fonts(); }

// Binary mode hands the parser the file's bytes with no line-end translation. A file that cannot
// be opened reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> corpus() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(ORV_MERMAID_CORPUS))
    if (e.path().extension() == ".mmd") out.push_back(e.path());
  // Directory iteration has no fixed order, so sorting keeps the order of the tests stable.
  std::sort(out.begin(), out.end());
  return out;
}

// Empty lines are dropped because a search for an empty string succeeds anywhere and would check
// nothing.
void add_lines(std::vector<std::string>& out, const std::string& text) {
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line))
    if (!line.empty()) out.push_back(line);
}

// A member's "$" (static) or "*" (abstract) mark at its end or after its argument list.
std::string without_marks(std::string m) {
  // The end mark goes first, so "area()$" becomes "area()" and the next step finds nothing after
  // the bracket. In "area()$ int" the mark sits behind the first ")" and the second step gives
  // "area() int".
  if (!m.empty() && (m.back() == '$' || m.back() == '*')) m.pop_back();
  if (std::size_t close = m.find(')'); close != std::string::npos && close + 1 < m.size() && (m[close + 1] == '$' || m[close + 1] == '*'))
    m.erase(close + 1, 1);
  return m;
}

// The texts a diagram must show, read from the parsed model.
std::vector<std::string> expected_texts(const Diagram& d) {
  std::vector<std::string> out;
  // A body type with no branch here adds no texts of its own, and only the diagram's title is then
  // expected.
  std::visit(
      [&](const auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, Flowchart>) {
          // Node labels wrap at spaces: each word is drawn, but for the symbols drawn bare.
          for (const auto& n : body.nodes) {
            if (!shape_shows_label(n.shape)) continue;
            std::stringstream words(plain_text(n.label));
            std::string w;
            while (words >> w) out.push_back(w);
          }
          for (const auto& e : body.edges)
            if (e.line != LineKind::Invisible) add_lines(out, plain_text(e.label));
          for (const auto& g : body.subgraphs) add_lines(out, plain_text(g.title));
        } else if constexpr (std::is_same_v<T, SequenceDiagram>) {
          for (const auto& p : body.participants) add_lines(out, p.label);
          for (const auto& e : body.events) {
            // Events that are neither messages nor notes add nothing to the list.
            if (auto* m = std::get_if<SeqMessage>(&e)) add_lines(out, m->text);
            if (auto* n = std::get_if<SeqNote>(&e)) add_lines(out, n->text);
          }
        } else if constexpr (std::is_same_v<T, ClassDiagram>) {
          for (const auto& c : body.classes) {
            add_lines(out, c.label);
            // Members are drawn without their "$" and "*" marks.
            for (const auto& a : c.attributes) add_lines(out, without_marks(a));
            for (const auto& m : c.methods) add_lines(out, without_marks(m));
          }
          for (const auto& r : body.relations) {
            add_lines(out, r.label);
            add_lines(out, r.from_card);
            add_lines(out, r.to_card);
          }
          for (const auto& n : body.notes) add_lines(out, n.text);
        } else if constexpr (std::is_same_v<T, StateDiagram>) {
          for (const auto& s : body.states) {
            // Only normal states must show their label, but descriptions are expected from a state
            // of whatever kind.
            if (s.kind == StateKind::Normal) add_lines(out, s.label);
            for (const auto& t : s.descriptions) add_lines(out, t);
          }
          for (const auto& t : body.transitions) add_lines(out, t.label);
          for (const auto& n : body.notes) add_lines(out, n.text);
        } else if constexpr (std::is_same_v<T, ErDiagram>) {
          for (const auto& e : body.entities) {
            add_lines(out, e.label);
            for (const auto& a : e.attributes) {
              add_lines(out, a.type);
              add_lines(out, a.name);
            }
          }
          for (const auto& r : body.relations) add_lines(out, r.label);
        } else if constexpr (std::is_same_v<T, PieChart>) {
          for (const auto& s : body.slices) add_lines(out, s.label);
        } else if constexpr (std::is_same_v<T, GanttChart>) {
          for (const auto& s : body.sections) {
            add_lines(out, s.name);
            for (const auto& t : s.tasks) add_lines(out, t.name);
          }
        }
      },
      d.body);
  add_lines(out, d.title);
  return out;
}

// Works one character at a time, so the "&" of an entity just written is not escaped again: "a<b"
// becomes "a&lt;b". The result has to match the renderer's own escaping, since it is compared with
// raw SVG text.
std::string xml_escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else if (c == '"') o += "&quot;";
    else if (c == '\'') o += "&#39;";
    else o += c;
  }
  return o;
}

// The slack widens the box on all four sides, and a point exactly on the widened border counts as
// inside.
bool inside(Point p, const Box& b, double slack) {
  return p.x >= b.x - slack && p.x <= b.x + b.w + slack && p.y >= b.y - slack && p.y <= b.y + b.h + slack;
}

class Corpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(Corpus, RendersWithItsStructure) {
  std::string src = read(GetParam());
  auto parsed = parse_diagram(src);
  // This has to stop the test on failure, because the model is dereferenced from here on.
  ASSERT_TRUE(parsed) << parsed.error().text();
  for (const Theme& theme : {light_theme(), dark_theme()}) {
    auto drawing = draw_diagram(*parsed, theme, fonts());
    ASSERT_TRUE(drawing) << drawing.error().text();
    const std::string& svg = drawing->svg;
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_NE(svg.find("fill=\"" + theme.background + "\""), std::string::npos);
    EXPECT_GT(drawing->width, 0);
    EXPECT_GT(drawing->height, 0);
    std::string drawn;
    // Bold and italic runs stand in tspans of their own.
    for (const test_support::TextElement& e : test_support::text_elements(svg)) {
      std::string text = e.content;
      // The search resumes at the same position after an erase, since the following text has moved
      // up to it. "<tspan>bold</tspan> text" becomes "bold text".
      for (std::size_t t = text.find("<"); t != std::string::npos; t = text.find("<", t)) text.erase(t, text.find('>', t) + 1 - t);
      // The newline parts the elements, so an expected line cannot match across two of them.
      drawn += text + "\n";
    }
    // This is a substring search for presence, not a count: a label expected twice passes if it is
    // drawn once.
    for (const std::string& t : expected_texts(*parsed))
      EXPECT_NE(drawn.find(xml_escape(t)), std::string::npos) << "text not drawn: " << t;

    const Skeleton& sk = drawing->skeleton;
    for (std::size_t i = 0; i < sk.nodes.size(); ++i)
      for (std::size_t j = i + 1; j < sk.nodes.size(); ++j) {
        const Box& a = sk.nodes[i].box;
        const Box& b = sk.nodes[j].box;
        // Boxes may share up to half a unit, which absorbs rounding. If a spans 0 to 40 and b
        // starts at 39.6, then 40.1 < 40 is false and there is no overlap.
        bool overlap = a.x + 0.5 < b.x + b.w && b.x + 0.5 < a.x + a.w && a.y + 0.5 < b.y + b.h && b.y + 0.5 < a.y + a.h;
        EXPECT_FALSE(overlap) << sk.nodes[i].id << " overlaps " << sk.nodes[j].id;
      }
    std::map<std::string, Box> boxes;
    for (const auto& n : sk.nodes) boxes[n.id] = n.box;
    // Unlike the assignment above, emplace leaves an existing entry alone, so a node's box wins
    // over that of a cluster with the same id.
    for (const auto& n : sk.clusters) boxes.emplace(n.id, n.box);
    for (const auto& e : sk.edges) {
      // Both ids are checked before the lookups below, because operator[] would quietly insert an
      // empty box for an unknown id.
      ASSERT_TRUE(boxes.count(e.from)) << "edge from unknown " << e.from;
      ASSERT_TRUE(boxes.count(e.to)) << "edge to unknown " << e.to;
      EXPECT_TRUE(inside(e.start, boxes[e.from], 4)) << e.from << " -> " << e.to << " does not start on " << e.from;
      EXPECT_TRUE(inside(e.end, boxes[e.to], 4)) << e.from << " -> " << e.to << " does not end on " << e.to;
    }
    // Drawing the same model again must give identical bytes, which catches output that depends on
    // hash order, addresses or state left from the first run.
    auto again = draw_diagram(*parsed, theme, fonts());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->svg, svg) << "the same input drew different bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(All, Corpus, ::testing::ValuesIn(corpus()), [](const auto& info) {
  std::string n = info.param.stem().string();
  // GoogleTest allows only letters, digits and underscores in these names, so "a-b.mmd" runs as
  // "a_b". Names must also be unique, so two files may not differ only in "-" against "_".
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});

}  // namespace
