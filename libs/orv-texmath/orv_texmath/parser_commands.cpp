// The commands that make a node of their own: fractions, roots, delimiters, boxes, and the rest.
#include <orv_texmath/parser_internal.hpp>

namespace orv_texmath::parsing {

// Turns one command token into nodes on the list being built. command() tries its lookups in a
// fixed order and the first match wins; names with a routine of their own go through the
// handlers() table to a command_* method. Such a method reads its arguments from the shared token
// stream in source order, then appends its node. \tag and \Braket leave the list alone: one fills
// tag_slot_, the other puts rewritten tokens back to be read next. Members such as text_mode_,
// left_depth_ and operator_name_ are changed just while an argument is read and then put back.
void Parser::command(const Token& t, NodeList& list) {
  const std::string& name = t.name;
  const std::size_t pos = t.pos;
  if (definition(t)) return;
  if (name == "begin") {
    if (text_mode_) fail("an environment in text", pos);
    environment(t, list);
    return;
  }
  if (auto cp = text_letter(name)) {
    // Text letters keep their upright shape in math too.
    Node n;
    n.kind = NodeKind::Char;
    n.cp = *cp;
    n.pos = pos;
    list.push_back(std::move(n));
    return;
  }
  // In text, text_command has the first pick. A name that math knows but text does not allow is
  // refused here, before the symbol lookup below could accept it. Whatever text allows falls
  // through to the lookups shared with math, and an unknown name goes on to the failure at the
  // end.
  if (text_mode_) {
    if (name == "(") {
      list.push_back(math_in_text(t));
      return;
    }
    if (text_command(t, list)) return;
    if (!allowed_in_text(name) && known_in_math(name)) math_only(t);
  } else if (name == "dots") {
    list.push_back(symbol(dots_for_next(), AtomClass::Inner, pos));
    return;
  }
  if (auto s = find_symbol(name)) {
    list.push_back(symbol(s->cp, s->cls, pos));
    return;
  }
  if (auto op = find_big_operator(name)) {
    Node n;
    n.kind = NodeKind::Op;
    n.cls = AtomClass::Op;
    n.cp = op->cp;
    // Of the big operators, \smallint alone is not marked stretchy.
    n.stretchy = name != "smallint";
    n.wide = op->limits;  // the operator's own choice of limits in display style
    n.pos = pos;
    list.push_back(std::move(n));
    return;
  }
  // A named operator is the same kind of node as a big operator, but carries its name in `text`
  // where the other carries a code point in `cp`.
  if (auto op = find_named_operator(name)) {
    Node n;
    n.kind = NodeKind::Op;
    n.cls = AtomClass::Op;
    n.text = std::string(op->text);
    n.wide = op->limits;
    n.pos = pos;
    list.push_back(std::move(n));
    return;
  }
  if (auto a = find_accent(name)) {
    Node n = wrap(NodeKind::Accent, argument(pos), pos);
    n.cp = a->cp;
    n.wide = a->wide;
    n.under = a->under;
    n.text = name;
    list.push_back(std::move(n));
    return;
  }
  const auto& table = handlers();
  // Several names may share one handler, which then tells them apart by t.name. A name that is
  // also a symbol, an operator or an accent never gets this far, as those lookups return first.
  if (auto it = table.find(name); it != table.end()) {
    (this->*(it->second))(t, list);
    return;
  }
  // xarrow reads no token when the name is missing from its table, so after a false the search can
  // go on with the same token.
  if (name.size() > 1 && name[0] == 'x' && xarrow(t, list)) return;
  for (const auto& [n, em] : kSpaces)
    if (n == name) {
      list.push_back(space(em, pos, n.size() <= 1 || n.find("space") != std::string_view::npos));
      if (n == "quad" || n == "qquad" || n == "enspace" || n == "enskip" || n == " " ||
          n == "space" || n == "nobreakspace")
        list.back().mu = false;
      return;
    }
  if (name == "begingroup") {
    // A group closed only by \endgroup, whose material stays in the list around it.
    NodeList body = parse_list(false);
    // parse_list leaves the token that stopped it unread, so it is read here and has to be
    // \endgroup. A "}" gets a message of its own, since it would close a group opened outside the
    // \begingroup.
    Token e = next();
    if (e.type == Token::End) fail("\\begingroup is never ended by \\endgroup", pos);
    if (e.is('}')) fail("\"}\" where \\begingroup needs its \\endgroup", e.pos);
    if (!e.is_command("endgroup")) unexpected(e);
    for (auto& n : body) list.push_back(std::move(n));
    return;
  }
  // No node is made: the flag is left for the code that numbers the current line.
  if (name == "nonumber" || name == "notag") {
    nonumber_ = true;
    return;
  }
  // These names are accepted and leave nothing in the list. \DOTSB and \DOTSI still matter to
  // dots_for_next, which sees them before they are dropped here.
  for (auto n : kIgnored)
    if (n == name) return;
  for (const auto& [n, cp] : kTextAccents)
    if (n == name) {
      Node a = wrap(NodeKind::Accent, argument(pos), pos);
      a.cp = cp;
      // 0xB8, the cedilla of \c, is the one mark in kTextAccents that is set below its letter.
      a.under = cp == 0xB8;
      list.push_back(std::move(a));
      return;
    }
  // These close or divide something opened earlier and are read by the code that opened it. One
  // that arrives here has no partner, so it is reported as out of place and not as unknown.
  if (name == "right" || name == "end" || name == "middle" || name == "\\") unexpected(t);
  fail(fmt::format("unknown command \\{}", cut(name)), pos);
}

// Decides by lookup alone and reads no token. \frac gives true because it has a handler, \hat
// would through the accent table, and \mathbf gives false through the exceptions, although it has
// a handler too.
bool Parser::takes_arguments(const Token& t) const {
  if (t.type != Token::Command) return false;
  // Alphabets and text stand unbraced, as their LaTeX definitions open a group of their own.
  static constexpr std::string_view unbraced[] = {
      "mathrm", "mathit", "mathbf", "mathbb", "mathcal", "mathscr", "mathfrak", "mathsf", "mathtt",
      "mathnormal", "boldsymbol", "bm", "pmb", "Bbb", "bold", "frak", "mathsfit", "text", "textrm",
      "textnormal", "textup", "textmd", "textbf", "textit", "textsf", "texttt", "emph", "hbox", "mbox",
      "not", "big", "Big", "bigg", "Bigg", "bigl", "Bigl", "biggl", "Biggl", "bigr", "Bigr", "biggr",
      "Biggr", "bigm", "Bigm", "biggm", "Biggm", "tag", "kern", "mkern", "hspace", "hskip", "mskip",
      "mspace", "message", "errmessage"};
  // The exceptions have to be tested before the handler table, since names such as mathrm and text
  // are found in both.
  if (std::find(std::begin(unbraced), std::end(unbraced), t.name) != std::end(unbraced)) return false;
  if (handlers().contains(t.name) || find_accent(t.name)) return true;
  for (const auto& [n, cp] : kTextAccents)
    if (n == t.name) return true;
  return t.name.size() > 1 && t.name[0] == 'x' && t.name.find("arrow") != std::string::npos;
}

// The list holds names the reader treats by comparison in its own code; the rest are found through
// the lookups after it. The method is static and cannot see macros_, so a name the formula has
// defined for itself does not count here.
bool Parser::defined(std::string_view name) {
  static constexpr std::string_view own[] = {
      "def", "gdef", "edef", "xdef", "newcommand", "renewcommand", "providecommand", "let",
      "futurelet", "begin", "end", "left", "right", "middle", "over", "atop", "choose", "brace",
      "brack", "above", "limits", "nolimits", "displaylimits", "nonumber", "notag", "begingroup",
      "endgroup", "\\", "newline", "cr", "displaystyle", "textstyle", "scriptstyle",
      "scriptscriptstyle", "tiny", "sixptsize", "scriptsize", "footnotesize", "small", "normalsize",
      "large", "Large", "LARGE", "huge", "Huge", "rm", "bf", "it", "sf", "tt", "cal", "color",
      "hline", "hdashline", "verb"};
  if (std::find(std::begin(own), std::end(own), name) != std::end(own)) return true;
  if (known_in_math(name) || text_letter(name) || allowed_in_text(name)) return true;
  return false;
}

char32_t Parser::dots_for_next() {
  constexpr char32_t centred = 0x22EF, low = 0x2026;
  // The token is only peeked at, so it is still read as the next atom after the dots. Spaces
  // before it are dropped and macros expanded, so a macro that begins with a relation counts as
  // that relation.
  const Token t = peek_nonspace();
  if (t.type == Token::Character) {
    // "*" and "-" are typed as ASCII but stand for the operators U+2217 and U+2212 in math, so the
    // class is looked up for those.
    const AtomClass c = char_class(t.cp == '*' ? 0x2217 : t.cp == '-' ? 0x2212 : t.cp);
    return c == AtomClass::Bin || c == AtomClass::Rel ? centred : low;
  }
  if (t.type != Token::Command) return low;
  // \DOTSB and \DOTSI draw nothing themselves; before them the dots are centred whatever comes
  // after.
  if (find_big_operator(t.name) || t.name == "not" || t.name == "DOTSB" || t.name == "DOTSI") return centred;
  if (auto s = find_symbol(t.name)) return s->cls == AtomClass::Bin || s->cls == AtomClass::Rel ? centred : low;
  return low;
}

// The table is built once, at the first call, and shared by all parsers; its keys view string
// literals, so they outlive it. takes_arguments reads it too: a name added here is refused as an
// unbraced argument or script unless it is also put on the exceptions list there.
const std::unordered_map<std::string_view, Parser::Handler>& Parser::handlers() {
  static const std::unordered_map<std::string_view, Handler> table = {
      {"frac", &Parser::command_frac}, {"cfrac", &Parser::command_frac}, {"binom", &Parser::command_frac},
      {"genfrac", &Parser::command_genfrac},
      {"sqrt", &Parser::command_sqrt}, {"left", &Parser::command_left},
      {"big", &Parser::command_big}, {"Big", &Parser::command_big}, {"bigg", &Parser::command_big},
      {"Bigg", &Parser::command_big}, {"bigl", &Parser::command_big}, {"Bigl", &Parser::command_big},
      {"biggl", &Parser::command_big}, {"Biggl", &Parser::command_big}, {"bigr", &Parser::command_big},
      {"Bigr", &Parser::command_big}, {"biggr", &Parser::command_big}, {"Biggr", &Parser::command_big},
      {"bigm", &Parser::command_big}, {"Bigm", &Parser::command_big}, {"biggm", &Parser::command_big},
      {"Biggm", &Parser::command_big},
      {"mathrm", &Parser::command_font}, {"mathit", &Parser::command_font}, {"mathbf", &Parser::command_font},
      {"mathbb", &Parser::command_font}, {"mathcal", &Parser::command_font}, {"mathscr", &Parser::command_font},
      {"mathfrak", &Parser::command_font}, {"mathsf", &Parser::command_font}, {"mathtt", &Parser::command_font},
      {"mathnormal", &Parser::command_font}, {"boldsymbol", &Parser::command_font}, {"bm", &Parser::command_font},
      {"pmb", &Parser::command_font}, {"Bbb", &Parser::command_font}, {"bold", &Parser::command_font},
      {"frak", &Parser::command_font}, {"mathsfit", &Parser::command_font},
      {"text", &Parser::command_text}, {"textrm", &Parser::command_text}, {"textnormal", &Parser::command_text},
      {"textup", &Parser::command_text}, {"textmd", &Parser::command_text}, {"textbf", &Parser::command_text},
      {"textit", &Parser::command_text}, {"textsf", &Parser::command_text}, {"texttt", &Parser::command_text},
      {"emph", &Parser::command_text}, {"hbox", &Parser::command_text}, {"mbox", &Parser::command_text},
      {"url", &Parser::command_text},
      {"overline", &Parser::command_line}, {"underline", &Parser::command_line},
      {"boxed", &Parser::command_box}, {"fbox", &Parser::command_box}, {"colorbox", &Parser::command_box},
      {"fcolorbox", &Parser::command_box},
      {"textcolor", &Parser::command_textcolor},
      {"cancel", &Parser::command_cancel}, {"bcancel", &Parser::command_cancel},
      {"xcancel", &Parser::command_cancel}, {"sout", &Parser::command_cancel}, {"not", &Parser::command_not},
      {"operatorname", &Parser::command_opname}, {"operatornamewithlimits", &Parser::command_opname},
      {"mathop", &Parser::command_class}, {"mathbin", &Parser::command_class}, {"mathrel", &Parser::command_class},
      {"mathord", &Parser::command_class}, {"mathopen", &Parser::command_class},
      {"mathclose", &Parser::command_class}, {"mathpunct", &Parser::command_class},
      {"mathinner", &Parser::command_class},
      {"phantom", &Parser::command_phantom}, {"hphantom", &Parser::command_phantom},
      {"vphantom", &Parser::command_phantom}, {"smash", &Parser::command_smash},
      {"mathllap", &Parser::command_lap}, {"mathrlap", &Parser::command_lap}, {"mathclap", &Parser::command_lap},
      {"raisebox", &Parser::command_raisebox}, {"vcenter", &Parser::command_vcenter},
      {"rule", &Parser::command_rule},
      {"overset", &Parser::command_stack}, {"underset", &Parser::command_stack},
      {"substack", &Parser::command_substack}, {"mathchoice", &Parser::command_choice},
      {"href", &Parser::command_second}, {"htmlClass", &Parser::command_second},
      {"htmlId", &Parser::command_second}, {"htmlStyle", &Parser::command_second},
      {"htmlData", &Parser::command_second},
      {"message", &Parser::command_message}, {"errmessage", &Parser::command_message},
      {"angl", &Parser::command_angl}, {"phase", &Parser::command_angl},
      {"hspace", &Parser::command_kern}, {"kern", &Parser::command_kern}, {"mkern", &Parser::command_kern},
      {"mskip", &Parser::command_kern}, {"hskip", &Parser::command_kern}, {"mspace", &Parser::command_kern},
      {"tag", &Parser::command_tag}, {"llap", &Parser::command_lap}, {"rlap", &Parser::command_lap},
      {"clap", &Parser::command_lap}, {"Set", &Parser::command_braket}, {"Braket", &Parser::command_braket},
      {"overbracket", &Parser::command_bracket}, {"underbracket", &Parser::command_bracket},
  };
  return table;
}

void Parser::command_frac(const Token& t, NodeList& list) {
  Node f;
  f.kind = NodeKind::Frac;
  f.pos = t.pos;
  // Only \cfrac looks for an option in brackets. After \frac or \binom a "[" is left for
  // argument() to read as the numerator.
  if (t.name == "cfrac") {
    f.flags = 1;
    if (auto o = optional_string()) f.text = *o;
  }
  // A binomial is a fraction with a rule of no thickness between parentheses.
  if (t.name == "binom") f.thickness = 0, f.left = '(', f.right = ')';
  f.args.push_back(argument(t.pos));
  f.args.push_back(argument(t.pos));
  list.push_back(std::move(f));
}

// Reads six arguments in a fixed order: left and right delimiter, rule thickness, style,
// numerator, denominator. The first four are plain text, and an empty one leaves its setting at
// the default.
void Parser::command_genfrac(const Token& t, NodeList& list) {
  Node f;
  f.kind = NodeKind::Frac;
  f.pos = t.pos;
  // Gives 0 for no delimiter, from an empty argument or ".". Delimiters written as commands must
  // be listed by name, because the last line takes just the first byte of the text: "(" gives "(".
  auto delim_of = [&](const std::string& s) -> char32_t {
    std::string v = trim(s);
    if (v.empty() || v == ".") return 0;
    if (v == "\\{" || v == "\\lbrace") return '{';
    if (v == "\\}" || v == "\\rbrace") return '}';
    if (v == "\\langle") return 0x27E8;
    if (v == "\\rangle") return 0x27E9;
    if (v == "\\|" || v == "\\Vert") return 0x2016;
    return char32_t(static_cast<unsigned char>(v[0]));
  };
  f.left = delim_of(string_argument(t.pos));
  f.right = delim_of(string_argument(t.pos));
  const std::string th = trim(string_argument(t.pos));
  if (!th.empty()) f.thickness = dimension_from(th, t.pos).value;
  const std::string st = trim(string_argument(t.pos));
  if (!st.empty()) {
    f.style_set = true;
    // Only the first character counts, and it is forced into 0 to 3: "2" gives 2, "7" gives 3, and
    // "-" gives 0.
    f.style = static_cast<MathStyle>(std::clamp(st[0] - '0', 0, 3));
  }
  f.args.push_back(argument(t.pos));
  f.args.push_back(argument(t.pos));
  if (f.style_set) {
    Node s = wrap(NodeKind::Style, NodeList{std::move(f)}, t.pos);
    // The fraction has been moved into the wrapper by now, so its style is read back from there
    // and not from `f`.
    s.style = s.args[0][0].style;
    list.push_back(std::move(s));
  } else {
    list.push_back(std::move(f));
  }
}

// The degree comes first in the source but is stored second, so args[0] is the radicand with or
// without one: \sqrt[3]{x} gives {x, 3}, and \sqrt{x} gives {x}. Whether a second list exists
// tells if there is a degree.
void Parser::command_sqrt(const Token& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Sqrt;
  n.pos = t.pos;
  auto degree = optional_argument();
  n.args.push_back(argument(t.pos));
  if (degree) n.args.push_back(std::move(*degree));
  list.push_back(std::move(n));
}

void Parser::command_left(const Token& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::LeftRight;
  n.pos = t.pos;
  n.left = delimiter(t.pos);
  // The depth is raised for the body alone, so that code reading the list can tell it is inside a
  // \left. It must be lowered again before the closing delimiter and what follows are read.
  ++left_depth_;
  n.args.push_back(parse_list(false));
  --left_depth_;
  Token r = next();
  if (!r.is_command("right")) {
    // At the end of the formula the error points at the \left that was never closed; any other
    // wrong token is reported at its own place.
    if (r.type == Token::End) fail("\\left without \\right", t.pos);
    unexpected(r);
  }
  n.right = delimiter(r.pos);
  list.push_back(std::move(n));
}

// The name gives both size and class. For \Biggl the final "l" makes the class Open and is cut
// off, and the remaining "Bigg" gives size 3.0. \big has no such letter and stays Ord. The four
// bare names end in "g", so none of them loses a letter.
void Parser::command_big(const Token& t, NodeList& list) {
  static const std::pair<std::string_view, double> sizes[] = {
      {"big", 1.2}, {"Big", 1.8}, {"bigg", 2.4}, {"Bigg", 3.0}};
  std::string base = t.name;
  AtomClass cls = AtomClass::Ord;
  const char last = base.back();
  if (last == 'l' || last == 'r' || last == 'm') {
    cls = last == 'l' ? AtomClass::Open : last == 'r' ? AtomClass::Close : AtomClass::Rel;
    base.pop_back();
  }
  Node n;
  n.kind = NodeKind::BigDelim;
  n.pos = t.pos;
  n.cls = cls;
  for (const auto& [b, s] : sizes)
    if (b == base) n.size = s;
  n.cp = delimiter(t.pos);
  list.push_back(std::move(n));
}

// Several names share a variant, such as \bm, \boldsymbol and \pmb. A name that handlers() sends
// here needs a row in this table too, or its node keeps the default variant.
void Parser::command_font(const Token& t, NodeList& list) {
  static const std::pair<std::string_view, Variant> fonts[] = {
      {"mathrm", Variant::Upright}, {"mathit", Variant::Italic}, {"mathbf", Variant::Bold},
      {"mathbb", Variant::DoubleStruck}, {"mathcal", Variant::Script},
      {"mathscr", Variant::Formal}, {"mathfrak", Variant::Fraktur}, {"mathsf", Variant::SansSerif},
      {"mathtt", Variant::Monospace}, {"mathnormal", Variant::Normal},
      {"boldsymbol", Variant::BoldItalic}, {"bm", Variant::BoldItalic},
      {"pmb", Variant::BoldItalic}, {"Bbb", Variant::DoubleStruck}, {"bold", Variant::Bold},
      {"frak", Variant::Fraktur}, {"mathsfit", Variant::SansItalic}};
  Node n = wrap(NodeKind::Font, argument(t.pos), t.pos);
  for (const auto& [name, v] : fonts)
    if (name == t.name) n.variant = v;
  list.push_back(std::move(n));
}

void Parser::command_line(const Token& t, NodeList& list) {
  Node n = wrap(NodeKind::Line, argument(t.pos), t.pos);
  n.under = t.name == "underline";
  list.push_back(std::move(n));
}

// flags 1 asks for a frame. \colorbox sets a background without one, and \fcolorbox reads the
// frame's colour before the background's. command_angl uses the same kind of node with flags 2 and
// 3.
void Parser::command_box(const Token& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Boxed;
  n.pos = t.pos;
  if (t.name == "colorbox") {
    n.background = colour_argument(t.pos);
  } else if (t.name == "fcolorbox") {
    n.frame_colour = colour_argument(t.pos);
    n.background = colour_argument(t.pos);
    n.flags = 1;
  } else {
    n.flags = 1;
  }
  if (t.name == "boxed") {
    // \boxed holds math wherever it stands, in text too.
    const bool was = text_mode_;
    text_mode_ = false;
    NodeList body = argument(t.pos);
    text_mode_ = was;
    // Within text the body is wrapped in a Group with flags 1, which marks it as math, since the
    // list around it holds text.
    if (was) {
      Node math = wrap(NodeKind::Group, std::move(body), t.pos);
      math.flags = 1;
      body = NodeList{std::move(math)};
    }
    n.args.push_back(std::move(body));
  } else {
    // The other boxes hold text even when they stand in math; text_node reads the braced argument
    // itself.
    n.args.push_back(NodeList{text_node({}, t.pos)});
  }
  list.push_back(std::move(n));
}

void Parser::command_textcolor(const Token& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Colour;
  n.pos = t.pos;
  n.colour = colour_argument(t.pos);
  n.args.push_back(argument(t.pos));
  list.push_back(std::move(n));
}

void Parser::command_cancel(const Token& t, NodeList& list) {
  Node n = wrap(NodeKind::Cancel, argument(t.pos), t.pos);
  // The flag picks the stroke: 0 to 3 here, while 4 belongs to \not.
  n.flags = t.name == "cancel" ? 0 : t.name == "bcancel" ? 1 : t.name == "xcancel" ? 2 : 3;
  list.push_back(std::move(n));
}

void Parser::command_not(const Token& t, NodeList& list) {
  Token u = peek_nonspace();
  // With nothing left in the group or cell to strike out, the slash stands alone as a relation.
  if (u.type == Token::End || ends_list(u, false)) {
    Node n = symbol('/', AtomClass::Rel, t.pos);
    list.push_back(std::move(n));
    return;
  }
  NodeList arg;
  // parse_nucleus takes one atom without its scripts, so a script after it applies to the struck
  // sign as a whole.
  parse_nucleus(arg);
  Node n = wrap(NodeKind::Cancel, std::move(arg), t.pos);
  n.flags = 4;
  // A single struck node passes on its class, so a negated relation is still spaced as a relation.
  // An empty or longer body counts as a relation.
  n.cls = n.args[0].size() == 1 ? n.args[0][0].cls : AtomClass::Rel;
  list.push_back(std::move(n));
}

// The star and the longer name ask for the same thing, limits above and below, kept in `wide`. The
// star has to be consumed here, or argument() would take it for the operator's name.
void Parser::command_opname(const Token& t, NodeList& list) {
  bool limits = t.name == "operatornamewithlimits";
  Token s = peek_nonspace();
  if (s.is('*')) {
    next_nonspace();
    limits = true;
  }
  Node n;
  n.kind = NodeKind::Op;
  n.cls = AtomClass::Op;
  n.pos = t.pos;
  n.wide = limits;
  // A counter and not a flag, so that one name nested in another does not end the outer one early.
  ++operator_name_;
  NodeList body = argument(t.pos);
  --operator_name_;
  // The name is set upright by a Font node around it. This operator keeps its name in `args`,
  // unlike those made in command(), which use `cp` or `text`.
  Node f = wrap(NodeKind::Font, std::move(body), t.pos);
  f.variant = Variant::Upright;
  n.args.push_back(NodeList{std::move(f)});
  list.push_back(std::move(n));
}

void Parser::command_class(const Token& t, NodeList& list) {
  static const std::pair<std::string_view, AtomClass> classes[] = {
      {"mathop", AtomClass::Op}, {"mathbin", AtomClass::Bin}, {"mathrel", AtomClass::Rel},
      {"mathord", AtomClass::Ord}, {"mathopen", AtomClass::Open}, {"mathclose", AtomClass::Close},
      {"mathpunct", AtomClass::Punct}, {"mathinner", AtomClass::Inner}};
  NodeList body = argument(t.pos);
  // \mathop makes a real operator node, marked to take limits in display style; the other classes
  // are just a wrapper that carries the class.
  if (t.name == "mathop") {
    Node n;
    n.kind = NodeKind::Op;
    n.cls = AtomClass::Op;
    n.pos = t.pos;
    n.wide = true;
    n.args.push_back(std::move(body));
    list.push_back(std::move(n));
    return;
  }
  Node n = wrap(NodeKind::Class, std::move(body), t.pos);
  for (const auto& [name, c] : classes)
    if (name == t.name) n.cls = c;
  list.push_back(std::move(n));
}

void Parser::command_phantom(const Token& t, NodeList& list) {
  Node n = wrap(NodeKind::Phantom, argument(t.pos), t.pos);
  // 0 keeps the full size of the hidden material, 1 its width alone, 2 its height and depth alone.
  n.flags = t.name == "hphantom" ? 1 : t.name == "vphantom" ? 2 : 0;
  list.push_back(std::move(n));
}

void Parser::command_smash(const Token& t, NodeList& list) {
  // Bit 1 stands for the top and bit 2 for the bottom. Without an option both are set, giving 3;
  // with one, only the letters found count, so [t] gives 1, [b] gives 2 and an empty option gives
  // 0.
  int which = 3;
  if (auto o = optional_string()) {
    which = 0;
    if (o->find('t') != std::string::npos) which |= 1;
    if (o->find('b') != std::string::npos) which |= 2;
  }
  Node n = wrap(NodeKind::Smash, argument(t.pos), t.pos);
  n.flags = which;
  list.push_back(std::move(n));
}

void Parser::command_lap(const Token& t, NodeList& list) {
  const bool math = t.name.starts_with("math");
  Node n = wrap(NodeKind::Lap, math ? argument(t.pos) : NodeList{text_node({}, t.pos)}, t.pos);
  // Cutting off "math" lets both families share one test: "mathrlap" and "rlap" both give 1.
  const std::string_view side = std::string_view(t.name).substr(math ? 4 : 0);
  n.flags = side == "llap" ? 0 : side == "rlap" ? 1 : 2;
  list.push_back(std::move(n));
}

// The label goes to the slot of the current line and not to the list, so the tag may stand
// anywhere on its line. The slot pointer must be tested before it is read: null means no tag may
// stand here, and a filled slot means the line already has one.
void Parser::command_tag(const Token& t, NodeList&) {
  const bool star = peek_nonspace().is('*');
  if (star) next_nonspace();
  if (!display_) fail("\\tag is allowed only in display math", t.pos);
  if (!tag_slot_) fail("\\tag is not allowed here, only on a line of a display", t.pos);
  if (*tag_slot_) fail("multiple \\tag on one line", t.pos);
  Node label = text_node({}, t.pos);
  if (!star) {
    // The parentheses go inside the label's own text list, so they are set as text with it:
    // \tag{1} shows (1), and \tag*{1} shows 1.
    label.args[0].insert(label.args[0].begin(), char_node('(', t.pos));
    label.args[0].push_back(char_node(')', t.pos));
  }
  *tag_slot_ = NodeList{std::move(label)};
}

// Rewrites the argument as tokens around \left, \middle and \right and makes no nodes itself.
// \Set{x|y} becomes \left\{\,x\;\middle|\;y\,\right\}, and reading then goes on with that \left.
void Parser::command_braket(const Token& t, NodeList&) {
  const bool set = t.name == "Set";
  std::vector<Token> arg = raw_argument(t.pos);
  std::vector<Token> out;
  auto add = [&](std::string_view tex) {
    for (Token k : tokenize(tex)) {
      // The added tokens take the command's position, so that an error in them points into the
      // formula and not into these short strings.
      k.pos = t.pos;
      out.push_back(std::move(k));
    }
  };
  add(set ? "\\left\\{\\," : "\\left\\langle\\,");
  int level = 0;
  bool bars = true;
  bool sized = false;  // the token before is \left, \right, \middle or \big and its kin
  for (Token& k : arg) {
    if (k.is('{')) ++level;
    if (k.is('}')) --level;
    const bool bar = k.is('|') || k.is_command("|");
    // Keeps the answer for the token before, as `sized` is about to be set for the next one. A bar
    // right after \left or \big is that command's delimiter and must not gain a \middle.
    const bool own = sized;
    sized = k.type == Token::Command && (k.name == "left" || k.name == "right" || k.name == "middle" ||
                                   k.name.starts_with("big") || k.name.starts_with("Big"));
    // Bars inside braces belong to the inner group and stay as they are. In a set the first bar
    // found ends the search, so later ones, such as those of an absolute value, remain plain.
    if (bar && level == 0 && bars && !own) {
      add(k.is('|') ? "\\;\\middle|\\;" : "\\;\\middle\\|\\;");
      if (set) bars = false;
      continue;
    }
    out.push_back(std::move(k));
  }
  add(set ? "\\,\\right\\}" : "\\,\\right\\rangle");
  push_expansion(std::move(out), t.pos);
}

void Parser::command_bracket(const Token& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Accent;
  n.pos = t.pos;
  n.under = t.name == "underbracket";
  n.cp = n.under ? 0x23B5 : 0x23B4;
  n.text = t.name;
  // The options count by position: the first is the rule's thickness, the second the bracket's
  // height. A blank first one keeps the default thickness and still lets the second be given.
  if (auto o = optional_string(); o && !trim(*o).empty()) n.thickness = dimension_from(*o, t.pos).value;
  if (auto o = optional_string(); o && !trim(*o).empty()) n.height = dimension_from(*o, t.pos).value;
  n.args.push_back(argument(t.pos));
  list.push_back(std::move(n));
}

void Parser::command_raisebox(const Token& t, NodeList& list) {
  Dimension d = dimension(t.pos);
  Node n = wrap(NodeKind::Raise, NodeList{text_node({}, t.pos)}, t.pos);
  n.size = d.value;
  list.push_back(std::move(n));
}

void Parser::command_vcenter(const Token& t, NodeList& list) {
  Node n = wrap(NodeKind::Raise, argument(t.pos), t.pos);
  // Uses the same node as \raisebox but sets no distance; the flag tells the two apart.
  n.flags = 1;
  list.push_back(std::move(n));
}

void Parser::command_rule(const Token& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Rule;
  n.pos = t.pos;
  // The option says how far to raise the rule, and depth counts downwards, hence the sign: a raise
  // of -0.2em gives a depth of 0.2.
  if (auto o = optional_string()) n.depth = -dimension_from(*o, t.pos).value;
  // A wrong length is reported where it stands.
  auto length = [&] {
    const std::size_t at = peek_nonspace().pos;
    return dimension_from(string_argument(t.pos), at).value;
  };
  // Width first, then height, in statements of their own, because each call consumes the next
  // argument.
  n.size = length();
  n.height = length();
  list.push_back(std::move(n));
}

// The script is read first but stored after the base. The lists are base, above, below, and an
// empty one holds the unused place so that the positions stay fixed.
void Parser::command_stack(const Token& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Stack;
  n.pos = t.pos;
  NodeList script = argument(t.pos);
  NodeList base = argument(t.pos);
  n.args.push_back(std::move(base));
  if (t.name == "overset") {
    n.args.push_back(std::move(script));
    n.args.emplace_back();
  } else {
    n.args.emplace_back();
    n.args.push_back(std::move(script));
  }
  list.push_back(std::move(n));
}

// Builds an array of one centred column in script style, reading its rows directly and not through
// parse_rows. Only "\\" starts a new row; "&" also ends the list, and is then refused as
// unexpected.
void Parser::command_substack(const Token& t, NodeList& list) {
  Token open = next_nonspace();
  if (!open.is('{')) fail("\\substack needs a braced argument", t.pos);
  Node arr = array_node();
  arr.pos = t.pos;
  arr.align = "c";
  arr.flags = 1;
  arr.style = MathStyle::Script;
  arr.style_set = false;
  arr.col_sep = 0;
  arr.row_extra = 0.1;
  for (;;) {
    NodeList row = parse_list(false);
    arr.rows.push_back({std::move(row)});
    // Each row needs its gap entry, so the two lists grow together.
    arr.row_gaps.push_back(0);
    Token e = next();
    if (e.is_command("\\")) continue;
    if (e.is('}')) break;
    if (e.type == Token::End) fail("a \"{\" is never closed", open.pos);
    unexpected(e);
  }
  // One place for a rule above each row and one below the last: two rows give three entries, all
  // empty.
  arr.hrules.assign(arr.rows.size() + 1, std::string());
  arr.text = "substack";
  list.push_back(std::move(arr));
}

void Parser::command_choice(const Token& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Choice;
  n.pos = t.pos;
  // The four versions are stored in source order: display, text, script and scriptscript style.
  for (int i = 0; i < 4; ++i) n.args.push_back(argument(t.pos));
  list.push_back(std::move(n));
}

// Only the second argument is shown. The first, an address or an attribute, is read and dropped;
// it may come from the lexer as one Url token, and is read as plain text otherwise.
void Parser::command_second(const Token& t, NodeList& list) {
  if (peek_nonspace().type == Token::Url) next_nonspace();
  else string_argument(t.pos);
  list.push_back(wrap(NodeKind::Group, argument(t.pos), t.pos));
}

void Parser::command_message(const Token& t, NodeList&) {
  const std::string text = string_argument(t.pos);
  // \message leaves no trace in the formula, while \errmessage stops the reading with its text as
  // the error.
  if (t.name == "errmessage") fail(cut(text), t.pos);
}

void Parser::command_angl(const Token& t, NodeList& list) {
  Node n = wrap(NodeKind::Boxed, argument(t.pos), t.pos);
  n.flags = t.name == "angl" ? 2 : 3;
  list.push_back(std::move(n));
}

void Parser::command_kern(const Token& t, NodeList& list) {
  // Of the commands sharing this handler, only \hspace has a starred form. The star changes
  // nothing but must be consumed, or it would be read as the start of the length.
  if (t.name == "hspace") {
    Token s = peek_nonspace();
    if (s.is('*')) next_nonspace();
  }
  Dimension d = dimension(t.pos);
  list.push_back(space(d.value, t.pos, d.mu));
}

bool Parser::xarrow(const Token& t, NodeList& list) {
  static const std::pair<std::string_view, char32_t> arrows[] = {
      {"xrightarrow", 0x2192}, {"xleftarrow", 0x2190}, {"xleftrightarrow", 0x2194},
      {"xRightarrow", 0x21D2}, {"xLeftarrow", 0x21D0}, {"xLeftrightarrow", 0x21D4},
      {"xhookleftarrow", 0x21A9}, {"xhookrightarrow", 0x21AA}, {"xmapsto", 0x21A6},
      {"xrightharpoondown", 0x21C1}, {"xrightharpoonup", 0x21C0},
      {"xleftharpoondown", 0x21BD}, {"xleftharpoonup", 0x21BC},
      {"xrightleftharpoons", 0x21CC}, {"xleftrightharpoons", 0x21CB}, {"xlongequal", '='},
      {"xtwoheadrightarrow", 0x21A0}, {"xtwoheadleftarrow", 0x219E}, {"xtofrom", 0x21C4},
      {"xrightleftarrows", 0x21C4}, {"xrightequilibrium", 0x21CC},
      {"xleftequilibrium", 0x21CB}};
  for (const auto& [name, cp] : arrows) {
    if (name != t.name) continue;
    Node n;
    n.kind = NodeKind::Stack;
    n.cls = AtomClass::Rel;
    n.cp = cp;
    n.stretchy = true;
    n.pos = t.pos;
    // The option is the label below the arrow. It is read first but stored last, in the layout of
    // command_stack: \xrightarrow[b]{a} gives an empty base, then a, then b. The base is empty
    // because the arrow itself is in `cp`.
    auto below = optional_argument();
    n.args.emplace_back();
    n.args.push_back(argument(t.pos));
    n.args.push_back(below ? std::move(*below) : NodeList{});
    list.push_back(std::move(n));
    return true;
  }
  return false;
}

}  // namespace orv_texmath::parsing
