#include <orv_texmath/parser.hpp>

#include <orv_texmath/memory.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace orv_texmath {
namespace {

struct ParseError {
  std::string message;
  std::optional<std::size_t> pos;  // none where the fault is the formula's as a whole
};

struct Tok {
  // Verb: the text of \verb (cp 1 for \verb*); Url: the braced address after \href or \url, taken
  // as it stands so that "%" and "#" in it are characters.
  enum Type : std::uint8_t { Cmd, Chr, Space, End, Verb, Url };
  Type type = End;
  char32_t cp = 0;
  std::string name;  // command name without the backslash, or the text of Verb and Url
  std::size_t pos = 0;

  bool is(char32_t c) const { return type == Chr && cp == c; }
  bool cmd(std::string_view n) const { return type == Cmd && name == n; }
};

bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The character at `at` of UTF-8 text, moving `at` past it; `origin` is where `s` starts in the
// formula, for the error's position.
char32_t decode_utf8(std::string_view s, std::size_t& at, std::size_t origin = 0) {
  const auto b = static_cast<unsigned char>(s[at]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || at + len > s.size()) throw ParseError{"the formula is not valid UTF-8", origin + at};
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto n = static_cast<unsigned char>(s[at + k]);
    if ((n >> 6) != 2) throw ParseError{"the formula is not valid UTF-8", origin + at};
    c = (c << 6) | (n & 0x3F);
  }
  // Overlong forms would let a byte sequence stand for a character it does not spell, and
  // surrogates and values past U+10FFFF are no characters.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
    throw ParseError{"the formula is not valid UTF-8", origin + at};
  at += len;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  char buf[4];
  const int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  if (n == 1) {
    buf[0] = char(c);
  } else {
    for (int k = n - 1; k > 0; --k) {
      buf[k] = char(0x80 | (c & 0x3F));
      c >>= 6;
    }
    buf[0] = char((n == 2 ? 0xC0 : n == 3 ? 0xE0 : 0xF0) | c);
  }
  out.append(buf, std::size_t(n));
}

// Input quoted in a message, cut after its first characters: a message is read in one line, and
// a runaway name would otherwise repeat the whole formula.
std::string cut(std::string_view s) {
  constexpr std::size_t kShown = 40;
  std::size_t at = 0;
  for (std::size_t n = 0; at < s.size() && n < kShown; ++n) {
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
  }
  if (at >= s.size()) return std::string(s);
  return std::string(s.substr(0, at)) + "\u2026";
}

// Reads the source one token at a time, so that a formula refused early never has all its tokens
// made; comments are dropped, runs of white space become one space.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  // The next token, or none at the end of the source.
  std::optional<Tok> next() {
    if (pending_) {
      std::optional<Tok> t = std::move(pending_);
      pending_.reset();
      return emit(std::move(*t));
    }
    const std::string_view s = s_;
    std::size_t& i = i_;
    auto decode = [&](std::size_t& at) { return decode_utf8(s, at); };
    while (i < s.size()) {
      const std::size_t start = i;
      const char c = s[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        if (!last_space_) return emit({Tok::Space, ' ', {}, start});
        continue;
      }
      if (c == '%') {
        while (i < s.size() && s[i] != '\n') ++i;
        continue;
      }
      if (c == '\\') {
        ++i;
        if (i >= s.size()) throw ParseError{"the formula ends with a lone backslash", start};
        Tok t{Tok::Cmd, 0, {}, start};
        if (is_letter(static_cast<unsigned char>(s[i]))) {
          while (i < s.size() && is_letter(static_cast<unsigned char>(s[i]))) t.name.push_back(s[i++]);
          while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
          if (t.name == "verb") {
            // \verb's text runs to the next copy of the character after it, read as it stands.
            Tok v{Tok::Verb, 0, {}, start};
            if (i < s.size() && s[i] == '*') {
              v.cp = 1;
              ++i;
            }
            if (i >= s.size()) throw ParseError{"\\verb lacks its delimiter", start};
            const std::size_t d = i;
            decode(i);
            const std::string_view delim = s.substr(d, i - d);
            const std::size_t close = s.find(delim, i);
            // The line's end is looked for only up to the close, so many short \verb stay linear.
            if (close == std::string_view::npos || s.substr(i, close - i).find('\n') != std::string_view::npos)
              throw ParseError{"\\verb ended by end of line", start};
            for (std::size_t k = i; k < close;) decode_utf8(s, k);
            v.name.assign(s.substr(i, close - i));
            i = close + delim.size();
            return emit(std::move(v));
          }
          if ((t.name == "href" || t.name == "url") && i < s.size() && s[i] == '{') {
            Tok u{Tok::Url, 0, {}, i};
            int level = 0;
            std::size_t k = i;
            for (; k < s.size(); ++k) {
              if (s[k] == '\\' && k + 1 < s.size()) {
                u.name.push_back(s[++k]);  // \% and \# stand for the character
                continue;
              }
              if (s[k] == '{' && level++ == 0) continue;
              if (s[k] == '}' && --level == 0) break;
              u.name.push_back(s[k]);
            }
            if (k >= s.size()) throw ParseError{"a \"{\" is never closed", i};
            for (std::size_t c = 0; c < u.name.size();) decode_utf8(u.name, c, i + 1);  // short by one for each escape before
            i = k + 1;
            pending_ = std::move(u);
            return emit(std::move(t));
          }
        } else {
          const std::size_t at = i;
          decode(i);
          t.name.assign(s.substr(at, i - at));
        }
        return emit(std::move(t));
      }
      const char32_t cp = decode(i);
      return emit({Tok::Chr, cp, {}, start});
    }
    return std::nullopt;
  }

 private:
  std::optional<Tok> emit(Tok t) {
    last_space_ = t.type == Tok::Space;
    return t;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  bool last_space_ = false;
  std::optional<Tok> pending_;  // the address after \href or \url
};

std::vector<Tok> tokenize(std::string_view s) {
  Lexer lexer(s);
  std::vector<Tok> out;
  while (auto t = lexer.next()) out.push_back(std::move(*t));
  return out;
}

struct Macro {
  int nargs = 0;
  std::vector<Tok> body;
  std::optional<std::vector<Tok>> optional_default;  // first argument optional in [..]
};

// Commands defined in terms of others.
const std::unordered_map<std::string, Macro>& builtin_macros() {
  static const auto table = [] {
    const std::pair<const char*, std::pair<int, const char*>> defs[] = {
        {"iff", {0, "\\;\\Longleftrightarrow\\;"}},
        {"implies", {0, "\\;\\Longrightarrow\\;"}},
        {"impliedby", {0, "\\;\\Longleftarrow\\;"}},
        {"pmod", {1, "\\mkern18mu(\\operatorname{mod}\\mkern6mu #1)"}},
        {"pod", {1, "\\mkern18mu(#1)"}},
        {"mod", {1, "\\mkern18mu\\operatorname{mod}\\mkern6mu #1"}},
        {"bmod", {0, "\\mathbin{\\mathrm{mod}}"}},
        {"set", {1, "\\{#1\\}"}},
        {"bra", {1, "\\langle #1|"}},
        {"ket", {1, "|#1\\rangle"}},
        {"braket", {1, "\\langle #1\\rangle"}},
        {"Bra", {1, "\\left\\langle #1\\right|"}},
        {"Ket", {1, "\\left|#1\\right\\rangle"}},
        {"TextOrMath", {2, "#2"}},
        {"TeX", {0, "\\textrm{T\\kern-.1667em\\raisebox{-.5ex}{E}\\kern-.125emX}"}},
        {"LaTeX", {0, "\\textrm{L\\kern-.36em\\raisebox{.2em}{\\scriptsize A}\\kern-.15em\\TeX}"}},
        {"KaTeX", {0, "\\textrm{K\\kern-.17em\\raisebox{.2em}{\\scriptsize A}\\kern-.15em\\TeX}"}},
        {"And", {0, "\\mathbin{\\&}"}},
        {"mathstrut", {0, "\\vphantom{(}"}},
        {"strut", {0, "\\vphantom{(}"}},
        {"ordinarycolon", {0, "\\mathord{:}"}},
        {"vcentcolon", {0, "\\mathrel{\\raisebox{.12em}{$\\ordinarycolon$}}"}},
        {"colonequals", {0, "\\mathrel{\\vcentcolon\\mkern-1.2mu=}"}},
        {"coloneq", {0, "\\mathrel{\\vcentcolon\\mkern-1.2mu\\mathrel{-}}"}},
        {"Coloneq", {0, "\\mathrel{\\dblcolon\\mkern-1.2mu\\mathrel{-}}"}},
        {"coloncolonequals", {0, "\\mathrel{\\dblcolon\\mkern-1.2mu=}"}},
        {"coloncolonminus", {0, "\\mathrel{\\dblcolon\\mkern-1.2mu\\mathrel{-}}"}},
        {"colonminus", {0, "\\mathrel{\\vcentcolon\\mkern-1.2mu\\mathrel{-}}"}},
        {"colonapprox", {0, "\\mathrel{\\vcentcolon\\mkern-1.2mu\\approx}"}},
        {"Colonapprox", {0, "\\mathrel{\\dblcolon\\mkern-1.2mu\\approx}"}},
        {"coloncolonapprox", {0, "\\mathrel{\\dblcolon\\mkern-1.2mu\\approx}"}},
        {"colonsim", {0, "\\mathrel{\\vcentcolon\\mkern-1.2mu\\sim}"}},
        {"Colonsim", {0, "\\mathrel{\\dblcolon\\mkern-1.2mu\\sim}"}},
        {"coloncolonsim", {0, "\\mathrel{\\dblcolon\\mkern-1.2mu\\sim}"}},
        {"equalscolon", {0, "\\mathrel{=\\mkern-1.2mu\\vcentcolon}"}},
        {"equalscoloncolon", {0, "\\mathrel{=\\mkern-1.2mu\\dblcolon}"}},
        {"minuscolon", {0, "\\mathrel{\\mathrel{-}\\mkern-1.2mu\\vcentcolon}"}},
        {"minuscoloncolon", {0, "\\mathrel{\\mathrel{-}\\mkern-1.2mu\\dblcolon}"}},
        {"eqcolon", {0, "\\mathrel{\\mathrel{-}\\mkern-1.2mu\\vcentcolon}"}},
        {"Eqcolon", {0, "\\mathrel{\\mathrel{-}\\mkern-1.2mu\\dblcolon}"}},
        {"Eqqcolon", {0, "\\mathrel{=\\mkern-1.2mu\\dblcolon}"}},
        {"approxcolon", {0, "\\mathrel{\\approx\\mkern-1.2mu\\vcentcolon}"}},
        {"approxcoloncolon", {0, "\\mathrel{\\approx\\mkern-1.2mu\\dblcolon}"}},
        {"simcolon", {0, "\\mathrel{\\sim\\mkern-1.2mu\\vcentcolon}"}},
        {"simcoloncolon", {0, "\\mathrel{\\sim\\mkern-1.2mu\\dblcolon}"}},
        {"varinjlim", {0, "\\mathop{\\underrightarrow{\\mathrm{lim}}}\\limits"}},
        {"varprojlim", {0, "\\mathop{\\underleftarrow{\\mathrm{lim}}}\\limits"}},
        {"varliminf", {0, "\\mathop{\\underline{\\mathrm{lim}}}\\limits"}},
        {"varlimsup", {0, "\\mathop{\\overline{\\mathrm{lim}}}\\limits"}},
        {"Dagger", {0, "\\ddagger"}},
        {"angln", {0, "\\angl{n}"}},
        {"textcircled", {1, "\\raisebox{0em}{#1}"}},
        {"dbinom", {2, "{\\displaystyle\\binom{#1}{#2}}"}},
        {"tbinom", {2, "{\\textstyle\\binom{#1}{#2}}"}},
        {"dfrac", {2, "{\\displaystyle\\frac{#1}{#2}}"}},
        {"tfrac", {2, "{\\textstyle\\frac{#1}{#2}}"}},
        {"stackrel", {2, "\\mathrel{\\overset{#1}{#2}}"}},
        {"underbar", {1, "\\underline{#1}"}},
        {"bgroup", {0, "{"}},
        {"egroup", {0, "}"}},
        {"begingroup", {0, "{"}},
        {"endgroup", {0, "}"}},
        {"Coloneqq", {0, "\\mathrel{\\dblcolon\\mkern-1.2mu=}"}},
    };
    std::unordered_map<std::string, Macro> m;
    for (const auto& [name, def] : defs) {
      Macro mac;
      mac.nargs = def.first;
      mac.body = tokenize(def.second);
      m.emplace(name, std::move(mac));
    }
    return m;
  }();
  return table;
}

struct Dimension {
  double value = 0;  // in ems
  bool mu = false;
};

constexpr double kMaxLength = 1638.399999;  // ems, TeX's largest length at 10pt to the em

std::optional<double> unit_in_em(std::string_view unit) {
  static const std::pair<std::string_view, double> units[] = {
      {"em", 1.0}, {"ex", 0.431}, {"pt", 0.1}, {"px", 0.1}, {"bp", 0.1004}, {"pc", 1.2},
      {"mm", 0.2845}, {"cm", 2.845}, {"in", 7.227}, {"dd", 0.107}, {"cc", 1.284},
      {"sp", 0.1 / 65536}, {"nd", 0.107}, {"nc", 1.284}};
  for (const auto& [u, f] : units)
    if (u == unit) return f;
  return std::nullopt;
}

constexpr std::pair<std::string_view, std::uint32_t> kColours[] = {
    {"black", 0x000000FF}, {"white", 0xFFFFFFFF}, {"red", 0xFF0000FF}, {"green", 0x008000FF},
    {"blue", 0x0000FFFF}, {"cyan", 0x00FFFFFF}, {"magenta", 0xFF00FFFF}, {"yellow", 0xFFFF00FF},
    {"gray", 0x808080FF}, {"grey", 0x808080FF}, {"darkgray", 0x404040FF}, {"lightgray", 0xBFBFBFFF},
    {"brown", 0xBF8040FF}, {"lime", 0xBFFF00FF}, {"olive", 0x808000FF}, {"orange", 0xFF8000FF},
    {"pink", 0xFFBFBFFF}, {"purple", 0xBF0040FF}, {"teal", 0x008080FF}, {"violet", 0x800080FF},
};

}  // namespace

std::optional<std::uint32_t> parse_colour(std::string_view text) {
  for (const auto& [name, v] : kColours)
    if (name == text) return v;
  std::string_view hex = text;
  if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
  else if (hex.size() != 6) return std::nullopt;
  if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : hex) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = (v << 4) | unsigned(d);
    if (hex.size() == 3) v = (v << 4) | unsigned(d);
  }
  return (v << 8) | 0xFF;
}

namespace {

class Parser {
 public:
  Parser(std::string_view src, bool display) : lexer_(src), end_(src.size()), display_(display) {}

  NodeList parse_all() {
    std::optional<NodeList> tag;
    tag_slot_ = &tag;
    NodeList list = parse_list(false);
    Tok t = peek();
    if (t.type == Tok::Cmd && (t.name == "\\" || t.name == "newline")) {
      // Lines outside an environment: the formula becomes lines set flush left.
      Node arr = array_node();
      arr.rows.push_back({std::move(list)});
      arr.tags.push_back(take_tag(tag));
      while (peek().type == Tok::Cmd && (peek().name == "\\" || peek().name == "newline")) {
        if (next().name == "\\") skip_optional_dimension();
        arr.rows.push_back({parse_list(false)});
        arr.tags.push_back(take_tag(tag));
      }
      arr.align = "l";
      arr.flags = 1;
      arr.text = "lines";
      list = NodeList{std::move(arr)};
      t = peek();
    } else if (tag) {
      Node tagged;
      tagged.kind = NodeKind::Tagged;
      tagged.args.push_back(std::move(list));
      tagged.args.push_back(take_tag(tag));
      list = NodeList{std::move(tagged)};
    }
    if (t.type != Tok::End) unexpected(t);
    return list;
  }

 private:
  // Tokens macros may write for one formula: room for any real formula, and a stop well before
  // a macro that doubles its argument at every call takes the machine's memory.
  static constexpr std::size_t kExpansionBudget = 20000;
  // Atoms of one formula: about as many glyphs of text size (half an em by a line) as fill the
  // largest picture drawn.
  static constexpr std::size_t kAtomBudget = 20000;
  std::size_t atoms_ = 0;

  Lexer lexer_;             // the source's tokens not read yet
  std::vector<Tok> stack_;  // tokens put back or written by macros, read before the source's; last first
  std::size_t end_;
  bool display_ = false;
  std::size_t produced_ = 0;  // tokens written by macros so far
  // Where a \tag of the current line goes; none where a tag is not allowed.
  std::optional<NodeList>* tag_slot_ = nullptr;
  int expansions_ = 0;
  int cd_level_ = -1;  // the nesting of a commutative diagram's cells, where "@" starts an arrow
  int depth_ = 0;
  int left_depth_ = 0;
  bool text_mode_ = false;
  bool ligatures_ = true;  // text joins `` '' -- --- into quotes and dashes
  int dollars_ = 0;  // math inside text, ended by the next "$"
  std::unordered_map<std::string, Macro> macros_;

  [[noreturn]] static void fail(std::string msg, std::size_t pos) { throw ParseError{std::move(msg), pos}; }

  // Counts atoms as they are read: a formula with more than fit in the largest picture is refused
  // before the rest of it is read, made into nodes and laid out.
  void add_atoms(std::size_t n) {
    atoms_ += n;
    if (atoms_ > kAtomBudget)
      throw ParseError{fmt::format("the formula is too large to draw: more than {} atoms", kAtomBudget), std::nullopt};
  }

  [[noreturn]] void unexpected(const Tok& t) {
    if (t.type == Tok::End) fail("the formula ends too early", t.pos);
    if (t.is('}')) fail("unexpected \"}\"", t.pos);
    if (t.is('&')) fail("\"&\" outside of an array", t.pos);
    if (t.is(']')) fail("unexpected \"]\"", t.pos);
    if (t.cmd("right")) fail("\\right without \\left", t.pos);
    if (t.cmd("end")) fail("\\end without \\begin", t.pos);
    if (t.cmd("middle")) fail("\\middle outside of \\left and \\right", t.pos);
    if (t.cmd("\\")) fail("\"\\\\\" outside of an array", t.pos);
    if (t.type == Tok::Cmd) fail(fmt::format("unexpected \\{}", cut(t.name)), t.pos);
    fail("unexpected character", t.pos);
  }

  Tok raw_next() {
    if (stack_.empty()) {
      if (auto t = lexer_.next()) return std::move(*t);
      return Tok{Tok::End, 0, {}, end_};
    }
    Tok t = std::move(stack_.back());
    stack_.pop_back();
    return t;
  }

  const Macro* macro_for(const Tok& t) const {
    if (t.type != Tok::Cmd) return nullptr;
    if (auto it = macros_.find(t.name); it != macros_.end()) return &it->second;
    const auto& b = builtin_macros();
    if (auto it = b.find(t.name); it != b.end()) return &it->second;
    return nullptr;
  }

  // Reads one undelimited macro argument as tokens.
  std::vector<Tok> raw_argument(std::size_t pos) {
    Tok t = raw_next();
    while (t.type == Tok::Space) t = raw_next();
    if (t.type == Tok::End) fail("a command lacks an argument", pos);
    if (!t.is('{')) return {t};
    std::vector<Tok> out;
    int level = 1;
    for (;;) {
      Tok u = raw_next();
      if (u.type == Tok::End) fail("a \"{\" is never closed", t.pos);
      if (u.is('{')) ++level;
      if (u.is('}') && --level == 0) break;
      out.push_back(std::move(u));
      hold(out.size(), pos);
    }
    return out;
  }

  void expand(const Macro& m, const Tok& call) {
    if (++expansions_ > 2000) fail("macros expand without end", call.pos);
    std::vector<std::vector<Tok>> args;
    int first = 0;
    if (m.optional_default) {
      Tok t = raw_next();
      while (t.type == Tok::Space) t = raw_next();
      if (t.is('[')) {
        std::vector<Tok> a;
        for (;;) {
          Tok u = raw_next();
          if (u.type == Tok::End) fail("a \"[\" is never closed", t.pos);
          if (u.is(']')) break;
          a.push_back(u);
          hold(a.size(), call.pos);
        }
        args.push_back(std::move(a));
      } else {
        stack_.push_back(t);
        args.push_back(*m.optional_default);
      }
      first = 1;
    }
    for (int i = first; i < m.nargs; ++i) args.push_back(raw_argument(call.pos));
    auto parameter = [&](std::size_t i) -> std::optional<std::size_t> {
      if (m.body[i].is('#') && i + 1 < m.body.size() && m.body[i + 1].type == Tok::Chr &&
          m.body[i + 1].cp >= '1' && m.body[i + 1].cp <= '9')
        return m.body[i + 1].cp - '1';
      return std::nullopt;
    };
    // The expansion's length first, so that one over the budget is refused before it is made.
    std::size_t length = 0;
    for (std::size_t i = 0; i < m.body.size(); ++i) {
      if (auto k = parameter(i)) {
        length += *k < args.size() ? args[*k].size() : 0;
        ++i;
      } else {
        ++length;
      }
      spend(length, call.pos);
    }
    std::vector<Tok> out;
    out.reserve(length);
    for (std::size_t i = 0; i < m.body.size(); ++i) {
      if (auto k = parameter(i)) {
        if (*k < args.size()) out.insert(out.end(), args[*k].begin(), args[*k].end());
        ++i;
        continue;
      }
      Tok c = m.body[i];
      c.pos = call.pos;
      out.push_back(std::move(c));
    }
    push_expansion(std::move(out), call.pos);
  }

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

  void push_expansion(std::vector<Tok> out, std::size_t pos) {
    spend(out.size(), pos);
    produced_ += out.size();
    for (auto it = out.rbegin(); it != out.rend(); ++it) stack_.push_back(std::move(*it));
  }

  static NodeList take_tag(std::optional<NodeList>& tag) {
    NodeList out = tag ? std::move(*tag) : NodeList{};
    tag.reset();
    return out;
  }

  // The next token after macro expansion.
  Tok next() {
    for (;;) {
      Tok t = raw_next();
      if (const Macro* m = macro_for(t)) {
        // Expanding reads only tokens, never a definition, so the macro stays where it is.
        expand(*m, t);
        continue;
      }
      return t;
    }
  }

  Tok peek() {
    Tok t = next();
    stack_.push_back(t);
    return t;
  }

  void push_back(Tok t) { stack_.push_back(std::move(t)); }

  void skip_spaces() {
    Tok t = raw_next();
    while (t.type == Tok::Space) t = raw_next();
    push_back(std::move(t));
  }

  Tok next_nonspace() {
    skip_spaces();
    Tok t = next();
    while (t.type == Tok::Space) t = next();
    return t;
  }

  Tok peek_nonspace() {
    Tok t = next_nonspace();
    push_back(t);
    return t;
  }

  // The text of a braced argument read as plain characters (names, dimensions, colours).
  static void append_token(std::string& out, const Tok& u) {
    if (u.type == Tok::Cmd) {
      out += '\\';
      out += u.name;
    } else if (u.type == Tok::Space) {
      out += ' ';
    } else if (u.type == Tok::Verb || u.type == Tok::Url) {
      out += u.name;
    } else {
      append_utf8(out, u.cp);
    }
  }

  // The text of an argument read as plain characters (names, dimensions, colours): a braced
  // group, or a single token as TeX takes an unbraced argument.
  std::string string_argument(std::size_t pos) {
    Tok t = next_nonspace();
    if (!t.is('{')) {
      if (t.type == Tok::End || ends_list(t, false) || t.is('^') || t.is('_'))
        fail("a command lacks its braced argument", t.type == Tok::End ? pos : t.pos);
      std::string out;
      append_token(out, t);
      return out;
    }
    std::string out;
    int level = 1;
    for (;;) {
      Tok u = raw_next();
      if (u.type == Tok::End) fail("a \"{\" is never closed", t.pos);
      if (u.is('{')) ++level;
      if (u.is('}') && --level == 0) break;
      append_token(out, u);
    }
    return out;
  }

  static std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
  }

  Dimension dimension_from(std::string_view text, std::size_t pos) {
    std::string s;
    for (char c : text)
      if (c != ' ') s.push_back(c);
    std::size_t i = 0;
    double sign = 1;
    while (i < s.size() && (s[i] == '-' || s[i] == '+')) {
      if (s[i] == '-') sign = -sign;
      ++i;
    }
    std::size_t j = i;
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.' || s[j] == ',')) ++j;
    std::string num = s.substr(i, j - i);
    std::replace(num.begin(), num.end(), ',', '.');
    double v = 0;
    if (num.empty() || num == ".") fail(fmt::format("\"{}\" is not a length", cut(text)), pos);
    v = std::strtod(num.c_str(), nullptr);
    const std::string unit = s.substr(j);
    const bool mu = unit == "mu";
    auto f = mu ? std::optional<double>(1.0 / 18) : unit_in_em(unit);
    if (!f) fail(fmt::format("\"{}\" is not a length", cut(text)), pos);
    // TeX's own bound on a length, 16383.99999pt; anything past it only makes a picture no one
    // can allocate.
    if (!(v * *f <= kMaxLength))
      fail(fmt::format("the length \"{}\" is too large (at most 16383.99999pt)", cut(trim(std::string(text)))), pos);
    // In ems whatever the unit: mu is 1/18 em wherever a length stands.
    return {sign * v * *f, mu};
  }

  // A length given in braces or written out after the command (\kern-.1667em).
  Dimension dimension(std::size_t pos) {
    Tok t = peek_nonspace();
    if (t.is('{')) return dimension_from(string_argument(pos), t.pos);
    std::string s;
    next_nonspace();
    push_back(t);
    int letters = 0;
    for (;;) {
      Tok u = raw_next();
      if (u.type == Tok::Chr && (u.cp == '-' || u.cp == '+' || u.cp == '.' || u.cp == ',' ||
                                 (u.cp >= '0' && u.cp <= '9')) && letters == 0) {
        s.push_back(char(u.cp));
        continue;
      }
      if (u.type == Tok::Space && letters == 0) continue;
      if (u.type == Tok::Chr && is_letter(u.cp) && letters < 2) {
        s.push_back(char(u.cp));
        ++letters;
        if (letters == 2) break;
        continue;
      }
      push_back(u);
      break;
    }
    return dimension_from(s, t.pos);
  }

  void skip_optional_dimension() {
    Tok t = peek();
    if (t.is('[')) {
      next();
      std::string s;
      for (;;) {
        Tok u = raw_next();
        if (u.type == Tok::End) fail("a \"[\" is never closed", t.pos);
        if (u.is(']')) break;
        if (u.type == Tok::Chr) s.push_back(char(u.cp));
      }
      last_gap_ = dimension_from(s, t.pos).value;
    }
  }
  double last_gap_ = 0;

  static bool ends_list(const Tok& t, bool bracket) {
    if (t.type == Tok::End) return true;
    if (t.is('}') || t.is('&')) return true;
    if (bracket && t.is(']')) return true;
    return t.type == Tok::Cmd &&
           (t.name == "end" || t.name == "right" || t.name == "\\" || t.name == "middle" ||
            t.name == "newline" || t.name == "cr");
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
  NodeList parse_list(bool bracket, bool after_infix = false) {
    if (++depth_ > 200) fail("the formula nests too deeply", 0);
    NodeList list;
    for (;;) {
      Tok t = next();
      if (t.type == Tok::Space) {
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
      if (t.cmd("middle") && left_depth_ > 0) {
        Node n;
        n.kind = NodeKind::Middle;
        n.pos = t.pos;
        n.cp = delimiter(t.pos);
        list.push_back(std::move(n));
        continue;
      }
      if (ends_list(t, bracket) || (t.is('$') && dollars_ > 0 && !text_mode_) ||
          (t.is('@') && cd_level_ == depth_)) {
        push_back(t);
        break;
      }
      if (t.type == Tok::Cmd && infix(t, list, bracket, after_infix)) break;
      if (t.type == Tok::Cmd && switch_command(t, list, bracket, after_infix)) break;
      push_back(t);
      const std::size_t before = list.size();
      parse_atom(list);
      add_atoms(std::max<std::size_t>(1, list.size() - std::min(before, list.size())));
    }
    --depth_;
    return list;
  }

  // \over and its kin take everything before them in the group as the numerator.
  bool infix(const Tok& t, NodeList& list, bool bracket, bool after_infix) {
    const std::string& n = t.name;
    if (n != "over" && n != "atop" && n != "choose" && n != "brace" && n != "brack" && n != "above")
      return false;
    if (text_mode_) math_only(t);
    if (after_infix)
      fail(fmt::format("ambiguous \\{}: a group holds one fraction already; you need another {{ and }}", n), t.pos);
    Node f;
    f.kind = NodeKind::Frac;
    f.pos = t.pos;
    if (n == "above") f.thickness = dimension(t.pos).value;
    if (n == "atop" || n == "choose" || n == "brace" || n == "brack") f.thickness = 0;
    if (n == "choose") f.left = '(', f.right = ')';
    if (n == "brace") f.left = '{', f.right = '}';
    if (n == "brack") f.left = '[', f.right = ']';
    f.args.push_back(std::move(list));
    f.args.push_back(parse_list(bracket, true));
    list = NodeList{std::move(f)};
    return true;
  }

  [[noreturn]] void math_only(const Tok& t) {
    fail(fmt::format("\\{} is allowed only in math mode (missing $ inserted)", cut(t.name)), t.pos);
  }

  // Declarations that change the rest of the group: styles, sizes, alphabets, colour.
  bool switch_command(const Tok& t, NodeList& list, bool bracket, bool after_infix) {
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

  std::uint32_t colour_argument(std::size_t pos) {
    Tok t = peek_nonspace();
    const std::string name = trim(string_argument(pos));
    auto c = parse_colour(name);
    if (!c) fail(fmt::format("unknown colour \"{}\"", cut(name)), t.pos);
    return *c;
  }

  // A group's or a single token's nodes, as commands take their arguments.
  NodeList argument(std::size_t pos) {
    Tok t = next_nonspace();
    if (t.type == Tok::End || ends_list(t, false))
      fail("a command lacks an argument", t.type == Tok::End ? pos : t.pos);
    if (t.is('^') || t.is('_'))
      fail(fmt::format("\"{}\" cannot be a command's argument (missing {{ inserted)", char(t.cp)), t.pos);
    if (t.is('{')) {
      NodeList l = parse_list(false);
      expect_close(t);
      return l;
    }
    push_back(t);
    NodeList l;
    parse_nucleus(l);
    return l;
  }

  std::optional<NodeList> optional_argument() {
    Tok t = peek_nonspace();
    if (!t.is('[')) return std::nullopt;
    next_nonspace();
    NodeList l = parse_list(true);
    Tok c = next();
    if (!c.is(']')) fail("a \"[\" is never closed", t.pos);
    return l;
  }

  std::optional<std::string> optional_string() {
    Tok t = peek_nonspace();
    if (!t.is('[')) return std::nullopt;
    next_nonspace();
    std::string s;
    for (;;) {
      Tok u = raw_next();
      if (u.type == Tok::End) fail("a \"[\" is never closed", t.pos);
      if (u.is(']')) break;
      if (u.type == Tok::Chr) s.push_back(char(u.cp));
    }
    return s;
  }

  void expect_close(const Tok& open) {
    Tok c = next();
    if (!c.is('}')) {
      if (c.type == Tok::End) fail("a \"{\" is never closed", open.pos);
      unexpected(c);
    }
  }

  // One atom and its scripts.
  void parse_atom(NodeList& list) {
    const std::size_t before = list.size();
    parse_nucleus(list);
    // The superscript so far holds only primes, which a following ^ joins. Kept here, not in
    // the node, whose flags mean something else to boxes and phantoms.
    bool primes = false;
    for (;;) {
      Tok t = next();
      while (t.type == Tok::Space && !text_mode_) t = next();
      if (text_mode_ || !(t.is('^') || t.is('_') || t.is('\'') || t.cmd("limits") ||
                          t.cmd("nolimits") || t.cmd("displaylimits"))) {
        push_back(t);
        return;
      }
      if (list.size() == before) {
        Node empty;
        empty.kind = NodeKind::Group;
        empty.pos = t.pos;
        empty.args.emplace_back();
        list.push_back(std::move(empty));
      }
      Node& base = list.back();
      if (t.type == Tok::Cmd) {
        if (base.kind != NodeKind::Op) fail(fmt::format("\\{} follows no operator", cut(t.name)), t.pos);
        base.limits = t.name == "limits" ? 1 : t.name == "nolimits" ? 0 : -1;
        continue;
      }
      if (t.is('\'')) {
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
        primes = false;
        for (auto& n : arg) slot->push_back(std::move(n));
      } else {
        slot = std::move(arg);
      }
    }
  }

  char32_t delimiter(std::size_t pos) {
    Tok t = next_nonspace();
    if (t.type == Tok::Chr) {
      switch (t.cp) {
        case '.': return 0;
        case '(': case ')': case '[': case ']': case '|': case '/': case '<': case '>':
          return t.cp == '<' ? 0x27E8 : t.cp == '>' ? 0x27E9 : t.cp;
        default: break;
      }
      if (t.cp >= 0x80) return t.cp;
    }
    if (t.type == Tok::Cmd) {
      if (t.name == "backslash") return '\\';
      static const std::string_view extra[] = {"uparrow", "downarrow", "updownarrow", "Uparrow",
                                               "Downarrow", "Updownarrow", "vert", "Vert", "|",
                                               "lvert", "rvert", "lVert", "rVert"};
      auto s = find_symbol(t.name);
      if (s && (s->cls == AtomClass::Open || s->cls == AtomClass::Close ||
                std::find(std::begin(extra), std::end(extra), t.name) != std::end(extra)))
        return s->cp;
    }
    fail("a delimiter is missing or is not one", t.type == Tok::End ? pos : t.pos);
  }

  Node array_node() {
    Node a;
    a.kind = NodeKind::Array;
    return a;
  }

  // The cells of an environment up to its \end.
  // The cells of an environment up to its \end; `tags` when its lines may carry a \tag.
  void parse_rows(Node& arr, const std::string& env, std::size_t pos, bool tags) {
    std::vector<NodeList> row;
    std::string hrules;
    auto take_hlines = [&] {
      for (;;) {
        Tok t = peek_nonspace();
        if (t.cmd("hline") || t.cmd("hdashline")) {
          next_nonspace();
          hrules.push_back(t.name == "hline" ? '|' : ':');
          continue;
        }
        break;
      }
    };
    std::optional<NodeList>* const outer_slot = tag_slot_;
    std::optional<NodeList> tag;
    tag_slot_ = tags ? &tag : nullptr;
    take_hlines();
    arr.hrules.push_back(hrules);
    for (;;) {
      hrules.clear();
      NodeList cell = parse_list(false);
      if (arr.align_pairs && row.size() % 2 == 1) {
        Node empty;
        empty.kind = NodeKind::Group;
        empty.args.emplace_back();
        cell.insert(cell.begin(), std::move(empty));
      }
      row.push_back(std::move(cell));
      add_atoms(1);
      Tok t = next();
      if (t.is('&')) continue;
      if (t.cmd("\\") || t.cmd("cr") || t.cmd("newline")) {
        last_gap_ = 0;
        // Only \\ takes a space below the row; after \cr a "[" is the next row's.
        if (t.cmd("\\")) skip_optional_dimension();
        arr.rows.push_back(std::move(row));
        arr.tags.push_back(take_tag(tag));
        arr.row_gaps.push_back(last_gap_);
        row.clear();
        take_hlines();
        arr.hrules.push_back(hrules);
        Tok e = peek_nonspace();
        if (e.cmd("end")) {
          next_nonspace();
          break;
        }
        continue;
      }
      if (t.cmd("end")) {
        arr.rows.push_back(std::move(row));
        arr.tags.push_back(take_tag(tag));
        arr.row_gaps.push_back(0);
        arr.hrules.emplace_back();
        break;
      }
      if (t.type == Tok::End) fail(fmt::format("\\begin{{{}}} is never ended", cut(env)), pos);
      unexpected(t);
    }
    Tok name_tok = peek_nonspace();
    const std::string name = trim(string_argument(name_tok.pos));
    if (name != env) fail(fmt::format("\\begin{{{}}} ended by \\end{{{}}}", cut(env), cut(name)), name_tok.pos);
    // A last empty row after a closing \\ is not a row.
    if (arr.rows.size() > 1 && arr.rows.back().size() == 1 && arr.rows.back()[0].empty() &&
        arr.tags.back().empty()) {
      arr.rows.pop_back();
      arr.tags.pop_back();
      arr.row_gaps.pop_back();
      arr.hrules.pop_back();
    }
    if (arr.hrules.size() > arr.rows.size() + 1) arr.hrules.resize(arr.rows.size() + 1);
    tag_slot_ = outer_slot;
  }

  void column_spec(Node& arr, const std::string& spec, std::size_t pos) {
    arr.vrules.assign(1, std::string());
    for (char c : spec) {
      if (c == 'l' || c == 'c' || c == 'r') {
        arr.align.push_back(c);
        arr.vrules.emplace_back();
      } else if (c == '|' || c == ':') {
        arr.vrules.back().push_back(c);
      } else if (c != ' ') {
        fail(fmt::format("\"{}\" is not a column of an array", c), pos);
      }
    }
    if (arr.align.empty()) fail("an array has no columns", pos);
  }

  void environment(const Tok& begin, NodeList& list) {
    Tok name_tok = peek_nonspace();
    const std::string env = trim(string_argument(begin.pos));
    Node arr = array_node();
    arr.pos = begin.pos;
    char32_t left = 0, right = 0;
    std::string base = env;
    const bool star = !base.empty() && base.back() == '*';
    if (star) base.pop_back();
    // The environments that make a display of their own: TeX refuses them inside inline math.
    static const std::string_view displays[] = {"align", "gather", "equation", "multline",
                                                "split", "eqnarray", "alignat", "flalign"};
    const bool display_env = std::find(std::begin(displays), std::end(displays), base) != std::end(displays);
    if (display_env && !display_)
      fail(fmt::format("\\begin{{{}}} sets a display of its own and cannot stand in inline math", cut(env)), begin.pos);
    if (base == "CD") {
      list.push_back(cd_environment(begin));
      return;
    }
    const bool matrix = base == "matrix" || base == "pmatrix" || base == "bmatrix" ||
                        base == "Bmatrix" || base == "vmatrix" || base == "Vmatrix";
    if (matrix || base == "smallmatrix") {
      if (base == "pmatrix") left = '(', right = ')';
      if (base == "bmatrix") left = '[', right = ']';
      if (base == "Bmatrix") left = '{', right = '}';
      if (base == "vmatrix") left = right = '|';
      if (base == "Vmatrix") left = right = 0x2016;
      char a = 'c';
      if (star) {
        if (auto o = optional_string(); o && !o->empty()) a = (*o)[0];
      }
      arr.align = std::string(1, a);
      arr.flags = 1;  // every column takes the one alignment
      if (base == "smallmatrix") {
        arr.style = MathStyle::Script;
        arr.style_set = true;
        arr.col_sep = 0.556;
        arr.row_extra = -0.35;
      }
    } else if (base == "array" || base == "darray" || base == "subarray") {
      Tok spec_tok = peek_nonspace();
      column_spec(arr, trim(string_argument(begin.pos)), spec_tok.pos);
      if (base == "darray") arr.style = MathStyle::Display, arr.style_set = true;
      if (base == "subarray") arr.style = MathStyle::Script, arr.style_set = true, arr.col_sep = 0;
    } else if (base == "cases" || base == "dcases" || base == "rcases" || base == "drcases") {
      arr.align = "ll";
      arr.col_sep = 1.0;
      if (base == "dcases" || base == "drcases") arr.style = MathStyle::Display, arr.style_set = true;
      if (base[0] == 'r' || base[1] == 'r') right = '}';
      else left = '{';
      arr.flags = 2;  // the case table: columns sit at the left and the rows a little apart
    } else if (base == "aligned" || base == "align" || base == "split" || base == "alignat" ||
               base == "alignedat" || base == "eqnarray") {
      if (base == "alignat" || base == "alignedat") string_argument(begin.pos);
      arr.align = "rl";
      arr.align_pairs = true;
      arr.style = MathStyle::Display;
      arr.style_set = true;
      arr.row_extra = 0.3;
      arr.flags = 3;
    } else if (base == "gathered" || base == "gather" || base == "equation" || base == "multline") {
      arr.align = "c";
      arr.style = MathStyle::Display;
      arr.style_set = true;
      arr.row_extra = 0.3;
      arr.flags = 1;
    } else {
      fail(fmt::format("unknown environment \"{}\"", cut(env)), name_tok.pos);
    }
    parse_rows(arr, env, begin.pos, display_env && base != "split");
    if (arr.flags == 3) {
      std::size_t cols = 0;
      for (auto& r : arr.rows) cols = std::max(cols, r.size());
      arr.align.clear();
      for (std::size_t i = 0; i < cols; ++i) arr.align.push_back(i % 2 == 0 ? 'r' : 'l');
    }
    if (left || right) {
      Node lr;
      lr.kind = NodeKind::LeftRight;
      lr.pos = begin.pos;
      lr.left = left;
      lr.right = right;
      lr.args.push_back(NodeList{std::move(arr)});
      list.push_back(std::move(lr));
    } else {
      list.push_back(std::move(arr));
    }
  }

  // A commutative diagram: rows of objects with horizontal arrows between them (@>>>, @<<<, @=),
  // and rows of vertical arrows (@VVV, @AAA, @|) under the objects; @. leaves a place empty.
  Node cd_environment(const Tok& begin) {
    struct Part {
      NodeList object;  // the object before the arrow
      char arrow = 0;   // 0 after the last object
      Node node;
    };
    Node arr = array_node();
    arr.pos = begin.pos;
    arr.align = "c";
    arr.flags = 1;
    arr.col_sep = 0.3;
    arr.row_extra = 0.2;
    for (bool last = false; !last;) {
      std::vector<Part> parts;
      for (;;) {
        Part part;
        const int outer = cd_level_;
        cd_level_ = depth_ + 1;
        part.object = parse_list(false);
        cd_level_ = outer;
        Tok t = next();
        if (t.is('@')) {
          part.arrow = cd_arrow(t, part.node);
          parts.push_back(std::move(part));
          add_atoms(1);
          continue;
        }
        parts.push_back(std::move(part));
        if (t.cmd("\\")) {
          skip_optional_dimension();
          break;
        }
        if (t.cmd("end")) {
          last = true;
          break;
        }
        if (t.type == Tok::End) fail("\\begin{CD} is never ended", begin.pos);
        unexpected(t);
      }
      // A row of only vertical arrows puts them under the objects; any other row alternates
      // objects and the arrows between them.
      bool vertical_row = false, horizontal = false, objects = false;
      for (const auto& p : parts) {
        vertical_row |= p.arrow == 'V' || p.arrow == 'A' || p.arrow == '|';
        horizontal |= p.arrow == '>' || p.arrow == '<' || p.arrow == '=';
        objects |= !p.object.empty();
      }
      vertical_row = vertical_row && !horizontal && !objects;
      std::vector<NodeList> row;
      for (auto& p : parts) {
        if (!vertical_row) row.push_back(std::move(p.object));
        if (!p.arrow) continue;
        row.push_back(p.arrow == '.' ? NodeList{} : NodeList{std::move(p.node)});
        if (vertical_row) row.emplace_back();
      }
      while (!row.empty() && row.back().empty()) row.pop_back();
      arr.rows.push_back(std::move(row));
      arr.row_gaps.push_back(last_gap_);
      last_gap_ = 0;
    }
    Tok name_tok = peek_nonspace();
    const std::string name = trim(string_argument(name_tok.pos));
    if (name != "CD") fail(fmt::format("\\begin{{CD}} ended by \\end{{{}}}", cut(name)), name_tok.pos);
    if (arr.rows.size() > 1 && arr.rows.back().empty()) {
      arr.rows.pop_back();
      arr.row_gaps.pop_back();
    }
    arr.hrules.assign(arr.rows.size() + 1, std::string());
    return arr;
  }

  // The arrow after an "@" of a diagram, with its two labels where it has them.
  char cd_arrow(const Tok& at, Node& n) {
    Tok k = raw_next();
    const char kind = k.type == Tok::Chr && k.cp < 0x80 ? char(k.cp) : 0;
    if (!kind || std::string_view("><VA=|.").find(kind) == std::string_view::npos)
      fail("\"@\" in a diagram is not followed by an arrow (one of > < V A = | .)", at.pos);
    n.kind = NodeKind::Stack;
    n.pos = at.pos;
    n.cls = AtomClass::Rel;
    n.stretchy = true;
    n.args.emplace_back();
    const bool labelled = kind == '>' || kind == '<' || kind == 'V' || kind == 'A';
    n.args.push_back(labelled ? cd_label(kind, at.pos) : NodeList{});
    n.args.push_back(labelled ? cd_label(kind, at.pos) : NodeList{});
    n.flags = kind == 'V' || kind == 'A' || kind == '|' ? 1 : 0;
    n.cp = kind == '>' ? 0x2192 : kind == '<' ? 0x2190 : kind == 'V' ? 0x2193 : kind == 'A' ? 0x2191
         : kind == '|' ? 0x2016 : '=';
    n.size = 2.5;  // horizontal arrows are at least this long, in ems
    return kind;
  }

  // A label of a diagram's arrow: math up to the next copy of the arrow's letter.
  NodeList cd_label(char kind, std::size_t pos) {
    std::vector<Tok> toks;
    int level = 0;
    for (;;) {
      Tok u = raw_next();
      if (u.type == Tok::End) fail(fmt::format("an arrow of a diagram lacks its closing \"{}\"", kind), pos);
      if (u.is('{')) ++level;
      if (u.is('}')) --level;
      if (level < 0) fail(fmt::format("an arrow of a diagram lacks its closing \"{}\"", kind), pos);
      if (level == 0 && u.is(char32_t(kind))) break;
      toks.push_back(std::move(u));
      add_atoms(1);
    }
    // Read the label as a group of its own, closed by a brace put after it.
    Tok close{Tok::Chr, '}', {}, pos};
    stack_.push_back(close);
    for (auto it = toks.rbegin(); it != toks.rend(); ++it) stack_.push_back(std::move(*it));
    NodeList label = parse_list(false);
    expect_close(close);
    return label;
  }

  Node text_node(Variant v, std::size_t pos) {
    Tok t = next_nonspace();
    if (t.type == Tok::End) fail("a command lacks an argument", pos);
    const bool was = text_mode_, had_ligatures = ligatures_;
    text_mode_ = true;
    // Typewriter text shows every character as typed, as TeX's typewriter fonts do.
    ligatures_ = v != Variant::Monospace;
    NodeList body;
    if (t.is('{')) {
      body = parse_list(false);
      expect_close(t);
    } else {
      push_back(t);
      parse_nucleus(body);
    }
    text_mode_ = was;
    ligatures_ = had_ligatures;
    Node n = wrap(NodeKind::Text, std::move(body), pos);
    n.variant = v;
    return n;
  }

  // Macro definitions: \def\name#1#2{body}, \newcommand{\name}[n][default]{body}, \let\a=\b.
  bool definition(const Tok& t) {
    const std::string& n = t.name;
    if (n == "def" || n == "gdef" || n == "edef" || n == "xdef") {
      Tok name = raw_next();
      while (name.type == Tok::Space) name = raw_next();
      if (name.type != Tok::Cmd) fail("\\def needs a command name", name.type == Tok::End ? t.pos : name.pos);
      Macro m;
      for (;;) {
        Tok u = raw_next();
        if (u.is('#')) {
          Tok d = raw_next();
          if (d.type != Tok::Chr || d.cp != char32_t('1' + m.nargs))
            fail("the parameters of \\def are not numbered in order", d.pos);
          ++m.nargs;
          continue;
        }
        if (u.is('{')) {
          push_back(u);
          break;
        }
        if (u.type == Tok::Space) continue;
        fail("\\def takes only numbered parameters", u.type == Tok::End ? t.pos : u.pos);
      }
      m.body = raw_argument(t.pos);
      macros_[name.name] = std::move(m);
      return true;
    }
    if (n == "newcommand" || n == "renewcommand" || n == "providecommand") {
      Tok name = raw_next();
      while (name.type == Tok::Space) name = raw_next();
      if (name.is('{')) {
        Tok inner = raw_next();
        Tok close = raw_next();
        if (inner.type != Tok::Cmd || !close.is('}'))
          fail(fmt::format("\\{} needs a command name", n), name.pos);
        name = inner;
      }
      if (name.type != Tok::Cmd) fail(fmt::format("\\{} needs a command name", n), name.type == Tok::End ? t.pos : name.pos);
      const bool exists = macro_for(name) || find_symbol(name.name) || known_command(name.name);
      if (n == "newcommand" && exists)
        fail(fmt::format("\\{} is already defined", cut(name.name)), name.pos);
      if (n == "renewcommand" && !exists)
        fail(fmt::format("\\{} is not defined yet", cut(name.name)), name.pos);
      Macro m;
      if (auto count = optional_string()) {
        m.nargs = std::atoi(count->c_str());
        if (m.nargs < 0 || m.nargs > 9) fail("a command takes at most 9 arguments", name.pos);
        Tok o = raw_next();
        while (o.type == Tok::Space) o = raw_next();
        if (o.is('[')) {
          std::vector<Tok> def;
          for (;;) {
            Tok u = raw_next();
            if (u.type == Tok::End) fail("a \"[\" is never closed", o.pos);
            if (u.is(']')) break;
            def.push_back(u);
            hold(def.size(), o.pos);
          }
          m.optional_default = std::move(def);
        } else {
          push_back(o);
        }
      }
      m.body = raw_argument(t.pos);
      if (!(n == "providecommand" && exists)) macros_[name.name] = std::move(m);
      return true;
    }
    if (n == "let" || n == "futurelet") {
      Tok name = raw_next();
      while (name.type == Tok::Space) name = raw_next();
      if (name.type == Tok::End) fail("\\let needs a name", t.pos);
      Tok v = raw_next();
      while (v.type == Tok::Space) v = raw_next();
      if (n == "let" && v.is('=')) {
        v = raw_next();
        if (v.type == Tok::Space) v = raw_next();
      }
      if (n == "futurelet") {
        Tok after = raw_next();
        push_back(after);
        push_back(v);
        v = after;
      }
      if (v.type == Tok::End) fail("\\let needs a value", t.pos);
      Macro m;
      m.body = {v};
      const std::string key = name.type == Tok::Cmd ? name.name : std::string();
      if (name.type == Tok::Cmd) macros_[key] = std::move(m);
      return true;
    }
    return false;
  }

  static bool known_command(std::string_view name) {
    static const std::string_view names[] = {"frac", "sqrt", "text", "left", "right", "over", "begin", "end"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names) ||
           find_big_operator(name) || find_named_operator(name) || find_accent(name);
  }

  // The character text shows for `c` and the characters after it, as TeX's text fonts join them:
  // quotes turn curly and doubled, two and three hyphens become the en and em dash.
  char32_t text_ligature(char32_t c) {
    auto take = [&](char32_t want) {
      Tok u = raw_next();
      if (u.is(want)) return true;
      push_back(std::move(u));
      return false;
    };
    if (c == '`') return take('`') ? 0x201C : 0x2018;
    if (c == '\'') return take('\'') ? 0x201D : 0x2019;
    if (c == '-' && take('-')) return take('-') ? 0x2014 : 0x2013;
    return c;
  }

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
  void parse_nucleus(NodeList& list) {
    Tok t = next_nonspace();
    if (t.type == Tok::Verb || t.type == Tok::Url) {
      list.push_back(verbatim(t));
      return;
    }
    if (t.type == Tok::Chr) {
      char32_t c = t.cp;
      if (c == '{') {
        NodeList body = parse_list(false);
        expect_close(t);
        if (text_mode_) {
          for (auto& n : body) list.push_back(std::move(n));
          return;
        }
        list.push_back(wrap(NodeKind::Group, std::move(body), t.pos));
        return;
      }
      if (c == '}' || c == '&') unexpected(t);
      if (c == '#') fail("a macro parameter outside of a definition", t.pos);
      if (c == '^' || c == '_') {
        if (text_mode_) fail(fmt::format("\"{}\" is allowed only in math mode (missing $ inserted)", char(c)), t.pos);
        push_back(t);
        Node empty = wrap(NodeKind::Group, {}, t.pos);
        list.push_back(std::move(empty));
        return;
      }
      if (c == '$') {
        if (!text_mode_) fail("\"$\" inside a formula", t.pos);
        text_mode_ = false;
        ++dollars_;
        NodeList body;
        for (;;) {
          Tok u = peek();
          if (u.is('$')) {
            next();
            break;
          }
          if (u.type == Tok::End) fail("a \"$\" is never closed", t.pos);
          NodeList part = parse_list(false);
          for (auto& n : part) body.push_back(std::move(n));
          Tok e = peek();
          if (!e.is('$')) unexpected(e);
        }
        text_mode_ = true;
        --dollars_;
        Node math = wrap(NodeKind::Group, std::move(body), t.pos);
        math.flags = 1;  // math again inside text
        list.push_back(std::move(math));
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
      if (c == '-') c = 0x2212;
      if (c == '*') c = 0x2217;
      if (c == '\'') c = 0x2032;
      if (c == '<' || c == '>' || c == '|' || c == '/' || c == '.' || c == '"' || c == '@' ||
          std::isalnum(static_cast<int>(c < 0x80 ? c : 0)) || c >= 0x80 || c == '+' || c == '=' ||
          c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == ';' || c == ':' || c == '!' ||
          c == '?' || c == 0x2212 || c == 0x2217 || c == 0x2032 || c == '`') {
        list.push_back(symbol(c, char_class(c), t.pos));
        return;
      }
      fail("unexpected character", t.pos);
    }
    if (t.type != Tok::Cmd) unexpected(t);
    command(t, list);
  }

  void command(const Tok& t, NodeList& list) {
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

  using Handler = void (Parser::*)(const Tok&, NodeList&);

  static const std::unordered_map<std::string_view, Handler>& handlers() {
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

  static constexpr std::pair<std::string_view, double> kSpaces[] = {
      {",", 3.0 / 18}, {"thinspace", 3.0 / 18}, {":", 4.0 / 18}, {">", 4.0 / 18},
      {"medspace", 4.0 / 18}, {";", 5.0 / 18}, {"thickspace", 5.0 / 18}, {"!", -3.0 / 18},
      {"negthinspace", -3.0 / 18}, {"negmedspace", -4.0 / 18}, {"negthickspace", -5.0 / 18},
      {" ", 0.3333}, {"space", 0.3333}, {"nobreakspace", 0.3333}, {"quad", 1.0},
      {"qquad", 2.0}, {"enspace", 0.5}, {"enskip", 0.5}};
  static constexpr std::string_view kIgnored[] = {
      "relax", "nonumber", "notag", "allowbreak", "nobreak", "DOTSB", "DOTSI", "DOTSX", "show",
      "expandafter", "noexpand", "displaylimits", "hfill", "hfil", "empty_", "protect"};
  static constexpr std::pair<std::string_view, char32_t> kTextAccents[] = {
      {"'", 0x301}, {"`", 0x300}, {"^", 0x302}, {"~", 0x303}, {"=", 0x304}, {".", 0x307},
      {"\"", 0x308}, {"H", 0x30B}, {"u", 0x306}, {"v", 0x30C}, {"r", 0x30A}, {"c", 0xB8}};

  // Letters of text that have a command of their own: dotless i and j and the ligatures.
  static std::optional<char32_t> text_letter(std::string_view name) {
    static constexpr std::pair<std::string_view, char32_t> letters[] = {
        {"i", 0x131}, {"j", 0x237}, {"ae", 0xE6}, {"AE", 0xC6}, {"oe", 0x153}, {"OE", 0x152},
        {"o", 0xF8}, {"O", 0xD8}, {"ss", 0xDF}, {"l", 0x142}, {"L", 0x141}, {"aa", 0xE5},
        {"AA", 0xC5}, {"textdollar", '$'}};
    for (const auto& [n, cp] : letters)
      if (n == name) return cp;
    return std::nullopt;
  }

  // Commands that also work in text (inside \text, \fbox, \colorbox, \rlap and their kin).
  static bool allowed_in_text(std::string_view name) {
    static constexpr std::string_view names[] = {
        "text", "textrm", "textnormal", "textup", "textmd", "textbf", "textit", "textsf",
        "texttt", "emph", "hbox", "mbox", "url", "href", "underline", "fbox", "colorbox",
        "fcolorbox", "textcolor", "phantom", "hphantom", "vphantom", "smash", "raisebox", "rule",
        "htmlClass", "htmlId", "htmlStyle", "htmlData", "message", "errmessage", "hspace", "kern",
        "hskip", "cancel", "bcancel", "xcancel", "sout", "llap", "rlap", "clap", "S", "sect", "P",
        "pounds", "copyright", "textcopyright", "textregistered", "dag", "ddag", "checkmark",
        "maltese", "yen", "degree", "boxed", "#", "$", "%", "&", "_", "ldots", "dots", "lq", "rq",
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

  // Whether math knows the command, so that text refuses it for being math rather than unknown.
  static bool known_in_math(std::string_view name) {
    return find_symbol(name) || find_big_operator(name) || find_named_operator(name) ||
           find_accent(name) || handlers().contains(name) || name == "mkern" ||
           (name.size() > 1 && name[0] == 'x' && name.find("arrow") != std::string_view::npos);
  }

  bool text_command(const Tok& t, NodeList& list) {
    static const std::pair<std::string_view, char32_t> chars[] = {
        {"textbackslash", '\\'}, {"textasciitilde", '~'}, {"textasciicircum", '^'},
        {"textunderscore", '_'}, {"textbar", '|'}, {"textless", '<'}, {"textgreater", '>'},
        {"textendash", 0x2013}, {"textemdash", 0x2014}, {"ldots", 0x2026}, {"dots", 0x2026},
        {"{", '{'}, {"}", '}'}};
    for (const auto& [n, cp] : chars)
      if (n == t.name) {
        list.push_back(symbol(cp, AtomClass::Ord, t.pos));
        return true;
      }
    return false;
  }

  void cmd_frac(const Tok& t, NodeList& list) {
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

  void cmd_genfrac(const Tok& t, NodeList& list) {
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

  void cmd_sqrt(const Tok& t, NodeList& list) {
    Node n;
    n.kind = NodeKind::Sqrt;
    n.pos = t.pos;
    auto degree = optional_argument();
    n.args.push_back(argument(t.pos));
    if (degree) n.args.push_back(std::move(*degree));
    list.push_back(std::move(n));
  }

  void cmd_left(const Tok& t, NodeList& list) {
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

  void cmd_big(const Tok& t, NodeList& list) {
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

  void cmd_font(const Tok& t, NodeList& list) {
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

  void cmd_text(const Tok& t, NodeList& list) {
    Variant v = Variant::Upright;
    if (t.name == "textbf") v = Variant::Bold;
    if (t.name == "textit" || t.name == "emph") v = Variant::Italic;
    if (t.name == "textsf") v = Variant::SansSerif;
    if (t.name == "texttt" || t.name == "url") v = Variant::Monospace;
    if (t.name == "url" && peek_nonspace().type == Tok::Url) {
      list.push_back(verbatim(next_nonspace()));
      return;
    }
    list.push_back(text_node(v, t.pos));
  }

  void cmd_line(const Tok& t, NodeList& list) {
    Node n = wrap(NodeKind::Line, argument(t.pos), t.pos);
    n.under = t.name == "underline";
    list.push_back(std::move(n));
  }

  void cmd_box(const Tok& t, NodeList& list) {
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

  void cmd_textcolor(const Tok& t, NodeList& list) {
    Node n;
    n.kind = NodeKind::Colour;
    n.pos = t.pos;
    n.colour = colour_argument(t.pos);
    n.args.push_back(argument(t.pos));
    list.push_back(std::move(n));
  }

  void cmd_cancel(const Tok& t, NodeList& list) {
    Node n = wrap(NodeKind::Cancel, argument(t.pos), t.pos);
    n.flags = t.name == "cancel" ? 0 : t.name == "bcancel" ? 1 : t.name == "xcancel" ? 2 : 3;
    list.push_back(std::move(n));
  }

  void cmd_not(const Tok& t, NodeList& list) {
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

  void cmd_opname(const Tok& t, NodeList& list) {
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

  void cmd_class(const Tok& t, NodeList& list) {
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

  void cmd_phantom(const Tok& t, NodeList& list) {
    Node n = wrap(NodeKind::Phantom, argument(t.pos), t.pos);
    n.flags = t.name == "hphantom" ? 1 : t.name == "vphantom" ? 2 : 0;
    list.push_back(std::move(n));
  }

  void cmd_smash(const Tok& t, NodeList& list) {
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

  // \mathllap and its kin lap math; \llap, \rlap and \clap lap text, as in TeX.
  void cmd_lap(const Tok& t, NodeList& list) {
    const bool math = t.name.starts_with("math");
    Node n = wrap(NodeKind::Lap, math ? argument(t.pos) : NodeList{text_node(Variant::Upright, t.pos)}, t.pos);
    const std::string_view side = std::string_view(t.name).substr(math ? 4 : 0);
    n.flags = side == "llap" ? 0 : side == "rlap" ? 1 : 2;
    list.push_back(std::move(n));
  }

  // An equation's tag: text in parentheses (none for \tag*), set at the right of its line.
  void cmd_tag(const Tok& t, NodeList&) {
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

  static Node char_node(char32_t cp, std::size_t pos) {
    Node n;
    n.kind = NodeKind::Char;
    n.cp = cp;
    n.pos = pos;
    return n;
  }

  // \Set and \Braket: growing delimiters whose bars grow with them (the first bar of a set, every
  // bar of a bracket).
  void cmd_braket(const Tok& t, NodeList&) {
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

  // \overbracket and \underbracket with their optional rule thickness and bracket height.
  void cmd_bracket(const Tok& t, NodeList& list) {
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

  // The characters of \verb, or of an address shown by \url, set as typewriter text.
  Node verbatim(const Tok& t) {
    NodeList body;
    for (std::size_t at = 0; at < t.name.size();) {
      add_atoms(1);
      const char32_t c = decode_utf8(t.name, at, t.pos);
      if (c == ' ' && !t.cp) {
        Node sp = space(0.525, t.pos);
        sp.flags = 1;
        body.push_back(std::move(sp));
      } else {
        body.push_back(char_node(c == ' ' ? 0x2423 : c, t.pos));
      }
    }
    Node n = wrap(NodeKind::Text, std::move(body), t.pos);
    n.variant = Variant::Monospace;
    return n;
  }

  void cmd_raisebox(const Tok& t, NodeList& list) {
    Dimension d = dimension(t.pos);
    Node n = wrap(NodeKind::Raise, NodeList{text_node(Variant::Upright, t.pos)}, t.pos);
    n.size = d.value;
    list.push_back(std::move(n));
  }

  void cmd_vcenter(const Tok& t, NodeList& list) {
    Node n = wrap(NodeKind::Raise, argument(t.pos), t.pos);
    n.flags = 1;
    list.push_back(std::move(n));
  }

  void cmd_rule(const Tok& t, NodeList& list) {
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

  void cmd_stack(const Tok& t, NodeList& list) {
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

  void cmd_substack(const Tok& t, NodeList& list) {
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

  void cmd_choice(const Tok& t, NodeList& list) {
    Node n;
    n.kind = NodeKind::Choice;
    n.pos = t.pos;
    for (int i = 0; i < 4; ++i) n.args.push_back(argument(t.pos));
    list.push_back(std::move(n));
  }

  void cmd_second(const Tok& t, NodeList& list) {
    if (peek_nonspace().type == Tok::Url) next_nonspace();
    else string_argument(t.pos);
    list.push_back(wrap(NodeKind::Group, argument(t.pos), t.pos));
  }

  void cmd_message(const Tok& t, NodeList&) {
    const std::string text = string_argument(t.pos);
    if (t.name == "errmessage") fail(cut(text), t.pos);
  }

  void cmd_angl(const Tok& t, NodeList& list) {
    Node n = wrap(NodeKind::Boxed, argument(t.pos), t.pos);
    n.flags = t.name == "angl" ? 2 : 3;
    list.push_back(std::move(n));
  }

  void cmd_kern(const Tok& t, NodeList& list) {
    if (t.name == "hspace") {
      Tok s = peek_nonspace();
      if (s.is('*')) next_nonspace();
    }
    Dimension d = dimension(t.pos);
    list.push_back(space(d.value, t.pos, d.mu));
  }

  bool xarrow(const Tok& t, NodeList& list) {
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
};

}  // namespace

Outcome<NodeList> parse(std::string_view tex, bool display) {
  try {
    Parser p(tex, display);
    return p.parse_all();
  } catch (const ParseError& e) {
    return tl::unexpected(Failure{e.message, e.pos});
  } catch (const std::bad_alloc&) {
    return tl::unexpected(out_of_memory());
  } catch (const std::length_error&) {
    return tl::unexpected(out_of_memory());
  }
}

}  // namespace orv_texmath
