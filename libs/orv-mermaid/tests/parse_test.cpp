// The parsers: errors that name their line, every link, arrow, shape and end syntax, and the
// statements that change what is drawn.
#include <orv_mermaid/dates.hpp>
#include <orv_mermaid/parse.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

using namespace orv_mermaid;

namespace {

// Parses a source that is meant to be valid and hands back its body as the diagram type T. A
// refused source is recorded as a failure with its text and the parser's error, and a default T
// comes back so that the caller still gets a value. An accepted source of another kind makes
// std::get throw std::bad_variant_access, which gtest reports as a failed test. The body is
// returned by value, so it outlives the parse result.
template <typename T>
T body(const char* src) {
  auto r = parse_diagram(src);
  // EXPECT is needed here: the fatal ASSERT macros return without a value, which does not compile
  // in a function that returns T.
  EXPECT_TRUE(r) << src << "\n" << (r ? "" : r.error().text());
  if (!r) return T{};
  return std::get<T>(r->body);
}

// A source that must be refused. The text is searched for inside the error, so a row can pin the
// line number and the start of the message and leave the rest open.
struct ErrorCase {
  const char* src;
  const char* text;  // a part of the error text
};

TEST(Parse, ErrorsNameTheLine) {
  const ErrorCase cases[] = {
      {"", "the diagram is empty"},
      {"%% a comment only\n", "the diagram is empty"},
      {"mindmap\n  root", "diagram kind mindmap is not supported"},
      {"---\ntitle: x\n", "syntax error on line 1: the front matter has no closing \"---\""},
      {"---\ntitle: T\n---\n%% c\nflowchart LR\n A -->\n", "syntax error on line 6"},
      {"flowchart XY", "syntax error on line 1: unknown direction"},
      {"flowchart TD\n A --> B\n end", "syntax error on line 3: \"end\" without a subgraph"},
      {"flowchart TD\n subgraph x\n A", "syntax error on line 3: a subgraph is not closed"},
      {"flowchart TD\n A -- text B", "syntax error on line 2: a link with text is not closed"},
      {"flowchart TD\n A -->|label B", "syntax error on line 2: a link label is not closed"},
      {"flowchart TD\n A[\"open --> B", "syntax error on line 2: a quoted label is not closed"},
      {"flowchart TD\n A --> B\n linkStyle 5 stroke:red", "linkStyle names link 5, which does not exist"},
      // Keywords of these kinds are lower-case and they have no title statement: what is not
      // a statement of theirs is read as one and refused when it is none.
      {"flowchart TD\n style --> A", "syntax error on line 2: style needs a node and its properties"},
      {"flowchart TD\n class --> A", "syntax error on line 2: \"class\" needs nodes and a class name"},
      {"flowchart TD\n click --> A", "syntax error on line 2: click needs a node"},
      {"flowchart TD\n title Hello", "syntax error on line 2: unexpected \"Hello\""},
      {"stateDiagram-v2\n style --> A", "syntax error on line 2: style needs a state and properties"},
      {"erDiagram\n class --> A", "syntax error on line 2: \"class\" needs entities and a class name"},
      {"stateDiagram-v2\n state X [[loop]]", "syntax error on line 2: unknown state type [[loop]]"},
      {"sequenceDiagram\n participant A@{ \"type\": \"cloud\" }", "syntax error on line 2: no participant type is named \"cloud\""},
      {"sequenceDiagram\n A->>B: hi\n else", "syntax error on line 3: \"else\" outside its block"},
      {"sequenceDiagram\n loop x\n A->>B: hi", "syntax error on line 3: a block is not closed"},
      {"sequenceDiagram\n deactivate A", "syntax error on line 2: participant A is not active"},
      {"sequenceDiagram\n Note above A: x", "syntax error on line 2: a note is placed"},
      {"sequenceDiagram\n A hello", "syntax error on line 2: unexpected"},
      {"classDiagram\n class A {\n +x", "syntax error on line 3: class A is not closed"},
      {"classDiagram\n namespace N {\n class A", "namespace N is not closed"},
      {"stateDiagram-v2\n state A {\n B --> C", "state A is not closed"},
      {"stateDiagram-v2\n note left of A\n text", "a note is not closed with \"end note\""},
      {"stateDiagram-v2\n state X <<box>>", "unknown state type"},
      {"erDiagram\n A ||--o{ B", "syntax error on line 2: a relation needs \":\""},
      {"erDiagram\n A {\n string id XX\n }", "syntax error on line 3: unknown key"},
      {"pie\n \"a\" : -1", "syntax error on line 2"},
      {"pie\n a : 1", "syntax error on line 2: a slice is written"},
      {"gantt\n a : after zz, 1d", "no task has the id zz"},
      {"gantt\n a : a1, 2020-01-01, 1d\n b : 2020-01-01, until a1 zz", "no task has the id zz"},
      {"gantt\n a :x1, after x2, 1d\n b :x2, after x1, 1d", "refers to itself in a loop"},
      {"gantt\n dateFormat YYYY-MM-DD\n a : 2020-13-01, 1d", "syntax error on line 3: \"2020-13-01\" is not a date"},
      {"gantt\n a : 1d", "the first task needs a start date"},
      {"gantt\n a : 2020-01-01, soon", "is neither a duration nor a date"},
  };
  // ASSERT_FALSE has to come before r.error() is read, since an accepted source has no error to
  // read. It also ends the test at the first source that is wrongly accepted, so the rows after it
  // do not run.
  for (const ErrorCase& c : cases) {
    auto r = parse_diagram(c.src);
    ASSERT_FALSE(r) << c.src;
    EXPECT_NE(r.error().text().find(c.text), std::string::npos) << c.src << "\n got: " << r.error().text();
  }
  // The two error kinds keep a diagram kind that is not drawn apart from a mistake inside one that
  // is. The table above compares text alone and would not notice if they were swapped.
  EXPECT_EQ(parse_diagram("journey\n title x").error().kind(), orv::ErrorKind::Unsupported);
  EXPECT_EQ(parse_diagram("flowchart TD\n end").error().kind(), orv::ErrorKind::InvalidInput);
}

// A text longer than a diagram draws is refused whole, in whichever statement of whichever kind
// it stands; one of exactly the longest length is drawn. "@" stands for the text.
TEST(Parse, TextsPastTheLongestLengthAreRefused) {
  // The limit applies to the text as it is drawn, so characters around the "@" use up part of it.
  // In "x<br>@" the "x" and the line break take 2, and in "+@" the visibility sign takes 1. The
  // emphasis row has 0 beside it: the asterisks and backticks do not count.
  struct Where {
    const char* src;
    std::size_t beside;  // characters of the same text beside the "@"
  } where[] = {
      {"flowchart TD\n A[\"@\"] --> B", 0},
      {"flowchart TD\n A[\"`**@**`\"] --> B", 0},
      {"flowchart TD\n A -->|@| B", 0},
      {"flowchart TD\n A[\"x<br>@\"]", 2},
      {"sequenceDiagram\n A->>B: @", 0},
      {"sequenceDiagram\n Note over A: @", 0},
      {"classDiagram\n class A {\n +@\n }", 1},
      {"stateDiagram-v2\n A --> B : @", 0},
      {"erDiagram\n A ||--o{ B : \"@\"", 0},
      {"pie title @\n \"a\" : 1", 0},
      {"gantt\n dateFormat YYYY-MM-DD\n @ : 2024-01-01, 1d", 0},
  };
  // Builds a text of exactly n characters out of words, cutting the last repeat short. The final
  // character is overwritten because a cut may fall on a space: n = 12 would end in one, and a
  // parser that trims the text would then see 11 characters. n must be at least 1, since back()
  // needs a character to write to.
  auto text_of = [](std::size_t n) {
    std::string t;
    while (t.size() < n) t += "lorem ipsum ";
    t.resize(n);
    t.back() = 'x';
    return t;
  };
  // Both versions come from the same source, so the length of the text is the one difference
  // between the accepted and the refused diagram.
  for (auto [w, beside] : where) {
    std::string src = w;
    // find gives the first "@", and one place is replaced, so a source added to the table must
    // hold a single "@" and must not use that sign in its own syntax.
    std::size_t at = src.find('@');
    std::string longest = src, over = src;
    // The filler is shortened by what stands beside it, so the whole text lands exactly on the
    // limit. With 2 characters beside it and the limit of 10000 that the message names, the filler
    // is 9998 long.
    longest.replace(at, 1, text_of(kMaxTextLength - beside));
    // 1 << 20 is 1,048,576 characters, about a hundred times the limit.
    over.replace(at, 1, text_of(1 << 20));
    EXPECT_TRUE(parse_diagram(longest)) << w;
    auto r = parse_diagram(over);
    ASSERT_FALSE(r) << w;
    EXPECT_EQ(r.error().kind(), orv::ErrorKind::InvalidInput);
    EXPECT_NE(r.error().text().find("characters is longer than the 10000 a diagram draws"), std::string::npos) << w << ": " << r.error().text();
  }
}

// A "%%" after a statement starts a comment, unless it stands inside quotes or backticks.
TEST(Parse, CommentsAtTheEndOfALine) {
  // The comments stand after the header, after a link and after a node, with and without a space
  // behind the "%%". Nodes are stored in the order of their first mention, A, B, C, D, so B is
  // nodes[1] although its label comes on a later line than its first link.
  Flowchart f = body<Flowchart>(
      "flowchart LR %% the direction\n"
      "  A --> B %% a comment\n"
      "  B[\"50 %% done\"] --> C  %%no space\n"
      "  C --> D[`%% kept`]\n");
  ASSERT_EQ(f.edges.size(), 3u);
  EXPECT_EQ(f.direction, Direction::LeftRight);
  EXPECT_EQ(f.edges[0].to, "B");
  EXPECT_EQ(f.nodes[1].label, "50 %% done");
  EXPECT_EQ(f.nodes[3].label, "%% kept");
  // In the first message the "%%" follows a space and cuts the text, and the space before it goes
  // too. In the second it follows "50" directly and stays part of the text.
  SequenceDiagram s = body<SequenceDiagram>("sequenceDiagram\n A->>B: hello %% not said\n B->>A: 50%% done\n");
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(std::get<SeqMessage>(s.events[0]).text, "hello");
  EXPECT_EQ(std::get<SeqMessage>(s.events[1]).text, "50%% done");
  // The comment has to be gone before the date format is stored, or it would become part of the
  // pattern that the task's date is read with. Times are in seconds, so two days are 2 * 86400 =
  // 172800.
  GanttChart g = body<GanttChart>("gantt\n dateFormat YYYY-MM-DD %% days\n a : 2024-01-01, 2d %% two\n");
  EXPECT_EQ(g.sections[0].tasks[0].end - g.sections[0].tasks[0].start, 2 * 86400);
}

// A quoted label may run over several source lines; each break stays a line break.
TEST(Flowchart, QuotedLabelsOverSeveralLines) {
  // The indentation of a continued line is dropped while the break is kept. The style line ends in
  // a lone quote; if that opened a label, the "C --> D" line would be swallowed and both the node
  // and the edge count below would come out one short.
  Flowchart f = body<Flowchart>(
      "flowchart TD\n"
      "  A[\"first line\n"
      "     second line\"] --> B(\"`one\n"
      "  two`\")\n"
      "  B -->|\"on\n"
      "  the edge\"| C\n"
      "  style C fill:red,stroke:\"x\n"
      "  C --> D\n");
  ASSERT_EQ(f.nodes.size(), 4u);
  EXPECT_EQ(f.nodes[0].label, "first line\nsecond line");
  EXPECT_EQ(f.nodes[1].label, "one\ntwo");
  EXPECT_EQ(f.nodes[1].shape, NodeShape::Round);
  ASSERT_EQ(f.edges.size(), 3u);
  EXPECT_EQ(f.edges[1].label, "on\nthe edge");
  EXPECT_EQ(f.edges[2].from, "C");  // a stray quote outside a label joins nothing

  // A label left open joins the lines after it one by one, each counted once: it is refused at its
  // line however many follow.
  std::string open = "flowchart TD\n A[\"open\n";
  for (int i = 0; i < 50000; ++i) open += " B --> C\n";
  auto r = parse_diagram(open);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("syntax error on line 2: a quoted label is not closed"), std::string::npos)
      << r.error().text();
}

// One link and what it must parse to. The length counts how far the link is stretched, and an
// arrowhead takes the place of one dash: "-->" has two dashes and length 1, "---->" has four and
// length 3, while "---" needs three dashes for length 1. Thick links count their "=" in the same
// way, and dotted links count the dots between the dashes, so "-..->" is 2.
struct LinkCase {
  const char* text;
  LineKind line;
  EndKind start, end;
  int length;
  const char* label;
};

TEST(Flowchart, EveryLinkKind) {
  // For a link with text, the opening "--", "-." or "==" has to agree with the closing part, which
  // supplies the head and the length. The text between them is trimmed. The last row gives the
  // link an id, which must end up neither in the name of node A nor in the label.
  const LinkCase cases[] = {
      {"A --> B", LineKind::Solid, EndKind::None, EndKind::Arrow, 1, ""},
      {"A --- B", LineKind::Solid, EndKind::None, EndKind::None, 1, ""},
      {"A ----> B", LineKind::Solid, EndKind::None, EndKind::Arrow, 3, ""},
      {"A-->B", LineKind::Solid, EndKind::None, EndKind::Arrow, 1, ""},
      {"A -.-> B", LineKind::Dotted, EndKind::None, EndKind::Arrow, 1, ""},
      {"A -..-> B", LineKind::Dotted, EndKind::None, EndKind::Arrow, 2, ""},
      {"A -.- B", LineKind::Dotted, EndKind::None, EndKind::None, 1, ""},
      {"A ==> B", LineKind::Thick, EndKind::None, EndKind::Arrow, 1, ""},
      {"A === B", LineKind::Thick, EndKind::None, EndKind::None, 1, ""},
      {"A ~~~ B", LineKind::Invisible, EndKind::None, EndKind::None, 1, ""},
      {"A --o B", LineKind::Solid, EndKind::None, EndKind::Circle, 1, ""},
      {"A --x B", LineKind::Solid, EndKind::None, EndKind::Cross, 1, ""},
      {"A <--> B", LineKind::Solid, EndKind::Arrow, EndKind::Arrow, 1, ""},
      {"A o--o B", LineKind::Solid, EndKind::Circle, EndKind::Circle, 1, ""},
      {"A x--x B", LineKind::Solid, EndKind::Cross, EndKind::Cross, 1, ""},
      {"A <-.-> B", LineKind::Dotted, EndKind::Arrow, EndKind::Arrow, 1, ""},
      {"A -->|yes| B", LineKind::Solid, EndKind::None, EndKind::Arrow, 1, "yes"},
      {"A -- some text --> B", LineKind::Solid, EndKind::None, EndKind::Arrow, 1, "some text"},
      {"A -- some text --- B", LineKind::Solid, EndKind::None, EndKind::None, 1, "some text"},
      {"A -. maybe .-> B", LineKind::Dotted, EndKind::None, EndKind::Arrow, 1, "maybe"},
      {"A == strong ==> B", LineKind::Thick, EndKind::None, EndKind::Arrow, 1, "strong"},
      // Extra dashes in the closing part of a link with text make it longer too.
      {"A -- No ----> B", LineKind::Solid, EndKind::None, EndKind::Arrow, 3, "No"},
      {"A -- No ----- B", LineKind::Solid, EndKind::None, EndKind::None, 3, "No"},
      {"A == yes ====> B", LineKind::Thick, EndKind::None, EndKind::Arrow, 3, "yes"},
      {"A e1@--> B", LineKind::Solid, EndKind::None, EndKind::Arrow, 1, ""},
  };
  for (const LinkCase& c : cases) {
    // The joined string is a temporary that lives until the end of the full expression, so the
    // pointer from c_str() stays valid for the whole call to body.
    Flowchart f = body<Flowchart>((std::string("flowchart LR\n") + c.text).c_str());
    // The count is checked fatally because the next line binds a reference to the first edge,
    // which does not exist if the link was not recognised.
    ASSERT_EQ(f.edges.size(), 1u) << c.text;
    const FlowEdge& e = f.edges[0];
    EXPECT_EQ(e.from, "A") << c.text;
    EXPECT_EQ(e.to, "B") << c.text;
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_EQ(e.start, c.start) << c.text;
    EXPECT_EQ(e.end, c.end) << c.text;
    EXPECT_EQ(e.length, c.length) << c.text;
    EXPECT_EQ(e.label, c.label) << c.text;
  }
}

TEST(Flowchart, EveryNodeShape) {
  // Several openings begin with the same character, so a longer one has to win over a shorter one:
  // "(((" must not be read as "((" or "(" with a bracket left in the label, which the check for
  // exactly "text" would catch. For slanted sides the closing decides as well: "[/text/]" is a
  // parallelogram and "[/text\]" a trapezoid.
  const std::pair<const char*, NodeShape> cases[] = {
      {"A[text]", NodeShape::Rect},           {"A(text)", NodeShape::Round},
      {"A([text])", NodeShape::Stadium},      {"A[[text]]", NodeShape::Subroutine},
      {"A[(text)]", NodeShape::Cylinder},     {"A((text))", NodeShape::Circle},
      {"A(((text)))", NodeShape::DoubleCircle}, {"A>text]", NodeShape::Asymmetric},
      {"A{text}", NodeShape::Rhombus},        {"A{{text}}", NodeShape::Hexagon},
      {"A[/text/]", NodeShape::Parallelogram}, {"A[\\text\\]", NodeShape::ParallelogramAlt},
      {"A[/text\\]", NodeShape::Trapezoid},   {"A[\\text/]", NodeShape::TrapezoidAlt},
      {"A@{ shape: hex, label: \"text\" }", NodeShape::Hexagon}, {"A[\"text\"]", NodeShape::Rect},
  };
  for (auto [src, shape] : cases) {
    Flowchart f = body<Flowchart>((std::string("graph TD\n") + src).c_str());
    ASSERT_EQ(f.nodes.size(), 1u) << src;
    EXPECT_EQ(f.nodes[0].shape, shape) << src;
    EXPECT_EQ(f.nodes[0].label, "text") << src;
  }
}

// Every shape name of the flowchart syntax, then its aliases.
const std::vector<std::vector<std::string>> kShapeNames = {
    {"rect", "proc", "process", "rectangle"},
    {"datastore", "data-store"},
    {"rounded", "event"},
    {"stadium", "pill", "terminal"},
    {"fr-rect", "framed-rectangle", "subproc", "subprocess", "subroutine"},
    {"cyl", "cylinder", "database", "db"},
    {"circle", "circ"},
    {"dbl-circ", "double-circle"},
    {"odd"},
    {"diam", "decision", "diamond", "question"},
    {"hex", "hexagon", "prepare"},
    {"lean-r", "in-out", "lean-right"},
    {"lean-l", "lean-left", "out-in"},
    {"trap-b", "priority", "trapezoid", "trapezoid-bottom"},
    {"trap-t", "inv-trapezoid", "manual", "trapezoid-top"},
    {"notch-rect", "card", "notched-rectangle"},
    {"hourglass", "collate"},
    {"bolt", "com-link", "lightning-bolt"},
    {"brace", "brace-l", "comment"},
    {"brace-r"},
    {"braces"},
    {"delay", "half-rounded-rectangle"},
    {"h-cyl", "das", "horizontal-cylinder"},
    {"lin-cyl", "disk", "lined-cylinder"},
    {"curv-trap", "curved-trapezoid", "display"},
    {"div-rect", "div-proc", "divided-process", "divided-rectangle"},
    {"doc", "document"},
    {"tri", "extract", "triangle"},
    {"fork", "join"},
    {"win-pane", "internal-storage", "window-pane"},
    {"f-circ", "filled-circle", "junction"},
    {"lin-doc", "lined-document"},
    {"lin-rect", "lin-proc", "lined-process", "lined-rectangle", "shaded-process"},
    {"notch-pent", "loop-limit", "notched-pentagon"},
    {"flip-tri", "flipped-triangle", "manual-file"},
    {"sl-rect", "manual-input", "sloped-rectangle"},
    {"docs", "documents", "st-doc", "stacked-document"},
    {"st-rect", "processes", "procs", "stacked-rectangle"},
    {"flag", "paper-tape"},
    {"sm-circ", "small-circle", "start"},
    {"fr-circ", "framed-circle", "stop"},
    {"bow-rect", "bow-tie-rectangle", "stored-data"},
    {"cross-circ", "crossed-circle", "summary"},
    {"tag-doc", "tagged-document"},
    {"tag-rect", "tag-proc", "tagged-process", "tagged-rectangle"},
    {"text"},
};

// Each shape name is a shape of its own, and its aliases are the same shape; a name the syntax
// does not have is an error that names it, and the log names it too.
TEST(Flowchart, EveryShapeName) {
  // Maps a shape to the first name of the row that produced it, so that two rows giving the same
  // shape can be told apart from aliases within one row.
  std::map<NodeShape, std::string> seen;
  for (const std::vector<std::string>& names : kShapeNames) {
    NodeShape shape{};
    for (const std::string& name : names) {
      Flowchart f = body<Flowchart>(("flowchart TD\n A@{ shape: " + name + ", label: \"text\" }").c_str());
      ASSERT_EQ(f.nodes.size(), 1u) << name;
      EXPECT_EQ(f.nodes[0].label, "text") << name;
      // The first name of a row sets the shape that its aliases are compared with. Comparing
      // addresses finds that first element, which works because the loop takes the names by
      // reference; with copies the addresses would not match.
      if (&name == &names[0]) shape = f.nodes[0].shape;
      else EXPECT_EQ(f.nodes[0].shape, shape) << name << " is not " << names[0];
    }
    // emplace leaves an existing entry alone and returns an iterator to it. If the shape was
    // already taken, fresh is false and at->second is the name of the earlier row, which the
    // message prints as the one it collides with.
    auto [at, fresh] = seen.emplace(shape, names[0]);
    EXPECT_TRUE(fresh) << names[0] << " is drawn as " << at->second;
  }
  // A quoted name is the same name.
  EXPECT_EQ(body<Flowchart>("flowchart TD\n A@{ shape: \"doc\" }").nodes[0].shape, body<Flowchart>("flowchart TD\n A@{ shape: doc }").nodes[0].shape);
  // The capture starts after the accepted sources, and the loop below expects exactly one entry
  // from each take(), so it relies on take() handing over just what was logged since the previous
  // call.
  test_support::LogCapture log;
  for (const char* name : {"docz", "Rect", "lean right"}) {
    auto r = parse_diagram(std::string("flowchart TD\n A --> B\n B@{ shape: ") + name + " }\n");
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().kind(), orv::ErrorKind::InvalidInput);
    EXPECT_EQ(r.error().text(), std::string("syntax error on line 3: no shape is named \"") + name + "\"");
    EXPECT_EQ(log.take(), std::vector<std::string>{std::string("flowchart: no shape is named \"") + name + "\""});
  }
}

TEST(Flowchart, ChainsGroupsAndSubgraphs) {
  // "&" links every node on its left with every node on its right, and a chain goes on from the
  // whole group. "A & B --> C & D" gives 2 * 2 = 4 edges and "--> E" another 2. "E --> A",
  // "c1-->a2", "a1-->a2" and "one --> E" add one each, which makes 10.
  Flowchart f = body<Flowchart>(
      "flowchart TB\n"
      "  A & B --> C & D --> E; E --> A\n"
      "  c1-->a2\n"
      "  subgraph one [The first]\n"
      "    direction LR\n"
      "    a1-->a2\n"
      "  end\n"
      "  one --> E\n");
  EXPECT_EQ(f.edges.size(), 4u + 2u + 1u + 1u + 1u + 1u);
  ASSERT_EQ(f.subgraphs.size(), 1u);
  EXPECT_EQ(f.subgraphs[0].title, "The first");
  // The comparison depends on order. a2 comes first although the line inside the subgraph names a1
  // first, because a2 was already known from the "c1-->a2" line.
  EXPECT_EQ(f.subgraphs[0].direction, Direction::LeftRight);
  // A node mentioned inside a subgraph moves there; the subgraph's id is no node of its own.
  EXPECT_EQ(f.subgraphs[0].nodes, (std::vector<std::string>{"a2", "a1"}));
  for (const FlowNode& n : f.nodes) EXPECT_NE(n.id, "one");
}

// A line that sets an edge's properties by the edge's id belongs to the edge, wherever it stands.
TEST(Flowchart, EdgePropertyLinesAreNoNodes) {
  // In the third case the properties stand before the link that introduces e1. Whether e1 names an
  // edge or a node can therefore be settled only when the links are known, not while its line is
  // being read. The last case puts both statements on one line, split by ";".
  const char* cases[] = {
      "A e1@--> B\n e1@{ curve: linear }",
      "A e1@--> B\n e1@{ animate: true }",
      "e1@{ animation: fast }\n A e1@--> B",
      "A e1@--> B;e1@{ curve: basis }",
  };
  for (const char* c : cases) {
    Flowchart f = body<Flowchart>((std::string("flowchart LR\n") + c).c_str());
    // A property line taken for a node would make this 3. The check is fatal because the lines
    // after it index the nodes.
    ASSERT_EQ(f.nodes.size(), 2u) << c;
    EXPECT_EQ(f.nodes[0].id, "A") << c;
    EXPECT_EQ(f.nodes[1].id, "B") << c;
    ASSERT_EQ(f.edges.size(), 1u) << c;
    EXPECT_EQ(f.edges[0].id, "e1") << c;
  }
  // A node's own properties still make a node, also one named like no edge.
  Flowchart f = body<Flowchart>("flowchart LR\n A e1@--> B e2@--> C\n e2@{ curve: linear }\n C@{ shape: rounded }\n e3@{ shape: hex }");
  // The nodes are A, B, C and e3: the e2 line went to the second edge, while e3 matches no edge
  // and so becomes a node. C was created by the link and gets its shape from the later line.
  ASSERT_EQ(f.nodes.size(), 4u);
  EXPECT_EQ(f.nodes[2].shape, NodeShape::Round);
  EXPECT_EQ(f.nodes[3].id, "e3");
  ASSERT_EQ(f.edges.size(), 2u);
  EXPECT_EQ(f.edges[1].id, "e2");
}

// Labels keep their Markdown emphasis as marks: \x01 and \x02 around strong text, \x03 and \x04
// around emphasis. Delimiters that open or close nothing stay text.
TEST(Flowchart, EmphasisInLabels) {
  // Some literals are split, as in "\x01" "bold", because a hex escape takes in all the hex digits
  // that follow it: "\x01bold" would start with the escape \x01b. "\x01strong" needs no split,
  // since "s" is not a hex digit. The "forged" row has mark characters in the source itself; they
  // are removed, so a mark in a label comes from the parser alone. For three asterisks the strong
  // marks nest inside the emphasis marks.
  const std::pair<const char*, const char*> cases[] = {
      {"A[\"**bold** text\"]", "\x01" "bold\x02 text"},
      {"A[\"`**bold** and _it_`\"]", "\x01" "bold\x02 and \x03it\x04"},
      {"A[\"__strong__ *em*\"]", "\x01strong\x02 \x03" "em\x04"},
      {"A[\"***both***\"]", "\x03\x01" "both\x02\x04"},
      {"A[\"*a **b** c*\"]", "\x03" "a \x01" "b\x02 c\x04"},
      {"A[\"`snake_case_name`\"]", "snake_case_name"},
      {"A[\"2 * 3 * 4\"]", "2 * 3 * 4"},
      {"A[\"**unclosed\"]", "**unclosed"},
      {"A[\"a \x01" "forged\x03" " mark\"]", "a forged mark"},
      {"A(**round**)", "\x01round\x02"},
  };
  for (auto [src, label] : cases) {
    Flowchart f = body<Flowchart>((std::string("flowchart LR\n") + src).c_str());
    ASSERT_EQ(f.nodes.size(), 1u) << src;
    EXPECT_EQ(f.nodes[0].label, label) << src;
  }
  // Subgraph titles, labels between bars and link texts in quotes go through the same conversion
  // to marks as node labels.
  Flowchart f = body<Flowchart>("flowchart LR\n subgraph s [\"_title_\"]\n A -->|**yes**| B\n A -- \"`_no_`\" --> C\n end\n");
  EXPECT_EQ(f.subgraphs[0].title, "\x03title\x04");
  EXPECT_EQ(f.edges[0].label, "\x01yes\x02");
  EXPECT_EQ(f.edges[1].label, "\x03no\x04");
  // Other kinds read a Markdown string's emphasis and draw it plain.
  StateDiagram st = body<StateDiagram>("stateDiagram-v2\n s : \"`**on** duty_now`\"\n");
  // The text may be stored as the state's label or as its first description, and either is
  // accepted here. The underscore inside "duty_now" stands within a word and is kept, while the
  // asterisks are gone without leaving marks.
  EXPECT_EQ(st.states[0].descriptions.empty() ? st.states[0].label : st.states[0].descriptions[0], "on duty_now");
}

TEST(Flowchart, LabelsStylesAndLinks) {
  // "#quot;" becomes a quote, "#35;" the character with decimal code 35, which is "#", and "<br/>"
  // a line break. The spaces on both sides of the break are kept, hence "# \n next".
  Flowchart f = body<Flowchart>(
      "flowchart LR\n"
      "  A[\"a #quot;quote#quot; and #35; <br/> next\"]:::hot --> B[\"`**bold** text`\"]\n"
      "  classDef hot fill:#f96,stroke:#333,stroke-width:4px\n"
      "  style B fill:red,stroke:\"><script>,color:#fff\n"
      "  click A \"https://example.com\" \"tip\"\n"
      "  click B \"javascript:alert(1)\"\n");
  ASSERT_EQ(f.nodes.size(), 2u);
  EXPECT_EQ(f.nodes[0].label, "a \"quote\" and # \n next");
  EXPECT_EQ(f.nodes[1].label, "\x01" "bold\x02 text");
  EXPECT_EQ(f.nodes[0].classes, (std::vector<std::string>{"hot"}));
  EXPECT_EQ(f.class_defs["hot"].size(), 3u);
  // The property that could leave its attribute is dropped, the others stay.
  EXPECT_EQ(f.nodes[1].style, (StyleProps{{"fill", "red"}, {"color", "#fff"}}));
  EXPECT_EQ(f.nodes[0].link, "https://example.com");
  EXPECT_EQ(f.nodes[0].tooltip, "tip");
  // The click statement with a "javascript:" address is accepted as syntax, but the node keeps an
  // empty link.
  EXPECT_EQ(f.nodes[1].link, "");
}

// at_sender defaults to false, so the rows whose head points at the receiver can leave it out.
struct ArrowCase {
  const char* arrow;
  SeqLine line;
  SeqHead head;
  bool both;
  bool at_sender = false;
};

TEST(Sequence, EveryArrowKind) {
  const ArrowCase cases[] = {
      {"->", SeqLine::Solid, SeqHead::None, false},   {"-->", SeqLine::Dotted, SeqHead::None, false},
      {"->>", SeqLine::Solid, SeqHead::Arrow, false}, {"-->>", SeqLine::Dotted, SeqHead::Arrow, false},
      {"-x", SeqLine::Solid, SeqHead::Cross, false},  {"--x", SeqLine::Dotted, SeqHead::Cross, false},
      {"-)", SeqLine::Solid, SeqHead::Open, false},   {"--)", SeqLine::Dotted, SeqHead::Open, false},
      {"<<->>", SeqLine::Solid, SeqHead::Arrow, true}, {"<<-->>", SeqLine::Dotted, SeqHead::Arrow, true},
      // Half heads: "|" and a slant filled, a doubled slant a single stroke; written before
      // the line they point back at the sender.
      {"-|\\", SeqLine::Solid, SeqHead::HalfTop, false},     {"--|\\", SeqLine::Dotted, SeqHead::HalfTop, false},
      {"-|/", SeqLine::Solid, SeqHead::HalfBottom, false},    {"--|/", SeqLine::Dotted, SeqHead::HalfBottom, false},
      {"-\\\\", SeqLine::Solid, SeqHead::StickTop, false},    {"--\\\\", SeqLine::Dotted, SeqHead::StickTop, false},
      {"-//", SeqLine::Solid, SeqHead::StickBottom, false},   {"--//", SeqLine::Dotted, SeqHead::StickBottom, false},
      {"/|-", SeqLine::Solid, SeqHead::HalfTop, false, true}, {"/|--", SeqLine::Dotted, SeqHead::HalfTop, false, true},
      {"\\|-", SeqLine::Solid, SeqHead::HalfBottom, false, true}, {"\\|--", SeqLine::Dotted, SeqHead::HalfBottom, false, true},
      {"//-", SeqLine::Solid, SeqHead::StickTop, false, true}, {"//--", SeqLine::Dotted, SeqHead::StickTop, false, true},
      {"\\\\-", SeqLine::Solid, SeqHead::StickBottom, false, true}, {"\\\\--", SeqLine::Dotted, SeqHead::StickBottom, false, true},
  };
  for (const ArrowCase& c : cases) {
    // The names touch the arrow, so the parser has to find where it begins and ends inside one run
    // of characters. "Alice-xBob" must give the head Cross and the receiver Bob, not a receiver
    // named "xBob", and "-->>" must not be read as "-->" followed by ">Bob".
    SequenceDiagram s = body<SequenceDiagram>((std::string("sequenceDiagram\n Alice") + c.arrow + "Bob: hello there").c_str());
    ASSERT_EQ(s.events.size(), 1u) << c.arrow;
    const SeqMessage& m = std::get<SeqMessage>(s.events[0]);
    EXPECT_EQ(m.from, "Alice") << c.arrow;
    EXPECT_EQ(m.to, "Bob") << c.arrow;
    EXPECT_EQ(m.text, "hello there") << c.arrow;
    EXPECT_EQ(m.line, c.line) << c.arrow;
    EXPECT_EQ(m.head, c.head) << c.arrow;
    EXPECT_EQ(m.both_ends, c.both) << c.arrow;
    EXPECT_EQ(m.head_at_sender, c.at_sender) << c.arrow;
  }
}

TEST(Sequence, ParticipantsActivationsNumbersAndBlocks) {
  // The participant and autonumber lines add no events, so the indices used below are: 0 and 1 the
  // first two messages, 2 the start of the alt block, 3 the message inside it, 4 the else and 5
  // the end.
  SequenceDiagram s = body<SequenceDiagram>(
      "sequenceDiagram\n"
      "  participant A as Alice the first\n"
      "  actor B\n"
      "  autonumber 10 5\n"
      "  A->>+B: one\n"
      "  B-->>-A: two\n"
      "  autonumber off\n"
      "  alt yes\n"
      "    A->>B: three\n"
      "  else no\n"
      "  end\n");
  ASSERT_EQ(s.participants.size(), 2u);
  EXPECT_EQ(s.participants[0].label, "Alice the first");
  EXPECT_EQ(s.participants[1].symbol, ParticipantSymbol::Actor);
  const auto& one = std::get<SeqMessage>(s.events[0]);
  const auto& two = std::get<SeqMessage>(s.events[1]);
  EXPECT_TRUE(one.activate_target);
  // The "-" is written before A but ends the activation of the sender B, whereas "+" starts one
  // for the receiver.
  EXPECT_TRUE(two.deactivate_source);
  EXPECT_EQ(one.number, 10);
  // The numbering starts at 10 and steps by 5, so the second message is 10 + 5 = 15. After
  // "autonumber off" a message carries 0, which stands for no number.
  EXPECT_EQ(two.number, 15);
  EXPECT_EQ(std::get<SeqMessage>(s.events[3]).number, 0);
  EXPECT_EQ(std::get<SeqBlockStart>(s.events[2]).kind, BlockKind::Alt);
  EXPECT_EQ(std::get<SeqBlockElse>(s.events[4]).label, "no");
  EXPECT_TRUE(std::holds_alternative<SeqBlockEnd>(s.events[5]));
}

TEST(ClassDiagram, RelationEndsCardinalitiesAndMembers) {
  // The columns are the source, the end at A, the end at B and whether the line is dashed. An end
  // belongs to the side it is written on, so "<|--" marks A and "..|>" marks B.
  const std::tuple<const char*, RelEnd, RelEnd, bool> cases[] = {
      {"A <|-- B", RelEnd::Inheritance, RelEnd::None, false}, {"A *-- B", RelEnd::Composition, RelEnd::None, false},
      {"A o-- B", RelEnd::Aggregation, RelEnd::None, false},  {"A <-- B", RelEnd::Arrow, RelEnd::None, false},
      {"A -- B", RelEnd::None, RelEnd::None, false},          {"A ..> B", RelEnd::None, RelEnd::Arrow, true},
      {"A ..|> B", RelEnd::None, RelEnd::Inheritance, true},  {"A .. B", RelEnd::None, RelEnd::None, true},
      {"A --() B", RelEnd::None, RelEnd::Lollipop, false},    {"A <|--|> B", RelEnd::Inheritance, RelEnd::Inheritance, false},
  };
  for (auto [src, from, to, dashed] : cases) {
    ClassDiagram d = body<ClassDiagram>((std::string("classDiagram\n") + src).c_str());
    ASSERT_EQ(d.relations.size(), 1u) << src;
    EXPECT_EQ(d.relations[0].from_end, from) << src;
    EXPECT_EQ(d.relations[0].to_end, to) << src;
    EXPECT_EQ(d.relations[0].dashed, dashed) << src;
  }
  ClassDiagram d = body<ClassDiagram>(
      "classDiagram\n"
      "  Customer \"1\" --> \"*\" Ticket : buys\n"
      "  class Box~T~ {\n"
      "    <<interface>>\n"
      "    +List~int~ items\n"
      "    +get(int i) T\n"
      "  }\n"
      "  Box : +size() int\n");
  EXPECT_EQ(d.relations[0].from_card, "1");
  EXPECT_EQ(d.relations[0].to_card, "*");
  EXPECT_EQ(d.relations[0].label, "buys");
  // Classes are stored in the order of their first mention; the relation has already brought in
  // Customer and Ticket, so Box is the third. Members with parentheses go to the methods and the
  // others to the attributes. "Box : +size() int" names the class without its "~T~" and still adds
  // to the same one, after the method from the body.
  const ClassNode& box = d.classes[2];
  EXPECT_EQ(box.label, "Box<T>");
  EXPECT_EQ(box.annotations, (std::vector<std::string>{"interface"}));
  EXPECT_EQ(box.attributes, (std::vector<std::string>{"+List<int> items"}));
  EXPECT_EQ(box.methods, (std::vector<std::string>{"+get(int i) T", "+size() int"}));
  // Generics nest, in names and members alike.
  ClassDiagram nested = body<ClassDiagram>(
      "classDiagram\n  class Cache~Map~K, List~V~~~\n  Cache : +List~List~int~~ rows\n  Cache : +put(Map~K, V~ m) List~V~\n");
  // The same sign "~" opens and closes a generic, so its role depends on what follows. In
  // "Cache~Map~K, List~V~~~" the tildes before Map, K and V open, and the three after V close
  // those three levels, giving "Cache<Map<K, List<V>>>".
  EXPECT_EQ(nested.classes[0].label, "Cache<Map<K, List<V>>>");
  EXPECT_EQ(nested.classes[0].attributes, (std::vector<std::string>{"+List<List<int>> rows"}));
  EXPECT_EQ(nested.classes[0].methods, (std::vector<std::string>{"+put(Map<K, V> m) List<V>"}));
}

// Class names in backticks or quotes hold spaces and signs; an annotation may follow the name.
TEST(ClassDiagram, QuotedNamesAndInlineAnnotations) {
  ClassDiagram d = body<ClassDiagram>(
      "classDiagram\n"
      "  class `Shape Base` <<interface>>\n"
      "  class Circle <<service>> {\n"
      "    +radius\n"
      "  }\n"
      "  class \"C++ Thing\"\n"
      "  `Shape Base` <|-- Circle\n"
      "  \"C++ Thing\" ..> `Shape Base` : uses\n"
      "  `Shape Base` : +area() double\n"
      "  class Circle[\"A circle\n"
      "  of any size\"]\n");
  // Circle is declared twice and used in a relation but stays one class; the second declaration
  // just sets its label. Ids are stored without their quotes or backticks, so the uses in
  // relations and member lines find the same class.
  ASSERT_EQ(d.classes.size(), 3u);
  EXPECT_EQ(d.classes[1].label, "A circle\nof any size");
  EXPECT_EQ(d.classes[0].id, "Shape Base");
  EXPECT_EQ(d.classes[0].label, "Shape Base");
  EXPECT_EQ(d.classes[0].annotations, (std::vector<std::string>{"interface"}));
  EXPECT_EQ(d.classes[0].methods, (std::vector<std::string>{"+area() double"}));
  EXPECT_EQ(d.classes[1].annotations, (std::vector<std::string>{"service"}));
  EXPECT_EQ(d.classes[1].attributes, (std::vector<std::string>{"+radius"}));
  EXPECT_EQ(d.classes[2].id, "C++ Thing");
  ASSERT_EQ(d.relations.size(), 2u);
  EXPECT_EQ(d.relations[0].from, "Shape Base");
  EXPECT_EQ(d.relations[0].to, "Circle");
  EXPECT_EQ(d.relations[1].from, "C++ Thing");
  EXPECT_EQ(d.relations[1].to_end, RelEnd::Arrow);
  EXPECT_EQ(d.relations[1].label, "uses");
  // An empty quoted name and a closing ">>" without its "<<" are both refused.
  for (const char* bad : {"classDiagram\n class ``", "classDiagram\n class Shape interface>>"}) EXPECT_FALSE(parse_diagram(bad)) << bad;
}

// A relation's label follows the first colon outside quotes: a name in quotes or backticks may
// hold colons, and the other kind of quote, without cutting the line there.
TEST(ClassDiagram, RelationLabelColonStandsOutsideQuotedNames) {
  struct Case {
    const char* line;
    const char* from;
    const char* to;
    const char* label;
  };
  // Just the first colon outside quotes separates the label, so "uses: twice" keeps its own.
  // Double quotes inside backticks are part of the name, as in C "D". Without a label colon the
  // label is empty.
  const Case cases[] = {
      {"`Time: now` --> B : reads", "Time: now", "B", "reads"},
      {"\"A:B\" ..> `C \"D\"` : uses: twice", "A:B", "C \"D\"", "uses: twice"},
      {"A --> B", "A", "B", ""},
  };
  for (const Case& c : cases) {
    ClassDiagram d = body<ClassDiagram>((std::string("classDiagram\n ") + c.line).c_str());
    ASSERT_EQ(d.relations.size(), 1u) << c.line;
    EXPECT_EQ(d.relations[0].from, c.from) << c.line;
    EXPECT_EQ(d.relations[0].to, c.to) << c.line;
    EXPECT_EQ(d.relations[0].label, c.label) << c.line;
  }
}

TEST(ErDiagram, RelationLabelColonStandsOutsideQuotedNames) {
  struct Case {
    const char* line;
    const char* a;
    const char* b;
    const char* label;
  };
  // Inside double quotes a backtick is plain text, and the other way round, so neither name ends
  // early. The three colons of ":::hot" attach a class to B and must not be taken for the colon
  // before the label. A quoted label loses its quotes but keeps the colon inside.
  const Case cases[] = {
      {"\"it`s: 1\" ||--o{ B : has", "it`s: 1", "B", "has"},
      {"`5\" disk: a` }|..|| B : \"is: in\"", "5\" disk: a", "B", "is: in"},
      {"A ||--o{ B:::hot : has", "A", "B", "has"},
  };
  for (const Case& c : cases) {
    ErDiagram d = body<ErDiagram>((std::string("erDiagram\n ") + c.line).c_str());
    ASSERT_EQ(d.relations.size(), 1u) << c.line;
    EXPECT_EQ(d.relations[0].a, c.a) << c.line;
    EXPECT_EQ(d.relations[0].b, c.b) << c.line;
    EXPECT_EQ(d.relations[0].label, c.label) << c.line;
  }
}

TEST(StateDiagram, ScopesKindsAndNotes) {
  // "--" inside a composite state begins a new region, and "[*]" stands for a separate state in
  // each scope and region. As a source it is a start, as a target it is an end, so "B --> [*]"
  // adds nothing to the count of starts below.
  StateDiagram d = body<StateDiagram>(
      "stateDiagram-v2\n"
      "  [*] --> A\n"
      "  state A {\n"
      "    [*] --> B\n"
      "    B --> [*]\n"
      "    --\n"
      "    [*] --> C\n"
      "  }\n"
      "  state f <<fork>>\n"
      "  state c [[choice]]\n"
      "  state j [[join]]\n"
      "  state \"Long name\" as L\n"
      "  L : desc\n"
      "  note right of L\n"
      "    line one\n"
      "    line two\n"
      "  end note\n");
  int starts = 0;
  for (const State& s : d.states)
    if (s.kind == StateKind::Start) ++starts;
  EXPECT_EQ(starts, 3);  // one at the top and one in each region of A
  // Looks a state up by id and returns a reference into d.states; the loop variable must therefore
  // be a reference too, or the result would dangle. An unknown id is recorded as a failure, and
  // the static empty state gives the caller something valid to refer to so that the remaining
  // checks still run.
  auto find = [&](const char* id) -> const State& {
    for (const State& s : d.states)
      if (s.id == id) return s;
    static State none;
    ADD_FAILURE() << id;
    return none;
  };
  EXPECT_TRUE(find("A").composite);
  // Regions are counted from 0, so C, which stands after the "--", is in region 1.
  EXPECT_EQ(find("C").region, 1);
  // parent is an index into d.states, not an id, so reordering or removing states would have to
  // update it.
  EXPECT_EQ(d.states[static_cast<std::size_t>(find("C").parent)].id, "A");
  EXPECT_EQ(find("f").kind, StateKind::Fork);
  EXPECT_EQ(find("c").kind, StateKind::Choice);
  EXPECT_EQ(find("j").kind, StateKind::Join);
  // The quoted name before "as" sets the label, and the later "L : desc" line adds a description
  // beside it without replacing it.
  EXPECT_EQ(find("L").label, "Long name");
  EXPECT_EQ(find("L").descriptions, (std::vector<std::string>{"desc"}));
  ASSERT_EQ(d.notes.size(), 1u);
  EXPECT_EQ(d.notes[0].text, "line one\nline two");
}

TEST(ErDiagram, CardinalitiesInSymbolsAndWords) {
  // The last column is whether the relation is identifying: "--" and "to" give true, ".." and
  // "optionally to" give false. A cardinality belongs to the entity it stands next to, whichever
  // way round its symbols are written: "}o" and "o{" beside A both mean ZeroOrMore.
  const std::tuple<const char*, Cardinality, Cardinality, bool> cases[] = {
      {"A ||--o{ B : r", Cardinality::ExactlyOne, Cardinality::ZeroOrMore, true},
      {"A |o..|{ B : r", Cardinality::ZeroOrOne, Cardinality::OneOrMore, false},
      {"A }o--o| B : r", Cardinality::ZeroOrMore, Cardinality::ZeroOrOne, true},
      {"A }|--|| B : r", Cardinality::OneOrMore, Cardinality::ExactlyOne, true},
      {"A one or more to zero or many B : r", Cardinality::OneOrMore, Cardinality::ZeroOrMore, true},
      {"A 1 optionally to 0+ B : r", Cardinality::ExactlyOne, Cardinality::ZeroOrMore, false},
      // Ends written as they would stand on the other side.
      {"A o{--|| B : r", Cardinality::ZeroOrMore, Cardinality::ExactlyOne, true},
      {"A |{..o| B : r", Cardinality::OneOrMore, Cardinality::ZeroOrOne, false},
      {"A o|--}o B : r", Cardinality::ZeroOrOne, Cardinality::ZeroOrMore, true},
      {"A ||--}| B : r", Cardinality::ExactlyOne, Cardinality::OneOrMore, true},
      {"A ||--|o B : r", Cardinality::ExactlyOne, Cardinality::ZeroOrOne, true},
      {"`A` ||--o{ \"B\" : r", Cardinality::ExactlyOne, Cardinality::ZeroOrMore, true},
      // The words' short forms stand beside the symbol lines too, with or without spaces.
      {"A 1--1 B : r", Cardinality::ExactlyOne, Cardinality::ExactlyOne, true},
      {"A 1+--0+ B : r", Cardinality::OneOrMore, Cardinality::ZeroOrMore, true},
      {"A only one .. zero or more B : r", Cardinality::ExactlyOne, Cardinality::ZeroOrMore, false},
      {"A many(1)--many(0) B : r", Cardinality::OneOrMore, Cardinality::ZeroOrMore, true},
      {"A one or zero to 1 B : r", Cardinality::ZeroOrOne, Cardinality::ExactlyOne, true},
      {"A ||--0+ B : r", Cardinality::ExactlyOne, Cardinality::ZeroOrMore, true},
  };
  for (auto [src, a, b, identifying] : cases) {
    ErDiagram d = body<ErDiagram>((std::string("erDiagram\n") + src).c_str());
    ASSERT_EQ(d.relations.size(), 1u) << src;
    EXPECT_EQ(d.relations[0].a, "A") << src;
    EXPECT_EQ(d.relations[0].b, "B") << src;
    EXPECT_EQ(d.relations[0].card_a, a) << src;
    EXPECT_EQ(d.relations[0].card_b, b) << src;
    EXPECT_EQ(d.relations[0].identifying, identifying) << src;
  }
  ErDiagram named = body<ErDiagram>("erDiagram\n `LINE-ITEM (v2)` }o--|| \"Order: 1\" : \"is in\"\n `LINE-ITEM (v2)` {\n int qty\n }\n");
  // The relation and the block with attributes name the same quoted entity and must meet in one
  // entry. The hyphen, brackets and colon inside the names must not be read as a line, an alias or
  // the start of the label.
  ASSERT_EQ(named.entities.size(), 2u);
  EXPECT_EQ(named.entities[0].id, "LINE-ITEM (v2)");
  EXPECT_EQ(named.entities[0].attributes.size(), 1u);
  EXPECT_EQ(named.entities[1].id, "Order: 1");
  EXPECT_EQ(named.relations[0].label, "is in");
  ErDiagram d = body<ErDiagram>("erDiagram\n p[Person] {\n string id PK, FK \"the key\"\n }\n");
  ASSERT_EQ(d.entities.size(), 1u);
  EXPECT_EQ(d.entities[0].label, "Person");
  // Keys are a comma-separated list that keeps its order, and the quoted text after them is the
  // comment. The id of this entity is "p"; the name in square brackets is what is drawn.
  EXPECT_EQ(d.entities[0].attributes[0].keys, (std::vector<std::string>{"PK", "FK"}));
  EXPECT_EQ(d.entities[0].attributes[0].comment, "the key");
}

TEST(Gantt, StartsEndsAndExcludedDays) {
  GanttChart g = body<GanttChart>(
      "gantt\n"
      "  dateFormat YYYY-MM-DD\n"
      "  excludes weekends\n"
      "  section S\n"
      "  later : b, after a, 1d\n"
      "  first : a, 2024-01-05, 2d\n"  // a Friday: the weekend is skipped
      "  next  : 1d\n"
      "  bound : c, 2024-01-01, until a\n");
  // Turns a calendar date into seconds at midnight, the unit that task starts and ends are
  // compared in.
  auto day = [](int y, unsigned m, unsigned d) { return dates::days_from_civil(y, m, d) * 86400; };
  const auto& t = g.sections[0].tasks;
  EXPECT_EQ(t[1].start, day(2024, 1, 5));
  // Two working days from Friday the 5th: Friday is the first, Saturday and Sunday are passed
  // over, Monday the 8th is the second, so the task ends as Tuesday the 9th begins.
  EXPECT_EQ(t[1].end, day(2024, 1, 9));
  EXPECT_EQ(t[0].start, t[1].end);  // "after" a task further down
  EXPECT_EQ(t[2].start, t[1].end);  // no start: after the task above
  // "until a" stops where a starts, on the 5th, not where it ends.
  EXPECT_EQ(t[3].end, t[1].start);
  // 13 hours and 5 minutes are added to midnight. "%e" gives the day as "7", without padding.
  EXPECT_EQ(dates::format_date(day(2024, 3, 7) + 3600 * 13 + 60 * 5, "%Y-%m-%d %H:%M %b %a %e"), "2024-03-07 13:05 Mar Thu 7");
  EXPECT_EQ(dates::parse_date("07/03/2024 10:30", "DD/MM/YYYY HH:mm"), day(2024, 3, 7) + 10 * 3600 + 30 * 60);
}

// Axis labels take every directive of the time format, with "-", "_" and "0" choosing the padding.
TEST(Gantt, AxisFormatDirectives) {
  // This is a whole number of seconds, which is why "%Q" just appends three zeros and "%L" and
  // "%f" are zeros throughout.
  const std::int64_t tuesday = 1709647629;  // 2024-03-05 14:07:09 UTC
  const std::int64_t saturday = 1609545600;  // 2021-01-02 00:00:00 UTC, in ISO week 53 of 2020
  // "%U" counts weeks from the first Sunday, "%W" from the first Monday, and "%V" is the ISO week.
  // In 2024 the first Monday is 1 January and the first Sunday the 7th, so 5 March falls in week
  // 10 by Monday and week 9 by Sunday. On 2 January 2021 neither day has come yet, so both are 00.
  // "%j" is 31 + 29 + 5 = 65 in the leap year, padded to 065.
  const std::tuple<std::int64_t, const char*, const char*> cases[] = {
      {tuesday, "%s", "1709647629"},
      {tuesday, "%Q", "1709647629000"},
      {tuesday, "%I:%M %p", "02:07 PM"},
      {saturday, "%I %p", "12 AM"},
      {tuesday, "%-I %-m/%-d %_m", "2 3/5  3"},
      {tuesday, "%L %f", "000 000000"},
      {tuesday, "%q %u %w %j", "1 2 2 065"},
      {tuesday, "%U %W %V %G", "09 10 10 2024"},
      {saturday, "%U %W %V %G %g", "00 00 53 2020 20"},
      {tuesday, "%Z", "+0000"},
      {tuesday, "%x", "3/5/2024"},
      {tuesday, "%X", "2:07:09 PM"},
      {tuesday, "%c", "3/5/2024, 2:07:09 PM"},
      {tuesday, "%A %B %y %%", "Tuesday March 24 %"},
      {tuesday, "%k and 100%", "%k and 100%"},
  };
  // A directive that is not known, such as "%k", and a single "%" at the end of the format are
  // copied to the output as they are; "%%" gives one "%".
  for (auto [when, format, text] : cases) EXPECT_EQ(dates::format_date(when, format), text) << format;
}

// "after" takes several ids and starts after the last of them ends; "until" ends a task where
// another starts; "weekend" moves the excluded weekend; "vert" marks a date across the chart.
TEST(Gantt, AfterUntilWeekendAndMarkers) {
  GanttChart g = body<GanttChart>(
      "gantt\n"
      "  dateFormat YYYY-MM-DD\n"
      "  excludes weekends\n"
      "  weekend friday\n"
      "  a : a1, 2024-01-01, 2d\n"
      "  b : b1, 2024-01-02, 3d\n"
      "  c : crit, c1, after a1 b1, until d1\n"
      "  d : d1, 2024-01-10, 1d\n"
      "  review : vert, v1, 2024-01-08, 0d\n"
      "  e : after v1, 1d\n"
      "  f : 2024-01-04, 2d\n"  // a Thursday: Friday and Saturday are off, Sunday is worked
      "  g : 2024-01-01, until d1 b1\n");  // until the first of them starts
  auto day = [](int y, unsigned m, unsigned d) { return dates::days_from_civil(y, m, d) * 86400; };
  const auto& t = g.sections[0].tasks;
  ASSERT_EQ(t.size(), 8u);
  // a1 ends on the 3rd and b1 on the 5th, and the later of the two counts. The 5th is a Friday and
  // excluded here, yet the start stays on it: excluded days stretch a duration but do not move
  // this start.
  EXPECT_EQ(t[2].start, day(2024, 1, 5));
  EXPECT_EQ(t[2].end, day(2024, 1, 10));
  EXPECT_TRUE(t[2].crit);
  EXPECT_TRUE(t[4].vert);
  EXPECT_EQ(t[4].start, day(2024, 1, 8));
  // The marker lasts 0 days, so "after v1" begins on the marker's own date.
  EXPECT_EQ(t[5].start, day(2024, 1, 8));
  // Thursday the 4th is the first working day and Sunday the 7th the second, so the task ends as
  // Monday the 8th begins. With the usual weekend it would have ended on the 6th.
  EXPECT_EQ(t[6].end, day(2024, 1, 8));
  // d1 starts on the 10th and b1 on the 2nd; for "until" the earliest start counts, the opposite
  // of the choice made for "after".
  EXPECT_EQ(t[7].end, day(2024, 1, 2));
  // "weekend" followed by a day that it does not accept is an error, but a line that begins with
  // the same word and has the form of a task is read as a task.
  EXPECT_FALSE(parse_diagram("gantt\n weekend monday\n a : 2024-01-01, 1d"));
  GanttChart task_named_weekend = body<GanttChart>("gantt\n weekend trip : 2024-01-01, 1d\n");
  EXPECT_EQ(task_named_weekend.sections[0].tasks[0].name, "weekend trip");
}

TEST(Pie, SlicesAndShowData) {
  // The title belongs to the Diagram and not to its body, so the body helper, which hands back the
  // body alone, cannot be used here. The header line carries both showData and the title.
  Diagram d = *parse_diagram("pie showData title Pets\n \"Dogs\" : 386\n \"Cats\" : 85.5\n");
  EXPECT_EQ(d.title, "Pets");
  const PieChart& p = std::get<PieChart>(d.body);
  EXPECT_TRUE(p.show_data);
  ASSERT_EQ(p.slices.size(), 2u);
  EXPECT_EQ(p.slices[1].label, "Cats");
  EXPECT_DOUBLE_EQ(p.slices[1].value, 85.5);
}

}  // namespace
