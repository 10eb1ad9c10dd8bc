// Arguments read as plain text: names, lengths with their units, and colours.
#include <orv_texmath/parser.hpp>
#include <orv_texmath/parser_internal.hpp>

#include <orv/utf8_append.hpp>

#include <charconv>
#include <cmath>

namespace orv_texmath {

namespace {

// Reads arguments that stand for values rather than for formula content. Tokens are written back
// into a string, which is then matched as a colour or a length. A colour is 32 bits with red in
// the top byte and opacity in the lowest; a length is in ems, with a flag for mu. Braced and bare
// lengths are gathered differently but meet in dimension_from, so the same checks hold for both.
constexpr std::pair<std::string_view, std::uint32_t> kColours[] = {
    {"black", 0x000000FF}, {"white", 0xFFFFFFFF}, {"red", 0xFF0000FF}, {"green", 0x008000FF},
    {"blue", 0x0000FFFF}, {"cyan", 0x00FFFFFF}, {"magenta", 0xFF00FFFF}, {"yellow", 0xFFFF00FF},
    {"gray", 0x808080FF}, {"grey", 0x808080FF}, {"darkgray", 0x404040FF}, {"lightgray", 0xBFBFBFFF},
    {"brown", 0xBF8040FF}, {"lime", 0xBFFF00FF}, {"olive", 0x808000FF}, {"orange", 0xFF8000FF},
    {"pink", 0xFFBFBFFF}, {"purple", 0xBF0040FF}, {"teal", 0x008080FF}, {"violet", 0x800080FF},
};

}  // namespace

// Tries the names first, in exact case, then hex digits in either case. An unknown text gives no
// value, and the caller decides on the error.
std::optional<std::uint32_t> parse_colour(std::string_view text) {
  for (const auto& [name, v] : kColours)
    if (name == text) return v;
  std::string_view hex = text;
  // The # may be left out only before six digits: #f80 is a colour, f80 is not.
  if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
  else if (hex.size() != 6) return std::nullopt;
  if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : hex) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = (v << 4) | unsigned(d);
    // A short form doubles each digit, so #f80 becomes ff8800 and, with full opacity added below,
    // 0xFF8800FF.
    if (hex.size() == 3) v = (v << 4) | unsigned(d);
  }
  return (v << 8) | 0xFF;
}

}  // namespace orv_texmath

namespace orv_texmath::parsing {

// The factors take an em as ten points, hence 0.1 for pt and 7.227 for an inch of 72.27pt. The
// unit mu is absent because dimension_from handles it.
std::optional<double> unit_in_em(std::string_view unit) {
  static const std::pair<std::string_view, double> units[] = {
      {"em", 1.0}, {"ex", 0.431}, {"pt", 0.1}, {"px", 0.1}, {"bp", 0.1004}, {"pc", 1.2},
      {"mm", 0.2845}, {"cm", 2.845}, {"in", 7.227}, {"dd", 0.107}, {"cc", 1.284},
      {"sp", 0.1 / 65536}, {"nd", 0.107}, {"nc", 1.284}};
  for (const auto& [u, f] : units)
    if (u == unit) return f;
  return std::nullopt;
}

void Parser::append_token(std::string& out, const Token& u) {
  if (u.type == Token::Command) {
    out += '\\';
    out += u.name;
  } else if (u.type == Token::Space) {
    out += ' ';
  } else if (u.type == Token::Verbatim || u.type == Token::Url) {
    out += u.name;
  } else {
    orv::append_utf8(out, u.cp);
  }
}

// Flattens an argument to source text. Outer braces are dropped and inner ones kept, so {a{b}}
// gives a{b}; an unbraced argument is one token.
std::string Parser::string_argument(std::size_t pos) {
  Token t = next_nonspace();
  if (!t.is('{')) {
    // A token that closes the surrounding list or starts a script cannot be the argument, so it is
    // an error rather than being swallowed.
    if (t.type == Token::End || ends_list(t, false) || t.is('^') || t.is('_'))
      fail("a command lacks its braced argument", t.type == Token::End ? pos : t.pos);
    std::string out;
    append_token(out, t);
    return out;
  }
  std::string out;
  int level = 1;
  for (;;) {
    Token u = raw_next();
    if (u.type == Token::End) fail("a \"{\" is never closed", t.pos);
    if (u.is('{')) ++level;
    if (u.is('}') && --level == 0) break;
    append_token(out, u);
  }
  return out;
}

std::string Parser::trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

Dimension Parser::dimension_from(std::string_view text, std::size_t pos) {
  std::string s;
  for (char c : text)
    if (c != ' ') s.push_back(c);
  std::size_t i = 0;
  double sign = 1;
  // Each minus flips the sign, so --2pt is positive.
  while (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    if (s[i] == '-') sign = -sign;
    ++i;
  }
  std::size_t j = i;
  while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.' || s[j] == ',')) ++j;
  std::string num = s.substr(i, j - i);
  // A comma serves as the decimal mark, so 1,5em is 1.5em.
  std::replace(num.begin(), num.end(), ',', '.');
  double v = 0;
  if (num.empty() || num == ".") fail(fmt::format("\"{}\" is not a length", cut(text)), pos);
  // The value carries no sign yet, so the upper bound below limits negative lengths as well.
  v = std::strtod(num.c_str(), nullptr);
  const std::string unit = s.substr(j);
  // 18mu make one em. The flag goes into the result, since the converted value no longer shows the
  // unit.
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

Dimension Parser::dimension(std::size_t pos) {
  Token t = peek_nonspace();
  if (t.is('{')) return dimension_from(string_argument(pos), t.pos);
  std::string s;
  // This drops the spaces before the length; its first token then goes back for the loop to read.
  next_nonspace();
  push_back(t);
  int letters = 0;
  for (;;) {
    Token u = raw_next();
    if (u.type == Token::Character && (u.cp == '-' || u.cp == '+' || u.cp == '.' || u.cp == ',' ||
                               (u.cp >= '0' && u.cp <= '9')) && letters == 0) {
      s.push_back(char(u.cp));
      continue;
    }
    if (u.type == Token::Space && letters == 0) continue;
    if (u.type == Token::Character && is_letter(u.cp) && letters < 2) {
      s.push_back(char(u.cp));
      ++letters;
      // The units have two letters, so reading stops at the second: 2emx gives 2em and leaves x in
      // the formula.
      if (letters == 2) break;
      continue;
    }
    push_back(u);
    break;
  }
  return dimension_from(s, t.pos);
}

// Without a bracket nothing is consumed and last_gap_ keeps its earlier value.
void Parser::skip_optional_dimension() {
  Token t = peek();
  if (t.is('[')) {
    next();
    last_gap_ = dimension_from(bracket_text(t), t.pos).value;
  }
}

std::uint32_t Parser::colour_argument(std::size_t pos) {
  // Peeked at for its position only, so that an unknown colour is reported at the argument and not
  // at the command.
  Token t = peek_nonspace();
  const std::string name = trim(string_argument(pos));
  auto c = parse_colour(name);
  if (!c) fail(fmt::format("unknown colour \"{}\"", cut(name)), t.pos);
  return *c;
}

}  // namespace orv_texmath::parsing
