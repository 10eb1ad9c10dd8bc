// The background pool starts its threads as jobs need them: jobs that wait for one another all
// run, however few were queued before them, and a blocked job does not hold up a later one; under
// a cap the jobs beyond it wait, and get their threads when the cap ends.
#include <orv_gui/runtime/pool_limit.hpp>
#include <orv_gui/runtime/scheduler.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orv_gui {
namespace {

// Jobs meet here; each waits, within a generous bound, until `needed` of them arrived.
struct PoolMeeting {
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  int met = 0;
  int ended = 0;

  void arrive_and_wait(int needed) {
    std::unique_lock lock(m);
    ++arrived;
    cv.notify_all();
    if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return arrived >= needed; })) ++met;
    ++ended;
    cv.notify_all();
  }
  bool wait_ended(int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended >= n; });
  }
};

TEST(BackgroundPool, JobsThatWaitForEachOtherAllRun) {
  // Two threads is the smallest pool; each case spawns its jobs in a different rhythm.
  struct Case {
    const char* name;
    bool pause_between;
  };
  for (const Case c : {Case{"at once", false}, Case{"one after another starts", true}}) {
    SCOPED_TRACE(c.name);
    Scheduler s(Clock::real());
    PoolMeeting meeting;
    s.spawn_background([&] { meeting.arrive_and_wait(2); }, "first");
    if (c.pause_between) {
      std::unique_lock lock(meeting.m);
      ASSERT_TRUE(meeting.cv.wait_for(lock, std::chrono::seconds(30), [&] { return meeting.arrived >= 1; }));
    }
    s.spawn_background([&] { meeting.arrive_and_wait(2); }, "second");
    ASSERT_TRUE(meeting.wait_ended(2));
    EXPECT_EQ(meeting.met, 2);
    s.close();
  }
}

TEST(BackgroundPool, AJobAfterTheOthersEndedRunsToo) {
  Scheduler s(Clock::real());
  PoolMeeting meeting;
  s.spawn_background([&] { meeting.arrive_and_wait(1); }, "first");
  ASSERT_TRUE(meeting.wait_ended(1));
  // The first thread now waits for work; the next job goes to it.
  s.spawn_background([&] { meeting.arrive_and_wait(2); }, "second");
  ASSERT_TRUE(meeting.wait_ended(2));
  EXPECT_EQ(meeting.met, 2);
  s.close();
}

TEST(BackgroundPool, ACappedPoolRunsOneJobAndTheCapsEndStartsTheRest) {
  Scheduler s(Clock::real());
  limit_pool_threads(s, 1);
  PoolMeeting meeting;
  // Each job waits for the other: under the cap the second stays queued behind the first.
  s.spawn_background([&] { meeting.arrive_and_wait(2); }, "first");
  s.spawn_background([&] { meeting.arrive_and_wait(2); }, "second");
  {
    std::unique_lock lock(meeting.m);
    ASSERT_TRUE(meeting.cv.wait_for(lock, std::chrono::seconds(30), [&] { return meeting.arrived >= 1; }));
    EXPECT_EQ(meeting.arrived, 1) << "a second thread started under the cap";
  }
  // The end of the cap starts a thread for the queued job at once, with no new job to ask.
  limit_pool_threads(s, std::nullopt);
  ASSERT_TRUE(meeting.wait_ended(2));
  EXPECT_EQ(meeting.met, 2);
  s.close();
}

}  // namespace
}  // namespace orv_gui
