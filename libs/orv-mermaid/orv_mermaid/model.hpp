// The parsed form of every diagram kind the renderer draws: plain values, no layout.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv_mermaid {

enum class Direction { TopDown, BottomUp, LeftRight, RightLeft };

// CSS-like properties from style, classDef and linkStyle statements, already checked to be safe
// inside an SVG attribute.
using StyleProps = std::vector<std::pair<std::string, std::string>>;

// Flowchart labels keep their Markdown emphasis as marks around the text it covers; no other
// label holds them.
inline constexpr char kStrongOn = '\x01', kStrongOff = '\x02', kEmphasisOn = '\x03', kEmphasisOff = '\x04';
inline bool is_emphasis_mark(char c) { return c >= kStrongOn && c <= kEmphasisOff; }
// The text of a label without its marks.
inline std::string plain_text(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!is_emphasis_mark(c)) out += c;
  return out;
}

// ---- flowchart / graph ----
enum class NodeShape {
  Rect, Round, Stadium, Subroutine, Cylinder, Circle, DoubleCircle, Asymmetric, Rhombus, Hexagon,
  Parallelogram, ParallelogramAlt, Trapezoid, TrapezoidAlt,
  // Only by name ("A@{ shape: doc }").
  NotchedRect, Hourglass, Bolt, BraceLeft, BraceRight, Braces, Delay, HorizontalCylinder, LinedCylinder,
  CurvedTrapezoid, DividedRect, Document, Triangle, ForkBar, WindowPane, FilledCircle, LinedDocument,
  LinedRect, NotchedPentagon, FlippedTriangle, SlopedRect, StackedDocument, StackedRect, Flag, SmallCircle,
  FramedCircle, BowTieRect, CrossedCircle, TaggedDocument, TaggedRect, TextBlock, DataStore,
};
enum class LineKind { Solid, Thick, Dotted, Invisible };
enum class EndKind { None, Arrow, Circle, Cross };

struct FlowNode {
  std::string id;
  std::string label;  // lines separated by '\n'
  NodeShape shape = NodeShape::Rect;
  std::vector<std::string> classes;
  StyleProps style;
  std::string link;     // only web and mail addresses are kept
  std::string tooltip;
};

struct FlowEdge {
  std::string id;  // from "e1@-->", empty when the edge has none
  std::string from, to;
  std::string label;
  LineKind line = LineKind::Solid;
  EndKind start = EndKind::None, end = EndKind::Arrow;
  int length = 1;  // extra dashes make a longer edge
  StyleProps style;
};

struct Subgraph {
  std::string id, title;
  int parent = -1;
  std::vector<std::string> nodes;  // direct members
  std::optional<Direction> direction;
  std::vector<std::string> classes;
  StyleProps style;
};

struct Flowchart {
  Direction direction = Direction::TopDown;
  std::vector<FlowNode> nodes;
  std::vector<FlowEdge> edges;
  std::vector<Subgraph> subgraphs;
  std::map<std::string, StyleProps> class_defs;
  StyleProps default_edge_style;
};

// ---- sequence diagram ----
// How a participant's head is drawn: a box, or a symbol ("actor", or the "type" of
// "participant A@{ \"type\": \"database\" }").
enum class ParticipantSymbol { Box, Actor, Boundary, Control, Entity, Database, Collections, Queue };
struct Participant {
  std::string id, label;
  ParticipantSymbol symbol = ParticipantSymbol::Box;
  int box = -1;
  bool created = false;    // appears at its create message
  bool destroyed = false;  // ends at its destroy event
  std::string link;
};

struct ParticipantBox {
  std::string title, colour;
};

enum class SeqLine { Solid, Dotted };
// Half heads stand on one side of the line: above it ("top") or below it ("bottom"), filled or
// as a single stroke ("stick").
enum class SeqHead { None, Arrow, Cross, Open, HalfTop, HalfBottom, StickTop, StickBottom };
enum class NotePlace { Left, Right, Over };
enum class BlockKind { Loop, Alt, Opt, Par, Critical, Break, Rect };

struct SeqMessage {
  std::string from, to, text;
  SeqLine line = SeqLine::Solid;
  SeqHead head = SeqHead::Arrow;
  bool both_ends = false;
  bool head_at_sender = false;  // the reversed half heads ("/|-") point back at the sender
  bool activate_target = false, deactivate_source = false;
  int number = 0;  // 0 when autonumber is off
};
struct SeqNote {
  NotePlace place = NotePlace::Right;
  std::string a, b;  // b empty unless "over A,B"
  std::string text;
};
struct SeqActivate { std::string id; bool on = true; };
struct SeqBlockStart { BlockKind kind; std::string label; };
struct SeqBlockElse { std::string label; };  // else / and / option
struct SeqBlockEnd {};
struct SeqCreate { std::string id; };
struct SeqDestroy { std::string id; };

using SeqEvent = std::variant<SeqMessage, SeqNote, SeqActivate, SeqBlockStart, SeqBlockElse,
                              SeqBlockEnd, SeqCreate, SeqDestroy>;

struct SequenceDiagram {
  std::vector<Participant> participants;
  std::vector<ParticipantBox> boxes;
  std::vector<SeqEvent> events;
  bool mirror_actors = true;
};

// ---- class diagram ----
struct ClassNode {
  std::string id, label;  // label carries the generic part as "Name<T>"
  std::vector<std::string> annotations;
  std::vector<std::string> attributes, methods;
  std::vector<std::string> classes;
  StyleProps style;
  std::string link, tooltip;
  std::string name_space;
};
enum class RelEnd { None, Inheritance, Composition, Aggregation, Arrow, Lollipop };
struct ClassRelation {
  std::string from, to;
  RelEnd from_end = RelEnd::None, to_end = RelEnd::None;
  bool dashed = false;
  std::string from_card, to_card, label;
};
struct ClassNote {
  std::string text;
  std::string for_class;  // empty for a free note
};
struct ClassDiagram {
  Direction direction = Direction::TopDown;
  std::vector<ClassNode> classes;
  std::vector<ClassRelation> relations;
  std::vector<ClassNote> notes;
  std::vector<std::string> namespaces;
  std::map<std::string, StyleProps> class_defs;
};

// ---- state diagram ----
enum class StateKind { Normal, Start, End, Fork, Join, Choice };
struct State {
  std::string id, label;
  std::vector<std::string> descriptions;
  StateKind kind = StateKind::Normal;
  int parent = -1;  // index of the composite state holding it
  int region = 0;   // concurrent region inside the parent, split by "--"
  bool composite = false;
  std::optional<Direction> direction;  // a composite state's own direction for its inside
  std::vector<std::string> classes;
  StyleProps style;
};
struct Transition {
  int from = 0, to = 0;  // state indexes
  std::string label;
};
struct StateNote {
  int state = 0;
  bool left = false;
  std::string text;
};
struct StateDiagram {
  Direction direction = Direction::TopDown;
  std::vector<State> states;
  std::vector<Transition> transitions;
  std::vector<StateNote> notes;
  std::map<std::string, StyleProps> class_defs;
};

// ---- entity-relationship diagram ----
enum class Cardinality { ZeroOrOne, ExactlyOne, ZeroOrMore, OneOrMore };
struct ErAttribute {
  std::string type, name;
  std::vector<std::string> keys;  // PK, FK, UK
  std::string comment;
};
struct Entity {
  std::string id, label;
  std::vector<ErAttribute> attributes;
  std::vector<std::string> classes;
  StyleProps style;
};
struct ErRelation {
  std::string a, b;
  Cardinality card_a = Cardinality::ExactlyOne, card_b = Cardinality::ExactlyOne;
  bool identifying = true;
  std::string label;
};
struct ErDiagram {
  Direction direction = Direction::TopDown;
  std::vector<Entity> entities;
  std::vector<ErRelation> relations;
  std::map<std::string, StyleProps> class_defs;
};

// ---- pie chart ----
struct PieSlice {
  std::string label;
  double value = 0;
};
struct PieChart {
  bool show_data = false;
  std::vector<PieSlice> slices;
};

// ---- Gantt chart ----
struct GanttTask {
  std::string name, id;
  bool done = false, active = false, crit = false, milestone = false;
  bool vert = false;  // a marker line across the chart at its start, not a row of its own
  std::int64_t start = 0, end = 0;  // seconds since 1970 (UTC)
  std::string link;
};
struct GanttSection {
  std::string name;
  std::vector<GanttTask> tasks;
};
struct GanttChart {
  std::string date_format = "YYYY-MM-DD";
  std::string axis_format;  // strftime-like; empty picks one from the span
  int excluded_weekdays = 0;  // bit 0 = Sunday .. bit 6 = Saturday
  std::vector<std::int64_t> excluded_days;  // day numbers since 1970
  std::vector<GanttSection> sections;
  bool top_axis = false;  // the axis drawn above the rows too
  bool compact = false;   // tasks that do not overlap share a row within their section
  std::string tick_interval;  // "1week", "2day", ... empty picks one from the span
};

enum class DiagramKind { Flowchart, Sequence, Class, State, Er, Pie, Gantt };

struct Diagram {
  DiagramKind kind = DiagramKind::Flowchart;
  std::string title;
  std::string acc_title, description;  // for readers of the SVG, not drawn
  std::variant<Flowchart, SequenceDiagram, ClassDiagram, StateDiagram, ErDiagram, PieChart, GanttChart> body;
};

}  // namespace orv_mermaid
