// The hang clock leaves out what threads waited for a CPU, also once they ended; drain_until_idle,
// which counts on it, outwaits a job a busy machine starves and still fails on one that never ends.
#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace orv_gui {
namespace {

using namespace std::chrono_literals;

// A busy machine in small: on one CPU, two threads spinning at the normal priority and one at the
// background pool's (SCHED_BATCH, ten nicer), which gets a few percent of the CPU, spinning until
// the kernel has counted `starve` of its waiting. It then stays, blocked, until released, so that
// its waits are still there to read.
class StarvedThread {
 public:
  explicit StarvedThread(std::chrono::nanoseconds starve) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    (void)sched_getaffinity(0, sizeof allowed, &allowed);
    int cpu = 0;
    while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &allowed)) ++cpu;
    auto pin = [cpu] {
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

TEST(HangClock, LeavesOutWhatThreadsWaitedForACpuAlsoOnceTheyEnded) {
  if (thread_cpu_waits().empty()) GTEST_SKIP() << "the kernel keeps no scheduler statistics";
  const HangClock clock;
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration while_there{};
  {
    StarvedThread starved(300ms);
    starved.wait_starved();
    while_there = clock.elapsed();
    EXPECT_LE(while_there + 300ms, std::chrono::steady_clock::now() - started);
  }
  EXPECT_LE(clock.elapsed() + 300ms, std::chrono::steady_clock::now() - started) << "the ended thread's waits count";
}

// A child process starved as the thread above is, then ended: the clock over the child leaves its
// waits out, also once it is gone, and this process's own clock reads the threads of its children.
TEST(HangClock, LeavesOutWhatAChildProcessWaitedForACpu) {
  if (thread_cpu_waits().empty()) GTEST_SKIP() << "the kernel keeps no scheduler statistics";
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  (void)sched_getaffinity(0, sizeof allowed, &allowed);
  int cpu = 0;
  while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &allowed)) ++cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)sched_setaffinity(0, sizeof one, &one);
    sched_param none{};
    (void)sched_setscheduler(0, SCHED_BATCH, &none);
    (void)setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + 10);
    for (;;) {
    }
  }
  const HangClock its(child);
  EXPECT_TRUE(thread_cpu_waits().contains(child)) << "a child's threads are this process's to count";
  std::atomic<bool> enough{false};
  std::thread hog([&] {
    (void)pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    while (!enough.load()) {
    }
  });
  while (thread_cpu_waits(child)[child] < std::chrono::nanoseconds(300ms).count()) {
  }
  (void)its.elapsed();
  enough = true;
  hog.join();
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child is gone since the last read: what was read then stays taken off.
  EXPECT_LE(its.elapsed() + 300ms, std::chrono::steady_clock::now() - started);
}

// A clock over a child that sleeps takes nothing off for a thread of this process that waits.
TEST(HangClock, CountsOnlyTheProcessItIsGiven) {
  if (thread_cpu_waits().empty()) GTEST_SKIP() << "the kernel keeps no scheduler statistics";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) ::pause();
  }
  const auto started = std::chrono::steady_clock::now();
  const HangClock its(child);
  {
    StarvedThread starved(300ms);
    starved.wait_starved();
    EXPECT_GT(its.elapsed() + 300ms, std::chrono::steady_clock::now() - started);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST(TestContext, DrainUntilIdleOutwaitsAStarvedJobAndStillFailsOnOneThatNeverEnds) {
  if (thread_cpu_waits().empty()) GTEST_SKIP() << "the kernel keeps no scheduler statistics";
  struct Case {
    const char* name;
    bool starved;  // else stuck until the failure is reported
  };
  for (const Case c : {Case{"starved", true}, Case{"stuck", false}}) {
    SCOPED_TRACE(c.name);
    TestAppContext t;
    t.set_idle_timeout(250ms);
    std::string report;
    std::mutex m;
    std::condition_variable cv;
    bool reported = false;
    t.set_failure_handler([&](const std::string& r) {
      std::lock_guard lock(m);
      report = r;
      reported = true;
      cv.notify_all();
    });
    std::optional<StarvedThread> starved;
    if (c.starved) starved.emplace(800ms);
    bool finished = false;
    auto task = t.app().spawn([&](AsyncApp cx) -> Task<void> {
      auto job = cx.background_spawn([&] {
        if (starved) {
          starved->wait_starved();
        } else {
          std::unique_lock lock(m);
          cv.wait(lock, [&] { return reported; });
        }
        return 1;
      });
      (void)co_await std::move(job);
      finished = true;
    });
    t.drain_until_idle();
    if (c.starved) {
      EXPECT_EQ(report, "");
      EXPECT_TRUE(finished);
    } else {
      EXPECT_NE(report.find("not idle after 250 ms: 0 queued runnables, 0 timers due, 1 background jobs"), std::string::npos)
          << report;
      // Let go, the job ends.
      t.drain_until_idle();
      EXPECT_TRUE(finished);
    }
  }
}

}  // namespace
}  // namespace orv_gui
