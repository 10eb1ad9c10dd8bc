/*
 * Turns Mermaid source into a Diagram. The source is first prepared into lines, a title and
 * settings; the first word of the first line then picks the kind parser that fills the Diagram's
 * body from those lines. Gantt settings are applied on top of the parsed body, and the texts are
 * measured last, when the title and body are in place. A failure at any step ends the run with its
 * error, so a caller gets either a Diagram that passed them all or none.
 */
#include <orv_mermaid/parse.hpp>

#include <orv_mermaid/parse_kinds.hpp>
#include <orv_mermaid/syntax.hpp>

#include <algorithm>
#include <type_traits>
#include <variant>

namespace orv_mermaid {

namespace {

// Characters drawn: emphasis marks are none.
std::size_t characters(std::string_view s) {
  // Counts the bytes that start a UTF-8 character: continuation bytes have the form 10xxxxxx and
  // are skipped, so "é", two bytes long, counts once.
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 && !is_emphasis_mark(c);
  return n;
}

// The longest text a diagram draws: a longer one would make a picture no screen or page holds,
// and its wrapping and measuring would run in the caller's own process.
orv::Result<void> check_texts(const Diagram& d) {
  // One maximum is kept over all texts, not a sum: many short labels pass however many there are,
  // and the error reports the length of the longest one.
  std::size_t longest = 0;
  auto see = [&](const std::string& s) { longest = std::max(longest, characters(s)); };
  auto see_all = [&](const std::vector<std::string>& v) {
    for (const std::string& s : v) see(s);
  };
  see(d.title);
  see(d.acc_title);
  see(d.description);
  std::visit(
      [&](const auto& body) {
        using T = std::decay_t<decltype(body)>;
        // The branches are chosen at compile time by the body's type. A type without a branch
        // still compiles and has just its titles checked, so a new kind or text field has to be
        // added here to be limited.
        if constexpr (std::is_same_v<T, Flowchart>) {
          for (const FlowNode& n : body.nodes) see(n.label), see(n.tooltip);
          for (const FlowEdge& e : body.edges) see(e.label);
          for (const Subgraph& g : body.subgraphs) see(g.title);
        } else if constexpr (std::is_same_v<T, SequenceDiagram>) {
          for (const Participant& p : body.participants) see(p.label);
          for (const ParticipantBox& b : body.boxes) see(b.title);
          for (const SeqEvent& e : body.events) {
            if (const auto* m = std::get_if<SeqMessage>(&e)) see(m->text);
            if (const auto* n = std::get_if<SeqNote>(&e)) see(n->text);
            if (const auto* b = std::get_if<SeqBlockStart>(&e)) see(b->label);
            if (const auto* b = std::get_if<SeqBlockElse>(&e)) see(b->label);
          }
        } else if constexpr (std::is_same_v<T, ClassDiagram>) {
          for (const ClassNode& c : body.classes) {
            see(c.label), see(c.tooltip);
            see_all(c.annotations), see_all(c.attributes), see_all(c.methods);
          }
          for (const ClassRelation& r : body.relations) see(r.label), see(r.from_card), see(r.to_card);
          for (const ClassNote& n : body.notes) see(n.text);
          see_all(body.namespaces);
        } else if constexpr (std::is_same_v<T, StateDiagram>) {
          for (const State& st : body.states) see(st.label), see_all(st.descriptions);
          for (const Transition& t : body.transitions) see(t.label);
          for (const StateNote& n : body.notes) see(n.text);
        } else if constexpr (std::is_same_v<T, ErDiagram>) {
          for (const Entity& e : body.entities) {
            see(e.label);
            for (const ErAttribute& a : e.attributes) see(a.type), see(a.name), see(a.comment);
          }
          for (const ErRelation& r : body.relations) see(r.label);
        } else if constexpr (std::is_same_v<T, PieChart>) {
          for (const PieSlice& sl : body.slices) see(sl.label);
        } else if constexpr (std::is_same_v<T, GanttChart>) {
          for (const GanttSection& sec : body.sections) {
            see(sec.name);
            for (const GanttTask& t : sec.tasks) see(t.name);
          }
        }
      },
      d.body);
  // A text of exactly kMaxTextLength characters still passes.
  if (longest > kMaxTextLength)
    return orv::fail(orv::ErrorKind::InvalidInput, "a text of {} characters is longer than the {} a diagram draws", longest,
                     kMaxTextLength);
  return {};
}

}  // namespace

orv::Result<Diagram> parse_diagram(std::string_view source) {
  syntax::Source src = ORV_TRY(syntax::prepare(source));
  if (src.lines.empty()) return orv::fail(orv::ErrorKind::InvalidInput, "the diagram is empty");
  std::string_view head = src.lines[0].text;
  // Cuts at the first blank, colon or semicolon, so "graph TD" and "graph;" both give "graph";
  // without any of these the whole line is the word.
  std::string_view word = head.substr(0, head.find_first_of(" \t:;"));
  Diagram d;
  // Set before the kind parser runs, so a title that parser writes into d replaces this one.
  d.title = src.title;
  orv::Result<void> r;
  if (word == "flowchart" || word == "graph" || word == "flowchart-elk") {
    r = kinds::parse_flowchart(src.lines, d);
  } else if (word == "sequenceDiagram") {
    r = kinds::parse_sequence(src.lines, d);
  } else if (word == "classDiagram" || word == "classDiagram-v2") {
    r = kinds::parse_class(src.lines, d);
  } else if (word == "stateDiagram" || word == "stateDiagram-v2") {
    r = kinds::parse_state(src.lines, d);
  } else if (word == "erDiagram") {
    r = kinds::parse_er(src.lines, d);
  } else if (word == "pie") {
    r = kinds::parse_pie(src.lines, d);
  } else if (word == "gantt") {
    r = kinds::parse_gantt(src.lines, d);
  } else {
    // At most 40 characters are kept, which bounds the error message. A word of id characters is
    // reported as an unsupported kind; an empty word or one with other characters is a syntax
    // error on the first line.
    std::string name(word.substr(0, 40));
    bool plain = !name.empty();
    for (char c : name)
      if (!syntax::is_id_char(c)) plain = false;
    if (!plain) return syntax::syntax_error(src.lines[0].number, "no diagram kind is named at the start");
    return orv::fail(orv::ErrorKind::Unsupported, "diagram kind {} is not supported", name);
  }
  if (!r) return orv::fail(std::move(r).error());
  // Settings of the front matter that change what is drawn.
  if (auto* g = std::get_if<GanttChart>(&d.body)) {
    // Both settings can turn a flag on but not off: any other value leaves what the Gantt parser
    // set.
    if (auto it = src.settings.find("displayMode"); it != src.settings.end() && it->second == "compact") g->compact = true;
    if (auto it = src.settings.find("topAxis"); it != src.settings.end() && it->second == "true") g->top_axis = true;
  }
  ORV_TRY(check_texts(d));
  return d;
}

}  // namespace orv_mermaid
