// The reader of a formula: macro expansion over the tokens, and the nodes made from them. Its
// parts live by construct: lists and atoms in parser.cpp, macros, lengths and colours, arrays
// and environments, text, and the commands.
#pragma once

#include <orv_texmath/ast.hpp>
#include <orv_texmath/lexer.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv_texmath::parsing {

struct Macro {
  int nargs = 0;
  std::vector<Token> body;
  std::optional<std::vector<Token>> optional_default;  // first argument optional in [..]
};

// Commands defined in terms of others.
const std::unordered_map<std::string, Macro>& builtin_macros();

struct Dimension {
  double value = 0;  // in ems
  bool mu = false;
};

constexpr double kMaxLength = 1638.399999;  // ems, TeX's largest length at 10pt to the em

std::optional<double> unit_in_em(std::string_view unit);

class Parser {
 public:
  Parser(std::string_view src, bool display) : lexer_(src), end_(src.size()), display_(display) {}

  NodeList parse_all();

 private:
  // Tokens macros may write for one formula: room for any real formula, and a stop well before
  // a macro that doubles its argument at every call takes the machine's memory.
  static constexpr std::size_t kExpansionBudget = 20000;
  // Atoms of one formula: about as many glyphs of text size (half an em by a line) as fill the
  // largest picture drawn.
  static constexpr std::size_t kAtomBudget = 20000;
  // Macro calls of one formula: each writes at least one token, so the token budget stops any
  // loop; this stops one sooner, and leaves room for a finite expansion many times a formula's
  // size (a macro doubled ten times over calls 2,047 macros).
  static constexpr int kExpansionLimit = 10000;
  std::size_t atoms_ = 0;

  Lexer lexer_;  // the source's tokens not read yet
  // Tokens put back or written by macros, read before the source's; last first.
  std::vector<Token> stack_;
  std::size_t end_;
  bool display_ = false;
  std::size_t produced_ = 0;  // tokens written by macros so far
  // Where a \tag of the current line goes; none where a tag is not allowed.
  std::optional<NodeList>* tag_slot_ = nullptr;
  int expansions_ = 0;
  int diagram_level_ = -1;  // the nesting of a diagram's cells, where "@" starts an arrow
  int depth_ = 0;
  int left_depth_ = 0;
  bool text_mode_ = false;
  bool ligatures_ = true;  // text joins `` '' -- --- into quotes and dashes
  int dollars_ = 0;  // math inside text, ended by the next "$"
  std::unordered_map<std::string, Macro> macros_;

  [[noreturn]] static void fail(std::string msg, std::size_t pos) { throw ParseError{std::move(msg), pos}; }

  // Counts atoms as they are read: a formula with more than fit in the largest picture is refused
  // before the rest of it is read, made into nodes and laid out.
  void add_atoms(std::size_t n);

  [[noreturn]] void unexpected(const Token& t);

  Token raw_next() {
    if (stack_.empty()) {
      if (auto t = lexer_.next()) return std::move(*t);
      return Token{Token::End, 0, {}, end_};
    }
    Token t = std::move(stack_.back());
    stack_.pop_back();
    return t;
  }

  const Macro* macro_for(const Token& t) const {
    if (t.type != Token::Command) return nullptr;
    if (auto it = macros_.find(t.name); it != macros_.end()) return &it->second;
    const auto& b = builtin_macros();
    if (auto it = b.find(t.name); it != b.end()) return &it->second;
    return nullptr;
  }

  // Reads one undelimited macro argument as tokens.
  std::vector<Token> raw_argument(std::size_t pos);

  void expand(const Macro& m, const Token& call);

  // Fails when a macro's argument, body or default, held as `n` tokens, is already longer than any
  // expansion may be.
  void hold(std::size_t n, std::size_t pos) const {
    if (n > kExpansionBudget) fail(fmt::format("macros expand to more than {} tokens", kExpansionBudget), pos);
  }

  // Fails when `more` tokens written by macros would pass the budget.
  void spend(std::size_t more, std::size_t pos) const {
    if (more > kExpansionBudget - std::min(produced_, kExpansionBudget))
      fail(fmt::format("macros expand to more than {} tokens", kExpansionBudget), pos);
  }

  void push_expansion(std::vector<Token> out, std::size_t pos);

  static NodeList take_tag(std::optional<NodeList>& tag) {
    NodeList out = tag ? std::move(*tag) : NodeList{};
    tag.reset();
    return out;
  }

  // The next token after macro expansion.
  Token next() {
    for (;;) {
      Token t = raw_next();
      if (const Macro* m = macro_for(t)) {
        // Expanding reads only tokens, never a definition, so the macro stays where it is.
        expand(*m, t);
        continue;
      }
      return t;
    }
  }

  Token peek() {
    Token t = next();
    stack_.push_back(t);
    return t;
  }

  void push_back(Token t) { stack_.push_back(std::move(t)); }

  void skip_spaces() {
    Token t = raw_next();
    while (t.type == Token::Space) t = raw_next();
    push_back(std::move(t));
  }

  Token next_nonspace() {
    skip_spaces();
    Token t = next();
    while (t.type == Token::Space) t = next();
    return t;
  }

  Token peek_nonspace() {
    Token t = next_nonspace();
    push_back(t);
    return t;
  }

  // A token as it was written, added to an argument's plain text.
  static void append_token(std::string& out, const Token& u);

  // The text of an argument read as plain characters (names, dimensions, colours): a braced
  // group, or a single token as TeX takes an unbraced argument.
  std::string string_argument(std::size_t pos);

  static std::string trim(std::string s);

  Dimension dimension_from(std::string_view text, std::size_t pos);

  // A length given in braces or written out after the command (\kern-.1667em).
  Dimension dimension(std::size_t pos);

  void skip_optional_dimension();
  double last_gap_ = 0;  // the extra gap after a line break, read by skip_optional_dimension


  static bool ends_list(const Token& t, bool bracket) {
    if (t.type == Token::End) return true;
    if (t.is('}') || t.is('&')) return true;
    if (bracket && t.is(']')) return true;
    return t.type == Token::Command &&
           (t.name == "end" || t.name == "right" || t.name == "\\" || t.name == "middle" ||
            t.name == "newline" || t.name == "cr" || t.name == "endgroup");
  }

  static Node wrap(NodeKind kind, NodeList body, std::size_t pos) {
    Node n;
    n.kind = kind;
    n.pos = pos;
    n.args.push_back(std::move(body));
    return n;
  }

  // A list of atoms up to the end of the group or of the cell; `after_infix` when it is the
  // rest of a group that already holds \over or one of its kin.
  NodeList parse_list(bool bracket, bool after_infix = false);

  // \over and its kin take everything before them in the group as the numerator.
  bool infix(const Token& t, NodeList& list, bool bracket, bool after_infix);

  [[noreturn]] void math_only(const Token& t);

  // Declarations that change the rest of the group: styles, sizes, alphabets, colour.
  bool switch_command(const Token& t, NodeList& list, bool bracket, bool after_infix);

  std::uint32_t colour_argument(std::size_t pos);

  // A group's or a single token's nodes, as commands take their arguments.
  NodeList argument(std::size_t pos);

  // Whether a command reads arguments of its own, so that it cannot stand unbraced as another
  // command's argument or a script (TeX: "Missing { inserted").
  bool takes_arguments(const Token& t) const;

  std::optional<NodeList> optional_argument();

  std::optional<std::string> optional_string();
  // The characters up to the "]" that closes `open`, the "[" just read.
  std::string bracket_text(const Token& open);

  void expect_close(const Token& open);

  // One atom and its scripts.
  void parse_atom(NodeList& list);

  char32_t delimiter(std::size_t pos);

  Node array_node();

  // The cells of an environment up to its \end; `tags` when its lines may carry a \tag;
  // `numbered` when a line without one takes the next equation number.
  enum class Numbering : std::uint8_t { None, EveryLine, LastLine };
  // `one_column`: the environment's lines are not split into cells, so "&" is refused.
  void parse_rows(Node& arr, const std::string& env, std::size_t pos, bool tags, Numbering numbered,
                  bool one_column = false);
  int equation_number_ = 0;  // the last number an equation took
  bool nonumber_ = false;    // \nonumber or \notag on the current line

  void column_spec(Node& arr, const std::string& spec, std::size_t pos);

  void environment(const Token& begin, NodeList& list);

  // A commutative diagram: rows of objects with horizontal arrows between them (@>>>, @<<<, @=),
  // and rows of vertical arrows (@VVV, @AAA, @|) under the objects; @. leaves a place empty.
  Node diagram_environment(const Token& begin);

  // The arrow after an "@" of a diagram, with its two labels where it has them.
  char diagram_arrow(const Token& at, Node& n);

  // A label of a diagram's arrow: math up to the next copy of the arrow's letter.
  NodeList diagram_label(char kind, std::size_t pos);

  Node text_node(TextFontChange font, std::size_t pos);

  // Macro definitions: \def\name#1#2{body}, \newcommand{\name}[n][default]{body}, \let\a=\b.
  bool definition(const Token& t);

  static bool known_command(std::string_view name);
  // Whether the name is any command the reader knows, which \newcommand may not take.
  static bool defined(std::string_view name);

  // The character text shows for `c` and the characters after it, as TeX's text fonts join them:
  // quotes turn curly and doubled, two and three hyphens become the en and em dash.
  char32_t text_ligature(char32_t c);

  Node symbol(char32_t cp, AtomClass cls, std::size_t pos) {
    Node n;
    n.kind = text_mode_ ? NodeKind::Char : NodeKind::Symbol;
    n.cp = cp;
    n.cls = cls;
    n.pos = pos;
    return n;
  }

  Node space(double em, std::size_t pos, bool mu = false) {
    Node n;
    n.kind = NodeKind::Space;
    n.size = em;
    n.mu = mu;
    n.pos = pos;
    return n;
  }

  // One nucleus: a character, a group or a command with its arguments.
  void parse_nucleus(NodeList& list);

  // Math inside text, from its "$" or "\(" up to the matching "$" or "\)".
  Node math_in_text(const Token& open);

  bool line_break_next();
  // Lines broken by \\ or \newline outside an environment, `first` the one before the first
  // break; a line's \tag goes in `tag` where lines may have tags.
  Node lines(NodeList first, std::optional<NodeList>* tag);

  int operator_name_ = 0;  // inside the name of \operatorname

  // \dots as amsmath reads it: centred before a binary operator, relation or big operator,
  // else on the baseline.
  char32_t dots_for_next();

  void command(const Token& t, NodeList& list);

  using Handler = void (Parser::*)(const Token&, NodeList&);

  static const std::unordered_map<std::string_view, Handler>& handlers();

  static constexpr std::pair<std::string_view, double> kSpaces[] = {
      {",", 3.0 / 18}, {"thinspace", 3.0 / 18}, {":", 4.0 / 18}, {">", 4.0 / 18},
      {"medspace", 4.0 / 18}, {";", 5.0 / 18}, {"thickspace", 5.0 / 18}, {"!", -3.0 / 18},
      {"negthinspace", -3.0 / 18}, {"negmedspace", -4.0 / 18}, {"negthickspace", -5.0 / 18},
      {" ", 0.3333}, {"space", 0.3333}, {"nobreakspace", 0.3333}, {"quad", 1.0},
      {"qquad", 2.0}, {"enspace", 0.5}, {"enskip", 0.5}};
  static constexpr std::string_view kIgnored[] = {
      "relax", "allowbreak", "nobreak", "DOTSB", "DOTSI", "DOTSX", "show",
      "expandafter", "noexpand", "displaylimits", "hfill", "hfil", "empty_", "protect"};
  static constexpr std::pair<std::string_view, char32_t> kTextAccents[] = {
      {"'", 0x301}, {"`", 0x300}, {"^", 0x302}, {"~", 0x303}, {"=", 0x304}, {".", 0x307},
      {"\"", 0x308}, {"H", 0x30B}, {"u", 0x306}, {"v", 0x30C}, {"r", 0x30A}, {"c", 0xB8}};

  // Letters of text that have a command of their own: dotless i and j and the ligatures.
  static std::optional<char32_t> text_letter(std::string_view name);

  // Commands that also work in text (inside \text, \fbox, \colorbox, \rlap and their kin).
  static bool allowed_in_text(std::string_view name);

  // Whether math knows the command, so that text refuses it for being math rather than unknown.
  static bool known_in_math(std::string_view name);

  bool text_command(const Token& t, NodeList& list);

  void command_frac(const Token& t, NodeList& list);

  void command_genfrac(const Token& t, NodeList& list);

  void command_sqrt(const Token& t, NodeList& list);

  void command_left(const Token& t, NodeList& list);

  void command_big(const Token& t, NodeList& list);

  void command_font(const Token& t, NodeList& list);

  void command_text(const Token& t, NodeList& list);

  void command_line(const Token& t, NodeList& list);

  void command_box(const Token& t, NodeList& list);

  void command_textcolor(const Token& t, NodeList& list);

  void command_cancel(const Token& t, NodeList& list);

  void command_not(const Token& t, NodeList& list);

  void command_opname(const Token& t, NodeList& list);

  void command_class(const Token& t, NodeList& list);

  void command_phantom(const Token& t, NodeList& list);

  void command_smash(const Token& t, NodeList& list);

  // \mathllap and its kin lap math; \llap, \rlap and \clap lap text, as in TeX.
  void command_lap(const Token& t, NodeList& list);

  // An equation's tag: text in parentheses (none for \tag*), set at the right of its line.
  void command_tag(const Token& t, NodeList&);

  static Node char_node(char32_t cp, std::size_t pos);

  // \Set and \Braket: growing delimiters whose bars grow with them (the first bar of a set, every
  // bar of a bracket).
  void command_braket(const Token& t, NodeList&);

  // \overbracket and \underbracket with their optional rule thickness and bracket height.
  void command_bracket(const Token& t, NodeList& list);

  // The characters of \verb, or of an address shown by \url, set as typewriter text.
  Node verbatim(const Token& t);

  void command_raisebox(const Token& t, NodeList& list);

  void command_vcenter(const Token& t, NodeList& list);

  void command_rule(const Token& t, NodeList& list);

  void command_stack(const Token& t, NodeList& list);

  void command_substack(const Token& t, NodeList& list);

  void command_choice(const Token& t, NodeList& list);

  void command_second(const Token& t, NodeList& list);

  void command_message(const Token& t, NodeList&);

  void command_angl(const Token& t, NodeList& list);

  void command_kern(const Token& t, NodeList& list);

  bool xarrow(const Token& t, NodeList& list);
};

}  // namespace orv_texmath::parsing
