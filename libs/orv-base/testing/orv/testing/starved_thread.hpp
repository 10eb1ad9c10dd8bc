// A busy machine in small, for the tests of what counts hang time: a thread starved of its CPU
// until the kernel has counted a given wait for it.
#pragma once

#include <orv/testing/hang_clock.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orv::testing {

// The first CPU this thread may run on, for pinning the contenders together.
inline int first_allowed_cpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  (void)sched_getaffinity(0, sizeof allowed, &allowed);
  int cpu = 0;
  while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &allowed)) ++cpu;
  return cpu;
}

// On one CPU, two threads spinning at the normal priority and one at the background pool's
// (SCHED_BATCH, ten nicer), which gets a few percent of the CPU, spinning until the kernel has
// counted `starve` of its waiting. It then stays, blocked, until released, so that its waits are
// still there to read.
class StarvedThread {
 public:
  explicit StarvedThread(std::chrono::nanoseconds starve) {
    auto pin = [cpu = first_allowed_cpu()] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      (void)pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    };
    for (auto& hog : hogs_) {
      hog = std::thread([this, pin] {
        pin();
        while (!starved_enough_.load()) {
        }
      });
    }
    starved_ = std::thread([this, pin, starve] {
      pin();
      sched_param none{};
      (void)sched_setscheduler(0, SCHED_BATCH, &none);
      const auto me = static_cast<pid_t>(::syscall(SYS_gettid));
      (void)setpriority(PRIO_PROCESS, static_cast<id_t>(me), getpriority(PRIO_PROCESS, static_cast<id_t>(me)) + 10);
      while (thread_cpu_waits()[me] < starve.count()) {
      }
      std::unique_lock lock(m_);
      starved_enough_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return released_; });
    });
  }
  StarvedThread(const StarvedThread&) = delete;
  StarvedThread& operator=(const StarvedThread&) = delete;
  ~StarvedThread() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
    starved_.join();
    starved_enough_ = true;
    for (auto& hog : hogs_) hog.join();
  }
  // Blocks until the thread has been starved long enough.
  void wait_starved() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return starved_enough_.load(); });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::atomic<bool> starved_enough_{false};
  bool released_ = false;
  std::thread hogs_[2], starved_;
};

}  // namespace orv::testing
