/*
 * Compares byte ranges and converts between bytes and hexadecimal digits; hex_text is hex_into on
 * a fresh string.
 */
#include <orv/bytes.hpp>

namespace orv {

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  // A difference, once ORed in, stays set, so the loop needs no early exit; volatile makes the
  // compiler keep every read and write of diff.
  volatile std::uint8_t diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

void hex_into(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr char digits[] = "0123456789abcdef";
  for (std::uint8_t b : bytes) {
    // High half first: 0x3A becomes "3a".
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  hex_into(bytes, out);
  return out;
}

std::optional<std::uint8_t> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace orv
