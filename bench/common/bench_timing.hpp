// The wall-clock timing the benchmarks share: a duration in milliseconds, and the time one call
// takes.
#pragma once

#include <chrono>
#include <utility>

namespace orv_bench {

using Clock = std::chrono::steady_clock;

inline double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename F>
double timed(F&& f) {
  auto t0 = Clock::now();
  std::forward<F>(f)();
  return millis(Clock::now() - t0);
}

}  // namespace orv_bench
