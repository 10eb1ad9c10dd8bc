// Macros: the builtin ones, their expansion, and definitions with \def, \newcommand and \let.
#include <orv_texmath/parser_internal.hpp>

namespace orv_texmath::parsing {

// Expands macro calls into tokens and records new macros as the parser meets their definitions.
// The builtin bodies are TeX source, split into tokens once, on first use. A call collects its
// arguments from the raw token stream, puts them into the body and pushes the result onto stack_,
// so the next read meets the expansion and macros inside it expand in turn. Definitions read the
// same raw stream and store into macros_. The counters expansions_ and produced_ run across calls,
// so nested and repeated macros draw on one allowance.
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
        {"Coloneqq", {0, "\\mathrel{\\dblcolon\\mkern-1.2mu=}"}},
        // No font has the struck forms; the relation is drawn with a slash over it.
        {"nsubseteqq", {0, "\\not\\subseteqq"}},
        {"nsupseteqq", {0, "\\not\\supseteqq"}},
    };
    std::unordered_map<std::string, Macro> m;
    for (const auto& [name, def] : defs) {
      Macro mac;
      mac.nargs = def.first;
      // The body is split here so that a call copies tokens and never reads TeX source again. The
      // count must cover the highest #n in the body, since expand drops a parameter that has no
      // argument.
      mac.body = tokenize(def.second);
      // emplace keeps the entry already there, so a name listed twice would have its first
      // definition.
      m.emplace(name, std::move(mac));
    }
    return m;
  }();
  return table;
}

// Reads one macro argument without interpreting it: either a single token, or a braced group
// stripped of its outer braces. The group {a{b}c} gives the five tokens a { b } c.
std::vector<Token> Parser::raw_argument(std::size_t pos) {
  Token t = raw_next();
  while (t.type == Token::Space) t = raw_next();
  if (t.type == Token::End) fail("a command lacks an argument", pos);
  if (!t.is('{')) return {t};
  std::vector<Token> out;
  int level = 1;
  for (;;) {
    Token u = raw_next();
    if (u.type == Token::End) fail("a \"{\" is never closed", t.pos);
    if (u.is('{')) ++level;
    // The level falls only on a closing brace. The one that brings it to zero ends the group and
    // is not stored, while inner braces are kept so that the argument still nests properly.
    if (u.is('}') && --level == 0) break;
    out.push_back(std::move(u));
    hold(out.size(), pos);
  }
  return out;
}

// Works in three steps: gather the arguments, measure the result, then build it and hand it to
// push_expansion. The measuring and building loops must treat parameters alike, or the checked
// length would not be the built one.
void Parser::expand(const Macro& m, const Token& call) {
  // A macro like \def\a{\a} puts back just one token per call, and this count ends it however
  // small its expansions are.
  if (++expansions_ > kExpansionLimit)
    fail(fmt::format("macros are called more than {} times", kExpansionLimit),
         call.pos);
  std::vector<std::vector<Token>> args;
  int first = 0;
  if (m.optional_default) {
    Token t = raw_next();
    while (t.type == Token::Space) t = raw_next();
    if (t.is('[')) {
      std::vector<Token> a;
      for (;;) {
        Token u = raw_next();
        if (u.type == Token::End) fail("a \"[\" is never closed", t.pos);
        if (u.is(']')) break;
        a.push_back(u);
        hold(a.size(), call.pos);
      }
      args.push_back(std::move(a));
    } else {
      // The token belongs to what follows, so it goes back to be read as the next argument, and #1
      // takes the default.
      stack_.push_back(t);
      args.push_back(*m.optional_default);
    }
    // The optional argument counts in nargs and is already args[0]. A macro of two arguments with
    // a default therefore reads one more here.
    first = 1;
  }
  for (int i = first; i < m.nargs; ++i) args.push_back(raw_argument(call.pos));
  // Gives the zero-based argument index when a # followed by a digit from 1 to 9 stands at i, so
  // #2 gives 1. Any other # is copied like an ordinary token.
  auto parameter = [&](std::size_t i) -> std::optional<std::size_t> {
    if (m.body[i].is('#') && i + 1 < m.body.size() && m.body[i + 1].type == Token::Character &&
        m.body[i + 1].cp >= '1' && m.body[i + 1].cp <= '9')
      return m.body[i + 1].cp - '1';
    return std::nullopt;
  };
  // The expansion's length first, so that one over the budget is refused before it is made.
  std::size_t length = 0;
  // For \bra{a+b} the sum is 1 for \langle, 3 for the argument and 1 for the bar, so 5. The check
  // runs at each step, so a body repeating a long argument stops at the first step past the limit.
  for (std::size_t i = 0; i < m.body.size(); ++i) {
    if (auto k = parameter(i)) {
      length += *k < args.size() ? args[*k].size() : 0;
      ++i;
    } else {
      ++length;
    }
    spend(length, call.pos);
  }
  std::vector<Token> out;
  out.reserve(length);
  for (std::size_t i = 0; i < m.body.size(); ++i) {
    if (auto k = parameter(i)) {
      // A parameter beyond the arguments given, such as #3 with two of them, leaves nothing
      // behind. The extra step of i passes over its digit.
      if (*k < args.size()) out.insert(out.end(), args[*k].begin(), args[*k].end());
      ++i;
      continue;
    }
    Token c = m.body[i];
    // Body tokens take the place of the call, so that an error in the expansion points into the
    // formula being read. Argument tokens keep their own positions.
    c.pos = call.pos;
    out.push_back(std::move(c));
  }
  push_expansion(std::move(out), call.pos);
}

void Parser::push_expansion(std::vector<Token> out, std::size_t pos) {
  spend(out.size(), pos);
  produced_ += out.size();
  // The back of stack_ is read first, so the tokens go on in reverse: a b c is pushed as c, b, a.
  for (auto it = out.rbegin(); it != out.rend(); ++it) stack_.push_back(std::move(*it));
}

// Handles a definition completely, arguments included, and returns true. For any other command it
// returns false before reading a token.
bool Parser::definition(const Token& t) {
  const std::string& n = t.name;
  if (n == "def" || n == "gdef" || n == "edef" || n == "xdef") {
    Token name = raw_next();
    while (name.type == Token::Space) name = raw_next();
    if (name.type != Token::Command) fail("\\def needs a command name", name.type == Token::End ? t.pos : name.pos);
    Macro m;
    for (;;) {
      Token u = raw_next();
      if (u.is('#')) {
        Token d = raw_next();
        // The next parameter must carry the number after the last: with nargs at 1 only #2 is
        // accepted. The count thus ends up as the number of arguments a call reads.
        if (d.type != Token::Character || d.cp != char32_t('1' + m.nargs))
          fail("the parameters of \\def are not numbered in order", d.pos);
        ++m.nargs;
        continue;
      }
      if (u.is('{')) {
        // raw_argument has to see the opening brace to take the whole group; without it the body
        // would be the first token alone.
        push_back(u);
        break;
      }
      if (u.type == Token::Space) continue;
      fail("\\def takes only numbered parameters", u.type == Token::End ? t.pos : u.pos);
    }
    m.body = raw_argument(t.pos);
    macros_[name.name] = std::move(m);
    return true;
  }
  if (n == "newcommand" || n == "renewcommand" || n == "providecommand") {
    Token name = raw_next();
    while (name.type == Token::Space) name = raw_next();
    if (name.is('{')) {
      Token inner = raw_next();
      Token close = raw_next();
      if (inner.type != Token::Command || !close.is('}'))
        fail(fmt::format("\\{} needs a command name", n), name.pos);
      name = inner;
    }
    if (name.type != Token::Command) fail(fmt::format("\\{} needs a command name", n), name.type == Token::End ? t.pos : name.pos);
    // One test serves three rules: \newcommand refuses a name that exists, \renewcommand one that
    // does not, and \providecommand accepts both but stores only a new one.
    const bool exists = macro_for(name) || known_command(name.name) || defined(name.name);
    if (n == "newcommand" && exists)
      fail(fmt::format("\\{} is already defined", cut(name.name)), name.pos);
    if (n == "renewcommand" && !exists)
      fail(fmt::format("\\{} is not defined yet", cut(name.name)), name.pos);
    Macro m;
    // Taken before the bracket is consumed, so that a bad count is reported where it stands.
    const std::size_t count_pos = peek_nonspace().pos;
    if (auto count = optional_string()) {
      const std::string c = trim(*count);
      if (c.size() != 1 || c[0] < '0' || c[0] > '9')
        fail(fmt::format("the number of arguments of \\{} is a digit from 0 to 9, not \"{}\"", n, cut(c)), count_pos);
      m.nargs = c[0] - '0';
      // A default is looked for only after a count. With [2][x] and a call given {y}, #1 becomes x
      // and #2 becomes y.
      Token o = raw_next();
      while (o.type == Token::Space) o = raw_next();
      if (o.is('[')) {
        std::vector<Token> def;
        for (;;) {
          Token u = raw_next();
          if (u.type == Token::End) fail("a \"[\" is never closed", o.pos);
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
    // An existing name under \providecommand still has its count, default and body read, or they
    // would be left in the formula as content.
    if (!(n == "providecommand" && exists)) macros_[name.name] = std::move(m);
    return true;
  }
  if (n == "let" || n == "futurelet") {
    Token name = raw_next();
    while (name.type == Token::Space) name = raw_next();
    if (name.type == Token::End) fail("\\let needs a name", t.pos);
    Token v = raw_next();
    while (v.type == Token::Space) v = raw_next();
    // The equals sign is optional, and one space after it is dropped as well.
    if (n == "let" && v.is('=')) {
      v = raw_next();
      if (v.type == Token::Space) v = raw_next();
    }
    if (n == "futurelet") {
      Token after = raw_next();
      // In \futurelet\x\y z the name \x takes the token after \y. Both tokens go back, the later
      // one first, so that \y is read next and then z.
      push_back(after);
      push_back(v);
      v = after;
    }
    if (v.type == Token::End) fail("\\let needs a value", t.pos);
    Macro m;
    m.body = {v};
    const std::string key = name.type == Token::Command ? name.name : std::string();
    if (name.type == Token::Command) macros_[key] = std::move(m);
    return true;
  }
  return false;
}

}  // namespace orv_texmath::parsing
