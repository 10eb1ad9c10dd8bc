// Class diagram statements: classes with members, generics, annotations and labels,
// relations with their ends, cardinalities and labels, notes, namespaces, styles and links.
#include <orv_mermaid/parse_kinds.hpp>

#include <algorithm>
#include <cctype>
#include <map>

namespace orv_mermaid::kinds {
namespace {

using syntax::clean_label;
// Keywords here are lower-case: "Style" or "Class" is a name.
constexpr auto keyword = syntax::cased_keyword;
using syntax::trim;

// "List~int~" is written "List<int>". A tilde before a type's name opens, any other closes, so
// "List~List~int~~" nests; tildes that do not pair up that way pair from the outside in.
std::string generics(std::string_view s) {
  // For "List~int~" the first tilde stands before "i" and opens, the last has nothing after it and
  // closes, giving "List<int>" with depth back at 0.
  std::string out(s);
  int depth = 0;
  bool paired = true;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '~') continue;
    bool opens = i + 1 < out.size() && (std::isalnum(static_cast<unsigned char>(out[i + 1])) || out[i + 1] == '_');
    // Depth alone is not enough: in "a~ ~b" it goes to -1 and back to 0, though the closing mark
    // came first.
    if (!opens && depth == 0) paired = false;
    depth += opens ? 1 : -1;
    out[i] = opens ? '<' : '>';
  }
  if (paired && depth == 0) return out;
  // Starts again from the untouched text, since the first pass has already replaced its tildes.
  // Here they simply alternate: "Map~K~V" left depth at 2 and becomes "Map<K>V".
  out = std::string(s);
  bool open = true;
  for (char& c : out)
    if (c == '~') {
      c = open ? '<' : '>';
      open = !open;
    }
  return out;
}

// Reads one statement at a time into the ClassDiagram it refers to, which must outlive it. Classes
// are created on first mention, in whatever statement that is. Styles, links and cssClass uses may
// come before their class, so they wait in lists until finish() applies them.
class Parser {
 public:
  explicit Parser(ClassDiagram& d) : d_(d) {}
  orv::Result<void> line(const std::vector<syntax::Line>& lines, std::size_t& i);
  orv::Result<void> finish(int last);

 private:
  // Returns the index of the class, adding it if the id is new. Callers keep indices, not
  // references, because a later push_back may move the classes in memory. A new class takes the
  // innermost open namespace, and its label is the id with tildes turned into angle brackets.
  std::size_t ensure(std::string id) {
    auto it = index_.find(id);
    if (it != index_.end()) return it->second;
    ClassNode c;
    c.id = id;
    c.label = generics(id);
    c.name_space = ns_.empty() ? std::string() : ns_.back();
    d_.classes.push_back(std::move(c));
    index_[id] = d_.classes.size() - 1;
    return d_.classes.size() - 1;
  }
  // Reads "Name", "Name~T~", "Name[\"label\"]", "Name:::cls"; returns the class index.
  orv::Result<std::size_t> class_ref(std::string_view s, int number);
  // Sorts one member line by its form: "<<interface>>" is an annotation, "+area() double" has a
  // parenthesis and is a method, "+int size" is an attribute. Visibility marks stay in the text,
  // and blank text adds nothing.
  void member(std::size_t k, std::string_view text) {
    std::string t = generics(trim(text));
    if (t.empty()) return;
    if (t.starts_with("<<") && t.ends_with(">>")) {
      d_.classes[k].annotations.push_back(t.substr(2, t.size() - 4));
      return;
    }
    if (t.find('(') != std::string::npos) d_.classes[k].methods.push_back(t);
    else d_.classes[k].attributes.push_back(t);
  }
  orv::Result<bool> relation(std::string_view l, int number);

  ClassDiagram& d_;
  // Maps a class id to its position in d_.classes; it stays valid because classes are appended and
  // not removed or reordered here.
  std::map<std::string, std::size_t> index_;
  // The namespaces open at this point, innermost last.
  std::vector<std::string> ns_;
  std::vector<std::pair<std::vector<std::string>, std::string>> class_uses_;
  std::vector<std::pair<std::string, StyleProps>> styles_;
  std::vector<std::tuple<std::string, std::string, std::string>> links_;
};

// Any reference creates the class if needed, so a relation or a note can introduce one. A label or
// style class given with the name is applied even when the class already exists: the label
// replaces the old one, the style class is added.
orv::Result<std::size_t> Parser::class_ref(std::string_view s, int number) {
  auto [name_part, label, cls] = syntax::split_named_item(s);
  s = name_part;
  // A name in backticks or quotes may hold any character but its own quote.
  if (s.size() >= 2 && (s.front() == '`' || s.front() == '"') && s.back() == s.front()) {
    std::string_view name = trim(s.substr(1, s.size() - 2));
    if (name.empty() || name.find(s.front()) != std::string_view::npos)
      return syntax::syntax_error(number, "\"" + std::string(s.substr(0, 30)) + "\" is not a class name");
    std::size_t k = ensure(std::string(name));
    if (!label.empty()) d_.classes[k].label = label;
    if (!cls.empty()) d_.classes[k].classes.push_back(cls);
    return k;
  }
  // The id ends at the first tilde, so "List" and "List~int~" are one class, "List", and the
  // second form sets its label to "List<int>".
  std::string id(s);
  std::size_t tilde = id.find('~');
  std::string base = tilde == std::string::npos ? id : id.substr(0, tilde);
  if (base.empty() || !std::all_of(base.begin(), base.end(), [](char c) { return syntax::is_id_char(c) || c == '`'; }))
    return syntax::syntax_error(number, "\"" + std::string(s.substr(0, 30)) + "\" is not a class name");
  // Backticks can remain here when generics follow the quoted name: "`Foo`~T~" ends in a tilde,
  // misses the branch above, and gets the id "Foo".
  std::erase(base, '`');
  std::size_t k = ensure(base);
  if (tilde != std::string::npos) d_.classes[k].label = generics(base + id.substr(tilde));
  if (!label.empty()) d_.classes[k].label = label;
  if (!cls.empty()) d_.classes[k].classes.push_back(cls);
  return k;
}

// A relation end as it is written and the end it stands for. Left and right need separate tables
// because the directed marks are mirrored, "<|" against "|>".
struct EndSyntax {
  std::string_view text;
  RelEnd end;
};
constexpr EndSyntax kLeft[] = {{"<|", RelEnd::Inheritance}, {"()", RelEnd::Lollipop}, {"*", RelEnd::Composition},
                               {"o", RelEnd::Aggregation},  {"<", RelEnd::Arrow}};
constexpr EndSyntax kRight[] = {{"|>", RelEnd::Inheritance}, {"()", RelEnd::Lollipop}, {"*", RelEnd::Composition},
                                {"o", RelEnd::Aggregation},  {">", RelEnd::Arrow}};

// Returns false if the statement holds no line mark, and an error if it does but a side is
// unusable. In `Animal "1" <|-- "many" Dog : owns` the label is cut off first, then the line
// splits the rest, then the "<|" end goes, then the cardinalities "1" and "many", which leaves the
// two class names.
orv::Result<bool> Parser::relation(std::string_view l, int number) {
  std::string_view head = l, label;
  // The label follows the first lone ':' outside quotes ("::" belongs to a name).
  const std::size_t colon = syntax::find_unquoted(l, 1, [&](std::size_t i) {
    // In "A:::hot --> B : owns" each colon of ":::" has another beside it and is passed over, so
    // the label starts after the last one.
    return l[i] == ':' && (i + 1 >= l.size() || l[i + 1] != ':') && (i == 0 || l[i - 1] != ':');
  });
  if (colon != std::string_view::npos) {
    head = l.substr(0, colon);
    label = l.substr(colon + 1);
  }
  // Searching the head alone keeps dashes in a label or member from counting: "A : x--y" has no
  // line in "A " and is left to be read as a member.
  std::size_t op = syntax::find_unquoted(head, 2, [&](std::size_t i) {
    std::string_view two = head.substr(i, 2);
    return two == "--" || two == "..";
  });
  // No class has been created yet, so the caller can still read the statement in another way.
  if (op == std::string_view::npos) return false;
  bool dashed = head[op] == '.';
  std::string_view left = head.substr(0, op), right = head.substr(op + 2);
  ClassRelation r;
  r.dashed = dashed;
  // An "o" end touching a name ("Ao--B") is the name's last letter; other ends touch names freely.
  auto stands_apart = [](char c) { return c == ' ' || c == '"' || c == '`'; };
  // The sides are not trimmed until the ends are taken, so an end mark must touch the line: in "A
  // o-- B" the "o" follows a blank and is an aggregation.
  for (const EndSyntax& e : kLeft)
    if (left.ends_with(e.text) && (e.text != "o" || left.size() == 1 || stands_apart(left[left.size() - 2]))) {
      r.from_end = e.end;
      left.remove_suffix(e.text.size());
      break;
    }
  for (const EndSyntax& e : kRight)
    if (right.starts_with(e.text) && (e.text != "o" || right.size() == 1 || stands_apart(right[1]))) {
      r.to_end = e.end;
      right.remove_prefix(e.text.size());
      break;
    }
  // A quoted text beside the line is a cardinality when a class name is left beside it.
  auto take_card = [](std::string_view& side, bool at_end) -> std::string {
    side = trim(side);
    if (at_end && side.size() >= 2 && side.back() == '"') {
      // The search starts before the closing quote to find its partner. In `"My Class" -- B`
      // nothing is left of that partner, so the quoted text stays as the class name.
      std::size_t q = side.rfind('"', side.size() - 2);
      if (q == std::string_view::npos || trim(side.substr(0, q)).empty()) return {};
      std::string c(side.substr(q + 1, side.size() - q - 2));
      side = trim(side.substr(0, q));
      return c;
    }
    if (!at_end && side.size() >= 2 && side.front() == '"') {
      std::size_t q = side.find('"', 1);
      if (q == std::string_view::npos || trim(side.substr(q + 1)).empty()) return {};
      std::string c(side.substr(1, q - 1));
      side = trim(side.substr(q + 1));
      return c;
    }
    return {};
  };
  r.from_card = take_card(left, true);
  r.to_card = take_card(right, false);
  // Checked before either class is looked up, so a half-written relation gives this error and not
  // one about a class name.
  if (trim(left).empty() || trim(right).empty()) return syntax::syntax_error(number, "a relation needs a class on each side");
  std::size_t a = ORV_TRY(class_ref(left, number));
  std::size_t b = ORV_TRY(class_ref(right, number));
  r.from = d_.classes[a].id;
  r.to = d_.classes[b].id;
  r.label = clean_label(label);
  d_.relations.push_back(std::move(r));
  return true;
}

// Handles the statement at lines[i]. A class body moves i on to its closing brace, so the caller's
// own increment steps past it. The keyword statements are tried before relations, members and bare
// names, which have no keyword to tell them apart.
orv::Result<void> Parser::line(const std::vector<syntax::Line>& lines, std::size_t& i) {
  std::string_view l = lines[i].text;
  int number = lines[i].number;
  if (auto dir = syntax::direction_statement(l, number)) {
    d_.direction = ORV_TRY(std::move(*dir));
    return {};
  }
  if (keyword(l, "namespace")) {
    std::string_view r = syntax::after_keyword(l, "namespace");
    if (!r.ends_with("{")) return syntax::syntax_error(number, "a namespace opens with \"{\"");
    std::string name(trim(r.substr(0, r.size() - 1)));
    if (name.empty()) return syntax::syntax_error(number, "a namespace needs a name");
    ns_.push_back(name);
    // A namespace may be opened again, so its name is listed once, in order of first appearance.
    if (std::find(d_.namespaces.begin(), d_.namespaces.end(), name) == d_.namespaces.end()) d_.namespaces.push_back(name);
    return {};
  }
  // This brace closes the innermost namespace; the brace of a class body is consumed by the loop
  // that reads the body.
  if (l == "}") {
    if (ns_.empty()) return syntax::syntax_error(number, "\"}\" closes nothing");
    ns_.pop_back();
    return {};
  }
  if (keyword(l, "class")) {
    std::string_view r = syntax::after_keyword(l, "class");
    bool body = false;
    if (r.ends_with("{")) {
      body = true;
      r = trim(r.substr(0, r.size() - 1));
    } else if (std::size_t b = r.find('{'); b != std::string_view::npos && r.ends_with("}")) {
      // "class A { +x }" on one line.
      std::size_t k = ORV_TRY(class_ref(r.substr(0, b), number));
      // For "A { +x; +y() }" the length drops both braces, and the pieces between semicolons
      // become an attribute and a method.
      for (const std::string& m : syntax::split(r.substr(b + 1, r.size() - b - 2), ';')) member(k, m);
      return {};
    }
    // "class Shape <<interface>>": the annotation written after the name.
    std::string annotation;
    // An opening brace has been removed by now, so "class Shape <<interface>> {" is read here as
    // well.
    if (r.ends_with(">>")) {
      std::size_t open = r.rfind("<<");
      if (open == std::string_view::npos) return syntax::syntax_error(number, "an annotation is not opened with \"<<\"");
      annotation = std::string(trim(r.substr(open + 2, r.size() - open - 4)));
      r = trim(r.substr(0, open));
    }
    std::size_t k = ORV_TRY(class_ref(r, number));
    if (!annotation.empty()) d_.classes[k].annotations.push_back(annotation);
    // A class statement moves a class that was first mentioned elsewhere into the open namespace;
    // a mere mention leaves it where it is.
    if (!ns_.empty()) d_.classes[k].name_space = ns_.back();
    if (body) {
      for (;;) {
        // Running out of lines would otherwise read past the end; the error names the last line,
        // where the brace was still missing.
        if (++i >= lines.size()) return syntax::syntax_error(lines.back().number, "class " + d_.classes[k].id + " is not closed with \"}\"");
        std::string_view m = lines[i].text;
        if (m == "}") break;
        member(k, m);
      }
    }
    return {};
  }
  // The form "<<interface>> Shape" on its own line, which creates the class if it is new.
  if (l.starts_with("<<")) {
    std::size_t close = l.find(">>");
    if (close == std::string_view::npos) return syntax::syntax_error(number, "an annotation is not closed with \">>\"");
    std::size_t k = ORV_TRY(class_ref(l.substr(close + 2), number));
    d_.classes[k].annotations.emplace_back(trim(l.substr(2, close - 2)));
    return {};
  }
  if (keyword(l, "note")) {
    std::string_view r = syntax::after_keyword(l, "note");
    ClassNote n;
    if (keyword(r, "for")) {
      std::string_view rest = syntax::after_keyword(r, "for");
      std::size_t sp = rest.find_first_of(" \t");
      if (sp == std::string_view::npos) return syntax::syntax_error(number, "a note needs its text");
      // Taking the id from the looked-up class drops generics and quotes, so the note refers to
      // the class by the same key as relations do.
      n.for_class = d_.classes[ORV_TRY(class_ref(rest.substr(0, sp), number))].id;
      r = trim(rest.substr(sp));
    }
    n.text = clean_label(r);
    // "\n" written in a note is a line break.
    for (std::size_t p; (p = n.text.find("\\n")) != std::string::npos;) n.text.replace(p, 2, "\n");
    d_.notes.push_back(std::move(n));
    return {};
  }
  if (keyword(l, "classDef")) {
    std::string_view r = syntax::after_keyword(l, "classDef");
    std::size_t sp = r.find_first_of(" \t");
    std::string names(r.substr(0, sp));
    // "classDef a,b fill:red" gives both names the same style; a later definition of a name
    // replaces the earlier one.
    for (const std::string& nm : syntax::split(names, ','))
      d_.class_defs[nm] = syntax::parse_style(sp == std::string_view::npos ? std::string_view() : r.substr(sp));
    return {};
  }
  if (keyword(l, "cssClass")) {
    std::string_view r = syntax::after_keyword(l, "cssClass");
    std::size_t q = r.find('"', 1);
    if (!r.starts_with("\"") || q == std::string_view::npos) return syntax::syntax_error(number, "cssClass names its classes in quotes");
    // `cssClass "A,B" hot` is kept as the ids A and B with the class "hot".
    class_uses_.emplace_back(syntax::split(r.substr(1, q - 1), ','), std::string(trim(r.substr(q + 1))));
    return {};
  }
  if (keyword(l, "style")) {
    std::string_view r = syntax::after_keyword(l, "style");
    std::size_t sp = r.find_first_of(" \t");
    if (sp == std::string_view::npos || !syntax::is_item_name(r.substr(0, sp)))
      return syntax::syntax_error(number, "style needs a class and properties");
    styles_.emplace_back(std::string(r.substr(0, sp)), syntax::parse_style(r.substr(sp)));
    return {};
  }
  for (std::string_view word : {"click", "link", "callback"})
    if (keyword(l, word)) {
      std::string_view r = syntax::after_keyword(l, word);
      std::size_t sp = r.find_first_of(" \t");
      std::string id(r.substr(0, sp));
      if (!syntax::is_item_name(id)) return syntax::syntax_error(number, std::string(word) + " needs a class");
      std::string_view args = sp == std::string_view::npos ? std::string_view() : trim(r.substr(sp));
      // With "href" removed, `click A href "u" "tip"` and `link A "u" "tip"` are read alike from
      // here on.
      if (keyword(args, "href")) args = syntax::after_keyword(args, "href");
      if (word == "callback" || keyword(args, "call")) return {};  // script callbacks are not run
      std::string url, tip;
      if (args.starts_with("\"")) {
        std::size_t q = args.find('"', 1);
        // Without a closing quote the url runs to the end of the line, and no tooltip is looked
        // for.
        url = std::string(args.substr(1, q == std::string_view::npos ? std::string_view::npos : q - 1));
        if (q != std::string_view::npos) {
          std::string_view rest = trim(args.substr(q + 1));
          if (rest.starts_with("\"")) tip = std::string(rest.substr(1, rest.find('"', 1) - 1));
        }
      }
      links_.emplace_back(id, url, tip);
      return {};
    }
  // "Name : member" (a relation label also follows ':', so relations are tried first).
  bool was_relation = ORV_TRY(relation(l, number));
  if (was_relation) return {};
  // In "A : +x" the first colon separates class and member. In "A:::hot" it begins ":::", so the
  // line falls through to the bare class reference.
  if (std::size_t colon = l.find(':'); colon != std::string_view::npos && l.substr(colon, 3) != ":::") {
    std::size_t k = ORV_TRY(class_ref(l.substr(0, colon), number));
    member(k, l.substr(colon + 1));
    return {};
  }
  // A bare class name, possibly with ":::cls".
  ORV_TRY(class_ref(l, number));
  return {};
}

// Runs once after the last line, when all classes are known. The waiting statements find theirs by
// id, and an id that no class has is skipped without an error or a new class.
orv::Result<void> Parser::finish(int last) {
  if (!ns_.empty()) return syntax::syntax_error(last, "namespace " + ns_.back() + " is not closed with \"}\"");
  for (auto& [ids, cls] : class_uses_)
    for (const std::string& id : ids)
      if (auto it = index_.find(id); it != index_.end()) d_.classes[it->second].classes.push_back(cls);
  // Applied in source order, so the last style for a class replaces earlier ones, while cssClass
  // uses add up.
  for (auto& [id, props] : styles_)
    if (auto it = index_.find(id); it != index_.end()) d_.classes[it->second].style = props;
  for (auto& [id, url, tip] : links_)
    if (auto it = index_.find(id); it != index_.end()) {
      // The url goes through safe_link before it is stored; a later link for the same class
      // replaces both url and tooltip.
      d_.classes[it->second].link = syntax::safe_link(url);
      d_.classes[it->second].tooltip = tip;
    }
  return {};
}

}  // namespace

// Needs at least one line, which parse_diagram checks before calling it.
orv::Result<void> parse_class(const std::vector<syntax::Line>& lines, Diagram& out) {
  ClassDiagram d;
  Parser p(d);
  std::vector<syntax::Line> joined = syntax::join_quoted_labels(lines);
  for (std::size_t i = 1; i < joined.size(); ++i) {
    if (syntax::common_statement(joined, i, out, false)) continue;
    ORV_TRY(p.line(joined, i));
  }
  ORV_TRY(p.finish(lines.back().number));
  out.kind = DiagramKind::Class;
  // The parser writes to d through a reference, so d is moved out after finish() has made its last
  // changes. On an error out.body is not assigned.
  out.body = std::move(d);
  return {};
}

}  // namespace orv_mermaid::kinds
