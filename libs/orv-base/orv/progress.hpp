// Progress of one long piece of work, shared between the thread doing it and the one showing it:
// the stage it is in, the steps done and, when known, how many there are; and the request to stop,
// with a hook that the worker sets for whatever it is blocked on (a child process to kill).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace orv {

class Progress {
 public:
  struct Seen {
    std::uint8_t stage = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;  // 0 while not known
    bool operator==(const Seen&) const = default;
  };

  // A new stage starts with nothing done; `total` is 0 when the steps cannot be counted ahead.
  void begin_stage(std::uint8_t stage, std::uint64_t total = 0);
  void step(std::uint64_t n = 1) { done_.fetch_add(n, std::memory_order_relaxed); }
  // Read by the showing side; the three may come from neighbouring moments.
  Seen seen() const;

  // Asks the work to stop and runs the stop hook, once; any thread.
  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // The hook a cancel runs while it is set. False, and nothing set, when cancel came first: the
  // caller stops at once. The hook runs under the progress's lock, so clear_stop_hook waits for
  // a running one and nothing runs it after clear_stop_hook returns.
  [[nodiscard]] bool set_stop_hook(std::function<void()> hook);
  void clear_stop_hook();

 private:
  std::atomic<std::uint8_t> stage_{0};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> cancelled_{false};
  std::mutex hook_lock_;
  std::function<void()> hook_;
};

}  // namespace orv
