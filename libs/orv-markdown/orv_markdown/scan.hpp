// Character classes and the scanners that blocks and inlines share: HTML tags, link parts, labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_markdown::scan {

inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
inline bool is_eol(char c) { return c == '\n' || c == '\r'; }
inline bool is_ascii_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The code point at i (U+FFFD for a broken sequence) and its length in bytes.
char32_t decode_at(std::string_view s, size_t i, size_t* len);
// The code point that ends just before i.
char32_t decode_before(std::string_view s, size_t i);
bool is_unicode_whitespace(char32_t c);
bool is_unicode_punctuation(char32_t c);  // general categories P and S

// Length of an HTML open tag, closing tag, comment, processing instruction, declaration or
// CDATA section starting at s[0] == '<', or 0.
size_t html_inline(std::string_view s);
size_t html_open_tag(std::string_view s);
size_t html_closing_tag(std::string_view s);

// A link destination at s: its length and its text (undecoded), or nothing.
struct Destination {
  size_t length = 0;
  std::string_view raw;  // the text between < > or the bare run
};
std::optional<Destination> link_destination(std::string_view s);
// A link title at s (quoted in ", ' or parentheses): its length and its raw inner text.
std::optional<Destination> link_title(std::string_view s);
// A link label at s[0] == '[': the length through "]"; at most 999 characters inside.
size_t link_label(std::string_view s);

// Backslash escapes and character references decoded, as in link destinations and titles.
std::string unescape(std::string_view s, bool references = true);
// A character reference at s[0] == '&': its length and decoded text appended to out, or 0.
size_t character_reference(std::string_view s, std::string& out);
// Labels compare by this: white space runs collapsed to one space, trimmed, case folded.
std::string normalize_label(std::string_view label);

}  // namespace orv_markdown::scan
