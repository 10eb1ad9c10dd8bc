// Byte helpers: comparison in constant time and lower-case hexadecimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// True when both hold the same bytes. The lengths are compared first; the bytes are then all
// compared, whatever they hold, so the time taken tells nothing about where they differ.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Appends two lower-case hexadecimal digits per byte to `out`.
void hex_into(std::span<const std::uint8_t> bytes, std::string& out);
std::string hex_text(std::span<const std::uint8_t> bytes);
// The value of one hexadecimal digit (either case), or nothing.
std::optional<std::uint8_t> hex_digit_value(char c);

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace orv
