// Sequence diagram statements: participants and actors, boxes, messages of every arrow kind,
// activations, notes, blocks (loop, alt, opt, par, critical, break, rect) and autonumber.
#include <orv_mermaid/parse_kinds.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace orv_mermaid::kinds {
namespace {

using syntax::clean_label;
using syntax::iequals;
using syntax::keyword;
using syntax::trim;

// Turns sequence diagram lines into a list of participants and a list of events in the order
// written. Each line goes to Parser::line(), which tries the statement keywords first and reads
// what is left as a message by looking for an arrow from the table. Names pass through
// participant(), which adds a participant at first mention, so declarations are optional. The
// parser also tracks open blocks, an open box and how often each participant is active, to refuse
// statements that do not fit. After the last line finish() must run to catch blocks and boxes left
// open.
struct Arrow {
  std::string_view text;
  SeqLine line;
  SeqHead head;
  bool both;
  // True for the reversed arrows, whose head is written on the sender's side, such as "/|-".
  bool at_sender = false;
};
// Longest first, so "-->>" is not read as "-->".
constexpr Arrow kArrows[] = {
    {"--|\\", SeqLine::Dotted, SeqHead::HalfTop, false},      {"-|\\", SeqLine::Solid, SeqHead::HalfTop, false},
    {"--|/", SeqLine::Dotted, SeqHead::HalfBottom, false},     {"-|/", SeqLine::Solid, SeqHead::HalfBottom, false},
    {"--\\\\", SeqLine::Dotted, SeqHead::StickTop, false},     {"-\\\\", SeqLine::Solid, SeqHead::StickTop, false},
    {"--//", SeqLine::Dotted, SeqHead::StickBottom, false},    {"-//", SeqLine::Solid, SeqHead::StickBottom, false},
    {"/|--", SeqLine::Dotted, SeqHead::HalfTop, false, true},  {"/|-", SeqLine::Solid, SeqHead::HalfTop, false, true},
    {"\\|--", SeqLine::Dotted, SeqHead::HalfBottom, false, true}, {"\\|-", SeqLine::Solid, SeqHead::HalfBottom, false, true},
    {"//--", SeqLine::Dotted, SeqHead::StickTop, false, true}, {"//-", SeqLine::Solid, SeqHead::StickTop, false, true},
    {"\\\\--", SeqLine::Dotted, SeqHead::StickBottom, false, true}, {"\\\\-", SeqLine::Solid, SeqHead::StickBottom, false, true},
    {"<<-->>", SeqLine::Dotted, SeqHead::Arrow, true}, {"<<->>", SeqLine::Solid, SeqHead::Arrow, true},
    {"-->>", SeqLine::Dotted, SeqHead::Arrow, false},  {"->>", SeqLine::Solid, SeqHead::Arrow, false},
    {"--x", SeqLine::Dotted, SeqHead::Cross, false},   {"-x", SeqLine::Solid, SeqHead::Cross, false},
    {"--)", SeqLine::Dotted, SeqHead::Open, false},    {"-)", SeqLine::Solid, SeqHead::Open, false},
    {"-->", SeqLine::Dotted, SeqHead::None, false},    {"->", SeqLine::Solid, SeqHead::None, false},
};

// Decides whether the first word after "box" is a colour or already the title: "box Aqua Team" is
// an aqua box titled Team, while "box Backend" has only a title. Names match in either case, the
// prefixes only in lower case.
bool colour_word(std::string_view w) {
  static constexpr std::string_view kNames[] = {
      "transparent", "aqua", "black", "blue", "fuchsia", "gray", "grey", "green", "lime", "maroon", "navy", "olive",
      "orange", "purple", "red", "silver", "teal", "white", "yellow", "lightblue", "lightgreen", "lightgrey",
      "lightgray", "lightyellow", "pink", "beige", "ivory", "lavender", "wheat", "tan", "khaki", "salmon",
      "coral", "gold", "violet", "plum", "orchid", "azure", "mintcream", "honeydew", "aliceblue", "linen"};
  if (w.starts_with("rgb(") || w.starts_with("rgba(") || w.starts_with("#")) return true;
  for (std::string_view n : kNames)
    if (iequals(w, n)) return true;
  return false;
}

// The "type" and "alias" of "A@{ \"type\" : \"database\", \"alias\": \"Store\" }".
struct Properties {
  // Left unset when no type is given, so that the keyword "participant" or "actor" decides.
  std::optional<ParticipantSymbol> symbol;
  std::string alias;
};

// Keys other than type and alias are passed over, and empty pieces, as from a trailing comma, are
// skipped. Type names must match exactly, in lower case.
orv::Result<Properties> participant_properties(std::string_view body, int number) {
  Properties out;
  auto unquote = [](std::string_view v) {
    v = trim(v);
    // The length check keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  };
  for (const std::string& kv : syntax::split(body, ',')) {
    std::size_t colon = kv.find(':');
    if (colon == std::string::npos) {
      if (trim(kv).empty()) continue;
      return syntax::syntax_error(number, "a participant's properties are written \"key\": \"value\"");
    }
    // Splitting at the first colon leaves later colons in the value.
    std::string_view key = unquote(std::string_view(kv).substr(0, colon)), value = unquote(std::string_view(kv).substr(colon + 1));
    if (key == "type") {
      static constexpr std::pair<std::string_view, ParticipantSymbol> kTypes[] = {
          {"participant", ParticipantSymbol::Box},   {"actor", ParticipantSymbol::Actor},
          {"boundary", ParticipantSymbol::Boundary}, {"control", ParticipantSymbol::Control},
          {"entity", ParticipantSymbol::Entity},     {"database", ParticipantSymbol::Database},
          {"collections", ParticipantSymbol::Collections}, {"queue", ParticipantSymbol::Queue}};
      for (auto [name, symbol] : kTypes)
        if (value == name) out.symbol = symbol;
      if (!out.symbol) return syntax::syntax_error(number, "no participant type is named \"" + std::string(value.substr(0, 30)) + "\"");
    } else if (key == "alias") {
      out.alias = clean_label(value);
    }
  }
  return out;
}

class Parser {
 public:
  explicit Parser(SequenceDiagram& s) : s_(s) {}
  orv::Result<void> line(std::string_view l, int number);
  // Takes the number of the last line only to have a place to report the error.
  orv::Result<void> finish(int last) {
    if (!blocks_.empty()) return syntax::syntax_error(last, "a block is not closed with \"end\"");
    if (in_box_) return syntax::syntax_error(last, "a box is not closed with \"end\"");
    return {};
  }

 private:
  // Finds a participant or adds it, and returns its position. The first mention fixes its place in
  // the order and its box; a later mention inside another box does not move it. The label starts
  // as the id until a declaration replaces it.
  std::size_t participant(const std::string& id) {
    auto it = index_.find(id);
    if (it != index_.end()) return it->second;
    Participant p;
    p.id = id;
    p.label = id;
    // The open box is the last one pushed, so its index is size - 1; -1 means no box.
    p.box = in_box_ ? static_cast<int>(s_.boxes.size()) - 1 : -1;
    s_.participants.push_back(p);
    index_[id] = s_.participants.size() - 1;
    // Must grow together with participants, since one index serves both.
    active_.push_back(0);
    return s_.participants.size() - 1;
  }
  orv::Result<void> declare(std::string_view rest, bool actor, bool create, int number);
  orv::Result<void> declare_named(std::string_view rest, bool actor, bool create, int number, const Properties& props);
  orv::Result<void> message(std::string_view l, int number, bool& matched);

  SequenceDiagram& s_;
  std::map<std::string, std::size_t> index_;
  // Activations not yet ended, per participant. It is a count rather than a flag because
  // activations can nest.
  std::vector<int> active_;
  // Open blocks, innermost last; "end" and the separators "else", "and" and "option" look only at
  // the last one.
  std::vector<BlockKind> blocks_;
  bool in_box_ = false;
  // number_ is what the next message gets, and step_ is added after each numbered message.
  int number_ = 0, step_ = 1;
  bool numbering_ = false;
};

orv::Result<void> Parser::declare(std::string_view rest, bool actor, bool create, int number) {
  // "participant A@{ ... } as Label": the properties stand between the id and its alias.
  Properties props;
  // The braces are cut out and the text around them joined, so declare_named() sees an ordinary
  // declaration: A@{ "type": "database" } as Store becomes "A as Store" plus the properties. The
  // first "}" after "@{" closes them.
  if (std::size_t meta = rest.find("@{"); meta != std::string_view::npos) {
    std::size_t close = rest.find('}', meta);
    if (close == std::string_view::npos) return syntax::syntax_error(number, "a participant's \"@{\" is not closed");
    props = ORV_TRY(participant_properties(rest.substr(meta + 2, close - meta - 2), number));
    std::string_view after = trim(rest.substr(close + 1));
    std::string joined = std::string(trim(rest.substr(0, meta))) + (after.empty() ? "" : " " + std::string(after));
    return declare_named(joined, actor, create, number, props);
  }
  return declare_named(rest, actor, create, number, props);
}

orv::Result<void> Parser::declare_named(std::string_view rest, bool actor, bool create, int number, const Properties& props) {
  std::string id, label;
  std::size_t as = std::string_view::npos;
  // Looks for "as" as a word of its own, with a blank on both sides, so the end of "Lucas" does
  // not match. In "A as Alice" it stops at i = 1, giving the id "A" and a label from position 4
  // on. The loop bound keeps rest[i + 3] inside the text.
  for (std::size_t i = 0; i + 4 <= rest.size(); ++i)
    if ((rest[i] == ' ' || rest[i] == '\t') && iequals(rest.substr(i + 1, 2), "as") && (rest.size() == i + 3 || rest[i + 3] == ' ')) {
      as = i;
      break;
    }
  if (as != std::string_view::npos) {
    id = std::string(trim(rest.substr(0, as)));
    label = clean_label(rest.substr(as + 3));
  } else {
    id = std::string(trim(rest));
    // An alias written with "as" wins over the one in the properties, and the id is the last
    // resort.
    label = props.alias.empty() ? id : props.alias;
  }
  if (id.empty()) return syntax::syntax_error(number, "a participant needs a name");
  // Has to be asked before participant(), which adds the id and would make each one look known.
  bool known = index_.count(id) > 0;
  std::size_t k = participant(id);
  Participant& p = s_.participants[k];
  // Declaring a known participant again replaces its label and symbol but keeps its place and box.
  p.label = label;
  p.symbol = props.symbol.value_or(actor ? ParticipantSymbol::Actor : ParticipantSymbol::Box);
  if (create) {
    if (known) return syntax::syntax_error(number, "participant " + id + " is created after it was used");
    p.created = true;
    // Creation is also an event, because its position among the messages matters.
    s_.events.push_back(SeqCreate{id});
  }
  return {};
}

// matched tells the caller whether an arrow was found at all. An error is returned only for a line
// that is a message but a faulty one; without an arrow the result is success with matched false.
orv::Result<void> Parser::message(std::string_view l, int number, bool& matched) {
  matched = false;
  std::size_t colon = l.find(':');
  // Arrows are looked for only before the colon, so "->" in the message text is ignored.
  std::string_view head = colon == std::string_view::npos ? l : l.substr(0, colon);
  for (const Arrow& a : kArrows) {
    std::size_t at = head.find(a.text);
    // An arrow at position 0 has no sender before it and is passed over.
    if (at == std::string_view::npos || at == 0) continue;
    // The arrow found first in the text wins over a shorter one found earlier in the table.
    bool earlier = false;
    // Table order settles arrows at the same position, this loop those at different ones. In
    // "A->B-->>C" the "-->>" at 4 comes first in the table but is skipped because "->" stands at
    // 1; later "->" matches, with "B-->>C" as the receiver.
    for (const Arrow& b : kArrows) {
      std::size_t bt = head.find(b.text);
      if (bt != std::string_view::npos && bt < at && bt > 0) earlier = true;
    }
    if (earlier) continue;
    matched = true;
    SeqMessage m;
    m.line = a.line;
    m.head = a.head;
    m.both_ends = a.both;
    m.head_at_sender = a.at_sender;
    m.from = std::string(trim(head.substr(0, at)));
    std::string_view to = trim(head.substr(at + a.text.size()));
    // The sign after the arrow acts on different ends: "A->>+B" activates the receiver B, while
    // "B-->>-A" ends an activation of the sender B.
    if (!to.empty() && to.front() == '+') {
      m.activate_target = true;
      to = trim(to.substr(1));
    } else if (!to.empty() && to.front() == '-') {
      m.deactivate_source = true;
      to = trim(to.substr(1));
    }
    m.to = std::string(to);
    if (m.from.empty() || m.to.empty()) return syntax::syntax_error(number, "a message needs a sender and a receiver");
    m.text = colon == std::string_view::npos ? std::string() : clean_label(l.substr(colon + 1));
    // The sender is added first, so of two new names it comes first in the order. Positions are
    // kept rather than references, as the second call may make the vectors reallocate.
    std::size_t from = participant(m.from);
    std::size_t target = participant(m.to);
    if (m.activate_target) ++active_[target];
    if (m.deactivate_source) {
      if (active_[from] == 0) return syntax::syntax_error(number, "participant " + m.from + " is not active");
      --active_[from];
    }
    // Only messages use up numbers; notes, blocks and activations do not advance the count.
    if (numbering_) {
      m.number = number_;
      number_ += step_;
    }
    s_.events.push_back(std::move(m));
    return {};
  }
  return {};
}

// The order of the tests matters: keywords come before messages, so a line starting with one is
// not searched for an arrow.
orv::Result<void> Parser::line(std::string_view l, int number) {
  if (keyword(l, "participant")) return declare(syntax::after_keyword(l, "participant"), false, false, number);
  if (keyword(l, "actor")) return declare(syntax::after_keyword(l, "actor"), true, false, number);
  if (keyword(l, "create")) {
    std::string_view r = syntax::after_keyword(l, "create");
    if (keyword(r, "participant")) return declare(syntax::after_keyword(r, "participant"), false, true, number);
    if (keyword(r, "actor")) return declare(syntax::after_keyword(r, "actor"), true, true, number);
    return syntax::syntax_error(number, "\"create\" needs \"participant\" or \"actor\"");
  }
  if (keyword(l, "destroy")) {
    std::string id(syntax::after_keyword(l, "destroy"));
    if (id.empty()) return syntax::syntax_error(number, "\"destroy\" needs a participant");
    // Going through participant() means that a name first seen here is added rather than refused.
    s_.participants[participant(id)].destroyed = true;
    s_.events.push_back(SeqDestroy{id});
    return {};
  }
  if (keyword(l, "box")) {
    if (in_box_) return syntax::syntax_error(number, "boxes cannot be nested");
    std::string_view r = syntax::after_keyword(l, "box");
    ParticipantBox b;
    std::size_t sp = r.find(' ');
    // An rgb colour may contain spaces, as in "rgb(200, 220, 255)", so it runs to the bracket
    // instead of the first blank. If the bracket is missing, npos + 1 wraps to 0, the colour is
    // empty and the whole text becomes the title.
    std::string_view first = r.substr(0, r.starts_with("rgb") ? r.find(')') + 1 : sp);
    if (!first.empty() && colour_word(first)) {
      StyleProps p = syntax::parse_style("fill:" + std::string(first));
      if (!p.empty()) b.colour = p.front().second;
      r = trim(r.substr(std::min(first.size(), r.size())));
    }
    b.title = clean_label(r);
    s_.boxes.push_back(std::move(b));
    // From here until "end", new participants join the box just pushed.
    in_box_ = true;
    return {};
  }
  if (keyword(l, "autonumber")) {
    std::string_view r = syntax::after_keyword(l, "autonumber");
    if (iequals(r, "off")) {
      numbering_ = false;
      return {};
    }
    std::vector<std::string> nums;
    for (const std::string& w : syntax::split(r, ' '))
      if (!w.empty()) nums.push_back(w);
    // "autonumber 10 5" numbers messages 10, 15, 20; without values they run 1, 2, 3, so a bare
    // "autonumber" also restarts the count.
    int start = 1, step = 1;
    auto read = [&](const std::string& w, int& v) {
      // At most six digits are accepted, so stoi cannot overflow or throw. The cast is needed
      // because isdigit is undefined for negative char values.
      if (w.empty() || w.size() > 6 || !std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
      v = std::stoi(w);
      return true;
    };
    if ((nums.size() >= 1 && !read(nums[0], start)) || (nums.size() >= 2 && !read(nums[1], step)) || nums.size() > 2)
      return syntax::syntax_error(number, "autonumber takes a start and a step");
    numbering_ = true;
    number_ = start;
    step_ = step;
    return {};
  }
  if (keyword(l, "activate") || keyword(l, "deactivate")) {
    bool on = keyword(l, "activate");
    std::string id(syntax::after_keyword(l, on ? "activate" : "deactivate"));
    if (id.empty()) return syntax::syntax_error(number, "a participant is missing");
    std::size_t k = participant(id);
    // Refusing to go below zero keeps the count equal to the activations still open, including
    // those begun with "+" on a message.
    if (!on && active_[k] == 0) return syntax::syntax_error(number, "participant " + id + " is not active");
    active_[k] += on ? 1 : -1;
    s_.events.push_back(SeqActivate{id, on});
    return {};
  }
  if (keyword(l, "note")) {
    std::string_view r = syntax::after_keyword(l, "note");
    std::size_t colon = r.find(':');
    if (colon == std::string_view::npos) return syntax::syntax_error(number, "a note needs \":\" before its text");
    std::string_view where = trim(r.substr(0, colon));
    SeqNote n;
    n.text = clean_label(r.substr(colon + 1));
    std::string_view who;
    if (keyword(where, "left") && keyword(syntax::after_keyword(where, "left"), "of")) {
      n.place = NotePlace::Left;
      who = syntax::after_keyword(syntax::after_keyword(where, "left"), "of");
    } else if (keyword(where, "right") && keyword(syntax::after_keyword(where, "right"), "of")) {
      n.place = NotePlace::Right;
      who = syntax::after_keyword(syntax::after_keyword(where, "right"), "of");
    } else if (keyword(where, "over")) {
      n.place = NotePlace::Over;
      who = syntax::after_keyword(where, "over");
    } else {
      return syntax::syntax_error(number, "a note is placed \"left of\", \"right of\" or \"over\"");
    }
    std::vector<std::string> ids = syntax::split(who, ',');
    if (ids.empty() || ids[0].empty() || ids.size() > 2 || (ids.size() == 2 && ids[1].empty()))
      return syntax::syntax_error(number, "a note names one or two participants");
    n.a = ids[0];
    // Called for its effect only: a participant first named in a note is added here.
    participant(n.a);
    if (ids.size() == 2) {
      n.b = ids[1];
      participant(n.b);
    }
    s_.events.push_back(std::move(n));
    return {};
  }
  // par_over shares the kind of par, so "and" is accepted in both.
  static constexpr std::pair<std::string_view, BlockKind> kBlocks[] = {
      {"loop", BlockKind::Loop}, {"alt", BlockKind::Alt},           {"opt", BlockKind::Opt},     {"par", BlockKind::Par},
      {"par_over", BlockKind::Par}, {"critical", BlockKind::Critical}, {"break", BlockKind::Break}, {"rect", BlockKind::Rect}};
  for (auto [word, kind] : kBlocks)
    if (keyword(l, word)) {
      std::string_view label = syntax::after_keyword(l, word);
      std::string text = kind == BlockKind::Rect ? std::string() : clean_label(label);
      // What follows "rect" is a colour, not a caption. The event's text carries the colour, or
      // stays empty if the style parser yields nothing.
      if (kind == BlockKind::Rect) {
        StyleProps p = syntax::parse_style("fill:" + std::string(label));
        if (!p.empty()) text = p.front().second;
      }
      s_.events.push_back(SeqBlockStart{kind, text});
      blocks_.push_back(kind);
      return {};
    }
  for (std::string_view word : {"else", "and", "option"})
    if (keyword(l, word)) {
      BlockKind want = word == "else" ? BlockKind::Alt : word == "and" ? BlockKind::Par : BlockKind::Critical;
      // Only the innermost block counts: with a loop open inside an alt, "else" is an error until
      // the loop is closed.
      if (blocks_.empty() || blocks_.back() != want)
        return syntax::syntax_error(number, "\"" + std::string(word) + "\" outside its block");
      s_.events.push_back(SeqBlockElse{clean_label(syntax::after_keyword(l, word))});
      return {};
    }
  if (iequals(l, "end")) {
    // Blocks close before the box, so one opened inside a box takes the first "end" and the box
    // the next. Closing a box adds no event, since its members are already marked by index.
    if (!blocks_.empty()) {
      blocks_.pop_back();
      s_.events.push_back(SeqBlockEnd{});
    } else if (in_box_) {
      in_box_ = false;
    } else {
      return syntax::syntax_error(number, "\"end\" without a block");
    }
    return {};
  }
  if (keyword(l, "link") || keyword(l, "links") || keyword(l, "properties") || keyword(l, "details")) {
    // Participant menus need a browser; they are read and not drawn.
    return {};
  }
  bool matched = false;
  ORV_TRY(message(l, number, matched));
  if (!matched) return syntax::syntax_error(number, "unexpected \"" + std::string(l.substr(0, 24)) + "\"");
  return {};
}

}  // namespace

// The parser writes into s through a reference, so s has to be declared first and may be moved
// only after finish(). The lines must include at least the header, because the last one supplies
// the number for errors about unclosed blocks.
orv::Result<void> parse_sequence(const std::vector<syntax::Line>& lines, Diagram& out) {
  SequenceDiagram s;
  Parser p(s);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (syntax::common_statement(lines, i, out)) continue;
    ORV_TRY(p.line(lines[i].text, lines[i].number));
  }
  ORV_TRY(p.finish(lines.back().number));
  out.kind = DiagramKind::Sequence;
  out.body = std::move(s);
  return {};
}

}  // namespace orv_mermaid::kinds
