// drain_until_idle counts its limit on the hang clock: it outwaits a job a busy machine starves and
// still fails on one that never ends.
#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <orv/testing/starved_thread.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace orv_gui {
namespace {

using namespace std::chrono_literals;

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
    std::optional<orv::testing::StarvedThread> starved;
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
