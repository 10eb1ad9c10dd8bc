/*
 * Trims from both ends by decoding one code point at a time and testing it with is_white_space.
 * The front is done first, so the backward pass stops at begin and a text of white space alone
 * comes out empty. The result is a view into the caller's bytes, which must outlive it.
 */
#include <orv/text.hpp>

namespace orv {
namespace {

unsigned char byte_at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point of the well-formed sequence starting at i and its length, or length 0.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  unsigned char c = byte_at(s, i);
  len = 0;
  size_t need;
  char32_t cp;
  if (c < 0x80) { len = 1; return c; }
  if ((c & 0xE0) == 0xC0) { need = 1; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { need = 2; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { need = 3; cp = c & 0x07; }
  else return 0;
  // i + need is the index of the last byte, so a sequence cut off by the end gets length 0.
  if (i + need >= s.size()) return 0;
  for (size_t k = 1; k <= need; ++k) {
    unsigned char t = byte_at(s, i + k);
    if (!is_continuation(t)) return 0;
    // Each continuation byte adds six bits: E3 80 80 goes from 3 to 0xC0 to 0x3000.
    cp = (cp << 6) | (t & 0x3F);
  }
  len = need + 1;
  return cp;
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len;
    char32_t cp = decode_at(text, begin, len);
    if (len == 0 || !is_white_space(cp)) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the lead byte of the last sequence (at most four bytes).
    size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(byte_at(text, start))) --start;
    size_t len;
    char32_t cp = decode_at(text, start, len);
    // The sequence must end exactly at end: in 61 20 80 the step back lands on 20, whose length 1
    // leaves the 80 uncovered, so trimming stops.
    if (len == 0 || start + len != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace orv
