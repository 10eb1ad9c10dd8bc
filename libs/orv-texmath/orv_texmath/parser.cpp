// The reader's entry and its core: the formula's lists, atoms with their scripts, groups and
// arguments, and the commands that change the rest of a group.
#include <orv_texmath/parser.hpp>
#include <orv_texmath/parser_internal.hpp>

#include <orv_texmath/memory.hpp>

#include <new>
#include <stdexcept>

namespace orv_texmath::parsing {

// Turns a formula's source into a tree of nodes by recursive descent; parse hands back either that
// tree or a Failure. parse_list reads up to a token that ends the list and leaves that token for
// its caller to check, while parse_atom reads one nucleus and hangs its scripts on it. Infix and
// switch commands take over the rest of the list they stand in. Pushed-back tokens, text_mode_,
// dollars_, depth_ and the atom count are shared state, so a method that changes a mode puts it
// back before returning. A fault is thrown as a ParseError and ends the whole parse.
NodeList Parser::parse_all() {
  std::optional<NodeList> tag;
  tag_slot_ = &tag;
  NodeList list = parse_list(false);
  if (line_break_next()) {
    list = NodeList{lines(std::move(list), &tag)};
  } else if (tag) {
    Node tagged;
    tagged.kind = NodeKind::Tagged;
    tagged.args.push_back(std::move(list));
    tagged.args.push_back(take_tag(tag));
    list = NodeList{std::move(tagged)};
  }
  Token t = peek();
  if (t.type != Token::End) unexpected(t);
  return list;
}

// Only looks ahead: the break stays in the input for lines to take. \cr is no break here, though
// parse_rows accepts it between rows.
bool Parser::line_break_next() {
  Token t = peek();
  return t.type == Token::Command && (t.name == "\\" || t.name == "newline");
}

Node Parser::lines(NodeList first, std::optional<NodeList>* tag) {
  // Lines outside an environment are set flush left, each with its tag where it may have one.
  auto line_tag = [&] { return tag ? take_tag(*tag) : NodeList{}; };
  Node arr = array_node();
  arr.rows.push_back({std::move(first)});
  arr.tags.push_back(line_tag());
  while (line_break_next()) {
    if (next().name == "\\") skip_optional_dimension();
    arr.rows.push_back({parse_list(false)});
    arr.tags.push_back(line_tag());
  }
  arr.align = "l";
  arr.flags = 1;
  arr.text = "lines";
  return arr;
}

// The count runs over the whole parse and is not given back when a list ends. The error has no
// position, since no single atom is at fault.
void Parser::add_atoms(std::size_t n) {
  atoms_ += n;
  if (atoms_ > kAtomBudget)
    throw ParseError{fmt::format("the formula is too large to draw: more than {} atoms", kAtomBudget), std::nullopt};
}

// Does not return. A token comes here when a list stopped at it but the caller wanted another, so
// the message names the opener that is lacking where the token has one.
void Parser::unexpected(const Token& t) {
  if (t.type == Token::End) fail("the formula ends too early", t.pos);
  if (t.is('}')) fail("unexpected \"}\"", t.pos);
  if (t.is('&')) fail("\"&\" outside of an array", t.pos);
  if (t.is(']')) fail("unexpected \"]\"", t.pos);
  if (t.is_command("right")) fail("\\right without \\left", t.pos);
  if (t.is_command("end")) fail("\\end without \\begin", t.pos);
  if (t.is_command("endgroup")) fail("\\endgroup without \\begingroup", t.pos);
  if (t.is_command("middle")) fail("\\middle outside of \\left and \\right", t.pos);
  if (t.is_command("\\")) fail("\"\\\\\" outside of an array", t.pos);
  if (t.type == Token::Command) fail(fmt::format("unexpected \\{}", cut(t.name)), t.pos);
  fail("unexpected character", t.pos);
}

// `bracket` lets "]" end the list too, and `after_infix` says that the group already has its
// fraction. 200 nested lists are allowed and the next one fails. Infix and switch commands count
// as levels as well, because they read the rest of the group through this method.
NodeList Parser::parse_list(bool bracket, bool after_infix) {
  if (++depth_ > 200) fail("the formula nests too deeply", 0);
  NodeList list;
  for (;;) {
    Token t = next();
    if (t.type == Token::Space) {
      if (text_mode_) {
        Node n;
        n.kind = NodeKind::Space;
        n.size = 0.3333;
        n.flags = 1;
        n.pos = t.pos;
        list.push_back(std::move(n));
        add_atoms(1);
      }
      continue;
    }
    if (t.is_command("middle") && left_depth_ > 0) {
      Node n;
      n.kind = NodeKind::Middle;
      n.pos = t.pos;
      n.cp = delimiter(t.pos);
      list.push_back(std::move(n));
      continue;
    }
    // "$" and "\)" close math only while math is being read inside text; with text_mode_ on, a "$"
    // goes on to parse_nucleus and opens new math. "@" ends only the list of a diagram's cell
    // itself, so inside braces, one level deeper, it is an ordinary character.
    if (ends_list(t, bracket) || ((t.is('$') || t.is_command(")")) && dollars_ > 0 && !text_mode_) ||
        (t.is('@') && diagram_level_ == depth_)) {
      push_back(t);
      break;
    }
    // When either returns true it has read the rest of the group with its own parse_list, which
    // pushed back the ending token, so nothing is pushed back here.
    if (t.type == Token::Command && infix(t, list, bracket, after_infix)) break;
    if (t.type == Token::Command && switch_command(t, list, bracket, after_infix)) break;
    push_back(t);
    const std::size_t before = list.size();
    parse_atom(list);
    // Counts the nodes that the atom added, but at least 1: three new nodes count 3, and a command
    // that adds none still uses up budget. The min keeps the unsigned subtraction from wrapping if
    // the list became shorter.
    add_atoms(std::max<std::size_t>(1, list.size() - std::min(before, list.size())));
  }
  --depth_;
  return list;
}

// What the list holds so far becomes the numerator and the rest of the group the denominator. In
// "{a+b \over c}" the three nodes of a+b move into args[0], c is read into args[1], and the list
// ends up with the one Frac.
bool Parser::infix(const Token& t, NodeList& list, bool bracket, bool after_infix) {
  const std::string& n = t.name;
  if (n != "over" && n != "atop" && n != "choose" && n != "brace" && n != "brack" && n != "above")
    return false;
  if (text_mode_) math_only(t);
  // The denominator is read with after_infix set, and switch_command passes it on, so a second
  // infix in the same group is found even behind a font or size switch.
  if (after_infix)
    fail(fmt::format("ambiguous \\{}: a group holds one fraction already; you need another {{ and }}", n), t.pos);
  Node f;
  f.kind = NodeKind::Frac;
  f.pos = t.pos;
  if (n == "above") f.thickness = dimension(t.pos).value;
  // Thickness 0 draws no rule between the two parts; \over keeps the node's default.
  if (n == "atop" || n == "choose" || n == "brace" || n == "brack") f.thickness = 0;
  if (n == "choose") f.left = '(', f.right = ')';
  if (n == "brace") f.left = '{', f.right = '}';
  if (n == "brack") f.left = '[', f.right = ']';
  f.args.push_back(std::move(list));
  f.args.push_back(parse_list(bracket, true));
  list = NodeList{std::move(f)};
  return true;
}

void Parser::math_only(const Token& t) {
  fail(fmt::format("\\{} is allowed only in math mode (missing $ inserted)", cut(t.name)), t.pos);
}

// A switch has no argument: it wraps everything up to the end of its group in one node. In "{a \bf
// b c}" the list becomes a and a Font node that holds b and c. Returns false, with nothing read,
// when the command is no switch.
bool Parser::switch_command(const Token& t, NodeList& list, bool bracket, bool after_infix) {
  static const std::pair<std::string_view, MathStyle> styles[] = {
      {"displaystyle", MathStyle::Display}, {"textstyle", MathStyle::Text},
      {"scriptstyle", MathStyle::Script}, {"scriptscriptstyle", MathStyle::ScriptScript}};
  static const std::pair<std::string_view, double> sizes[] = {
      {"tiny", 0.5}, {"sixptsize", 0.6}, {"scriptsize", 0.7}, {"footnotesize", 0.8},
      {"small", 0.9}, {"normalsize", 1.0}, {"large", 1.2}, {"Large", 1.44},
      {"LARGE", 1.728}, {"huge", 2.074}, {"Huge", 2.488}};
  static const std::pair<std::string_view, Variant> fonts[] = {
      {"rm", Variant::Upright}, {"bf", Variant::Bold}, {"it", Variant::Italic},
      {"sf", Variant::SansSerif}, {"tt", Variant::Monospace}, {"cal", Variant::Script},
      {"frak", Variant::Fraktur}, {"Bbb", Variant::DoubleStruck}, {"bold", Variant::Bold}};
  for (const auto& [name, style] : styles)
    if (t.name == name) {
      // Sizes and fonts may also change text, but a math style has no meaning there.
      if (text_mode_) math_only(t);
      Node n = wrap(NodeKind::Style, parse_list(bracket, after_infix), t.pos);
      n.style = style;
      list.push_back(std::move(n));
      return true;
    }
  for (const auto& [name, size] : sizes)
    if (t.name == name) {
      Node n = wrap(NodeKind::Sizing, parse_list(bracket, after_infix), t.pos);
      n.size = size;
      list.push_back(std::move(n));
      return true;
    }
  for (const auto& [name, v] : fonts)
    if (t.name == name && (name == "rm" || name == "bf" || name == "it" || name == "sf" ||
                           name == "tt" || name == "cal")) {
      Node n = wrap(NodeKind::Font, parse_list(bracket, after_infix), t.pos);
      n.variant = v;
      list.push_back(std::move(n));
      return true;
    }
  if (t.name == "color") {
    Node n;
    n.kind = NodeKind::Colour;
    n.pos = t.pos;
    n.colour = colour_argument(t.pos);
    n.args.push_back(parse_list(bracket, after_infix));
    list.push_back(std::move(n));
    return true;
  }
  return false;
}

// Reads a braced group or a single nucleus, so "\frac12" gives 1 and then 2. `pos` is the
// command's place, used for the error when the source ends before the argument.
NodeList Parser::argument(std::size_t pos) {
  Token t = next_nonspace();
  if (t.type == Token::End || ends_list(t, false))
    fail("a command lacks an argument", t.type == Token::End ? pos : t.pos);
  if (t.is('^') || t.is('_'))
    fail(fmt::format("\"{}\" cannot be a command's argument (missing {{ inserted)", char(t.cp)), t.pos);
  if (takes_arguments(t))
    fail(fmt::format("\\{} takes arguments of its own, so as an argument or a script it needs braces "
                     "(missing {{ inserted)",
                     cut(t.name)),
         t.pos);
  if (t.is('{')) {
    NodeList l = parse_list(false);
    expect_close(t);
    return l;
  }
  // parse_nucleus, not parse_atom, is called so that a script after the argument is left for the
  // command: in "\sqrt x^2" the 2 goes on the root.
  push_back(t);
  NodeList l;
  parse_nucleus(l);
  return l;
}

// Returns none, with the next token still unread, when no "[" follows; "[]" gives an empty list
// instead.
std::optional<NodeList> Parser::optional_argument() {
  Token t = peek_nonspace();
  if (!t.is('[')) return std::nullopt;
  next_nonspace();
  NodeList l = parse_list(true);
  Token c = next();
  if (!c.is(']')) fail("a \"[\" is never closed", t.pos);
  return l;
}

std::optional<std::string> Parser::optional_string() {
  Token t = peek_nonspace();
  if (!t.is('[')) return std::nullopt;
  next_nonspace();
  return bracket_text(t);
}

// The "[" has already been taken. Only characters are kept, so spaces and commands drop out: "[ 2
// p t ]" gives "2pt".
std::string Parser::bracket_text(const Token& open) {
  std::string s;
  for (;;) {
    Token u = raw_next();
    if (u.type == Token::End) fail("a \"[\" is never closed", open.pos);
    if (u.is(']')) break;
    if (u.type == Token::Character) s.push_back(char(u.cp));
  }
  return s;
}

// `open` serves only to place the error at the brace that was left open.
void Parser::expect_close(const Token& open) {
  Token c = next();
  if (!c.is('}')) {
    if (c.type == Token::End) fail("a \"{\" is never closed", open.pos);
    unexpected(c);
  }
}

// Reads the nucleus, then loops over scripts, primes and limits commands in whatever order they
// come, all of them applied to the last node in the list. In text there are no scripts, so the
// first token after the nucleus goes straight back.
void Parser::parse_atom(NodeList& list) {
  const std::size_t before = list.size();
  parse_nucleus(list);
  // The superscript so far holds only primes, which a following ^ joins. Kept here, not in
  // the node, whose flags mean something else to boxes and phantoms.
  bool primes = false;
  for (;;) {
    Token t = next();
    while (t.type == Token::Space && !text_mode_) t = next();
    if (text_mode_ || !(t.is('^') || t.is('_') || t.is('\'') || t.is_command("limits") ||
                        t.is_command("nolimits") || t.is_command("displaylimits"))) {
      push_back(t);
      return;
    }
    // The nucleus was a command that left no node. The script gets an empty group of its own, or
    // it would land on the atom before, or on no node at all.
    if (list.size() == before) {
      Node empty;
      empty.kind = NodeKind::Group;
      empty.pos = t.pos;
      empty.args.emplace_back();
      list.push_back(std::move(empty));
    }
    // The reference stays valid through the loop body, since argument reads into a list of its own
    // and does not grow this one.
    Node& base = list.back();
    if (t.type == Token::Command) {
      if (base.kind != NodeKind::Op) fail(fmt::format("\\{} follows no operator", cut(t.name)), t.pos);
      // 1 puts the scripts above and below, 0 beside the operator, and -1 leaves the choice to the
      // style.
      base.limits = t.name == "limits" ? 1 : t.name == "nolimits" ? 0 : -1;
      continue;
    }
    if (t.is('\'')) {
      // "x''" collects two primes, but "x^2'" fails, because that superscript did not begin as
      // primes.
      if (base.sup && !primes) fail("double superscript", t.pos);
      if (!base.sup) base.sup.emplace();
      primes = true;
      Node p;
      p.kind = NodeKind::Symbol;
      p.cp = 0x2032;
      p.pos = t.pos;
      base.sup->push_back(std::move(p));
      continue;
    }
    const bool sup = t.is('^');
    std::optional<NodeList>& slot = sup ? base.sup : base.sub;
    const bool join = sup && primes;
    if (slot && !join) fail(sup ? "double superscript" : "double subscript", t.pos);
    NodeList arg = argument(t.pos);
    if (join) {
      // Cleared so that only one "^" can join: "x'^2" gives a superscript of prime and 2, while
      // "x'^2^3" fails as a double superscript.
      primes = false;
      for (auto& n : arg) slot->push_back(std::move(n));
    } else {
      slot = std::move(arg);
    }
  }
}

// Returns the delimiter's code point, or 0 for ".", which stands for an empty side. "<" and ">"
// become angle brackets, and a character outside ASCII is taken as it is.
char32_t Parser::delimiter(std::size_t pos) {
  Token t = next_nonspace();
  if (t.type == Token::Character) {
    switch (t.cp) {
      case '.': return 0;
      case '(': case ')': case '[': case ']': case '|': case '/': case '<': case '>':
        return t.cp == '<' ? 0x27E8 : t.cp == '>' ? 0x27E9 : t.cp;
      default: break;
    }
    if (t.cp >= 0x80) return t.cp;
  }
  if (t.type == Token::Command) {
    if (t.name == "backslash") return '\\';
    static const std::string_view extra[] = {"uparrow", "downarrow", "updownarrow", "Uparrow",
                                             "Downarrow", "Updownarrow", "vert", "Vert", "|",
                                             "lvert", "rvert", "lVert", "rVert"};
    // The symbol must open or close by its class, or be one of the arrows and bars listed above,
    // whose class alone would not let them through.
    auto s = find_symbol(t.name);
    if (s && (s->cls == AtomClass::Open || s->cls == AtomClass::Close ||
              std::find(std::begin(extra), std::end(extra), t.name) != std::end(extra)))
      return s->cp;
  }
  fail("a delimiter is missing or is not one", t.type == Token::End ? pos : t.pos);
}

// False does not prove that the reader refuses the name: switch_command takes names, such as tiny,
// that are not in this list.
bool Parser::known_command(std::string_view name) {
  static const std::string_view names[] = {"frac", "sqrt", "text", "left", "right", "over", "begin", "end"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names) ||
         find_big_operator(name) || find_named_operator(name) || find_accent(name);
}

// Must be called from text mode, since it turns text_mode_ on again at the end whatever it was
// before.
Node Parser::math_in_text(const Token& open) {
  const bool paren = open.type == Token::Command;  // \( .. \), else $ .. $
  auto closes = [&](const Token& u) { return paren ? u.is_command(")") : u.is('$'); };
  text_mode_ = false;
  ++dollars_;
  NodeList body;
  for (;;) {
    Token u = peek();
    if (closes(u)) {
      next();
      break;
    }
    if (u.type == Token::End) fail(paren ? "a \"\\(\" is never closed" : "a \"$\" is never closed", open.pos);
    // The list may stop at either kind of closer, so the check below compares it with the opener:
    // "$a\)" is refused.
    NodeList part = parse_list(false);
    for (auto& n : part) body.push_back(std::move(n));
    Token e = peek();
    if (!closes(e)) unexpected(e);
  }
  text_mode_ = true;
  --dollars_;
  Node math = wrap(NodeKind::Group, std::move(body), open.pos);
  math.flags = 1;  // math again inside text
  return math;
}

// Reads one atom without its scripts and appends its nodes to `list`. That is often one node, but
// a braced group in text adds its whole body, and a command may add none.
void Parser::parse_nucleus(NodeList& list) {
  Token t = next_nonspace();
  if (t.type == Token::Verbatim || t.type == Token::Url) {
    list.push_back(verbatim(t));
    return;
  }
  if (t.type == Token::Character) {
    char32_t c = t.cp;
    if (c == '{') {
      NodeList body = parse_list(false);
      // A line break inside braces breaks the group's own lines, as it does the formula's.
      if (!text_mode_ && line_break_next()) body = NodeList{lines(std::move(body), nullptr)};
      expect_close(t);
      if (text_mode_) {
        // The group's edges stop ligatures and kerning, as they stop TeX's.
        list.push_back(space(0, t.pos));
        for (auto& n : body) list.push_back(std::move(n));
        list.push_back(space(0, t.pos));
        return;
      }
      list.push_back(wrap(NodeKind::Group, std::move(body), t.pos));
      return;
    }
    if (c == '}' || c == '&') unexpected(t);
    if (c == '#') fail("a macro parameter outside of a definition", t.pos);
    if (c == '^' || c == '_') {
      if (text_mode_) fail(fmt::format("\"{}\" is allowed only in math mode (missing $ inserted)", char(c)), t.pos);
      // A script with nothing before it, as at the start of a group, gets an empty group as its
      // base; the pushed-back "^" or "_" is then read by parse_atom's loop.
      push_back(t);
      Node empty = wrap(NodeKind::Group, {}, t.pos);
      list.push_back(std::move(empty));
      return;
    }
    if (c == '$') {
      if (!text_mode_) fail("\"$\" inside a formula", t.pos);
      list.push_back(math_in_text(t));
      return;
    }
    if (c == '~') {
      list.push_back(space(0.3333, t.pos));
      return;
    }
    if (text_mode_) {
      list.push_back(symbol(ligatures_ ? text_ligature(c) : c, AtomClass::Ord, t.pos));
      return;
    }
    if ((c == '-' || c == '*') && operator_name_ > 0) {
      // An operator's name is a word: its hyphen and star are the text's.
      list.push_back(symbol(c, AtomClass::Ord, t.pos));
      return;
    }
    // In math these three keys stand for the minus sign, the centred asterisk and the prime. A
    // prime comes this way only when it has no base; after one, parse_atom takes it as a script.
    if (c == '-') c = 0x2212;
    if (c == '*') c = 0x2217;
    if (c == '\'') c = 0x2032;
    // std::isalnum is defined only for values that fit an unsigned char, so anything from 0x80 up
    // is passed as 0 and admitted by the next test.
    if (c == '<' || c == '>' || c == '|' || c == '/' || c == '.' || c == '"' || c == '@' ||
        std::isalnum(static_cast<int>(c < 0x80 ? c : 0)) || c >= 0x80 || c == '+' || c == '=' ||
        c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == ';' || c == ':' || c == '!' ||
        c == '?' || c == 0x2212 || c == 0x2217 || c == 0x2032 || c == '`') {
      list.push_back(symbol(c, char_class(c), t.pos));
      return;
    }
    fail("unexpected character", t.pos);
  }
  if (t.type != Token::Command) unexpected(t);
  command(t, list);
}

}  // namespace orv_texmath::parsing

namespace orv_texmath {

// Turns the reader's own errors and failed allocations into a Failure. std::length_error is caught
// too because a string or vector throws it when asked to grow past its largest size.
Outcome<NodeList> parse(std::string_view tex, bool display) {
  try {
    parsing::Parser p(tex, display);
    return p.parse_all();
  } catch (const parsing::ParseError& e) {
    return tl::unexpected(Failure{e.message, e.pos});
  } catch (const std::bad_alloc&) {
    return tl::unexpected(out_of_memory());
  } catch (const std::length_error&) {
    return tl::unexpected(out_of_memory());
  }
}

}  // namespace orv_texmath
