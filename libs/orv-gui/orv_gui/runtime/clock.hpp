// The framework clock: every timer, animation and "now" reads it, so a test can run it virtually.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace orv_gui {

using Duration = std::chrono::nanoseconds;

// Tag clock of the framework's instants; instants are only comparable within one application.
struct FrameworkClock {
  using duration = Duration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<FrameworkClock, Duration>;
  static constexpr bool is_steady = true;
};

using Instant = FrameworkClock::time_point;

// The source of "now": the real monotonic clock, or a manual one that only moves when told.
class Clock {
 public:
  static Clock real();
  static Clock manual();

  Instant now() const;
  bool is_manual() const { return manual_; }

  // Moves a manual clock forwards; a real clock ignores it.
  void set(Instant t);

 private:
  explicit Clock(bool manual);
  bool manual_;
  std::chrono::steady_clock::time_point origin_;
  std::atomic<int64_t> manual_now_{0};

 public:
  Clock(const Clock& o) : manual_(o.manual_), origin_(o.origin_), manual_now_(o.manual_now_.load()) {}
};

}  // namespace orv_gui
