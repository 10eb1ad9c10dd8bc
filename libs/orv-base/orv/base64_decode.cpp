/*
 * Decodes four characters at a time into a 24-bit group and takes up to three bytes out of it. The
 * first fault ends the call with its byte position, and the output built so far is dropped.
 */
#include <orv/base64_decode.hpp>

#include <orv/error.hpp>

#include <cstdint>

namespace orv {
namespace {

int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  // Empty text passes this test and decodes to an empty string.
  if (text.size() % 4 != 0) return fail(ErrorKind::InvalidData, "base64: the length {} is not a multiple of 4", text.size());
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    uint32_t group = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=') {
        // Padding closes the last group only, and only its last one or two places.
        if (!last || k < 2) return fail(ErrorKind::InvalidData, "base64: padding at byte {}", i + k);
        ++pad;
        // Zero bits stand in for the padding, so the bytes keep their places in the group.
        group <<= 6;
        continue;
      }
      if (pad > 0) return fail(ErrorKind::InvalidData, "base64: a character after the padding at byte {}", i + k);
      const int v = value_of(c);
      if (v < 0) return fail(ErrorKind::InvalidData, "base64: byte {} is not in the alphabet", i + k);
      group = (group << 6) | static_cast<uint32_t>(v);
    }
    // "TQ==" has the values 19 and 16; the top byte of the group is 77, "M", and two pads suppress
    // the other two bytes.
    out.push_back(static_cast<char>((group >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

}  // namespace orv
