/*
 * Steps through UTF-8 in both directions and classes white space. Broken input moves a forward
 * reader on by one byte, so its loops always advance.
 */
#include <orv_tavu_component/documents/tree/chars.hpp>

namespace orv_tavu_component::documents::tree::chars {

std::pair<char32_t, size_t> decode_at(std::string_view text, size_t i) {
  auto u = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = u(i);
  if (c < 0x80) return {c, 1};
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > text.size()) return {0xFFFD, 1};
  char32_t v = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = i + 1; k < i + n; ++k) {
    if ((u(k) & 0xC0) != 0x80) return {0xFFFD, 1};
    v = (v << 6) | (u(k) & 0x3F);
  }
  return {v, n};
}

// Needs end > 0, or end - 1 wraps around. It steps back over at most three continuation bytes, as
// a character has no more than four bytes.
size_t previous_start(std::string_view text, size_t end) {
  size_t s = end - 1;
  size_t steps = 0;
  while (s > 0 && steps < 3 && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s, ++steps;
  return s;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace orv_tavu_component::documents::tree::chars
