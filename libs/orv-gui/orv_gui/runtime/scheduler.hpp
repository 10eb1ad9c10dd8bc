// The run queues under every executor: the foreground queue (posted to from any thread), the
// timers on the framework clock, and the background pool, which a test can step by hand.
#pragma once

#include <orv_gui/runtime/clock.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orv_gui {

using Runnable = std::move_only_function<void()>;

// How much nicer than the window's thread the background pool's threads run (SCHED_BATCH).
inline constexpr int kPoolNice = 10;

class Scheduler {
 public:
  explicit Scheduler(Clock clock);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // --- foreground queue ---
  // Queues work for the foreground thread; safe from any thread. After close() it is dropped.
  void post(Runnable r);
  // Called after every post, from the posting thread: the platform loop wakes up.
  void set_wake_hook(std::function<void()> hook);
  // Runs every runnable queued before the call; returns how many ran.
  size_t run_queued();
  size_t queued() const;
  // Blocks the calling thread until work is posted or `until` (real time) passes.
  void wait_for_post(std::chrono::steady_clock::time_point until);

  // --- timers (foreground only) ---
  // Equal deadlines fire in the order the timers were added.
  using TimerKey = std::pair<Instant, uint64_t>;
  TimerKey add_timer(Instant deadline, Runnable fire);
  void cancel_timer(const TimerKey& key);
  std::optional<Instant> next_deadline() const;
  size_t pending_timers() const { return timers_.size(); }
  // Fires the earliest timer whose deadline is not after now(); false when none is due.
  bool fire_next_due();

  Instant now() const { return clock_.now(); }
  Clock& clock() { return clock_; }

  // --- background pool ---
  // Runs a blocking job on a pool thread, or, in deterministic mode, queues it until stepped.
  void spawn_background(Runnable job, std::string where);
  void set_deterministic_background(bool on);
  bool deterministic_background() const;
  // Deterministic mode: runs the oldest queued job on the calling thread; false when none.
  bool step_background();
  // Jobs queued or running.
  size_t background_in_flight() const;
  // Where the jobs in flight were spawned, for reports of what is still pending.
  std::vector<std::string> background_sites() const;

  // --- detached tasks (foreground only): kept alive here until they end or the app goes ---
  void keep(const void* key, std::shared_ptr<void> owner) { kept_[key] = std::move(owner); }
  void unkeep(const void* key) { kept_.erase(key); }
  size_t kept() const { return kept_.size(); }
  void drop_kept();

  // Drops queued foreground work and refuses later posts; joins the pool threads.
  void close();

 private:
  void pool_main(std::stop_token st);
  void grow_pool_locked();
  void finish_job(uint64_t id);

  Clock clock_;

  mutable std::mutex fg_mutex_;
  std::condition_variable fg_cv_;
  std::deque<Runnable> fg_queue_;
  std::deque<Runnable> spare_;
  bool closed_ = false;
  std::function<void()> wake_hook_;

  std::map<TimerKey, Runnable> timers_;
  std::map<const void*, std::shared_ptr<void>> kept_;
  uint64_t timer_seq_ = 0;

  struct Job {
    uint64_t id;
    Runnable run;
  };
  mutable std::mutex bg_mutex_;
  std::condition_variable_any bg_cv_;
  std::deque<Job> bg_queue_;
  std::map<uint64_t, std::string> bg_sites_;
  uint64_t bg_seq_ = 0;
  bool deterministic_ = false;
  // Pool threads waiting for a job, and started but not yet waiting.
  size_t idle_ = 0;
  size_t starting_ = 0;
  std::vector<std::jthread> pool_;
};

}  // namespace orv_gui
