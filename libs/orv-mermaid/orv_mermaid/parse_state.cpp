// State diagram statements: states with names and descriptions, transitions, start and end
// per composite state, composite states with concurrent regions, forks, joins, choices, notes,
// styles and classes.
#include <orv_mermaid/parse_kinds.hpp>

#include <map>

namespace orv_mermaid::kinds {
namespace {

using syntax::clean_label;
// Keywords here are lower-case: "Style" or "Class" is a name.
constexpr auto keyword = syntax::cased_keyword;
using syntax::trim;

// Reads the body of a state diagram one statement at a time into the StateDiagram it was given,
// which must outlive it. States are referred to by their index in d_.states, since a reference
// would dangle when the vector grows. Call line() for each statement in source order, then
// finish() once.
class Parser {
 public:
  explicit Parser(StateDiagram& d) : d_(d) {}
  orv::Result<void> line(const std::vector<syntax::Line>& lines, std::size_t& i);
  orv::Result<void> finish(int last);

 private:
  // The index of the innermost open composite state, or -1 at the top level.
  int scope() const { return open_.empty() ? -1 : open_.back(); }
  int region() const { return open_.empty() ? 0 : regions_.back(); }
  // The first mention of an id fixes its parent and region. A state first named at the top level
  // keeps parent -1 and region 0 even if a composite state names it later.
  int ensure(const std::string& id) {
    auto it = index_.find(id);
    if (it != index_.end()) return it->second;
    State s;
    s.id = id;
    s.label = id;
    s.parent = scope();
    s.region = region();
    d_.states.push_back(std::move(s));
    int k = static_cast<int>(d_.states.size()) - 1;
    index_[id] = k;
    return k;
  }
  // "[*]" is the start (on the left of a transition) or the end of the enclosing scope.
  orv::Result<int> ref(std::string_view s, bool left, int number) {
    s = trim(s);
    std::string cls;
    // Splits off a class suffix first, so "A:::hot" looks up the id "A" and adds the class "hot"
    // to it.
    if (std::size_t k = s.find(":::"); k != std::string_view::npos) {
      cls = std::string(trim(s.substr(k + 3)));
      s = trim(s.substr(0, k));
    }
    if (s == "[*]") {
      // Scope and region are part of the id, so each region gets one start and one end of its own,
      // however often "[*]" is used there. At the top level the start is "[*]start/-1/0".
      std::string id = std::string(left ? "[*]start" : "[*]end") + "/" + std::to_string(scope()) + "/" + std::to_string(region());
      int k = ensure(id);
      d_.states[static_cast<std::size_t>(k)].kind = left ? StateKind::Start : StateKind::End;
      // ensure() used the id as the label, and the made-up id must not be shown.
      d_.states[static_cast<std::size_t>(k)].label.clear();
      return k;
    }
    if (s.empty()) return syntax::syntax_error(number, "a state name is missing");
    for (char c : s)
      if (!syntax::is_id_char(c)) return syntax::syntax_error(number, "\"" + std::string(s.substr(0, 30)) + "\" is not a state name");
    int k = ensure(std::string(s));
    if (!cls.empty()) d_.states[static_cast<std::size_t>(k)].classes.push_back(cls);
    return k;
  }

  StateDiagram& d_;
  // State id to index in d_.states, start and end markers included.
  std::map<std::string, int> index_;
  // Stack of the composite states still open, as indices, innermost last.
  std::vector<int> open_;
  // The current region number of each entry in open_. The two stacks are pushed and popped
  // together, so region() only needs to test open_.
  std::vector<int> regions_;
  syntax::Styling styling_;
};

// Tries the statement forms in a fixed order, and the first that matches takes the line. On
// success i stands on the last line used, so the caller's own increment moves to the next
// statement.
orv::Result<void> Parser::line(const std::vector<syntax::Line>& lines, std::size_t& i) {
  std::string_view l = lines[i].text;
  int number = lines[i].number;
  if (auto found = syntax::direction_statement(l, number)) {
    Direction dir = ORV_TRY(std::move(*found));
    if (open_.empty()) d_.direction = dir;
    else d_.states[static_cast<std::size_t>(open_.back())].direction = dir;
    return {};
  }
  if (l == "}") {
    if (open_.empty()) return syntax::syntax_error(number, "\"}\" closes no state");
    open_.pop_back();
    regions_.pop_back();
    return {};
  }
  if (l == "--") {
    if (open_.empty()) return syntax::syntax_error(number, "\"--\" outside a composite state");
    // States first named from here on belong to the next region: the first "--" moves from region
    // 0 to 1.
    ++regions_.back();
    return {};
  }
  if (keyword(l, "state")) {
    std::string_view r = syntax::after_keyword(l, "state");
    bool opens = false;
    // The brace comes off first, so that the name, type and description are parsed alike with or
    // without a body.
    if (r.ends_with("{")) {
      opens = true;
      r = trim(r.substr(0, r.size() - 1));
    }
    std::string label;
    bool has_label = false;
    if (r.starts_with("\"")) {
      std::size_t q = r.find('"', 1);
      if (q == std::string_view::npos) return syntax::syntax_error(number, "a state name in quotes is not closed");
      label = clean_label(r.substr(0, q + 1));
      has_label = true;
      r = trim(r.substr(q + 1));
      if (!keyword(r, "as")) return syntax::syntax_error(number, "a quoted state name is followed by \"as\" and an id");
      r = syntax::after_keyword(r, "as");
    }
    // "state X <<choice>>", or as "state X [[choice]]".
    StateKind kind = StateKind::Normal;
    std::size_t a = r.find("<<");
    if (a == std::string_view::npos) a = r.find("[[");
    if (a != std::string_view::npos) {
      std::string_view what = r.substr(a);
      std::string_view close = what.starts_with("<<") ? ">>" : "]]";
      // Cuts two characters from each end: "<<fork>>" has 8, so substr(2, 4) gives "fork". Without
      // the matching close the name stays empty and ends in the error below.
      std::string_view name = what.ends_with(close) ? what.substr(2, what.size() - 4) : std::string_view();
      if (name == "fork") kind = StateKind::Fork;
      else if (name == "join") kind = StateKind::Join;
      else if (name == "choice") kind = StateKind::Choice;
      else return syntax::syntax_error(number, "unknown state type " + std::string(what.substr(0, 20)));
      r = trim(r.substr(0, a));
    }
    std::string desc;
    // A colon that begins ":::" is a class suffix and is left for ref() to split off.
    if (std::size_t colon = r.find(':'); colon != std::string_view::npos && r.substr(colon, 3) != ":::") {
      desc = clean_label(r.substr(colon + 1));
      r = trim(r.substr(0, colon));
    }
    // This must run before the push onto open_ below, or a new composite state would become its
    // own parent.
    int k = ORV_TRY(ref(r, false, number));
    // The reference stays valid because no state is added between here and the return.
    State& s = d_.states[static_cast<std::size_t>(k)];
    s.kind = kind;
    if (has_label) s.label = label;
    if (!desc.empty()) s.descriptions.push_back(desc);
    if (opens) {
      s.composite = true;
      open_.push_back(k);
      regions_.push_back(0);
    }
    return {};
  }
  if (keyword(l, "note")) {
    std::string_view r = syntax::after_keyword(l, "note");
    StateNote n;
    if (keyword(r, "left")) {
      n.left = true;
      r = syntax::after_keyword(r, "left");
    } else if (keyword(r, "right")) {
      r = syntax::after_keyword(r, "right");
    } else {
      return syntax::syntax_error(number, "a note is placed \"left of\" or \"right of\" a state");
    }
    if (!keyword(r, "of")) return syntax::syntax_error(number, "a note is placed \"left of\" or \"right of\" a state");
    r = syntax::after_keyword(r, "of");
    // With a colon the note's text is on this line; without one it runs over the following lines
    // up to "end note".
    std::size_t colon = r.find(':');
    std::string_view who = colon == std::string_view::npos ? r : trim(r.substr(0, colon));
    n.state = ORV_TRY(ref(who, false, number));
    if (colon != std::string_view::npos) {
      n.text = clean_label(r.substr(colon + 1));
    } else {
      std::string text;
      for (;;) {
        // Moves the caller's index through the note, so its lines are not parsed as statements. If
        // the input runs out, the error names the last line.
        if (++i >= lines.size()) return syntax::syntax_error(lines.back().number, "a note is not closed with \"end note\"");
        if (lines[i].text == "end note") break;
        if (!text.empty()) text += '\n';
        text += clean_label(lines[i].text);
      }
      n.text = text;
    }
    d_.notes.push_back(std::move(n));
    return {};
  }
  // Comes before the transition and description tests, so a line that the styling code takes is
  // not read as either.
  if (ORV_TRY(styling_.statement(l, number, d_.class_defs, "states", "a state"))) return {};
  if (std::size_t arrow = l.find("-->"); arrow != std::string_view::npos) {
    std::string_view rest = l.substr(arrow + 3);
    std::string label;
    // Looks for the label only after the arrow: "A --> B : go" gives the target "B" and the label
    // "go".
    if (std::size_t colon = rest.find(':'); colon != std::string_view::npos && rest.substr(colon, 3) != ":::") {
      label = clean_label(rest.substr(colon + 1));
      rest = rest.substr(0, colon);
    }
    Transition t;
    // The side of the arrow decides what "[*]" means: "[*] --> A" makes a start, "A --> [*]" an
    // end.
    t.from = ORV_TRY(ref(l.substr(0, arrow), true, number));
    t.to = ORV_TRY(ref(rest, false, number));
    t.label = label;
    d_.transitions.push_back(std::move(t));
    return {};
  }
  if (std::size_t colon = l.find(':'); colon != std::string_view::npos && l.substr(colon, 3) != ":::") {
    int k = ORV_TRY(ref(l.substr(0, colon), false, number));
    // Descriptions add up: two "A : text" lines leave two entries.
    d_.states[static_cast<std::size_t>(k)].descriptions.push_back(clean_label(l.substr(colon + 1)));
    return {};
  }
  // What is left must be a bare state name, which declares the state. Any other text fails in
  // ref() as not being a state name.
  ORV_TRY(ref(l, false, number));
  return {};
}

orv::Result<void> Parser::finish(int last) {
  // With several states open, the error names the innermost one.
  if (!open_.empty()) return syntax::syntax_error(last, "state " + d_.states[static_cast<std::size_t>(open_.back())].id + " is not closed with \"}\"");
  // Styles wait until all lines are read, so a style statement may come before the state it names.
  styling_.apply(index_, d_.states);
  return {};
}

}  // namespace

// Needs at least one line, as lines.back() is read at the end. The loop starts at 1, so the first
// line is not parsed as a statement.
orv::Result<void> parse_state(const std::vector<syntax::Line>& lines, Diagram& out) {
  StateDiagram d;
  Parser p(d);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (syntax::common_statement(lines, i, out, false)) continue;
    ORV_TRY(p.line(lines, i));
  }
  ORV_TRY(p.finish(lines.back().number));
  out.kind = DiagramKind::State;
  // The body is handed over only after finish() succeeds, so a failed parse leaves out.kind and
  // out.body unset here.
  out.body = std::move(d);
  return {};
}

}  // namespace orv_mermaid::kinds
