// The text the typing child "types": step n is the first n * kStep bytes of one long text, so a
// recovered point is whole exactly when it is such a prefix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace typing_pattern {

inline constexpr std::size_t kStep = 37;

inline std::string text_at(std::size_t step) {
  static constexpr std::string_view kWords = "the quick draft grows one line at a time; ";
  std::string out;
  out.reserve(step * kStep);
  for (std::size_t i = 0; out.size() < step * kStep; ++i) out.push_back(kWords[i % kWords.size()]);
  return out;
}

// The step whose text `bytes` is, or 0.
inline std::size_t step_of(std::string_view bytes) {
  if (bytes.empty() || bytes.size() % kStep != 0) return 0;
  std::size_t step = bytes.size() / kStep;
  return text_at(step) == bytes ? step : 0;
}

}  // namespace typing_pattern
