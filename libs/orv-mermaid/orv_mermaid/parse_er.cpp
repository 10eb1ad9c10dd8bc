// Entity-relationship statements: entities with aliases and attribute blocks (type, name,
// keys, comment), relations with both cardinalities in symbols or words, styles and classes.
#include <orv_mermaid/parse_kinds.hpp>

#include <map>

namespace orv_mermaid::kinds {
namespace {

using syntax::clean_label;
using syntax::trim;

struct CardSyntax {
  std::string_view text;
  Cardinality card;
};
// Each end is written facing its line ("}o--") or as on the other side ("o{--").
constexpr CardSyntax kLeft[] = {{"|o", Cardinality::ZeroOrOne},  {"||", Cardinality::ExactlyOne}, {"}o", Cardinality::ZeroOrMore},
                                {"}|", Cardinality::OneOrMore},  {"o|", Cardinality::ZeroOrOne},  {"o{", Cardinality::ZeroOrMore},
                                {"|{", Cardinality::OneOrMore}};
constexpr CardSyntax kRight[] = {{"o|", Cardinality::ZeroOrOne},  {"||", Cardinality::ExactlyOne}, {"o{", Cardinality::ZeroOrMore},
                                 {"|{", Cardinality::OneOrMore},  {"|o", Cardinality::ZeroOrOne},  {"}o", Cardinality::ZeroOrMore},
                                 {"}|", Cardinality::OneOrMore}};
constexpr CardSyntax kWords[] = {
    {"one or zero", Cardinality::ZeroOrOne}, {"zero or one", Cardinality::ZeroOrOne},
    {"one or more", Cardinality::OneOrMore}, {"one or many", Cardinality::OneOrMore},
    {"many(1)", Cardinality::OneOrMore},     {"1+", Cardinality::OneOrMore},
    {"zero or more", Cardinality::ZeroOrMore}, {"zero or many", Cardinality::ZeroOrMore},
    {"many(0)", Cardinality::ZeroOrMore},    {"0+", Cardinality::ZeroOrMore},
    {"only one", Cardinality::ExactlyOne},   {"1", Cardinality::ExactlyOne}};

// The cardinality that ends `side` (the text left of a relation's line), taken off it.
bool left_card(std::string_view& side, Cardinality& card) {
  // The size tests below demand something before the cardinality, so a side of just "||" with no
  // entity name is refused. On failure side is left as it was.
  std::string_view t = trim(side);
  for (const CardSyntax& c : kLeft)
    if (t.size() > c.text.size() && t.ends_with(c.text)) {
      card = c.card;
      side = t.substr(0, t.size() - c.text.size());
      return true;
    }
  // Words need a blank before them, or the "1" in a name such as "A1" would be taken as a
  // cardinality; symbols need none, so "A||--||B" works.
  for (const CardSyntax& w : kWords)
    if (t.size() > w.text.size() && t.ends_with(w.text) && t[t.size() - w.text.size() - 1] == ' ') {
      card = w.card;
      side = t.substr(0, t.size() - w.text.size());
      return true;
    }
  return false;
}

// The cardinality that starts `side` (the text right of a relation's line), taken off it.
bool right_card(std::string_view& side, Cardinality& card) {
  std::string_view t = trim(side);
  for (const CardSyntax& c : kRight)
    if (t.size() > c.text.size() && t.starts_with(c.text)) {
      card = c.card;
      side = t.substr(c.text.size());
      return true;
    }
  // The word must be followed by a blank, so an entity called "1A" does not lose its first
  // character.
  for (const CardSyntax& w : kWords)
    if (t.size() > w.text.size() && t.starts_with(w.text) && t[w.text.size()] == ' ') {
      card = w.card;
      side = t.substr(w.text.size());
      return true;
    }
  return false;
}

// Builds the diagram from one statement at a time. Entities are appended when first named, and
// index_ maps an id to its position in d_.entities, so the two must change together. finish has to
// come after the last line, because it applies the styling with the complete index.
class Parser {
 public:
  explicit Parser(ErDiagram& d) : d_(d) {}
  // May consume further lines: i is moved to the closing "}" of an attribute block, and the
  // caller's own increment then steps past it.
  orv::Result<void> line(const std::vector<syntax::Line>& lines, std::size_t& i);
  orv::Result<void> finish() {
    styling_.apply(index_, d_.entities);
    return {};
  }

 private:
  // Finds or creates the entity named in s and returns its position, not a reference, because a
  // later push_back may move the entities. Repeated mentions share one entity: a new alias
  // replaces the label, while classes add up.
  orv::Result<std::size_t> entity(std::string_view s, int number) {
    auto [name_part, label, cls] = syntax::split_named_item(s);
    s = name_part;
    std::string id(s);
    // A name in quotes or backticks may hold any character but its own quote.
    bool quoted = id.size() >= 2 && (id.front() == '"' || id.front() == '`') && id.back() == id.front();
    if (quoted) {
      char q = id.front();
      id = std::string(trim(std::string_view(id).substr(1, id.size() - 2)));
      if (id.find(q) != std::string::npos) return syntax::syntax_error(number, "\"" + id.substr(0, 30) + "\" is not an entity name");
    }
    if (id.empty()) return syntax::syntax_error(number, "an entity name is missing");
    for (char c : id)
      if (!quoted && !syntax::is_id_char(c) && c != ' ') return syntax::syntax_error(number, "\"" + id.substr(0, 30) + "\" is not an entity name");
    auto it = index_.find(id);
    std::size_t k;
    if (it == index_.end()) {
      Entity e;
      e.id = id;
      e.label = id;
      d_.entities.push_back(std::move(e));
      k = d_.entities.size() - 1;
      index_[id] = k;
    } else {
      k = it->second;
    }
    if (!label.empty()) d_.entities[k].label = label;
    if (!cls.empty()) d_.entities[k].classes.push_back(cls);
    return k;
  }
  orv::Result<bool> relation(std::string_view l, int number);

  ErDiagram& d_;
  std::map<std::string, std::size_t> index_;
  syntax::Styling styling_;
};

// Yields false when no line with two cardinalities is found, so that the caller can try the
// statement as an entity, and an error once the line is certain but the label or a name is wrong.
orv::Result<bool> Parser::relation(std::string_view l, int number) {
  // The label follows the first ':' outside quotes that does not open a ":::" class.
  const std::size_t colon = syntax::find_unquoted(l, 1, [&](std::size_t i) {
    // The look-back rejects the second and third colon of ":::", which the three-character test
    // alone would let through.
    return l[i] == ':' && l.substr(i, 3) != ":::" && (i == 0 || l[i - 1] != ':');
  });
  std::string_view head = colon == std::string_view::npos ? l : l.substr(0, colon);
  ErRelation r;
  std::string_view left, right;
  // "A |o--o{ B", "A 1+--0+ B", "A only one .. zero or more B", "A one or more to zero or many B":
  // a line ("--", "..", "to", "optionally to") with a cardinality on each side of it, in
  // symbols or in words.
  auto try_line = [&](std::size_t at, std::size_t length, bool identifying) {
    std::string_view a = head.substr(0, at), b = head.substr(at + length);
    // Both sides need a cardinality, so a "--" or " to " without them is passed over and the scan
    // goes on. A failed try may leave card_a set, which does no harm because the try that succeeds
    // sets both.
    if (!left_card(a, r.card_a) || !right_card(b, r.card_b)) return false;
    left = a;
    right = b;
    r.identifying = identifying;
    return true;
  };
  bool found = syntax::find_unquoted(head, 2, [&](std::size_t i) {
    std::string_view two = head.substr(i, 2);
    if (two == "--" || two == "..") return try_line(i, 2, two == "--");
    if (head.substr(i, 15) == " optionally to ") return try_line(i, 15, false);
    return head.substr(i, 4) == " to " && try_line(i, 4, true);
  }) != std::string_view::npos;
  if (!found) return false;
  if (colon == std::string_view::npos) return syntax::syntax_error(number, "a relation needs \":\" and a label");
  // The left entity is made first, which fixes the order of new entities. Ids are copied into the
  // relation, so it does not matter if adding the right one makes d_.entities grow.
  r.a = d_.entities[ORV_TRY(entity(left, number))].id;
  r.b = d_.entities[ORV_TRY(entity(right, number))].id;
  r.label = clean_label(l.substr(colon + 1));
  d_.relations.push_back(std::move(r));
  return true;
}

orv::Result<void> Parser::line(const std::vector<syntax::Line>& lines, std::size_t& i) {
  std::string_view l = lines[i].text;
  int number = lines[i].number;
  if (auto dir = syntax::direction_statement(l, number)) {
    d_.direction = ORV_TRY(std::move(*dir));
    return {};
  }
  if (ORV_TRY(styling_.statement(l, number, d_.class_defs, "entities", "an entity"))) return {};
  // Tried before the block test, so a relation whose label ends in "{" does not open an attribute
  // block.
  bool rel = ORV_TRY(relation(l, number));
  if (rel) return {};
  if (l.ends_with("{")) {
    std::size_t k = ORV_TRY(entity(l.substr(0, l.size() - 1), number));
    for (;;) {
      if (++i >= lines.size()) return syntax::syntax_error(lines.back().number, "entity " + d_.entities[k].id + " is not closed with \"}\"");
      std::string_view a = lines[i].text;
      if (a == "}") break;
      ErAttribute attr;
      std::string_view rest = a;
      // Everything from the first quote on is the comment; it is cut off before splitting so that
      // its words are not read as keys.
      if (std::size_t q = rest.find('"'); q != std::string_view::npos) {
        attr.comment = clean_label(rest.substr(q));
        rest = trim(rest.substr(0, q));
      }
      std::vector<std::string> words;
      for (std::size_t p = 0; p < rest.size();) {
        std::size_t e = rest.find_first_of(" \t", p);
        std::string w(rest.substr(p, e == std::string_view::npos ? std::string_view::npos : e - p));
        if (!w.empty()) words.push_back(w);
        if (e == std::string_view::npos) break;
        p = e + 1;
      }
      if (words.size() < 2) return syntax::syntax_error(lines[i].number, "an attribute needs a type and a name");
      attr.type = syntax::clean_label(words[0]);
      for (char& c : attr.type)
        if (c == '~') c = '<';
      attr.name = words[1];
      // Keys may be joined or spaced, as "PK,FK" or "PK, FK": the second gives the words "PK," and
      // "FK", and an empty piece after the comma is skipped.
      for (std::size_t w = 2; w < words.size(); ++w)
        for (const std::string& key : syntax::split(words[w], ','))
          if (!key.empty()) {
            if (key != "PK" && key != "FK" && key != "UK")
              return syntax::syntax_error(lines[i].number, "unknown key \"" + key.substr(0, 10) + "\" (PK, FK or UK)");
            attr.keys.push_back(key);
          }
      d_.entities[k].attributes.push_back(std::move(attr));
    }
    return {};
  }
  ORV_TRY(entity(l, number));
  return {};
}

}  // namespace

orv::Result<void> parse_er(const std::vector<syntax::Line>& lines, Diagram& out) {
  // The body is built locally and moved into out once finish has passed, so a failed parse hands
  // over no half-built body. The parser refers to d, so the move must come after its last use.
  ErDiagram d;
  Parser p(d);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (syntax::common_statement(lines, i, out, false)) continue;
    ORV_TRY(p.line(lines, i));
  }
  ORV_TRY(p.finish());
  out.kind = DiagramKind::Er;
  out.body = std::move(d);
  return {};
}

}  // namespace orv_mermaid::kinds
