// The time a limit meant only for hangs counts: real time less what a process's threads, and
// those of the processes it started, spent ready to run but waiting for a CPU. A loaded machine
// delays every thread, and the background pool's most (it runs nicer than the window's thread),
// without any of them hanging; a deadlock, which waits for no CPU, and a spin, which runs, still
// reach the limit. A wait on a child (a worker, git, the editor under test) is a wait on its
// threads too, so theirs are left out alike.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>

namespace orv::testing {

class HangClock {
 public:
  // Starts now, over this process and the processes it starts.
  HangClock();
  // Starts now, over process `root` (a child being waited for) and the processes it starts.
  explicit HangClock(pid_t root);
  // Not thread-safe: one thread reads a clock.
  std::chrono::steady_clock::duration elapsed() const;
  // Whether more than `limit` has elapsed; cheap while real time is short of it, reading the
  // statistics now and then only, so that the waits of a thread or child that ends meanwhile count.
  bool past(std::chrono::steady_clock::duration limit) const {
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ > limit) return elapsed() > limit;
    if (now - sampled_ > kSampleEvery) sample(now);
    return false;
  }

 private:
  static constexpr std::chrono::milliseconds kSampleEvery{200};
  void sample(std::chrono::steady_clock::time_point now) const;

  pid_t root_;
  std::chrono::steady_clock::time_point start_;
  mutable std::chrono::steady_clock::time_point sampled_;
  // Each thread's wait at the start and when last read, so that a thread that ended since keeps
  // what it waited.
  std::map<pid_t, long long> at_start_;
  mutable std::map<pid_t, long long> last_;
};

// What each thread of process `root` (0: this one) and of the processes it started has waited
// for a CPU so far, in nanoseconds, by thread id, from the kernel's scheduler statistics; empty
// where it keeps none, and the clock is real time.
std::map<pid_t, long long> thread_cpu_waits(pid_t root = 0);

}  // namespace orv::testing
