/*
 * Gives time as nanoseconds since the clock was built or, for a manual clock, the value last
 * stored by set(), zero until then.
 */
#include <orv_gui/runtime/clock.hpp>

namespace orv_gui {

Clock::Clock(bool manual) : manual_(manual), origin_(std::chrono::steady_clock::now()) {}

Clock Clock::real() { return Clock(false); }
Clock Clock::manual() { return Clock(true); }

Instant Clock::now() const {
  if (manual_) return Instant(Duration(manual_now_.load(std::memory_order_relaxed)));
  return Instant(std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_));
}

void Clock::set(Instant t) {
  if (manual_) manual_now_.store(t.time_since_epoch().count(), std::memory_order_relaxed);
}

}  // namespace orv_gui
