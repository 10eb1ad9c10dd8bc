// The lexer, and the UTF-8 reading and writing it and the messages share.
#include <orv_texmath/lexer.hpp>

namespace orv_texmath::parsing {

char32_t decode_utf8(std::string_view s, std::size_t& at, std::size_t origin) {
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

std::optional<Token> Lexer::next() {
  if (pending_) {
    std::optional<Token> t = std::move(pending_);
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
      if (!last_space_) return emit({Token::Space, ' ', {}, start});
      continue;
    }
    if (c == '%') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '\\') {
      ++i;
      if (i >= s.size()) throw ParseError{"the formula ends with a lone backslash", start};
      Token t{Token::Command, 0, {}, start};
      if (is_letter(static_cast<unsigned char>(s[i]))) {
        while (i < s.size() && is_letter(static_cast<unsigned char>(s[i]))) t.name.push_back(s[i++]);
        // \verb takes the very next character as its delimiter, a space too.
        if (t.name != "verb")
          while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        if (t.name == "verb") {
          // \verb's text runs to the next copy of the character after it, read as it stands.
          Token v{Token::Verbatim, 0, {}, start};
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
          Token u{Token::Url, 0, {}, i};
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
    return emit({Token::Character, cp, {}, start});
  }
  return std::nullopt;
}

std::vector<Token> tokenize(std::string_view s) {
  Lexer lexer(s);
  std::vector<Token> out;
  while (auto t = lexer.next()) out.push_back(std::move(*t));
  return out;
}

}  // namespace orv_texmath::parsing
