// The time a limit meant only for hangs counts: real time less what this process's threads spent
// ready to run but waiting for a CPU. A loaded machine delays every thread, and the background
// pool's most (it runs nicer than the window's thread), without any of them hanging; a deadlock,
// which waits for no CPU, and a spin, which runs, still reach the limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>

namespace orv_gui {

class HangClock {
 public:
  // Starts now.
  HangClock();
  // Not thread-safe: one thread reads a clock.
  std::chrono::steady_clock::duration elapsed() const;
  // Whether more than `limit` has elapsed; reads the statistics only once real time is past it.
  bool past(std::chrono::steady_clock::duration limit) const {
    return std::chrono::steady_clock::now() - start_ > limit && elapsed() > limit;
  }

 private:
  std::chrono::steady_clock::time_point start_;
  // Each thread's wait at the start and when last read, so that a thread that ended since keeps
  // what it waited.
  std::map<pid_t, long long> at_start_;
  mutable std::map<pid_t, long long> last_;
};

// What each of this process's threads has waited for a CPU so far, in nanoseconds, by thread id,
// from the kernel's scheduler statistics; empty where it keeps none, and the clock is real time.
std::map<pid_t, long long> thread_cpu_waits();

}  // namespace orv_gui
