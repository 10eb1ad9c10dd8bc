// Tasks on the foreground executor: start, inline awaits, joins, cancellation by dropping the
// handle, detaching, timers on the virtual clock and background jobs.
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orv_gui {
namespace {

using namespace std::chrono_literals;

// `cx` is taken by value, so the coroutine frame keeps its own copy while the timer is pending.
// Each call costs 10 ms of virtual time, which the callers count on.
Task<int> add_later(AsyncApp cx, int a, int b) {
  co_await cx.timer(10ms);
  co_return a + b;
}

// The children run one after the other, since each timer is created when the sum before it is
// known: 1+2=3 at 10 ms, 3+3=6 at 20 ms, 6+(0+4)=10 at 30 ms.
Task<int> sum_of_three(AsyncApp cx) {
  int x = co_await add_later(cx, 1, 2);
  int y = co_await add_later(cx, x, 3);
  co_return y + co_await add_later(cx, 0, 4);
}

TEST(Task, SpawnedTaskStartsInALaterTurnAndAwaitsInlineChildren) {
  TestAppContext t;
  bool started = false;
  Task<int> task = t.app().update([&](App& cx) {
    return cx.spawn([&](AsyncApp acx) -> Task<int> {
      started = true;
      co_return co_await sum_of_three(acx);
    });
  });
  // Spawning has queued the body without running it; the first turn comes with the drain below.
  EXPECT_FALSE(started);
  t.drain_until_idle();
  EXPECT_TRUE(started);
  EXPECT_FALSE(task.is_ready());
  // 25 ms passes the timers at 10 and 20 ms and leaves the third, due at 30 ms, pending; the next
  // 5 ms reach it exactly.
  t.advance_clock(25ms);
  EXPECT_FALSE(task.is_ready());
  t.advance_clock(5ms);
  ASSERT_TRUE(task.is_ready());

  // `is_ready()` leaves the value in place, so a second task has to await the finished one to read
  // the 10.
  int got = 0;
  auto reader = t.app().spawn([&](AsyncApp) -> Task<void> { got = co_await task; });
  t.drain_until_idle();
  EXPECT_EQ(got, 10);
}

TEST(Task, DroppedHandleNeverResumesAndRemovesItsTimer) {
  TestAppContext t;
  std::vector<std::string> seen;
  auto task = t.app().spawn([&](AsyncApp cx) -> Task<void> {
    seen.push_back("before");
    co_await cx.timer(100ms);
    seen.push_back("after");
  });
  t.drain_until_idle();
  EXPECT_EQ(t.pending_timers(), 1u);
  // Assigning an empty task drops the old handle. The timer must be gone at once, before another
  // turn runs, which is why the count is read with no drain in between.
  task = Task<void>();
  EXPECT_EQ(t.pending_timers(), 0u);
  // One second is well past the 100 ms deadline, so a task that could still resume would have
  // added "after" by now.
  t.advance_clock(1s);
  EXPECT_EQ(seen, std::vector<std::string>{"before"});
}

TEST(Task, TaskThatDropsItsOwnHandleStopsAtItsNextAwait) {
  TestAppContext t;
  std::optional<Task<void>> slot;
  int steps = 0;
  // The body runs in a later turn, so `slot` already holds the handle when the body resets it.
  slot = t.app().spawn([&](AsyncApp cx) -> Task<void> {
    ++steps;
    slot.reset();  // a replaced blink task, for instance
    ++steps;       // the current step still ends
    co_await cx.timer(1ms);
    ++steps;
  });
  // No drain comes first: the advance itself starts the queued task. It also passes the 1 ms
  // deadline, so a third step would show in the count.
  t.advance_clock(10ms);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(t.pending_timers(), 0u);
}

TEST(Task, CancellingTheAwaiterLeavesAJoinedTaskRunning) {
  TestAppContext t;
  bool inner_done = false, outer_done = false;
  // The handle is shared because both the test and the lambda of `outer` need it; dropping `outer`
  // gives up one reference and leaves the test's own.
  auto inner = std::make_shared<Task<int>>(t.app().spawn([&](AsyncApp cx) -> Task<int> {
    co_await cx.timer(5ms);
    inner_done = true;
    co_return 7;
  }));
  auto outer = t.app().spawn([&, inner](AsyncApp) -> Task<void> {
    co_await *inner;
    outer_done = true;
  });
  // The drain brings `outer` to its wait on `inner`, so what is dropped next is a task already
  // joined to another, not one still queued.
  t.drain_until_idle();
  outer = Task<void>();
  t.advance_clock(10ms);
  EXPECT_TRUE(inner_done);
  EXPECT_FALSE(outer_done);
}

// A task awaiting a spawned task whose handle is dropped meanwhile is not left waiting: join()
// resumes it with "cancelled"; a plain await ends the awaiting task too, so that what it holds is
// released and a task joining it, then or later, hears "cancelled".
TEST(Task, AwaitingACancelledTaskNeverWaitsForEver) {
  for (bool through_join : {true, false}) {
    SCOPED_TRACE(through_join ? "join" : "plain await");
    TestAppContext t;
    auto inner = std::make_shared<Task<int>>(t.app().spawn([](AsyncApp cx) -> Task<int> {
      co_await cx.timer(50ms);
      co_return 7;
    }));
    auto held = std::make_shared<int>(0);
    // Taken before `held` is moved into the lambda. From then on the closure and the coroutine's
    // `keep` are the owners, so the weak pointer expires once both are gone.
    std::weak_ptr<int> held_seen = held;
    std::optional<orv::Result<int>> joined;
    bool plain_resumed = false;
    auto outer = t.app().spawn([&, through_join, inner, held = std::move(held)](AsyncApp) -> Task<void> {
      auto keep = held;
      if (through_join) {
        joined = co_await inner->join();
      } else {
        co_await *inner;
        plain_resumed = true;
      }
    });
    std::optional<orv::Result<void>> outer_outcome;
    // The watcher joins `outer` before anything is cancelled, so it covers the "then" case;
    // `late_watcher` further down covers the "later" one.
    auto watcher = t.app().spawn([&](AsyncApp) -> Task<void> { outer_outcome = co_await outer.join(); });
    t.drain_until_idle();
    *inner = Task<int>();
    // Past the 50 ms timer of `inner`, so an awaiter still hanging here is not merely waiting for
    // the clock.
    t.advance_clock(100ms);

    if (through_join) {
      ASSERT_TRUE(joined.has_value()) << "the awaiter was never resumed";
      ASSERT_FALSE(joined->has_value());
      EXPECT_EQ(joined->error().message(), "cancelled");
      ASSERT_TRUE(outer_outcome.has_value());
      EXPECT_TRUE(outer_outcome->has_value()) << "the joining task itself ran to its end";
      continue;
    }
    EXPECT_FALSE(plain_resumed);
    EXPECT_TRUE(held_seen.expired()) << "what the awaiting task held is released";
    ASSERT_TRUE(outer_outcome.has_value()) << "the task joining the awaiting one hangs";
    ASSERT_FALSE(outer_outcome->has_value());
    EXPECT_EQ(outer_outcome->error().message(), "cancelled");
    // A task that joins the cancelled one later hears the same at once.
    std::optional<orv::Result<void>> late;
    auto late_watcher = t.app().spawn([&](AsyncApp) -> Task<void> { late = co_await outer.join(); });
    t.drain_until_idle();
    ASSERT_TRUE(late.has_value());
    EXPECT_FALSE(late->has_value());
  }
}

TEST(Task, DetachedTaskRunsToItsEndWithoutAHandle) {
  TestAppContext t;
  int ticks = 0;
  t.app()
      .spawn([&](AsyncApp cx) -> Task<void> {
        for (int i = 0; i < 3; ++i) {
          co_await cx.timer(10ms);
          ++ticks;
        }
      })
      .detach();
  // The loop needs three timers of 10 ms, 30 ms in all. The temporary handle is gone by then, so
  // without `detach()` the count would stay 0.
  t.advance_clock(100ms);
  EXPECT_EQ(ticks, 3);
}

TEST(Task, ReadyTaskAndYield) {
  TestAppContext t;
  std::vector<int> order;
  // Awaiting a ready task gives up no turn, so 1 is recorded before `b` starts. `yield_now()` then
  // puts `a` behind the queued `b`, which gives 1, 2, 3.
  auto a = t.app().spawn([&](AsyncApp) -> Task<void> {
    order.push_back(co_await Task<int>::ready(1));
    co_await yield_now();
    order.push_back(3);
  });
  auto b = t.app().spawn([&](AsyncApp) -> Task<void> {
    order.push_back(2);
    co_return;
  });
  t.drain_until_idle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TaskDeathTest, AwaitingAFinishedTaskTwiceStops) {
  // In this style the death test runs the test binary anew for the child instead of going on from
  // a plain fork, which matters when threads may already exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestAppContext t;
        auto done = t.app().spawn([](AsyncApp) -> Task<int> { co_return 1; });
        auto twice = t.app().spawn([&](AsyncApp) -> Task<void> {
          (void)co_await done;
          (void)co_await done;
        });
        t.drain_until_idle();
      },
      ::testing::ExitedWithCode(101), "a task was awaited after it finished");
}

TEST(TaskDeathTest, AnExceptionEscapingATaskStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestAppContext t;
        auto task = t.app().spawn([](AsyncApp) -> Task<void> {
          // The `co_return` after the throw is not reached, but it makes the lambda a coroutine.
          // Without it the exception would leave an ordinary call instead of a task's body.
          throw std::runtime_error("disk on fire");
          co_return;
        });
        t.drain_until_idle();
      },
      ::testing::ExitedWithCode(101), "a task ended with an exception: disk on fire");
}

// Timers fire by deadline; equal deadlines in the order the timers were created.
TEST(Timer, FireInDeadlineThenCreationOrderOnTheVirtualClock) {
  struct Case {
    const char* name;
    int delay_ms;
  };
  // Listed out of deadline order, with three entries at 20 ms for the tie and a zero delay, so
  // neither creation order nor deadline alone gives the expected list.
  const std::vector<Case> cases = {{"c", 30}, {"a", 10}, {"b1", 20}, {"b2", 20}, {"b3", 20}, {"z", 0}};
  TestAppContext t;
  std::vector<std::string> fired;
  std::vector<int64_t> at_ms;
  // The handles are kept here because a dropped handle cancels its task, and its timer with it.
  std::vector<Task<void>> tasks;
  for (const auto& c : cases) {
    // `c` is captured by copy: the body runs after the loop, when the loop's reference no longer
    // exists.
    tasks.push_back(t.app().spawn([&, c](AsyncApp cx) -> Task<void> {
      co_await cx.timer(std::chrono::milliseconds(c.delay_ms));
      fired.push_back(c.name);
      at_ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(cx.now()->time_since_epoch()).count());
    }));
  }
  // A zero delay is due without the clock moving, so the drain alone fires "z".
  t.drain_until_idle();
  EXPECT_EQ(fired, std::vector<std::string>{"z"});
  t.advance_clock(25ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"z", "a", "b1", "b2", "b3"}));
  t.advance_clock(1h);
  EXPECT_EQ(fired, (std::vector<std::string>{"z", "a", "b1", "b2", "b3", "c"}));
  // "now" inside each task is the timer's own deadline, not the end of the advance.
  EXPECT_EQ(at_ms, (std::vector<int64_t>{0, 10, 20, 20, 20, 30}));
}

TEST(Timer, ReadyWorkRunsBetweenTimersDuringAnAdvance) {
  TestAppContext t;
  std::vector<std::string> log;
  auto a = t.app().spawn([&](AsyncApp cx) -> Task<void> {
    co_await cx.timer(10ms);
    log.push_back("a fired");
    co_await yield_now();
    log.push_back("a resumed");
  });
  auto b = t.app().spawn([&](AsyncApp cx) -> Task<void> {
    co_await cx.timer(20ms);
    log.push_back("b fired");
  });
  // One call covers both deadlines, yet the clock stops at 10 ms until the yielded half of `a` has
  // run, and only then goes on to 20 ms.
  t.advance_clock(1s);
  EXPECT_EQ(log, (std::vector<std::string>{"a fired", "a resumed", "b fired"}));
}

TEST(Background, DeterministicJobsRunOnlyWhenSteppedOrDrained) {
  TestAppContext t({.deterministic_background = true});
  std::atomic<int> ran{0};
  std::vector<int> got;
  auto task = t.app().spawn([&](AsyncApp cx) -> Task<void> {
    for (int i = 0; i < 2; ++i) {
      // The second job is spawned after the first answer has arrived, so one job is in flight at a
      // time and each step below can be checked alone.
      got.push_back(co_await cx.background_spawn([&, i] {
        ++ran;
        return 40 + i;
      }));
    }
  });
  t.run_ready_foreground();
  EXPECT_EQ(t.background_in_flight(), 1u);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(t.step_background());
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(got.empty());  // the answer waits for the foreground
  t.run_ready_foreground();
  EXPECT_EQ(got, std::vector<int>{40});
  EXPECT_EQ(ran.load(), 1);
  // The drain does the rest by itself: it runs the second job, returning 40+1, and then the
  // foreground turn that stores it.
  t.drain_until_idle();
  EXPECT_EQ(got, (std::vector<int>{40, 41}));
  EXPECT_FALSE(t.step_background());
}

TEST(Background, RealPoolIsAwaitedByDrainAndAJobOutlivesItsDroppedTask) {
  TestAppContext t;
  std::atomic<bool> job_ended{false};
  bool continued = false;
  std::atomic<bool> release{false};
  auto task = t.app().spawn([&](AsyncApp cx) -> Task<void> {
    co_await cx.background_spawn([&] {
      while (!release.load()) std::this_thread::sleep_for(1ms);
      job_ended = true;
    });
    continued = true;
  });
  t.run_ready_foreground();
  // Dropped before `release` is set, so the job is certain to be unfinished at that moment and to
  // outlive its task.
  task = Task<void>();
  release = true;
  // The job writes to locals of this test by reference, so the drain must wait for it before they
  // go out of scope.
  t.drain_until_idle();
  EXPECT_TRUE(job_ended.load());
  EXPECT_FALSE(continued);

  std::string who;
  auto named = t.app().spawn([&](AsyncApp cx) -> Task<void> {
    who = co_await cx.background_spawn([] { return std::string("pool"); });
  });
  t.drain_until_idle();
  EXPECT_EQ(who, "pool");
}

// A job hands its result to the foreground just before it counts as finished; a drain that saw
// the queue empty before that hand-over must not call the app idle. The window is narrow, so the
// case runs many times, each a chain of jobs awaited one after the other.
TEST(TestContext, DrainUntilIdleWaitsForTheResultOfAJobThatJustFinished) {
  for (int round = 0; round < 100; ++round) {
    TestAppContext t;
    int got = 0;
    auto task = t.app().spawn([&](AsyncApp cx) -> Task<void> {
      for (int i = 0; i < 3; ++i) {
        auto job = cx.background_spawn([] { return 1; });
        // Each job starts only after the result of the last one was added, so every round passes
        // the narrow hand-over three times.
        got += co_await std::move(job);
      }
    });
    t.drain_until_idle();
    ASSERT_EQ(got, 3) << "round " << round;
  }
}

TEST(TestContext, DrainUntilIdleFailsNamingWhatIsPending) {
  TestAppContext t;
  std::string report;
  t.set_idle_timeout(30ms);
  // The handler stores the report in a string, so the test can check its wording.
  t.set_failure_handler([&](const std::string& r) { report = r; });
  bool stop = false;
  // The task queues itself again in each turn, so one runnable is always waiting and the app
  // cannot become idle; that is the "1 queued runnables" in the report.
  auto spinner = t.app().spawn([&](AsyncApp) -> Task<void> {
    while (!stop) co_await yield_now();
  });
  t.drain_until_idle();
  EXPECT_NE(report.find("drain_until_idle: not idle after 30 ms: 1 queued runnables"), std::string::npos) << report;
}

}  // namespace
}  // namespace orv_gui
