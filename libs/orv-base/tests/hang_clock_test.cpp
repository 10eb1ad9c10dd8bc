// The hang clock leaves out what threads waited for a CPU, also once they ended, and what a child
// process waited; the waits bounded on it give up past their bound, and kill a child run past it.
#include <orv/testing/hang_clock.hpp>
#include <orv/testing/hang_waits.hpp>
#include <orv/testing/starved_thread.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace orv::testing {
namespace {

using namespace std::chrono_literals;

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
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first_allowed_cpu(), &one);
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

// A wait ends once what it waits for holds, also when another thread makes it so, and gives up once
// its bound has passed.
TEST(HangWaits, WaitsEndWhenReadyAndGiveUpPastTheirBound) {
  EXPECT_FALSE(poll_within(200ms, [] { return false; }));
  int looks = 0;
  EXPECT_TRUE(poll_within(60s, [&] { return ++looks == 3; }));
  std::mutex m;
  std::condition_variable cv;
  bool told = false;
  std::unique_lock lock(m);
  EXPECT_FALSE(wait_within(cv, lock, 200ms, [&] { return told; }));
  std::thread teller([&] {
    std::lock_guard held(m);
    told = true;
    cv.notify_all();
  });
  EXPECT_TRUE(wait_within(cv, lock, 60s, [&] { return told; }));
  lock.unlock();
  teller.join();
}

// A child that ends within its bound hands back its output; one that sleeps past it is killed (a
// missed kill leaves this test waiting for a child that never ends) and reaped.
TEST(HangWaits, FinishWithinKillsOnlyAChildPastItsBound) {
  struct Case {
    const char* script;
    std::chrono::milliseconds bound;
    bool killed;
  };
  for (const Case c : {Case{"echo said; echo told >&2", 60'000ms, false}, Case{"echo said; exec sleep 3600", 300ms, true}}) {
    SCOPED_TRACE(c.script);
    auto child = orv::Command("/bin/sh").args({"-c", c.script}).stdout_to(orv::Stdio::Pipe).stderr_to(orv::Stdio::Pipe).spawn();
    ASSERT_TRUE(child) << child.error().text();
    auto out = finish_within(*child, c.bound);
    EXPECT_TRUE(child->reaped());
    if (c.killed) {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().kind(), orv::ErrorKind::TimedOut);
      EXPECT_EQ(out.error().text(), fmt::format("process {} timed out after 0 s of hang time", child->pid()));
      continue;
    }
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_TRUE(out->status.success()) << out->status.text();
    EXPECT_EQ(out->out, "said\n");
    EXPECT_EQ(out->err, "told\n");
  }
}

}  // namespace
}  // namespace orv::testing
