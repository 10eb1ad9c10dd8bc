#include <orv_gui/runtime/test_app.hpp>

#include <orv_gui/runtime/hang_clock.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_gui {

TestAppContext::TestAppContext() : TestAppContext(Options{}) {}

TestAppContext::TestAppContext(Options options)
    : app_(nullptr, options.real_clock ? Clock::real() : Clock::manual()) {
  app_.state()->scheduler->set_deterministic_background(options.deterministic_background);
}

TestAppContext::~TestAppContext() = default;

void TestAppContext::advance_clock(Duration d) {
  Scheduler& s = *app_.state()->scheduler;
  Instant target = s.now() + d;
  drain_until_idle();
  while (auto next = s.next_deadline()) {
    if (*next > target) break;
    if (*next > s.now()) s.clock().set(*next);
    drain_until_idle();
  }
  s.clock().set(target);
  drain_until_idle();
}

void TestAppContext::drain_until_idle() {
  auto& state = *app_.state();
  Scheduler& s = *state.scheduler;
  const HangClock hang;
  for (uint64_t turn = 0;; ++turn) {
    bool progress = s.run_queued() > 0;
    // Busy turns skip the slower checks; the clock is still read now and then.
    if (progress && state.effects.empty() && (turn & 1023) != 0) continue;
    if (!state.effects.empty() && state.update_depth == 0 && !state.flushing) {
      state.flush();
      progress = true;
    }
    if (!progress) progress = s.fire_next_due();
    if (!progress && s.deterministic_background()) progress = s.step_background();
    if (!progress) {
      // A job posts its result before it counts as finished: with none in flight, an empty queue
      // read now (not the one read at the top of the turn) means idle.
      if (s.deterministic_background() || s.background_in_flight() == 0) {
        if (s.queued() == 0) return;
        continue;
      }
      // Real pool: wait for a running job to hand its result back.
      s.wait_for_post(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    }
    // A loaded machine's delays do not count: only a hang reaches the limit.
    if (hang.past(idle_timeout_)) {
      size_t due = 0;
      if (auto next = s.next_deadline(); next && *next <= s.now()) due = 1;
      std::string jobs;
      for (auto& site : s.background_sites()) jobs += (jobs.empty() ? "" : ", ") + site;
      std::string report = fmt::format(
          "drain_until_idle: not idle after {} ms: {} queued runnables, {} timers due, {} background jobs{}{}",
          idle_timeout_.count(), s.queued(), due, s.background_in_flight(), jobs.empty() ? "" : " from ", jobs);
      if (on_failure_) on_failure_(report);
      else orv::stop(report);
      return;
    }
  }
}

void TestAppContext::run_ready_foreground() {
  auto& state = *app_.state();
  for (;;) {
    bool progress = state.scheduler->run_queued() > 0;
    if (!state.effects.empty() && state.update_depth == 0 && !state.flushing) {
      state.flush();
      progress = true;
    }
    if (!progress) return;
  }
}

bool TestAppContext::step_background() { return app_.state()->scheduler->step_background(); }
size_t TestAppContext::background_in_flight() const { return app_.state()->scheduler->background_in_flight(); }
size_t TestAppContext::pending_timers() const { return app_.state()->scheduler->pending_timers(); }
size_t TestAppContext::queued_work() const { return app_.state()->scheduler->queued(); }

void TestAppContext::quit() {
  app().quit();
  drain_until_idle();
}

}  // namespace orv_gui
