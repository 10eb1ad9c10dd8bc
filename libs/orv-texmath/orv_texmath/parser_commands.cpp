// The commands that make a node of their own: fractions, roots, delimiters, boxes, and the rest.
#include <orv_texmath/parser_internal.hpp>

namespace orv_texmath::parsing {

void Parser::command(const Tok& t, NodeList& list) {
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
  if (text_mode_) {
    if (text_command(t, list)) return;
    if (!allowed_in_text(name) && known_in_math(name)) math_only(t);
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
    n.stretchy = name != "smallint";
    n.wide = op->limits;  // the operator's own choice of limits in display style
    n.pos = pos;
    list.push_back(std::move(n));
    return;
  }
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
  if (auto it = table.find(name); it != table.end()) {
    (this->*(it->second))(t, list);
    return;
  }
  if (name.size() > 1 && name[0] == 'x' && xarrow(t, list)) return;
  for (const auto& [n, em] : kSpaces)
    if (n == name) {
      list.push_back(space(em, pos, n.size() <= 1 || n.find("space") != std::string_view::npos));
      if (n == "quad" || n == "qquad" || n == "enspace" || n == "enskip" || n == " " ||
          n == "space" || n == "nobreakspace")
        list.back().mu = false;
      return;
    }
  for (auto n : kIgnored)
    if (n == name) return;
  for (const auto& [n, cp] : kTextAccents)
    if (n == name) {
      Node a = wrap(NodeKind::Accent, argument(pos), pos);
      a.cp = cp;
      a.under = cp == 0xB8;
      list.push_back(std::move(a));
      return;
    }
  if (name == "right" || name == "end" || name == "middle" || name == "\\") unexpected(t);
  fail(fmt::format("unknown command \\{}", cut(name)), pos);
}

const std::unordered_map<std::string_view, Parser::Handler>& Parser::handlers() {
  static const std::unordered_map<std::string_view, Handler> table = {
      {"frac", &Parser::cmd_frac}, {"cfrac", &Parser::cmd_frac}, {"binom", &Parser::cmd_frac},
      {"genfrac", &Parser::cmd_genfrac},
      {"sqrt", &Parser::cmd_sqrt}, {"left", &Parser::cmd_left},
      {"big", &Parser::cmd_big}, {"Big", &Parser::cmd_big}, {"bigg", &Parser::cmd_big},
      {"Bigg", &Parser::cmd_big}, {"bigl", &Parser::cmd_big}, {"Bigl", &Parser::cmd_big},
      {"biggl", &Parser::cmd_big}, {"Biggl", &Parser::cmd_big}, {"bigr", &Parser::cmd_big},
      {"Bigr", &Parser::cmd_big}, {"biggr", &Parser::cmd_big}, {"Biggr", &Parser::cmd_big},
      {"bigm", &Parser::cmd_big}, {"Bigm", &Parser::cmd_big}, {"biggm", &Parser::cmd_big},
      {"Biggm", &Parser::cmd_big},
      {"mathrm", &Parser::cmd_font}, {"mathit", &Parser::cmd_font}, {"mathbf", &Parser::cmd_font},
      {"mathbb", &Parser::cmd_font}, {"mathcal", &Parser::cmd_font}, {"mathscr", &Parser::cmd_font},
      {"mathfrak", &Parser::cmd_font}, {"mathsf", &Parser::cmd_font}, {"mathtt", &Parser::cmd_font},
      {"mathnormal", &Parser::cmd_font}, {"boldsymbol", &Parser::cmd_font}, {"bm", &Parser::cmd_font},
      {"pmb", &Parser::cmd_font}, {"Bbb", &Parser::cmd_font}, {"bold", &Parser::cmd_font},
      {"frak", &Parser::cmd_font}, {"mathsfit", &Parser::cmd_font},
      {"text", &Parser::cmd_text}, {"textrm", &Parser::cmd_text}, {"textnormal", &Parser::cmd_text},
      {"textup", &Parser::cmd_text}, {"textmd", &Parser::cmd_text}, {"textbf", &Parser::cmd_text},
      {"textit", &Parser::cmd_text}, {"textsf", &Parser::cmd_text}, {"texttt", &Parser::cmd_text},
      {"emph", &Parser::cmd_text}, {"hbox", &Parser::cmd_text}, {"mbox", &Parser::cmd_text},
      {"url", &Parser::cmd_text},
      {"overline", &Parser::cmd_line}, {"underline", &Parser::cmd_line},
      {"boxed", &Parser::cmd_box}, {"fbox", &Parser::cmd_box}, {"colorbox", &Parser::cmd_box},
      {"fcolorbox", &Parser::cmd_box},
      {"textcolor", &Parser::cmd_textcolor},
      {"cancel", &Parser::cmd_cancel}, {"bcancel", &Parser::cmd_cancel},
      {"xcancel", &Parser::cmd_cancel}, {"sout", &Parser::cmd_cancel}, {"not", &Parser::cmd_not},
      {"operatorname", &Parser::cmd_opname}, {"operatornamewithlimits", &Parser::cmd_opname},
      {"mathop", &Parser::cmd_class}, {"mathbin", &Parser::cmd_class}, {"mathrel", &Parser::cmd_class},
      {"mathord", &Parser::cmd_class}, {"mathopen", &Parser::cmd_class},
      {"mathclose", &Parser::cmd_class}, {"mathpunct", &Parser::cmd_class},
      {"mathinner", &Parser::cmd_class},
      {"phantom", &Parser::cmd_phantom}, {"hphantom", &Parser::cmd_phantom},
      {"vphantom", &Parser::cmd_phantom}, {"smash", &Parser::cmd_smash},
      {"mathllap", &Parser::cmd_lap}, {"mathrlap", &Parser::cmd_lap}, {"mathclap", &Parser::cmd_lap},
      {"raisebox", &Parser::cmd_raisebox}, {"vcenter", &Parser::cmd_vcenter},
      {"rule", &Parser::cmd_rule},
      {"overset", &Parser::cmd_stack}, {"underset", &Parser::cmd_stack},
      {"substack", &Parser::cmd_substack}, {"mathchoice", &Parser::cmd_choice},
      {"href", &Parser::cmd_second}, {"htmlClass", &Parser::cmd_second},
      {"htmlId", &Parser::cmd_second}, {"htmlStyle", &Parser::cmd_second},
      {"htmlData", &Parser::cmd_second},
      {"message", &Parser::cmd_message}, {"errmessage", &Parser::cmd_message},
      {"angl", &Parser::cmd_angl}, {"phase", &Parser::cmd_angl},
      {"hspace", &Parser::cmd_kern}, {"kern", &Parser::cmd_kern}, {"mkern", &Parser::cmd_kern},
      {"mskip", &Parser::cmd_kern}, {"hskip", &Parser::cmd_kern}, {"mspace", &Parser::cmd_kern},
      {"tag", &Parser::cmd_tag}, {"llap", &Parser::cmd_lap}, {"rlap", &Parser::cmd_lap},
      {"clap", &Parser::cmd_lap}, {"Set", &Parser::cmd_braket}, {"Braket", &Parser::cmd_braket},
      {"overbracket", &Parser::cmd_bracket}, {"underbracket", &Parser::cmd_bracket},
  };
  return table;
}

void Parser::cmd_frac(const Tok& t, NodeList& list) {
  Node f;
  f.kind = NodeKind::Frac;
  f.pos = t.pos;
  if (t.name == "cfrac") {
    f.flags = 1;
    if (auto o = optional_string()) f.text = *o;
  }
  if (t.name == "binom") f.thickness = 0, f.left = '(', f.right = ')';
  f.args.push_back(argument(t.pos));
  f.args.push_back(argument(t.pos));
  list.push_back(std::move(f));
}

void Parser::cmd_genfrac(const Tok& t, NodeList& list) {
  Node f;
  f.kind = NodeKind::Frac;
  f.pos = t.pos;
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
    f.style = static_cast<MathStyle>(std::clamp(st[0] - '0', 0, 3));
  }
  f.args.push_back(argument(t.pos));
  f.args.push_back(argument(t.pos));
  if (f.style_set) {
    Node s = wrap(NodeKind::Style, NodeList{std::move(f)}, t.pos);
    s.style = s.args[0][0].style;
    list.push_back(std::move(s));
  } else {
    list.push_back(std::move(f));
  }
}

void Parser::cmd_sqrt(const Tok& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Sqrt;
  n.pos = t.pos;
  auto degree = optional_argument();
  n.args.push_back(argument(t.pos));
  if (degree) n.args.push_back(std::move(*degree));
  list.push_back(std::move(n));
}

void Parser::cmd_left(const Tok& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::LeftRight;
  n.pos = t.pos;
  n.left = delimiter(t.pos);
  ++left_depth_;
  n.args.push_back(parse_list(false));
  --left_depth_;
  Tok r = next();
  if (!r.cmd("right")) {
    if (r.type == Tok::End) fail("\\left without \\right", t.pos);
    unexpected(r);
  }
  n.right = delimiter(r.pos);
  list.push_back(std::move(n));
}

void Parser::cmd_big(const Tok& t, NodeList& list) {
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

void Parser::cmd_font(const Tok& t, NodeList& list) {
  static const std::pair<std::string_view, Variant> fonts[] = {
      {"mathrm", Variant::Upright}, {"mathit", Variant::Italic}, {"mathbf", Variant::Bold},
      {"mathbb", Variant::DoubleStruck}, {"mathcal", Variant::Script},
      {"mathscr", Variant::Script}, {"mathfrak", Variant::Fraktur}, {"mathsf", Variant::SansSerif},
      {"mathtt", Variant::Monospace}, {"mathnormal", Variant::Normal},
      {"boldsymbol", Variant::BoldItalic}, {"bm", Variant::BoldItalic},
      {"pmb", Variant::BoldItalic}, {"Bbb", Variant::DoubleStruck}, {"bold", Variant::Bold},
      {"frak", Variant::Fraktur}, {"mathsfit", Variant::SansItalic}};
  Node n = wrap(NodeKind::Font, argument(t.pos), t.pos);
  for (const auto& [name, v] : fonts)
    if (name == t.name) n.variant = v;
  list.push_back(std::move(n));
}

void Parser::cmd_line(const Tok& t, NodeList& list) {
  Node n = wrap(NodeKind::Line, argument(t.pos), t.pos);
  n.under = t.name == "underline";
  list.push_back(std::move(n));
}

void Parser::cmd_box(const Tok& t, NodeList& list) {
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
    if (was) {
      Node math = wrap(NodeKind::Group, std::move(body), t.pos);
      math.flags = 1;
      body = NodeList{std::move(math)};
    }
    n.args.push_back(std::move(body));
  } else {
    n.args.push_back(NodeList{text_node(Variant::Upright, t.pos)});
  }
  list.push_back(std::move(n));
}

void Parser::cmd_textcolor(const Tok& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Colour;
  n.pos = t.pos;
  n.colour = colour_argument(t.pos);
  n.args.push_back(argument(t.pos));
  list.push_back(std::move(n));
}

void Parser::cmd_cancel(const Tok& t, NodeList& list) {
  Node n = wrap(NodeKind::Cancel, argument(t.pos), t.pos);
  n.flags = t.name == "cancel" ? 0 : t.name == "bcancel" ? 1 : t.name == "xcancel" ? 2 : 3;
  list.push_back(std::move(n));
}

void Parser::cmd_not(const Tok& t, NodeList& list) {
  Tok u = peek_nonspace();
  if (u.type == Tok::End || ends_list(u, false)) {
    Node n = symbol('/', AtomClass::Rel, t.pos);
    list.push_back(std::move(n));
    return;
  }
  NodeList arg;
  parse_nucleus(arg);
  Node n = wrap(NodeKind::Cancel, std::move(arg), t.pos);
  n.flags = 4;
  n.cls = n.args[0].size() == 1 ? n.args[0][0].cls : AtomClass::Rel;
  list.push_back(std::move(n));
}

void Parser::cmd_opname(const Tok& t, NodeList& list) {
  bool limits = t.name == "operatornamewithlimits";
  Tok s = peek_nonspace();
  if (s.is('*')) {
    next_nonspace();
    limits = true;
  }
  Node n;
  n.kind = NodeKind::Op;
  n.cls = AtomClass::Op;
  n.pos = t.pos;
  n.wide = limits;
  NodeList body = argument(t.pos);
  Node f = wrap(NodeKind::Font, std::move(body), t.pos);
  f.variant = Variant::Upright;
  n.args.push_back(NodeList{std::move(f)});
  list.push_back(std::move(n));
}

void Parser::cmd_class(const Tok& t, NodeList& list) {
  static const std::pair<std::string_view, AtomClass> classes[] = {
      {"mathop", AtomClass::Op}, {"mathbin", AtomClass::Bin}, {"mathrel", AtomClass::Rel},
      {"mathord", AtomClass::Ord}, {"mathopen", AtomClass::Open}, {"mathclose", AtomClass::Close},
      {"mathpunct", AtomClass::Punct}, {"mathinner", AtomClass::Inner}};
  NodeList body = argument(t.pos);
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

void Parser::cmd_phantom(const Tok& t, NodeList& list) {
  Node n = wrap(NodeKind::Phantom, argument(t.pos), t.pos);
  n.flags = t.name == "hphantom" ? 1 : t.name == "vphantom" ? 2 : 0;
  list.push_back(std::move(n));
}

void Parser::cmd_smash(const Tok& t, NodeList& list) {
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

void Parser::cmd_lap(const Tok& t, NodeList& list) {
  const bool math = t.name.starts_with("math");
  Node n = wrap(NodeKind::Lap, math ? argument(t.pos) : NodeList{text_node(Variant::Upright, t.pos)}, t.pos);
  const std::string_view side = std::string_view(t.name).substr(math ? 4 : 0);
  n.flags = side == "llap" ? 0 : side == "rlap" ? 1 : 2;
  list.push_back(std::move(n));
}

void Parser::cmd_tag(const Tok& t, NodeList&) {
  const bool star = peek_nonspace().is('*');
  if (star) next_nonspace();
  if (!display_) fail("\\tag is allowed only in display math", t.pos);
  if (!tag_slot_) fail("\\tag is not allowed here, only on a line of a display", t.pos);
  if (*tag_slot_) fail("multiple \\tag on one line", t.pos);
  Node label = text_node(Variant::Upright, t.pos);
  if (!star) {
    label.args[0].insert(label.args[0].begin(), char_node('(', t.pos));
    label.args[0].push_back(char_node(')', t.pos));
  }
  *tag_slot_ = NodeList{std::move(label)};
}

void Parser::cmd_braket(const Tok& t, NodeList&) {
  const bool set = t.name == "Set";
  std::vector<Tok> arg = raw_argument(t.pos);
  std::vector<Tok> out;
  auto add = [&](std::string_view tex) {
    for (Tok k : tokenize(tex)) {
      k.pos = t.pos;
      out.push_back(std::move(k));
    }
  };
  add(set ? "\\left\\{\\," : "\\left\\langle\\,");
  int level = 0;
  bool bars = true;
  bool sized = false;  // the token before is \left, \right, \middle or \big and its kin
  for (Tok& k : arg) {
    if (k.is('{')) ++level;
    if (k.is('}')) --level;
    const bool bar = k.is('|') || k.cmd("|");
    const bool own = sized;
    sized = k.type == Tok::Cmd && (k.name == "left" || k.name == "right" || k.name == "middle" ||
                                   k.name.starts_with("big") || k.name.starts_with("Big"));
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

void Parser::cmd_bracket(const Tok& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Accent;
  n.pos = t.pos;
  n.under = t.name == "underbracket";
  n.cp = n.under ? 0x23B5 : 0x23B4;
  n.text = t.name;
  if (auto o = optional_string(); o && !trim(*o).empty()) n.thickness = dimension_from(*o, t.pos).value;
  if (auto o = optional_string(); o && !trim(*o).empty()) n.height = dimension_from(*o, t.pos).value;
  n.args.push_back(argument(t.pos));
  list.push_back(std::move(n));
}

void Parser::cmd_raisebox(const Tok& t, NodeList& list) {
  Dimension d = dimension(t.pos);
  Node n = wrap(NodeKind::Raise, NodeList{text_node(Variant::Upright, t.pos)}, t.pos);
  n.size = d.value;
  list.push_back(std::move(n));
}

void Parser::cmd_vcenter(const Tok& t, NodeList& list) {
  Node n = wrap(NodeKind::Raise, argument(t.pos), t.pos);
  n.flags = 1;
  list.push_back(std::move(n));
}

void Parser::cmd_rule(const Tok& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Rule;
  n.pos = t.pos;
  if (auto o = optional_string()) n.depth = -dimension_from(*o, t.pos).value;
  // A wrong length is reported where it stands.
  auto length = [&] {
    const std::size_t at = peek_nonspace().pos;
    return dimension_from(string_argument(t.pos), at).value;
  };
  n.size = length();
  n.height = length();
  list.push_back(std::move(n));
}

void Parser::cmd_stack(const Tok& t, NodeList& list) {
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

void Parser::cmd_substack(const Tok& t, NodeList& list) {
  Tok open = next_nonspace();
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
    arr.row_gaps.push_back(0);
    Tok e = next();
    if (e.cmd("\\")) continue;
    if (e.is('}')) break;
    if (e.type == Tok::End) fail("a \"{\" is never closed", open.pos);
    unexpected(e);
  }
  arr.hrules.assign(arr.rows.size() + 1, std::string());
  arr.text = "substack";
  list.push_back(std::move(arr));
}

void Parser::cmd_choice(const Tok& t, NodeList& list) {
  Node n;
  n.kind = NodeKind::Choice;
  n.pos = t.pos;
  for (int i = 0; i < 4; ++i) n.args.push_back(argument(t.pos));
  list.push_back(std::move(n));
}

void Parser::cmd_second(const Tok& t, NodeList& list) {
  if (peek_nonspace().type == Tok::Url) next_nonspace();
  else string_argument(t.pos);
  list.push_back(wrap(NodeKind::Group, argument(t.pos), t.pos));
}

void Parser::cmd_message(const Tok& t, NodeList&) {
  const std::string text = string_argument(t.pos);
  if (t.name == "errmessage") fail(cut(text), t.pos);
}

void Parser::cmd_angl(const Tok& t, NodeList& list) {
  Node n = wrap(NodeKind::Boxed, argument(t.pos), t.pos);
  n.flags = t.name == "angl" ? 2 : 3;
  list.push_back(std::move(n));
}

void Parser::cmd_kern(const Tok& t, NodeList& list) {
  if (t.name == "hspace") {
    Tok s = peek_nonspace();
    if (s.is('*')) next_nonspace();
  }
  Dimension d = dimension(t.pos);
  list.push_back(space(d.value, t.pos, d.mu));
}

bool Parser::xarrow(const Tok& t, NodeList& list) {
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
