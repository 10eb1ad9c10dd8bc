/*
 * Decides whether a page may link to an address, and decodes and escapes address text. The link
 * check first cleans a copy of the address, then takes its scheme and compares it in lower case
 * with a short list. Decoding and attribute escaping stand apart from that check and keep no
 * state.
 */
#include <orv_zivu/output/address.hpp>

#include <orv_zivu/link_encoding.hpp>

#include <orv/utf8.hpp>

#include <charconv>

namespace orv_zivu::output {
namespace {

bool scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// What a browser strips from an address before it reads the scheme, so "java\tscript:" is caught.
std::string prepared(std::string_view address) {
  size_t s = 0, e = address.size();
  while (s < e && static_cast<unsigned char>(address[s]) <= 0x20) ++s;
  while (e > s && static_cast<unsigned char>(address[e - 1]) <= 0x20) --e;
  std::string out;
  out.reserve(e - s);
  for (char c : address.substr(s, e - s))
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

}  // namespace

std::optional<std::string_view> address_scheme(std::string_view address) {
  size_t colon = address.find(':');
  // A colon at index 1, as in "C:/a", reads as a drive letter, so a scheme needs two characters or
  // more.
  if (colon == std::string_view::npos || colon < 2) return std::nullopt;
  std::string_view scheme = address.substr(0, colon);
  for (char c : scheme)
    if (!scheme_char(c)) return std::nullopt;
  return scheme;
}

bool link_address_allowed(std::string_view address) {
  // The scheme found below is a view into this string, so it must outlive the comparison.
  std::string clean = prepared(address);
  auto scheme = address_scheme(clean);
  if (!scheme) return true;
  std::string lower;
  for (char c : *scheme) lower += ascii_lower(c);
  return lower == "http" || lower == "https" || lower == "mailto";
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      std::string_view digits = text.substr(i + 1, 2);
      // The byte reads as an unsigned number, which may carry a "+" sign; from_chars takes none.
      std::string_view parse = digits.front() == '+' ? digits.substr(1) : digits;
      unsigned value = 0;
      auto [end, err] = std::from_chars(parse.data(), parse.data() + parse.size(), value, 16);
      // For "%4G" the parse stops at "G" with value 4; the end check rejects it and the "%" is
      // copied as it stands.
      if (err == std::errc() && end == parse.data() + parse.size()) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  // One bad byte undoes every replacement: "%41%FF" comes back unchanged, not as "A%FF".
  if (!orv::is_valid_utf8(out)) return std::string(text);
  return out;
}

std::string escape_attribute(std::string_view text) {
  // Quotes are replaced afterwards, so escape_html never sees the ampersands added here.
  std::string escaped = escape_html(text);
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

}  // namespace orv_zivu::output
