// The wall-clock timing the benchmarks share: a duration in milliseconds, the time one call
// takes, and the nearest-rank quantiles of a set of timings.
#pragma once

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace orv_bench {

using Clock = std::chrono::steady_clock;

inline double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename F>
double timed(F&& f) {
  auto t0 = Clock::now();
  std::forward<F>(f)();
  return millis(Clock::now() - t0);
}

// The timing at quantile `q` (0 to 1) by nearest rank; 0 for no timings.
inline double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

inline double median(std::vector<double> v) { return quantile(std::move(v), 0.5); }

}  // namespace orv_bench
