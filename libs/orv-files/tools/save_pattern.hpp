// The contents the save child writes, one per generation: each has its own length and bytes,
// so a file that mixes two generations or stops short is told apart from a whole one.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace save_pattern {

inline std::size_t size_of(std::uint64_t generation, std::size_t base) {
  return base + static_cast<std::size_t>(generation % 97) * 4099;
}

// Byte i after the header line is (generation * 31 + i) % 251: one period of it copied over and
// over, since the child and the test, both unoptimised, make megabytes of it for every save.
inline std::string content(std::uint64_t generation, std::size_t base) {
  constexpr std::size_t kPeriod = 251;
  std::string out = "gen " + std::to_string(generation) + "\n";
  const std::size_t size = size_of(generation, base);
  std::string period(kPeriod, '\0');
  for (std::size_t k = 0; k < kPeriod; ++k) period[k] = static_cast<char>((generation * 31 + k) % kPeriod);
  out.reserve(size);
  while (out.size() < size) {
    const std::size_t phase = out.size() % kPeriod;
    out.append(period, phase, std::min(kPeriod - phase, size - out.size()));
  }
  return out;
}

// The generation that `bytes` holds whole, or nothing.
inline std::optional<std::uint64_t> whole_generation(std::string_view bytes, std::size_t base) {
  if (bytes.substr(0, 4) != "gen ") return std::nullopt;
  std::size_t nl = bytes.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  std::uint64_t g = 0;
  auto [p, ec] = std::from_chars(bytes.data() + 4, bytes.data() + nl, g);
  if (ec != std::errc() || p != bytes.data() + nl) return std::nullopt;
  if (bytes != content(g, base)) return std::nullopt;
  return g;
}

}  // namespace save_pattern
