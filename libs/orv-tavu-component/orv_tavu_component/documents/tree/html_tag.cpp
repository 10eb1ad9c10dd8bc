/*
 * Reads one HTML tag into a lower-case name, a closing flag and attributes, maps tag names to
 * inline styles, and decodes character references. The functions share no state. Attribute values
 * go through decode_references, which tries decode_reference at each '&' and steps over the bytes
 * it reports as used. The attribute flag makes named references stricter, which keeps query
 * strings in addresses intact.
 */
#include <orv_tavu_component/documents/tree/html_tag.hpp>

#include <orv_tavu_component/documents/tree/chars.hpp>

#include <orv_markdown/references.hpp>

#include <orv/utf8_append.hpp>

#include <array>
#include <cctype>
#include <cstdint>

namespace orv_tavu_component::documents::tree {
namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
// Only ASCII letters change, so the bytes of UTF-8 characters pass through untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }


// What the HTML standard puts in place of the C1 controls 0x80 to 0x9F.
constexpr std::array<char32_t, 32> kC1 = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

}  // namespace

std::optional<HtmlTag> read_inline_html(std::string_view text) {
  while (!text.empty() && is_ws(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ws(text.back())) text.remove_suffix(1);
  // Three bytes at least leave one inside the brackets, which makes the front() below valid.
  if (text.size() < 3 || text.front() != '<' || text.back() != '>') return std::nullopt;
  std::string_view inner = text.substr(1, text.size() - 2);
  HtmlTag tag;
  if (inner.front() == '/') {
    tag.closing = true;
    inner.remove_prefix(1);
    if (inner.empty()) return std::nullopt;
  }
  // A name must begin with a letter, so "<!-- -->", "<?x?>" and "<3>" give no tag.
  if (!is_alpha(inner.front())) return std::nullopt;
  size_t i = 0;
  while (i < inner.size() && !is_ws(inner[i]) && inner[i] != '/') tag.name += lower(inner[i++]);
  for (;;) {
    while (i < inner.size() && (is_ws(inner[i]) || inner[i] == '/')) ++i;
    if (i >= inner.size()) break;
    HtmlAttribute attr;
    while (i < inner.size() && !is_ws(inner[i]) && inner[i] != '/' && inner[i] != '=') attr.name += lower(inner[i++]);
    // j looks past white space for an '=' while i stays put, so an attribute without a value ends
    // where its name does.
    size_t j = i;
    while (j < inner.size() && is_ws(inner[j])) ++j;
    if (j < inner.size() && inner[j] == '=') {
      j++;
      while (j < inner.size() && is_ws(inner[j])) ++j;
      std::string_view raw;
      if (j < inner.size() && (inner[j] == '"' || inner[j] == '\'')) {
        size_t close = inner.find(inner[j], j + 1);
        // A value whose quote is not closed takes the rest of the tag.
        if (close == std::string_view::npos) close = inner.size();
        raw = inner.substr(j + 1, close - j - 1);
        i = close < inner.size() ? close + 1 : close;
      } else {
        // An unquoted value ends only at white space, so a '/' belongs to it: "<a href=x/>" gives
        // "x/".
        size_t e = j;
        while (e < inner.size() && !is_ws(inner[e])) ++e;
        raw = inner.substr(j, e - j);
        i = e;
      }
      attr.value = decode_references(raw, true);
    }
    if (attr.name.empty() && i < inner.size() && inner[i] == '=') ++i;  // a stray "=" reads as nothing
    if (!attr.name.empty()) tag.attributes.push_back(std::move(attr));
  }
  return tag;
}

std::optional<InlineStyle> tag_style(std::string_view name) {
  std::string n;
  for (char c : name) n += lower(c);
  if (n == "b" || n == "strong") return InlineStyle::Strong;
  if (n == "i" || n == "em") return InlineStyle::Emphasis;
  if (n == "s" || n == "del" || n == "strike") return InlineStyle::Strike;
  if (n == "code" || n == "kbd") return InlineStyle::Code;
  if (n == "a") return InlineStyle::Link;
  if (n == "u") return InlineStyle::Underline;
  if (n == "mark") return InlineStyle::Mark;
  return std::nullopt;
}

// Gives the decoded text and the number of bytes used, the '&' included: "&#65;x" gives "A" and 5.
// None means the '&' is plain text.
std::optional<std::pair<std::string, size_t>> decode_reference(std::string_view text, bool in_attribute) {
  if (text.size() < 2 || text[0] != '&') return std::nullopt;
  if (text[1] == '#') {
    size_t i = 2;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    size_t begin = i;
    uint64_t v = 0;
    bool overflow = false;
    while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i])) != 0 : is_digit(text[i]))) {
      char c = text[i];
      uint32_t d = is_digit(c) ? uint32_t(c - '0') : uint32_t(lower(c) - 'a' + 10);
      v = v * (hex ? 16 : 10) + d;
      // Holding v at 32 bits keeps the next multiplication within 64, while the remaining digits
      // are still consumed.
      if (v > 0xFFFFFFFFull) overflow = true, v = 0xFFFFFFFFull;
      ++i;
    }
    if (i == begin) return std::nullopt;
    if (i < text.size() && text[i] == ';') ++i;
    char32_t c = char32_t(v);
    // Zero, surrogates and values past Unicode's end become U+FFFD. "&#150;" is 0x96, index 22 of
    // kC1, and gives 0x2013.
    if (overflow || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) c = 0xFFFD;
    else if (v >= 0x80 && v <= 0x9F) c = kC1[v - 0x80];
    std::string out;
    orv::append_utf8(out, c);
    return std::pair{out, i};
  }
  size_t e = 1;
  while (e < text.size() && is_alnum(text[e])) ++e;
  std::string_view name = text.substr(1, e - 1);
  if (name.empty()) return std::nullopt;
  if (e < text.size() && text[e] == ';' && name.size() <= orv_markdown::kLongestReferenceName) {
    if (auto t = orv_markdown::named_reference(name)) return std::pair{std::string(*t), e + 1};
  }
  if (in_attribute) {
    // Without a semicolon, a name followed by '=' is left alone, so "?a=1&copy=2" keeps its second
    // parameter. Otherwise the whole name must be a legacy one.
    if (e < text.size() && text[e] == '=') return std::nullopt;
    if (orv_markdown::is_legacy_reference_name(name)) {
      if (auto t = orv_markdown::named_reference(name)) return std::pair{std::string(*t), e};
    }
    return std::nullopt;
  }
  // In text the longest legacy prefix wins and the rest stays: "&notit" matches "not", uses 4
  // bytes and leaves "it".
  for (size_t len = std::min(name.size(), orv_markdown::kLongestReferenceName); len > 0; --len) {
    std::string_view prefix = name.substr(0, len);
    if (orv_markdown::is_legacy_reference_name(prefix))
      if (auto t = orv_markdown::named_reference(prefix)) return std::pair{std::string(*t), len + 1};
  }
  return std::nullopt;
}

std::string decode_references(std::string_view text, bool in_attribute) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      if (auto r = decode_reference(text.substr(i), in_attribute)) {
        // Decoded text is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
        out += r->first;
        i += r->second;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace orv_tavu_component::documents::tree
