// The windowless test context: the real runtime on a manual virtual clock that drives every timer
// and "now", drain_until_idle, and background jobs on the real pool or stepped by hand.
#pragma once

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/application.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace orv_gui {

class TestAppContext {
 public:
  struct Options {
    bool real_clock = false;
    // Background jobs queue until step_background() or drain_until_idle() runs them here.
    bool deterministic_background = false;
  };
  TestAppContext();
  explicit TestAppContext(Options options);
  ~TestAppContext();
  TestAppContext(const TestAppContext&) = delete;
  TestAppContext& operator=(const TestAppContext&) = delete;

  App& app() { return app_.app(); }
  operator App&() { return app(); }
  AsyncApp to_async() { return app().to_async(); }

  Instant now() { return app().now(); }
  // Moves the virtual clock forwards, firing due timers in deadline order (equal deadlines in
  // creation order) and running the ready work between them.
  void advance_clock(Duration d);

  // Runs ready foreground work, effects, timers due now and background jobs until nothing is
  // left. Not idle after the time-out (10 s of real time, less what the process's threads waited
  // for a CPU: runtime/hang_clock.hpp), it fails naming what was pending.
  void drain_until_idle();

  // Runs ready foreground work and effects only: no timers, no background jobs.
  void run_ready_foreground();

  // Runs the oldest queued background job on this thread (deterministic mode); false when none.
  bool step_background();
  size_t background_in_flight() const;
  size_t pending_timers() const;
  size_t queued_work() const;

  void set_idle_timeout(std::chrono::milliseconds timeout) { idle_timeout_ = timeout; }
  // Receives the failure report of drain_until_idle; by default it stops the program.
  void set_failure_handler(std::function<void(const std::string&)> handler) { on_failure_ = std::move(handler); }

  // Asks the app to quit and drains; the virtual clock must be advanced for slow quit tasks.
  void quit();

  Application& application() { return app_; }

 private:
  Application app_;
  std::chrono::milliseconds idle_timeout_{10000};
  std::function<void(const std::string&)> on_failure_;
};

}  // namespace orv_gui
