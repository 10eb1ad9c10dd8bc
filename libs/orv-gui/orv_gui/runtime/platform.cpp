/*
 * Runs a scheduler on the calling thread with no windows. Each turn empties the queue, fires due
 * timers one at a time with the queue run after each, then sleeps until a deadline or a post.
 */
#include <orv_gui/runtime/platform.hpp>

#include <atomic>
#include <chrono>

namespace orv_gui {

namespace {

class HeadlessPlatform : public Platform {
 public:
  void run(Scheduler& s, std::move_only_function<void()> on_start) override {
    quit_ = false;
    s_ = &s;
    s.post(std::move(on_start));
    while (!quit_) {
      s.run_queued();
      while (!quit_ && s.fire_next_due()) s.run_queued();
      if (quit_) break;
      // Sleep until the next timer is due (a manual clock never moves by itself) or work arrives.
      auto until = std::chrono::steady_clock::now() + std::chrono::hours(1);
      if (auto next = s.next_deadline(); next && !s.clock().is_manual()) {
        auto wait = *next - s.now();
        until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait);
      }
      if (s.queued() == 0) s.wait_for_post(until);
    }
    s_ = nullptr;
  }

  void quit() override {
    quit_ = true;
    // The empty job wakes a loop asleep in wait_for_post; without it, quit_ would go unseen until
    // the deadline, an hour when no timer is set.
    if (s_) s_->post([] {});
  }

 private:
  std::atomic<bool> quit_{false};
  Scheduler* s_ = nullptr;
};

}  // namespace

std::unique_ptr<Platform> headless_platform() { return std::make_unique<HeadlessPlatform>(); }

}  // namespace orv_gui
