// Text inside a formula: \text and its kin, text letters and accents, ligatures, \verb.
#include <orv_texmath/parser_internal.hpp>

namespace orv_texmath::parsing {

// Builds the nodes for text within a formula. A text command is turned into a font change, and its
// argument, a braced list or a single item, is parsed with text_mode_ on; the former text_mode_
// and ligatures_ return afterwards, so that nested commands do not disturb what surrounds them.
// Lookup functions tell which names are letters, characters or commands usable in text. Verbatim
// and URL tokens bypass the parsing and become typewriter characters one by one.
Node Parser::text_node(TextFontChange font, std::size_t pos) {
  Token t = next_nonspace();
  if (t.type == Token::End) fail("a command lacks an argument", pos);
  const bool was = text_mode_, had_ligatures = ligatures_;
  text_mode_ = true;
  // Typewriter text shows every character as typed, as TeX's typewriter fonts do.
  if (font.family != TextFontChange::Keep) ligatures_ = font.family != TextFontChange::Mono;
  NodeList body;
  if (t.is('{')) {
    body = parse_list(false);
    expect_close(t);
  } else {
    // Without braces the argument is one item, so the token goes back for parse_nucleus to read
    // from its start.
    push_back(t);
    parse_nucleus(body);
  }
  text_mode_ = was;
  ligatures_ = had_ligatures;
  Node n = wrap(NodeKind::Text, std::move(body), pos);
  n.text_font = font;
  return n;
}

// The character c is already consumed; take reads one token further and puts it back if it does
// not match. Three hyphens give 0x2014, two give 0x2013, and a single one comes back unchanged.
char32_t Parser::text_ligature(char32_t c) {
  auto take = [&](char32_t want) {
    Token u = raw_next();
    if (u.is(want)) return true;
    push_back(std::move(u));
    return false;
  };
  if (c == '`') return take('`') ? 0x201C : 0x2018;
  if (c == '\'') return take('\'') ? 0x201D : 0x2019;
  if (c == '-' && take('-')) return take('-') ? 0x2014 : 0x2013;
  return c;
}

std::optional<char32_t> Parser::text_letter(std::string_view name) {
  static constexpr std::pair<std::string_view, char32_t> letters[] = {
      {"i", 0x131}, {"j", 0x237}, {"ae", 0xE6}, {"AE", 0xC6}, {"oe", 0x153}, {"OE", 0x152},
      {"o", 0xF8}, {"O", 0xD8}, {"ss", 0xDF}, {"l", 0x142}, {"L", 0x141}, {"aa", 0xE5},
      {"AA", 0xC5}, {"textdollar", '$'}};
  for (const auto& [n, cp] : letters)
    if (n == name) return cp;
  return std::nullopt;
}

// Searches the fixed list first and then the shared tables, so a name added to kSpaces, kIgnored
// or kTextAccents is allowed in text without an entry here.
bool Parser::allowed_in_text(std::string_view name) {
  static constexpr std::string_view names[] = {
      "text", "textrm", "textnormal", "textup", "textmd", "textbf", "textit", "textsf",
      "texttt", "emph", "hbox", "mbox", "url", "href", "underline", "fbox", "colorbox",
      "fcolorbox", "textcolor", "phantom", "hphantom", "vphantom", "smash", "raisebox", "rule",
      "htmlClass", "htmlId", "htmlStyle", "htmlData", "message", "errmessage", "hspace", "kern",
      "hskip", "cancel", "bcancel", "xcancel", "sout", "llap", "rlap", "clap", "S", "sect", "P",
      "pounds", "copyright", "textcopyright", "textregistered", "dag", "ddag", "checkmark",
      "maltese", "yen", "degree", "boxed", "#", "$", "%", "&", "_", "ldots", "dots", "vdots", "lq", "rq", "(",
      "textbackslash", "textasciitilde", "textasciicircum", "textunderscore", "textbar",
      "textless", "textgreater", "textendash", "textemdash"};
  if (std::find(std::begin(names), std::end(names), name) != std::end(names)) return true;
  for (const auto& [n, em] : kSpaces)
    if (n == name) return true;
  for (auto n : kIgnored)
    if (n == name) return true;
  for (const auto& [n, cp] : kTextAccents)
    if (n == name) return true;
  return false;
}

// One hit in any table is enough. Stretching arrows are recognised by the shape of their name, so
// xrightarrow passes by its leading x and the word arrow.
bool Parser::known_in_math(std::string_view name) {
  return find_symbol(name) || find_big_operator(name) || find_named_operator(name) ||
         find_accent(name) || handlers().contains(name) || name == "mkern" ||
         (name.size() > 1 && name[0] == 'x' && name.find("arrow") != std::string_view::npos);
}

// Appends one ordinary atom for a name in the table; otherwise returns false and leaves the list
// untouched.
bool Parser::text_command(const Token& t, NodeList& list) {
  static const std::pair<std::string_view, char32_t> chars[] = {
      {"textbackslash", '\\'}, {"textasciitilde", '~'}, {"textasciicircum", '^'},
      {"textunderscore", '_'}, {"textbar", '|'}, {"textless", '<'}, {"textgreater", '>'},
      {"textendash", 0x2013}, {"textemdash", 0x2014}, {"ldots", 0x2026}, {"dots", 0x2026},
      {"vdots", 0x22EE},
      {"{", '{'}, {"}", '}'}};
  for (const auto& [n, cp] : chars)
    if (n == t.name) {
      list.push_back(symbol(cp, AtomClass::Ord, t.pos));
      return true;
    }
  return false;
}

void Parser::command_text(const Token& t, NodeList& list) {
  // Each command changes one of family, series and shape; \text and the boxes keep all three.
  TextFontChange f;
  const std::string& n = t.name;
  if (n == "textrm") f.family = TextFontChange::Roman;
  if (n == "textsf") f.family = TextFontChange::Sans;
  if (n == "texttt" || n == "url") f.family = TextFontChange::Mono;
  if (n == "textbf") f.bold = 1;
  if (n == "textmd") f.bold = 0;
  if (n == "textit") f.italic = 1;
  if (n == "textup") f.italic = 0;
  // A value of its own, so that \emph stays distinct from the 1 of \textit and the 0 of \textup.
  if (n == "emph") f.italic = 2;
  if (n == "textnormal") f = {TextFontChange::Roman, 0, 0};
  // The token is only peeked at, so when it is not a Url token the argument is still there for
  // text_node to read as typewriter text.
  if (n == "url" && peek_nonspace().type == Token::Url) {
    list.push_back(verbatim(next_nonspace()));
    return;
  }
  list.push_back(text_node(f, t.pos));
}

Node Parser::char_node(char32_t cp, std::size_t pos) {
  Node n;
  n.kind = NodeKind::Char;
  n.cp = cp;
  n.pos = pos;
  return n;
}

Node Parser::verbatim(const Token& t) {
  NodeList body;
  // The loop has no step of its own: decode_utf8 moves at past each character, which may take
  // several bytes. Each character is charged to the atom count before its node is made.
  for (std::size_t at = 0; at < t.name.size();) {
    add_atoms(1);
    const char32_t c = decode_utf8(t.name, at, t.pos);
    // The token's cp acts as a switch here: zero turns a space into a blank gap, nonzero into the
    // visible mark U+2423.
    if (c == ' ' && !t.cp) {
      Node sp = space(0.525, t.pos);
      sp.flags = 1;
      body.push_back(std::move(sp));
    } else {
      body.push_back(char_node(c == ' ' ? 0x2423 : c, t.pos));
    }
  }
  Node n = wrap(NodeKind::Text, std::move(body), t.pos);
  n.text_font.family = TextFontChange::Mono;
  return n;
}

}  // namespace orv_texmath::parsing
