// A long job's progress: a new stage starts from nothing, a cancel runs the stop hook once and
// only while one is set, and a hook set after the cancel is refused so the job stops at once.
#include <orv/progress.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Progress, AStageStartsFromNothing) {
  orv::Progress p;
  EXPECT_EQ(p.seen(), (orv::Progress::Seen{0, 0, 0}));
  p.step();
  p.step(4);
  EXPECT_EQ(p.seen(), (orv::Progress::Seen{0, 5, 0}));
  p.begin_stage(1, 10);
  p.step(3);
  EXPECT_EQ(p.seen(), (orv::Progress::Seen{1, 3, 10}));
}

TEST(Progress, TheStopHookRunsOnceAndOnlyWhileSet) {
  struct Case {
    const char* what;
    bool set_first;    // the hook is set before the cancel
    bool clear_first;  // and cleared again before it
    int runs;
    bool cancelled_twice;
  };
  const Case cases[] = {
      {"set, then cancelled", true, false, 1, false},
      {"set, then cancelled twice", true, false, 1, true},
      {"set and cleared, then cancelled", true, true, 0, false},
      {"cancelled with no hook", false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orv::Progress p;
    int runs = 0;
    if (c.set_first) {
      EXPECT_TRUE(p.set_stop_hook([&] { ++runs; }));
    }
    if (c.clear_first) p.clear_stop_hook();
    EXPECT_FALSE(p.cancelled());
    p.cancel();
    if (c.cancelled_twice) p.cancel();
    EXPECT_TRUE(p.cancelled());
    EXPECT_EQ(runs, c.runs);
    // Once cancelled, a new hook is refused and never runs.
    EXPECT_FALSE(p.set_stop_hook([&] { runs += 100; }));
    p.cancel();
    EXPECT_EQ(runs, c.runs);
  }
}

// The cancel comes from another thread than the one that set the hook.
TEST(Progress, ACancelFromAnotherThreadRunsTheHook) {
  orv::Progress p;
  std::atomic<int> runs{0};
  ASSERT_TRUE(p.set_stop_hook([&] { ++runs; }));
  std::thread other([&] { p.cancel(); });
  other.join();
  p.clear_stop_hook();
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
