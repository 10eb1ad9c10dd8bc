/*
 * Splits code text into tokens and gives each a colour from the theme's syntax palette.
 * `tokenize_line` walks the text by code point and records byte offsets; `classify_code_tokens`
 * then cuts the words out again at those offsets and chooses colours by kind, word lists and the
 * following token. Nothing is carried from one call to the next, so a string or comment ends at
 * the line feed at the latest.
 */
#include <orv_tavu_component/forms/code.hpp>

#include <orv/stop.hpp>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace orv_tavu_component::forms {
namespace {

// Matching is case-sensitive: "select" and "Select" are not keywords, while "as" and "AS" are both
// listed.
constexpr std::array<std::string_view, 85> keyword_list = {
    "as",     "async",  "await",  "break",  "case",   "catch",    "class",    "const",  "continue", "def",
    "do",     "else",   "enum",   "export", "fn",     "for",      "from",     "func",   "function", "if",
    "impl",   "import", "in",     "let",    "match",  "mut",      "new",      "pub",    "return",   "static",
    "struct", "switch", "throw",  "try",    "type",   "use",      "var",      "while",  "yield",    "SELECT",
    "FROM",   "WHERE",  "JOIN",   "LEFT",   "RIGHT",  "INNER",    "OUTER",    "ON",     "AND",      "OR",
    "NOT",    "AS",     "GROUP",  "BY",     "ORDER",  "HAVING",   "LIMIT",    "OFFSET", "INSERT",   "INTO",
    "VALUES", "UPDATE", "SET",    "DELETE", "CREATE", "TABLE",    "INDEX",    "DROP",   "ALTER",    "DESC",
    "ASC",    "DISTINCT", "UNION", "WITH",  "CASE",   "WHEN",     "THEN",     "ELSE",   "END",      "IS",
    "IN",     "LIKE",   "BETWEEN", "EXISTS", "INTERVAL"};

constexpr std::array<std::string_view, 11> constant_list = {"false", "nil",  "None", "null", "self", "this",
                                                            "true",  "undefined", "NULL", "TRUE", "FALSE"};

// One code point and its length in bytes. A byte that starts no valid sequence counts as one
// character of its own, so the walk always moves on and offsets stay on boundaries.
struct Decoded {
  char32_t c;
  std::size_t len;
};

// Needs `i` inside the text, as the first byte is read unchecked.
Decoded decode(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  // A stray continuation byte, or a sequence cut off by the end of the text, becomes the
  // replacement character.
  if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
  // Keeps the payload bits of the lead byte. For C3 A9 the length is 2, the mask 0x1F leaves 3,
  // and adding the low six bits of A9 gives 0xE9, "é".
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, len};
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_white(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c);
  return u_isUAlphabetic(static_cast<UChar32>(c));
}

// Nd, Nl and No: decimal digits, letter numbers and other numbers such as the superscript two.
bool is_numeric(char32_t c) {
  if (c < 0x80) return is_ascii_digit(c);
  const int8_t t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool starts_word(char32_t c) { return c == '$' || c == '_' || is_alphabetic(c); }
bool continues_word(char32_t c) { return c == '$' || c == '_' || is_alphabetic(c) || is_numeric(c); }
// Letters, dots and underscores keep forms such as 0xFF, 3.14 and 1_000 in one token.
bool continues_number(char32_t c) { return is_ascii_digit(c) || is_ascii_letter(c) || c == '.' || c == '_'; }

bool is_quote(char32_t c) { return c == '"' || c == '\'' || c == '`'; }

// From just after the opening quote to one past the closing quote, or to the line feed or the end.
std::size_t string_end(std::string_view line, std::size_t i, char32_t quote) {
  while (i < line.size()) {
    const char ch = line[i];
    if (ch == '\n') return i;
    if (ch == '\\') {
      // Skips the escaped character whole, so in "a\"b" the middle quote does not close the
      // string.
      ++i;
      // A backslash at the end of the line escapes nothing; the loop then stops at the line feed
      // or the end.
      if (i >= line.size() || line[i] == '\n') continue;
      i += decode(line, i).len;
      continue;
    }
    Decoded d = decode(line, i);
    i += d.len;
    if (d.c == quote) return i;
  }
  return line.size();
}

bool opens_comment(std::string_view line, std::size_t i, char32_t before, const LanguageDefinition& lang) {
  // An empty marker would match at every position, so it means the language has no line comments.
  if (lang.line_comment.empty() || line.substr(i).substr(0, lang.line_comment.size()) != lang.line_comment)
    return false;
  // With a marker such as # that needs a space before it, "a #b" opens a comment and "a#b" does
  // not. The start of the text counts as well, where there is no character before.
  return i == 0 || !lang.comment_after_space || is_white(before);
}

bool listed(std::span<const std::string_view> list, std::string_view word) {
  return std::any_of(list.begin(), list.end(),
                     [&](std::string_view w) { return w.size() == word.size() && w == word; });
}

// No code point from 0x80 to 0xBF is uppercase, so the lookup starts at 0xC0.
bool is_upper_initial(char32_t c) {
  if (c >= 'A' && c <= 'Z') return true;
  return c >= 0xC0 && u_isUUppercase(static_cast<UChar32>(c));
}

}  // namespace

const LanguageDefinition& builtin_language() {
  static const LanguageDefinition lang{"//", keyword_list, constant_list, false};
  return lang;
}

// Returns tokens in text order with the end offset exclusive; white space yields none. Every
// branch consumes at least one byte, so the walk ends on malformed text too. "f(1)" gives a word,
// a punctuation mark, a number and a punctuation mark.
std::vector<Token> tokenize_line(std::string_view line, const LanguageDefinition& lang) {
  std::vector<Token> out;
  std::size_t i = 0;
  char32_t before = 0;
  while (i < line.size()) {
    const Decoded d = decode(line, i);
    const std::size_t start = i;
    // Quotes are tried before comments, so a comment marker inside a string stays part of the
    // string.
    if (is_quote(d.c)) {
      i = string_end(line, i + d.len, d.c);
      out.push_back({start, i, TokenKind::String});
    } else if (opens_comment(line, i, before, lang)) {
      const std::size_t lf = line.find('\n', i);
      i = lf == std::string_view::npos ? line.size() : lf;
      out.push_back({start, i, TokenKind::Comment});
    } else if (is_ascii_digit(d.c)) {
      i += d.len;
      while (i < line.size() && continues_number(static_cast<unsigned char>(line[i]))) ++i;
      out.push_back({start, i, TokenKind::Number});
    } else if (starts_word(d.c)) {
      i += d.len;
      while (i < line.size()) {
        const Decoded n = decode(line, i);
        if (!continues_word(n.c)) break;
        i += n.len;
      }
      out.push_back({start, i, TokenKind::Word});
    } else if (is_white(d.c)) {
      i += d.len;
    } else {
      // Each mark is a token of its own, so "==" gives two. The call test in
      // `classify_code_tokens` relies on this to find a lone "(".
      i += d.len;
      out.push_back({start, i, TokenKind::Punct});
    }
    // The character just before the next position: the last one of what was consumed.
    std::size_t back = i - 1;
    while (back > start && (static_cast<unsigned char>(line[back]) & 0xC0) == 0x80) --back;
    before = decode(line, back).c;
  }
  return out;
}

// `run` must be the part of `all` that begins at index `first`, so that the token after `run[k]`
// can be looked up even when it lies beyond the run. Spans are appended to `out`, one for each
// token.
void classify_code_tokens(std::span<const Token> run, std::string_view line, const theme::Syntax& syntax,
                          std::span<const std::string_view> keywords, std::span<const std::string_view> constants,
                          std::span<const Token> all, std::size_t first, std::vector<CodeSpan>& out) {
  for (std::size_t k = 0; k < run.size(); ++k) {
    const Token& t = run[k];
    ORV_ASSERT(t.start <= t.end && t.end <= line.size(), "a code token lies outside its line");
    const std::string_view text = line.substr(t.start, t.end - t.start);
    theme::Hsla color;
    switch (t.kind) {
      case TokenKind::Comment: color = syntax.comment; break;
      case TokenKind::String: color = syntax.string; break;
      case TokenKind::Number: color = syntax.number; break;
      case TokenKind::Word: {
        const std::size_t next = first + k + 1;
        // White space makes no token, so "f (x)" counts as a call just like "f(x)".
        const bool call = next < all.size() && all[next].kind == TokenKind::Punct &&
                          line.substr(all[next].start, all[next].end - all[next].start) == "(";
        // The order decides: "if (" stays a keyword, "Foo(" is coloured as a function, and "Foo"
        // without a bracket as a type.
        if (listed(keywords, text)) color = syntax.keyword;
        else if (listed(constants, text)) color = syntax.constant;
        else if (call) color = syntax.function;
        else if (!text.empty() && is_upper_initial(decode(text, 0).c)) color = syntax.type_name;
        else color = syntax.variable;
        break;
      }
      case TokenKind::Punct:
        // Brackets and separators are punctuation; other marks, such as "+" or ":", and those
        // longer than one byte take the operator colour.
        color = text.size() == 1 && std::string_view("()[]{},.;").find(text[0]) != std::string_view::npos
                    ? syntax.punctuation
                    : syntax.operator_;
        break;
    }
    out.push_back({t.start, t.end, color});
  }
}

}  // namespace orv_tavu_component::forms
