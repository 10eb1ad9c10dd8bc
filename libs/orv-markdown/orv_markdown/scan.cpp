/*
 * Recognises small pieces of syntax at the front of a view: HTML tags, link destinations, titles,
 * labels and character references, with the code point tests that go with them. A matcher gives
 * the length it consumed, or 0 or nullopt when nothing fits, and keeps no state between calls.
 * Destinations and titles come back as raw slices with their backslashes still in place; unescape
 * resolves those, calling character_reference where references count, and normalize_label brings
 * labels into a form that can be compared.
 */
#include <orv_markdown/scan.hpp>

#include <orv_markdown/references.hpp>

#include <orv/utf8_append.hpp>

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <cctype>
#include <memory>

namespace orv_markdown::scan {

// i must be below s.size(). A sequence that is cut off or has a wrong continuation byte yields
// U+FFFD with a length of 1, so a caller stepping by len still moves forward. The bytes C3 A9 give
// (3 << 6) | 0x29 = 0xE9.
char32_t decode_at(std::string_view s, size_t i, size_t* len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c == 0) {
    // NUL reads as U+FFFD, which stands in its place.
    *len = 1;
    return 0xFFFD;
  }
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    *len = 1;
    return c < 0x80 ? c : 0xFFFD;
  }
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      *len = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  *len = n;
  return cp;
}

char32_t decode_before(std::string_view s, size_t i) {
  // The start of the text reads as a newline, so it passes for white space in
  // is_unicode_whitespace.
  if (i == 0) return '\n';
  size_t j = i - 1;
  while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
  size_t len = 0;
  char32_t c = decode_at(s, j, &len);
  // The sequence found must end exactly at i. For "a" and a stray 0x80 with i = 2, j goes back to
  // 0 but len is 1, so the stray byte reads as U+FFFD.
  return j + len == i ? c : 0xFFFD;
}

bool is_unicode_whitespace(char32_t c) {
  if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool is_unicode_punctuation(char32_t c) {
  if (c < 0x80) return is_ascii_punct(static_cast<char>(c));
  // Beyond ASCII, symbols count as well as punctuation proper, currency and math signs among them.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

namespace {

size_t skip_ws(std::string_view s, size_t i) {
  while (i < s.size() && is_ascii_whitespace(s[i])) ++i;
  return i;
}

// Gives the index just past the name. 0 is free to mean failure because the callers start at 1 or
// 2.
size_t tag_name(std::string_view s, size_t i) {
  if (i >= s.size() || !is_ascii_alpha(s[i])) return 0;
  size_t j = i + 1;
  while (j < s.size() && (is_ascii_alnum(s[j]) || s[j] == '-')) ++j;
  return j;
}

size_t find(std::string_view s, size_t from, std::string_view needle) {
  size_t p = s.find(needle, from);
  return p == std::string_view::npos ? 0 : p + needle.size();
}

}  // namespace

// s[0] is taken to be '<' without a look; html_inline has checked it before calling.
size_t html_open_tag(std::string_view s) {
  size_t i = tag_name(s, 1);
  if (i == 0) return 0;
  for (;;) {
    size_t w = skip_ws(s, i);
    if (w < s.size() && s[w] == '>') return w + 1;
    if (w + 1 < s.size() && s[w] == '/' && s[w + 1] == '>') return w + 2;
    if (w == i) return 0;  // an attribute needs white space before it
    i = w;
    if (i >= s.size() || !(is_ascii_alpha(s[i]) || s[i] == '_' || s[i] == ':')) return 0;
    ++i;
    while (i < s.size() && (is_ascii_alnum(s[i]) || s[i] == '_' || s[i] == '.' || s[i] == ':' || s[i] == '-')) ++i;
    // v looks ahead without moving i. In "<a b c>" the space after b must stay unread, since the
    // next round demands white space before c.
    size_t v = skip_ws(s, i);
    if (v < s.size() && s[v] == '=') {
      v = skip_ws(s, v + 1);
      if (v >= s.size()) return 0;
      if (s[v] == '"' || s[v] == '\'') {
        size_t q = s.find(s[v], v + 1);
        if (q == std::string_view::npos) return 0;
        // i stops right behind the closing quote, so <a b="c"d> fails the white space test of the
        // next round.
        i = q + 1;
      } else {
        size_t e = v;
        while (e < s.size() && !is_ascii_whitespace(s[e]) && s[e] != '"' && s[e] != '\'' && s[e] != '=' &&
               s[e] != '<' && s[e] != '>' && s[e] != '`')
          ++e;
        if (e == v) return 0;
        i = e;
      }
    }
  }
}

size_t html_closing_tag(std::string_view s) {
  if (s.size() < 3 || s[1] != '/') return 0;
  size_t i = tag_name(s, 2);
  if (i == 0) return 0;
  i = skip_ws(s, i);
  return i < s.size() && s[i] == '>' ? i + 1 : 0;
}

size_t html_inline(std::string_view s) {
  if (s.size() < 2 || s[0] != '<') return 0;
  char c = s[1];
  if (is_ascii_alpha(c)) return html_open_tag(s);
  if (c == '/') return html_closing_tag(s);
  // Searching from 2 keeps the opener's own '?' out of the match: "<?>" is still open.
  if (c == '?') return find(s, 2, "?>");
  if (c == '!') {
    if (s.substr(0, 4) == "<!--") {
      // "<!-->" and "<!--->" are complete comments. The search from 4 would miss their ends and
      // run on to a later "-->".
      if (s.substr(4, 1) == ">") return 5;
      if (s.substr(4, 2) == "->") return 6;
      return find(s, 4, "-->");
    }
    if (s.substr(0, 9) == "<![CDATA[") return find(s, 9, "]]>");
    if (s.size() > 2 && is_ascii_alpha(s[2])) return find(s, 3, ">");
  }
  return 0;
}

std::optional<Destination> link_destination(std::string_view s) {
  // The bracketed form may be empty: "<>" gives length 2 and an empty text, while the bare form
  // below needs at least one byte.
  if (!s.empty() && s[0] == '<') {
    for (size_t i = 1; i < s.size(); ++i) {
      char c = s[i];
      if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
        ++i;
      } else if (c == '>') {
        return Destination{i + 1, s.substr(1, i - 1)};
      } else if (c == '<' || is_eol(c)) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
  size_t depth = 0, i = 0;
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      ++i;
    } else if (c == '(') {
      // Deeper nesting is no destination; the limit keeps rescans of "[a](" short.
      if (++depth > 32) return std::nullopt;
    } else if (c == ')') {
      // An unmatched ')' belongs to whatever encloses the destination: "a(b)c)" stops at 5 with
      // the text "a(b)c".
      if (depth == 0) break;
      --depth;
    } else if ((c <= 0x20 && c != 0) || c == 0x7F) {
      break;
    }
  }
  // Leaving the loop with a parenthesis still open rejects the whole destination rather than
  // shortening it.
  if (i == 0 || depth != 0) return std::nullopt;
  return Destination{i, s.substr(0, i)};
}

std::optional<Destination> link_title(std::string_view s) {
  if (s.empty()) return std::nullopt;
  char open = s[0];
  char close = open == '(' ? ')' : open;
  if (open != '"' && open != '\'' && open != '(') return std::nullopt;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      ++i;
    } else if (c == close) {
      return Destination{i + 1, s.substr(1, i - 1)};
    } else if (open == '(' && c == '(') {
      // A bare '(' spoils only a title in parentheses; within quotes it is ordinary text.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

size_t link_label(std::string_view s) {
  if (s.empty() || s[0] != '[') return 0;
  bool content = false;
  // The bound leaves at most 999 bytes between the brackets and keeps an unclosed label from being
  // scanned to the end of a long text.
  for (size_t i = 1; i < s.size() && i <= 1000; ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      ++i;
      content = true;
    } else if (c == '[') {
      return 0;
    } else if (c == ']') {
      // A label of white space alone does not count: "[ ]" gives 0, "[a]" gives 3.
      return content && i <= 1000 ? i + 1 : 0;
    } else if (!is_ascii_whitespace(c)) {
      content = true;
    }
  }
  return 0;
}

// out is appended to only on a match, so after a 0 the caller can go on with it as it was.
size_t character_reference(std::string_view s, std::string& out) {
  if (s.size() < 3 || s[0] != '&') return 0;
  if (s[1] == '#') {
    size_t i = 2;
    bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    size_t begin = i;
    uint32_t v = 0;
    // The digit limits keep v far inside 32 bits, at most 9999999 or 0xFFFFFF. One digit more
    // stands where the ';' is required, and the reference fails.
    while (i < s.size() && i - begin < (hex ? 6u : 7u) &&
           (hex ? std::isxdigit(static_cast<unsigned char>(s[i])) != 0 : is_ascii_digit(s[i]))) {
      char c = s[i];
      uint32_t d = is_ascii_digit(c) ? uint32_t(c - '0') : uint32_t(ascii_lower(c) - 'a' + 10);
      v = v * (hex ? 16 : 10) + d;
      ++i;
    }
    if (i == begin || i >= s.size() || s[i] != ';') return 0;
    // Zero, surrogates and values past the Unicode range still match and consume their text, but
    // yield U+FFFD.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
    orv::append_utf8(out, v);
    return i + 1;
  }
  // The length limit bounds the work on a long run of letters after '&'. For "&amp;" i ends at 4,
  // the name is the 3 bytes from 1, and 5 is returned.
  size_t i = 1;
  while (i < s.size() && i <= kLongestReferenceName + 1 && is_ascii_alnum(s[i])) ++i;
  if (i == 1 || i >= s.size() || s[i] != ';') return 0;
  auto text = named_reference(s.substr(1, i - 1));
  if (!text) return 0;
  out += *text;
  return i + 1;
}

std::string unescape(std::string_view s, bool references) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      out += s[i + 1];
      i += 2;
    } else if (c == '&' && references) {
      // Text appended here is not read again: "&amp;lt;" becomes "&lt;" and not "<".
      size_t n = character_reference(s.substr(i), out);
      if (n == 0) {
        out += c;
        ++i;
      } else {
        i += n;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string normalize_label(std::string_view label) {
  std::string collapsed;
  collapsed.reserve(label.size());
  bool ascii = true;
  bool pending_space = false;
  for (char c : label) {
    if (is_ascii_whitespace(c)) {
      // A run of white space is only remembered here and written as one space before the next
      // other byte, so none is left at either end: "  Foo \n BAR " ends as "foo bar".
      pending_space = !collapsed.empty();
      continue;
    }
    if (pending_space) collapsed += ' ';
    pending_space = false;
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    collapsed += c;
  }
  if (ascii) {
    // For ASCII, lower case equals case folding, so ICU is needed only for other labels.
    for (char& c : collapsed) c = ascii_lower(c);
    return collapsed;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map(ucasemap_open(nullptr, U_FOLD_CASE_DEFAULT, &status),
                                                      ucasemap_close);
  if (U_FAILURE(status)) return collapsed;
  // Folding can triple the bytes: U+0390 takes 2 and folds to three code points of 2 each.
  std::string folded(collapsed.size() * 3 + 4, '\0');
  int32_t n = ucasemap_utf8FoldCase(map.get(), folded.data(), int32_t(folded.size()), collapsed.data(),
                                    int32_t(collapsed.size()), &status);
  // If ICU fails, the label is returned with its case unfolded, so differences in case then
  // remain.
  if (U_FAILURE(status)) return collapsed;
  folded.resize(size_t(n));
  return folded;
}

}  // namespace orv_markdown::scan
