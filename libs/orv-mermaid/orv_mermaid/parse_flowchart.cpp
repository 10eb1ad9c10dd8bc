// Flowchart and graph statements: node chains with shapes and links, subgraphs, styles,
// classes and click links.
#include <orv_mermaid/parse_kinds.hpp>

#include <orv/log.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

namespace orv_mermaid::kinds {
namespace {

using syntax::rich_label;
using syntax::is_id_char;
// Keywords here are lower-case: "Style" or "Class" is a name.
constexpr auto keyword = syntax::cased_keyword;
using syntax::trim;

// A link between two groups as written, before chain turns it into edges. The length counts from 1
// and extra dashes, equals signs or dots raise it: "-->" is 1 and "---->" is 3.
struct Link {
  LineKind line = LineKind::Solid;
  EndKind start = EndKind::None, end = EndKind::None;
  int length = 1;
  std::string label;
};

// Nodes, edges and subgraphs go into the flowchart as statements are read, but uses of classes,
// styles, link styles and clicks are queued, since they may name something that appears later in
// the text. finish resolves those queues, so it has to run once, after the last statement. Until
// then nodes are only appended, which lets index_ and member_of_ rely on plain positions.
class Parser {
 public:
  Parser(Flowchart& f) : f_(f) {}

  orv::Result<void> statement(std::string_view s, int line);
  orv::Result<void> finish(int last_line);

 private:
  orv::Result<void> chain(std::string_view s, int line);
  orv::Result<std::vector<std::size_t>> group(std::string_view s, std::size_t& pos, int line);
  orv::Result<std::size_t> node(std::string_view s, std::size_t& pos, int line);
  // Has three outcomes: a Link with pos moved past it, nullopt with err untouched when no link
  // starts here, and nullopt with err set when one starts but is malformed.
  std::optional<Link> link(std::string_view s, std::size_t& pos, int line, orv::Result<void>& err);
  std::size_t ensure(const std::string& id);
  void mention(std::size_t node);

  Flowchart& f_;
  std::map<std::string, std::size_t> index_;
  std::vector<int> member_of_;  // subgraph of each node, -1 for none
  // Acts as a stack of positions in f_.subgraphs, with the innermost at the back.
  std::vector<int> open_;       // open subgraphs
  // Link numbers or "default" as written, kept as text until finish knows how many edges there
  // are.
  std::vector<std::pair<std::vector<std::string>, StyleProps>> link_styles_;
  std::vector<std::pair<std::vector<std::string>, std::string>> class_uses_;
  std::vector<std::pair<std::string, StyleProps>> styles_;
  std::vector<std::tuple<std::string, std::string, std::string>> clicks_;
  std::set<std::string> edge_ids_;
  std::set<std::string> from_property_line_;  // nodes first met as "id@{ ... }" alone on a line
};

void skip_space(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
}

// Returns the position of the node with this id, appending it on first sight. The label starts
// equal to the id, and finish depends on that to recognise a bare mention; member_of_ must grow
// along with f_.nodes, as both are read by the same position.
std::size_t Parser::ensure(const std::string& id) {
  auto it = index_.find(id);
  if (it != index_.end()) return it->second;
  FlowNode n;
  n.id = id;
  n.label = id;
  f_.nodes.push_back(std::move(n));
  member_of_.push_back(-1);
  index_.emplace(id, f_.nodes.size() - 1);
  return f_.nodes.size() - 1;
}

// The first subgraph to name a node keeps it. A node first met outside has -1 and is claimed by a
// later mention inside a subgraph, but a mention in a second subgraph does not move it.
void Parser::mention(std::size_t node) {
  if (!open_.empty() && member_of_[node] == -1) member_of_[node] = open_.back();
}

// A node shape opener, its closer and the shape; longest openers first.
struct ShapeSyntax {
  std::string_view open, close;
  NodeShape shape;
};
// node takes the first row whose opener matches and whose closer is found. "(((" has to precede
// "((", or "(((x)))" would be taken as a circle labelled "(x". Rows sharing the opener "[/" are
// told apart by the closer, so "[/x\]" fails on "/]" and falls to the trapezoid row.
constexpr ShapeSyntax kShapes[] = {
    {"(((", ")))", NodeShape::DoubleCircle}, {"((", "))", NodeShape::Circle},
    {"([", "])", NodeShape::Stadium},        {"[[", "]]", NodeShape::Subroutine},
    {"[(", ")]", NodeShape::Cylinder},       {"{{", "}}", NodeShape::Hexagon},
    {"[/", "/]", NodeShape::Parallelogram},  {"[/", "\\]", NodeShape::Trapezoid},
    {"[\\", "\\]", NodeShape::ParallelogramAlt}, {"[\\", "/]", NodeShape::TrapezoidAlt},
    {"{", "}", NodeShape::Rhombus},          {"[", "]", NodeShape::Rect},
    {"(", ")", NodeShape::Round},            {">", "]", NodeShape::Asymmetric},
};

// The shape names of the flowchart syntax, each with its aliases.
std::optional<NodeShape> shape_by_name(std::string_view n) {
  using S = NodeShape;
  // Built on the first call and kept; the keys view string literals, which outlive the map. Lookup
  // is exact, so case matters.
  static const std::map<std::string_view, NodeShape> names = {
      {"rect", S::Rect}, {"proc", S::Rect}, {"process", S::Rect}, {"rectangle", S::Rect},
      {"rounded", S::Round}, {"event", S::Round},
      {"stadium", S::Stadium}, {"pill", S::Stadium}, {"terminal", S::Stadium},
      {"fr-rect", S::Subroutine}, {"framed-rectangle", S::Subroutine}, {"subproc", S::Subroutine},
      {"subprocess", S::Subroutine}, {"subroutine", S::Subroutine},
      {"cyl", S::Cylinder}, {"cylinder", S::Cylinder}, {"database", S::Cylinder}, {"db", S::Cylinder},
      {"circle", S::Circle}, {"circ", S::Circle},
      {"dbl-circ", S::DoubleCircle}, {"double-circle", S::DoubleCircle},
      {"odd", S::Asymmetric},
      {"diam", S::Rhombus}, {"decision", S::Rhombus}, {"diamond", S::Rhombus}, {"question", S::Rhombus},
      {"hex", S::Hexagon}, {"hexagon", S::Hexagon}, {"prepare", S::Hexagon},
      {"lean-r", S::Parallelogram}, {"in-out", S::Parallelogram}, {"lean-right", S::Parallelogram},
      {"lean-l", S::ParallelogramAlt}, {"lean-left", S::ParallelogramAlt}, {"out-in", S::ParallelogramAlt},
      {"trap-b", S::Trapezoid}, {"priority", S::Trapezoid}, {"trapezoid", S::Trapezoid}, {"trapezoid-bottom", S::Trapezoid},
      {"trap-t", S::TrapezoidAlt}, {"inv-trapezoid", S::TrapezoidAlt}, {"manual", S::TrapezoidAlt},
      {"trapezoid-top", S::TrapezoidAlt},
      {"notch-rect", S::NotchedRect}, {"card", S::NotchedRect}, {"notched-rectangle", S::NotchedRect},
      {"hourglass", S::Hourglass}, {"collate", S::Hourglass},
      {"bolt", S::Bolt}, {"com-link", S::Bolt}, {"lightning-bolt", S::Bolt},
      {"brace", S::BraceLeft}, {"brace-l", S::BraceLeft}, {"comment", S::BraceLeft},
      {"brace-r", S::BraceRight},
      {"braces", S::Braces},
      {"delay", S::Delay}, {"half-rounded-rectangle", S::Delay},
      {"h-cyl", S::HorizontalCylinder}, {"das", S::HorizontalCylinder}, {"horizontal-cylinder", S::HorizontalCylinder},
      {"lin-cyl", S::LinedCylinder}, {"disk", S::LinedCylinder}, {"lined-cylinder", S::LinedCylinder},
      {"curv-trap", S::CurvedTrapezoid}, {"curved-trapezoid", S::CurvedTrapezoid}, {"display", S::CurvedTrapezoid},
      {"div-rect", S::DividedRect}, {"div-proc", S::DividedRect}, {"divided-process", S::DividedRect},
      {"divided-rectangle", S::DividedRect},
      {"doc", S::Document}, {"document", S::Document},
      {"tri", S::Triangle}, {"extract", S::Triangle}, {"triangle", S::Triangle},
      {"fork", S::ForkBar}, {"join", S::ForkBar},
      {"win-pane", S::WindowPane}, {"internal-storage", S::WindowPane}, {"window-pane", S::WindowPane},
      {"f-circ", S::FilledCircle}, {"filled-circle", S::FilledCircle}, {"junction", S::FilledCircle},
      {"lin-doc", S::LinedDocument}, {"lined-document", S::LinedDocument},
      {"lin-rect", S::LinedRect}, {"lin-proc", S::LinedRect}, {"lined-process", S::LinedRect},
      {"lined-rectangle", S::LinedRect}, {"shaded-process", S::LinedRect},
      {"notch-pent", S::NotchedPentagon}, {"loop-limit", S::NotchedPentagon}, {"notched-pentagon", S::NotchedPentagon},
      {"flip-tri", S::FlippedTriangle}, {"flipped-triangle", S::FlippedTriangle}, {"manual-file", S::FlippedTriangle},
      {"sl-rect", S::SlopedRect}, {"manual-input", S::SlopedRect}, {"sloped-rectangle", S::SlopedRect},
      {"docs", S::StackedDocument}, {"documents", S::StackedDocument}, {"st-doc", S::StackedDocument},
      {"stacked-document", S::StackedDocument},
      {"st-rect", S::StackedRect}, {"processes", S::StackedRect}, {"procs", S::StackedRect},
      {"stacked-rectangle", S::StackedRect},
      {"flag", S::Flag}, {"paper-tape", S::Flag},
      {"sm-circ", S::SmallCircle}, {"small-circle", S::SmallCircle}, {"start", S::SmallCircle},
      {"fr-circ", S::FramedCircle}, {"framed-circle", S::FramedCircle}, {"stop", S::FramedCircle},
      {"bow-rect", S::BowTieRect}, {"bow-tie-rectangle", S::BowTieRect}, {"stored-data", S::BowTieRect},
      {"cross-circ", S::CrossedCircle}, {"crossed-circle", S::CrossedCircle}, {"summary", S::CrossedCircle},
      {"tag-doc", S::TaggedDocument}, {"tagged-document", S::TaggedDocument},
      {"tag-rect", S::TaggedRect}, {"tag-proc", S::TaggedRect}, {"tagged-process", S::TaggedRect},
      {"tagged-rectangle", S::TaggedRect},
      {"text", S::TextBlock},
      {"datastore", S::DataStore}, {"data-store", S::DataStore},
  };
  auto it = names.find(n);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// Reads one node at pos: an id, then optionally a bracketed shape, an "@{...}" block and a ":::"
// class, in that order. pos ends after the last part read, and text that fits none of them stays
// for the caller, so "A[x" ends in chain as an unexpected "[x".
orv::Result<std::size_t> Parser::node(std::string_view s, std::size_t& pos, int line) {
  skip_space(s, pos);
  std::size_t start = pos;
  while (pos < s.size()) {
    char c = s[pos];
    char next = pos + 1 < s.size() ? s[pos + 1] : '\0';
    // A dash ends the id when it could start a link, which is why "A-->B" needs no spaces.
    if (c == '-' && (next == '-' || next == '.' || next == '>')) break;
    if (c == '=' || c == '~' || c == '<') break;
    if (!is_id_char(c) && c != ':' && c != '/' && c != '\\' && c != '\'' && c != '!' && c != '?' && c != '+' && c != '*' && c != ',' && c != '^' && c != '`') break;
    // Three colons begin a class, while one or two are part of the id.
    if (c == ':' && next == ':' && pos + 2 < s.size() && s[pos + 2] == ':') break;
    if (c == ',' ) break;
    ++pos;
  }
  if (pos == start) {
    return syntax::syntax_error(line, pos < s.size() ? "unexpected \"" + std::string(s.substr(pos, 12)) + "\""
                                                     : std::string("a node is missing at the end"));
  }
  std::string id(s.substr(start, pos - start));
  // Reached by a chain such as "A --> end"; "end" on its own was taken by statement. When a shape
  // follows, as in "end[x]", it is accepted as a node.
  if (id == "end" && pos == s.size()) return syntax::syntax_error(line, "\"end\" without a subgraph");
  std::size_t n = ensure(id);
  mention(n);
  // This reference stays valid because no node is appended before the function returns.
  FlowNode& fn = f_.nodes[n];
  // Shape and label.
  for (const ShapeSyntax& sh : kShapes) {
    if (s.substr(pos, sh.open.size()) != sh.open) continue;
    std::size_t text_start = pos + sh.open.size();
    std::size_t close;
    std::string_view body = s.substr(text_start);
    std::size_t lead = 0;
    while (lead < body.size() && body[lead] == ' ') ++lead;
    // With a quoted label the closer is sought after the closing quote, so A["x]y"] keeps the
    // inner bracket in its text.
    if (lead < body.size() && body[lead] == '"') {
      std::size_t q = body.find('"', lead + 1);
      if (q == std::string_view::npos) return syntax::syntax_error(line, "a quoted label is not closed");
      std::size_t after = body.find(sh.close, q + 1);
      if (after == std::string_view::npos || !trim(body.substr(q + 1, after - q - 1)).empty()) continue;
      close = text_start + after;
    } else {
      std::size_t after = body.find(sh.close);
      if (after == std::string_view::npos) continue;
      close = text_start + after;
    }
    // "[/" must pair with its own closers only; a lone "[" must not swallow "[/x/]".
    fn.shape = sh.shape;
    fn.label = rich_label(s.substr(text_start, close - text_start));
    pos = close + sh.close.size();
    break;
  }
  if (pos < s.size() && s[pos] == '@' && pos + 1 < s.size() && s[pos + 1] == '{') {
    std::size_t close = s.find('}', pos);
    if (close == std::string_view::npos) return syntax::syntax_error(line, "a node's \"@{\" is not closed");
    std::string_view body = s.substr(pos + 2, close - pos - 2);
    for (const std::string& kv : syntax::split(body, ',')) {
      std::size_t colon = kv.find(':');
      // Entries without a colon are passed over, and so are keys other than shape and label.
      if (colon == std::string::npos) continue;
      std::string_view k = trim(std::string_view(kv).substr(0, colon));
      std::string_view v = trim(std::string_view(kv).substr(colon + 1));
      if (k == "shape") {
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = trim(v.substr(1, v.size() - 2));
        std::optional<NodeShape> shape = shape_by_name(v);
        if (!shape) {
          std::string name(v.substr(0, 40));
          orv::log_warn("orv_mermaid::parse_flowchart", "flowchart: no shape is named \"{}\"", name);
          return syntax::syntax_error(line, "no shape is named \"" + name + "\"");
        }
        // Overrides a bracket shape, since the block is read after it.
        fn.shape = *shape;
      }
      if (k == "label") fn.label = rich_label(v);
    }
    pos = close + 1;
  }
  if (s.substr(pos, 3) == ":::") {
    pos += 3;
    std::size_t cs = pos;
    while (pos < s.size() && is_id_char(s[pos])) ++pos;
    fn.classes.emplace_back(s.substr(cs, pos - cs));
  }
  return n;
}

// Reads nodes joined by "&", such as "A & B", and keeps their order for the edges that chain
// builds.
orv::Result<std::vector<std::size_t>> Parser::group(std::string_view s, std::size_t& pos, int line) {
  std::vector<std::size_t> out;
  for (;;) {
    out.push_back(ORV_TRY(node(s, pos, line)));
    skip_space(s, pos);
    if (pos < s.size() && s[pos] == '&') {
      ++pos;
      continue;
    }
    return out;
  }
}

std::optional<Link> Parser::link(std::string_view s, std::size_t& pos, int line, orv::Result<void>& err) {
  skip_space(s, pos);
  // p does the looking ahead; apart from the blanks skipped above, pos moves only once the form of
  // the link is settled.
  std::size_t p = pos;
  Link l;
  // Gives '\0' past the end, so the loops and look-aheads below need no bounds tests.
  auto at = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  auto marker = [](char c) { return c == 'o' ? EndKind::Circle : c == 'x' ? EndKind::Cross : EndKind::Arrow; };
  char c0 = at(p);
  // An "o" or "x" is a start marker only before a doubled dash or equals sign, as in "o--o"; "<"
  // is taken at once, and marker turns it into an arrow.
  if (c0 == '<' || ((c0 == 'o' || c0 == 'x') && (at(p + 1) == '-' || at(p + 1) == '=') && at(p + 2) == at(p + 1))) {
    l.start = marker(c0);
    ++p;
  }
  char body = at(p);
  // Reads the closing part of a link written with text: "-- text -->".
  auto text_form = [&](std::string_view closer_prefix, LineKind kind) -> bool {
    std::size_t text_start = p;
    std::size_t found = s.find(closer_prefix, text_start);
    while (found != std::string_view::npos) {
      std::size_t q = found + closer_prefix.size();
      if (kind == LineKind::Dotted) {
        // ".-" then optional head
      } else {
        while (at(q) == closer_prefix.back()) ++q;
      }
      char h = at(q);
      // A letter head must not run on into a word: when an id character follows the "o" or "x", as
      // in "--on", it is not taken as a head.
      if (h == '>' || ((h == 'o' || h == 'x') && !is_id_char(at(q + 1)))) {
        l.end = marker(h);
        ++q;
      } else if (kind != LineKind::Dotted && q - found < 3) {
        // A bare pair of dashes is part of the text, because a closer without a head needs three.
        // In "-- a--b -->" the first "--" is passed over and the label runs up to "-->".
        found = s.find(closer_prefix, found + 1);
        continue;
      }
      // Extra dashes in the closing part make the edge longer: "-- text ---->" is "---->".
      if (kind != LineKind::Dotted) l.length = static_cast<int>(q - found) - 2;
      l.label = rich_label(s.substr(text_start, found - text_start));
      l.line = kind;
      pos = q;
      return true;
    }
    return false;
  };
  if (body == '-') {
    std::size_t q = p;
    while (at(q) == '-') ++q;
    std::size_t dashes = q - p;
    if (dashes == 1 && at(q) == '.') {
      while (at(q) == '.') ++q;
      std::size_t dots = q - p - 1;
      if (at(q) == '-') {
        ++q;
        char h = at(q);
        if (h == '>' || h == 'o' || h == 'x') { l.end = marker(h); ++q; }
        l.line = LineKind::Dotted;
        // The dots carry the length: "-.->" gives 1 and "-..->" gives 2.
        l.length = static_cast<int>(dots);
        pos = q;
      } else {
        p = q;
        if (!text_form(".-", LineKind::Dotted)) {
          err = syntax::syntax_error(line, "a dotted link with text is not closed with \".->\"");
          return std::nullopt;
        }
      }
    } else if (dashes >= 2) {
      char h = at(q);
      // A letter straight after the dashes is a head, so link text beginning with o or x needs a
      // blank first: "-- open -->".
      if (h == '>' || ((h == 'o' || h == 'x') && dashes >= 2)) {
        l.end = marker(h);
        ++q;
        // With a head two dashes are the shortest form, without one it takes three; subtracting 1
        // here and 2 below gives both length 1.
        l.length = static_cast<int>(dashes) - 1;
        pos = q;
      } else if (dashes >= 3) {
        l.length = static_cast<int>(dashes) - 2;
        pos = q;
      } else {
        // Exactly two dashes with no head open a link with text, and its closing part is searched
        // from here.
        p = q;
        if (!text_form("--", LineKind::Solid)) {
          err = syntax::syntax_error(line, "a link with text is not closed with \"-->\" or \"---\"");
          return std::nullopt;
        }
      }
    } else {
      return std::nullopt;
    }
  } else if (body == '=') {
    std::size_t q = p;
    while (at(q) == '=') ++q;
    std::size_t eq = q - p;
    if (eq < 2) return std::nullopt;
    l.line = LineKind::Thick;
    char h = at(q);
    if (h == '>' || h == 'o' || h == 'x') {
      l.end = marker(h);
      l.length = static_cast<int>(eq) - 1;
      pos = q + 1;
    } else if (eq >= 3) {
      l.length = static_cast<int>(eq) - 2;
      pos = q;
    } else {
      p = q;
      if (!text_form("==", LineKind::Thick)) {
        err = syntax::syntax_error(line, "a thick link with text is not closed with \"==>\" or \"===\"");
        return std::nullopt;
      }
    }
  } else if (body == '~') {
    std::size_t q = p;
    while (at(q) == '~') ++q;
    // Fewer than three tildes are not a link. No head is read for an invisible one, and its length
    // stays 1.
    if (q - p < 3) return std::nullopt;
    l.line = LineKind::Invisible;
    pos = q;
  } else {
    return std::nullopt;
  }
  // A circle or cross given only at the start is repeated at the end, so "o---" has circles on
  // both ends, while "<---" keeps its single arrow.
  if (l.start != EndKind::None && l.end == EndKind::None) l.end = l.start == EndKind::Arrow ? EndKind::None : l.start;
  skip_space(s, pos);
  if (at(pos) == '|') {
    std::size_t close = s.find('|', pos + 1);
    if (close == std::string_view::npos) {
      err = syntax::syntax_error(line, "a link label is not closed with \"|\"");
      return std::nullopt;
    }
    // Replaces any text read from within the link itself.
    l.label = rich_label(s.substr(pos + 1, close - pos - 1));
    pos = close + 1;
  }
  if (l.length < 1) l.length = 1;
  return l;
}

// Reads group, link, group and so on, joining every node on the left with every node on the right;
// the right group then becomes the left one. "A & B --> C --> D" gives A-C, B-C and C-D, and this
// order of edges is what linkStyle numbers refer to. A group without a link is a valid statement.
orv::Result<void> Parser::chain(std::string_view s, int line) {
  std::size_t pos = 0;
  std::vector<std::size_t> left = ORV_TRY(group(s, pos, line));
  for (;;) {
    skip_space(s, pos);
    if (pos >= s.size()) return {};
    // An edge id ("e1@-->") names the edge for its property lines ("e1@{ curve: linear }").
    std::string edge_id;
    {
      std::size_t q = pos;
      while (q < s.size() && is_id_char(s[q]) && s[q] != '-') ++q;
      if (q > pos && q < s.size() && s[q] == '@' && q + 1 < s.size() && s[q + 1] != '{') {
        edge_id = std::string(s.substr(pos, q - pos));
        edge_ids_.insert(edge_id);
        pos = q + 1;
      }
    }
    orv::Result<void> err;
    std::optional<Link> l = link(s, pos, line, err);
    // Checked before the missing link, so that the specific message wins over the general one.
    if (!err) return err;
    if (!l) return syntax::syntax_error(line, "unexpected \"" + std::string(s.substr(pos, 16)) + "\"");
    std::vector<std::size_t> right = ORV_TRY(group(s, pos, line));
    for (std::size_t a : left)
      for (std::size_t b : right) {
        FlowEdge e;
        e.id = edge_id;
        e.from = f_.nodes[a].id;
        e.to = f_.nodes[b].id;
        e.label = l->label;
        e.line = l->line;
        e.start = l->start;
        e.end = l->end;
        e.length = l->length;
        f_.edges.push_back(std::move(e));
      }
    left = std::move(right);
  }
}

// Splits a line into statements at ";" outside quotes and brackets.
std::vector<std::string_view> statements(std::string_view line) {
  std::vector<std::string_view> out;
  bool quote = false;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') quote = !quote;
    if (quote) continue;
    if (c == '[' || c == '(' || c == '{') ++depth;
    // A stray closer does not push the depth below zero, which would hide later semicolons from
    // the test.
    if ((c == ']' || c == ')' || c == '}') && depth > 0) --depth;
    if (c == ';' && depth == 0) {
      out.push_back(trim(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last piece may be empty, as after a closing ";"; statement and parse_flowchart skip those.
  out.push_back(trim(line.substr(start)));
  return out;
}

std::pair<std::string_view, std::string_view> first_word(std::string_view s) {
  s = trim(s);
  std::size_t sp = s.find_first_of(" \t");
  if (sp == std::string_view::npos) return {s, {}};
  return {s.substr(0, sp), trim(s.substr(sp))};
}

// A quoted or bare argument at the front of `s`.
std::string take_arg(std::string_view& s) {
  s = trim(s);
  if (s.empty()) return {};
  if (s.front() == '"') {
    std::size_t q = s.find('"', 1);
    // An unclosed quote runs to the end of the text; the min below keeps substr from starting past
    // that end, which would throw.
    if (q == std::string_view::npos) q = s.size();
    std::string out(s.substr(1, q - 1));
    s = s.substr(std::min(q + 1, s.size()));
    return out;
  }
  auto [w, rest] = first_word(s);
  std::string out(w);
  s = rest;
  return out;
}

orv::Result<void> Parser::statement(std::string_view s, int line) {
  if (s.empty()) return {};
  if (keyword(s, "subgraph")) {
    std::string_view rest = syntax::after_keyword(s, "subgraph");
    Subgraph g;
    g.parent = open_.empty() ? -1 : open_.back();
    if (rest.empty()) {
      // The count is taken before the push, so a diagram's first subgraph is called "subgraph0"
      // when it has no id.
      g.id = "subgraph" + std::to_string(f_.subgraphs.size());
    } else if (rest.front() == '"') {
      g.title = rich_label(rest);
      g.id = "subgraph" + std::to_string(f_.subgraphs.size());
    } else {
      std::size_t br = rest.find('[');
      // "one[First step]" gives the id "one" and the title "First step"; without brackets the
      // whole text serves as both.
      if (br != std::string_view::npos && rest.back() == ']') {
        g.id = std::string(trim(rest.substr(0, br)));
        g.title = rich_label(rest.substr(br + 1, rest.size() - br - 2));
      } else {
        g.id = std::string(rest);
        g.title = rich_label(rest);
      }
    }
    // A subgraph without a title shows its id, unless the id starts with "subgraph" like the ones
    // generated above.
    if (g.title.empty() && !g.id.empty() && g.id.rfind("subgraph", 0) != 0) g.title = g.id;
    f_.subgraphs.push_back(std::move(g));
    open_.push_back(static_cast<int>(f_.subgraphs.size()) - 1);
    return {};
  }
  if (s == "end") {
    if (open_.empty()) return syntax::syntax_error(line, "\"end\" without a subgraph");
    open_.pop_back();
    return {};
  }
  if (keyword(s, "direction")) {
    bool ok = false;
    Direction d = syntax::parse_direction(syntax::after_keyword(s, "direction"), &ok);
    if (!ok) return syntax::syntax_error(line, "unknown direction");
    // Inside a subgraph the direction belongs to the innermost open one.
    if (open_.empty()) f_.direction = d;
    else f_.subgraphs[static_cast<std::size_t>(open_.back())].direction = d;
    return {};
  }
  if (keyword(s, "classDef")) {
    auto [names, props] = first_word(syntax::after_keyword(s, "classDef"));
    // One definition can serve several names, and a repeated name takes the last style.
    for (const std::string& n : syntax::split(names, ',')) f_.class_defs[n] = syntax::parse_style(props);
    return {};
  }
  if (keyword(s, "class")) {
    std::string_view rest = syntax::after_keyword(s, "class");
    std::size_t sp = rest.find_last_of(" \t");
    if (sp == std::string_view::npos) return syntax::syntax_error(line, "\"class\" needs nodes and a class name");
    std::vector<std::string> ids = syntax::split(trim(rest.substr(0, sp)), ',');
    for (const std::string& id : ids)
      if (!syntax::is_item_name(id)) return syntax::syntax_error(line, "\"class\" needs nodes and a class name");
    class_uses_.emplace_back(std::move(ids), std::string(trim(rest.substr(sp))));
    return {};
  }
  if (keyword(s, "style")) {
    auto [id, props] = first_word(syntax::after_keyword(s, "style"));
    if (!syntax::is_item_name(id) || props.empty()) return syntax::syntax_error(line, "style needs a node and its properties");
    styles_.emplace_back(std::string(id), syntax::parse_style(props));
    return {};
  }
  if (keyword(s, "linkStyle")) {
    auto [which, props] = first_word(syntax::after_keyword(s, "linkStyle"));
    // Drops "interpolate" and the one word after it, leaving the style properties.
    if (keyword(props, "interpolate")) props = first_word(syntax::after_keyword(props, "interpolate")).second;
    link_styles_.emplace_back(syntax::split(which, ','), syntax::parse_style(props));
    return {};
  }
  if (keyword(s, "click")) {
    std::string_view rest = syntax::after_keyword(s, "click");
    auto [id, args] = first_word(rest);
    if (!syntax::is_item_name(id)) return syntax::syntax_error(line, "click needs a node");
    // The address may follow the node directly or after the word "href"; a second argument is the
    // tooltip, which stays empty when missing.
    std::string a = take_arg(args);
    if (a == "href") a = take_arg(args);
    else if (a == "call") return {};  // script callbacks are not run
    std::string tip = take_arg(args);
    clicks_.emplace_back(std::string(id), a, tip);
    return {};
  }
  // "id@{ ... }" alone: an edge's properties when the id names an edge (its curve and
  // animation, which a still drawing does not show), else a node's.
  if (std::size_t at = s.find("@{"); at != std::string_view::npos && s.back() == '}' && s.find('}') == s.size() - 1) {
    std::string id(s.substr(0, at));
    bool plain = !id.empty() && std::all_of(id.begin(), id.end(), is_id_char);
    if (plain && edge_ids_.count(id) && !index_.count(id)) return {};
    // An edge with this id may still follow. Recording the id lets finish remove the node that
    // chain is about to create.
    if (plain && !index_.count(id)) from_property_line_.insert(id);
  }
  return chain(s, line);
}

// Drops nodes that turned out to be something else, rebuilds the index, fills in subgraph members
// and then applies the queued statements. That order matters, as the queues are looked up through
// index_ and dropping nodes shifts their positions.
orv::Result<void> Parser::finish(int last_line) {
  if (!open_.empty()) return syntax::syntax_error(last_line, "a subgraph is not closed with \"end\"");
  // A subgraph's id named in a link is the subgraph, not a node of its own.
  std::map<std::string, bool> is_sub;
  for (const Subgraph& g : f_.subgraphs) is_sub[g.id] = true;
  std::vector<FlowNode> kept;
  std::vector<int> kept_member;
  // A property line that came before its edge made a node of the edge's id.
  std::set<std::string> on_edges;
  for (const FlowEdge& e : f_.edges) {
    on_edges.insert(e.from);
    on_edges.insert(e.to);
  }
  for (std::size_t i = 0; i < f_.nodes.size(); ++i) {
    // Edges name their ends by id, so they keep pointing at the subgraph after this node is gone.
    // A node that was given a label of its own is kept.
    if (is_sub.count(f_.nodes[i].id) && f_.nodes[i].label == f_.nodes[i].id) continue;
    const std::string& id = f_.nodes[i].id;
    // The last test protects a real node: if an edge starts or ends at this id, the node stays
    // even though an edge bears the same id.
    if (from_property_line_.count(id) && edge_ids_.count(id) && !on_edges.count(id)) continue;
    kept.push_back(std::move(f_.nodes[i]));
    kept_member.push_back(member_of_[i]);
  }
  f_.nodes = std::move(kept);
  index_.clear();
  for (std::size_t i = 0; i < f_.nodes.size(); ++i) {
    index_[f_.nodes[i].id] = i;
    if (kept_member[i] >= 0) f_.subgraphs[static_cast<std::size_t>(kept_member[i])].nodes.push_back(f_.nodes[i].id);
  }
  for (auto& [ids, cls] : class_uses_)
    for (const std::string& id : ids) {
      // Unknown ids are ignored without an error; a node and a subgraph with the same id both get
      // the class.
      if (auto it = index_.find(id); it != index_.end()) f_.nodes[it->second].classes.push_back(cls);
      for (Subgraph& g : f_.subgraphs)
        if (g.id == id) g.classes.push_back(cls);
    }
  for (auto& [id, props] : styles_) {
    if (auto it = index_.find(id); it != index_.end()) f_.nodes[it->second].style = props;
    for (Subgraph& g : f_.subgraphs)
      if (g.id == id) g.style = props;
  }
  for (auto& [which, props] : link_styles_)
    for (const std::string& w : which) {
      if (w == "default") {
        f_.default_edge_style = props;
        continue;
      }
      char* end = nullptr;
      unsigned long k = std::strtoul(w.c_str(), &end, 10);
      // Links are numbered from 0, so with three edges 0 to 2 are valid. A number too large for
      // strtoul comes back as its maximum and fails the range test as well. The error carries the
      // last line, since the statement's own line was not kept.
      if (w.empty() || *end != '\0' || k >= f_.edges.size())
        return syntax::syntax_error(last_line, "linkStyle names link " + w + ", which does not exist");
      f_.edges[k].style = props;
    }
  for (auto& [id, url, tip] : clicks_)
    if (auto it = index_.find(id); it != index_.end()) {
      f_.nodes[it->second].link = syntax::safe_link(url);
      f_.nodes[it->second].tooltip = tip;
    }
  return {};
}

}  // namespace

orv::Result<void> parse_flowchart(const std::vector<syntax::Line>& lines, Diagram& out) {
  Flowchart f;
  // There must be a first line: it holds the diagram keyword and perhaps a direction.
  std::string_view head = lines[0].text;
  std::string_view rest = first_word(head).second;
  // Splitting lets "graph TD;" end in a semicolon; without a direction the flowchart keeps its
  // default.
  for (std::string_view st : statements(rest)) {
    if (st.empty()) continue;
    bool ok = false;
    f.direction = syntax::parse_direction(st, &ok);
    if (!ok) return syntax::syntax_error(lines[0].number, "unknown direction \"" + std::string(st) + "\"");
    break;
  }
  Parser p(f);
  std::vector<syntax::Line> joined = syntax::join_quoted_labels(lines);
  for (std::size_t i = 1; i < joined.size(); ++i) {
    if (syntax::common_statement(joined, i, out, false)) continue;
    // The statements are views into joined, which therefore has to stay alive and unchanged
    // through the loop.
    for (std::string_view st : statements(joined[i].text)) ORV_TRY(p.statement(st, joined[i].number));
  }
  // Has to precede the move below, because the parser writes through its reference to f.
  ORV_TRY(p.finish(lines.back().number));
  out.kind = DiagramKind::Flowchart;
  out.body = std::move(f);
  return {};
}

}  // namespace orv_mermaid::kinds
