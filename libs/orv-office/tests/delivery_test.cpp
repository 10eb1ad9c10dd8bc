// Background results reaching the desk in its window, and the save-copy job of a tab under the
// worker lock.
#include "office_fixture.hpp"

#include <orv_office/deliver.hpp>

#include <condition_variable>
#include <future>

namespace orv_office::testing {
namespace {

using OfficeDelivery = OfficeWindow;

// The returned 7 shows that the callback's value comes back to the caller, and redraws counts how
// often the callback really ran.
orv::Result<int> deliver(orv_gui::WeakEntity<TestDesk> d, orv_gui::AsyncApp a) {
  return update_desk_async(d, a, [](TestDesk& desk, orv_gui::Window&, orv_gui::Context<TestDesk>& c) {
    ++desk.redraws;
    c.notify();
    return 7;
  });
}

TEST_F(OfficeDelivery, ReachesTheDeskOnlyInItsWindow) {
  auto weak = desk->downgrade();
  // Before the start-up step the office knows no window.
  auto early = deliver(weak, cx.to_async());
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().text(), "the documents have no window");

  attach_window();
  auto delivered = deliver(weak, cx.to_async());
  ASSERT_TRUE(delivered) << delivered.error().text();
  EXPECT_EQ(*delivered, 7);
  EXPECT_EQ(desk->read(cx.app()).redraws, 1);

  // The desk entity is still alive here; only its window goes, which gives an error of its own.
  window->remove();
  cx.drain_until_idle();
  auto closed = deliver(weak, cx.to_async());
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().text(), "window not found");
  // The count is still 1, so the failed delivery did not run the callback.
  EXPECT_EQ(desk->read(cx.app()).redraws, 1);
}

TEST_F(OfficeDelivery, ADeskThatWentIsReleased) {
  // A second desk, so that dropping it leaves the fixture's own desk in place.
  auto other = cx.app().new_entity<TestDesk>(
      [](orv_gui::Context<TestDesk>& c) { return TestDesk{Office::make(WorkerLock(), "/nonexistent", c), 0}; });
  auto weak = other.downgrade();
  // Drops the strong handle, so only the weak one remains. This office never had a window either,
  // yet the error names the released entity.
  other = {};
  cx.drain_until_idle();
  auto gone = deliver(weak, cx.to_async());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "entity released");
}

// What a job reported, shared between the test and the two continuations. `result` is set when the
// desk was reached, even for a failed write, and `lost` when it was not; both stay empty if the
// job never started.
struct JobOutcome {
  std::optional<orv::Result<SaveCopy>> result;
  std::optional<std::string> lost;
  bool saving_when_delivered = false;
};

class OfficeEngineJob : public OfficeWindow {
 protected:
  // Starts the job for `id`; the continuation clears `saving` as the save flows do.
  bool start_job(TabId id, std::string format, std::shared_ptr<JobOutcome> out) {
    return desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) {
      return run_engine_job(
          d, id, std::move(format),
          [out, id](TestDesk& dd, orv_gui::Window&, orv_gui::Context<TestDesk>&, orv::Result<SaveCopy> r,
                    orv_gui::AnyWeakEntity) {
            // The tab is looked up again by id, since it may have closed while the job ran.
            OfficeTab* t = dd.office.find_tab(id);
            // Read before the flag is cleared, to show that the job itself leaves it set up to the
            // delivery.
            out->saving_when_delivered = t && t->saving;
            if (t) t->saving = false;
            out->result = std::move(r);
          },
          [out](const orv::Error& e) { out->lost = e.text(); }, c);
    });
  }
};

TEST_F(OfficeEngineJob, WritesTheCopyAndHandsBytesAndSnapshotToTheDesk) {
  attach_window();
  TabId id = open_tab("a.md", orv_files::session::SessionState::Dirty, std::make_shared<FakeText>("# hi\n"));
  auto out = std::make_shared<JobOutcome>();
  ASSERT_TRUE(start_job(id, "md", out));
  EXPECT_TRUE(office().find_tab(id)->saving);  // set before any background work
  cx.drain_until_idle();
  ASSERT_TRUE(out->result.has_value());
  ASSERT_TRUE(*out->result) << out->result->error().text();
  EXPECT_EQ((*out->result)->bytes, "# hi\n");
  EXPECT_EQ((*out->result)->fingerprint, "fp:# hi\n");
  EXPECT_TRUE(out->saving_when_delivered);
  EXPECT_FALSE(office().find_tab(id)->saving);
}

TEST_F(OfficeEngineJob, AFailedWriteReachesTheContinuationAsAFailure) {
  attach_window();
  TabId id = open_tab("a.md");
  auto out = std::make_shared<JobOutcome>();
  // The fake text refuses this format, so the job starts normally and fails only in the background
  // write.
  ASSERT_TRUE(start_job(id, "txt", out));
  cx.drain_until_idle();
  ASSERT_TRUE(out->result.has_value());
  ASSERT_FALSE(*out->result);
  EXPECT_EQ(out->result->error().text(), "writing .txt");
}

TEST_F(OfficeEngineJob, WithoutTheTabNothingStarts) {
  attach_window();
  auto out = std::make_shared<JobOutcome>();
  // No tab was opened, so id 42 is unknown: the start returns false and neither continuation is
  // called.
  EXPECT_FALSE(start_job(42, "md", out));
  cx.drain_until_idle();
  EXPECT_FALSE(out->result.has_value());
  EXPECT_FALSE(out->lost.has_value());
}

TEST_F(OfficeEngineJob, AResultAfterTheWindowClosedChangesNothing) {
  attach_window();
  auto gate = std::make_shared<std::promise<void>>();
  // A shared future can be copied, which the callback stored in the fake text needs.
  auto open = gate->get_future().share();
  auto text = std::make_shared<FakeText>("x");
  // Holds the write back until the gate opens, so the window is certainly gone before there is a
  // result to deliver.
  text->during_write = [open] { open.wait(); };
  TabId id = open_tab("a.md", orv_files::session::SessionState::Dirty, text);
  auto out = std::make_shared<JobOutcome>();
  ASSERT_TRUE(start_job(id, "md", out));
  window->remove();
  gate->set_value();
  cx.drain_until_idle();
  EXPECT_FALSE(out->result.has_value());
  ASSERT_TRUE(out->lost.has_value());
  EXPECT_EQ(*out->lost, "window not found");
  EXPECT_TRUE(office().find_tab(id)->saving);  // nobody was there to take the result
}

TEST_F(OfficeEngineJob, TwoTabsSavingAtOnceWriteOneAfterTheOther) {
  attach_window();
  // `inside` counts the writes running now and `most` keeps the highest count seen, which must
  // stay at 1 if the lock keeps the steps apart.
  auto inside = std::make_shared<std::atomic<int>>(0);
  auto most = std::make_shared<std::atomic<int>>(0);
  auto gate = std::make_shared<std::promise<void>>();
  auto open = gate->get_future().share();
  std::atomic<bool> first_in{false};
  auto count = [inside, most] {
    int now = ++*inside;
    int seen = most->load();
    // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop ends once
    // the value is stored or another thread has stored one at least as high.
    while (now > seen && !most->compare_exchange_weak(seen, now)) {
    }
  };
  auto a = std::make_shared<FakeText>("a");
  // The first write stays inside until the gate opens, which gives the second one every chance to
  // overlap with it.
  a->during_write = [&, count, open] {
    count();
    first_in = true;
    first_in.notify_all();
    open.wait();
    --*inside;
  };
  auto b = std::make_shared<FakeText>("b");
  b->during_write = [count, inside] {
    count();
    --*inside;
  };
  TabId ta = open_tab("a.md", orv_files::session::SessionState::Dirty, a);
  TabId tb = open_tab("b.md", orv_files::session::SessionState::Dirty, b);
  auto out_a = std::make_shared<JobOutcome>();
  auto out_b = std::make_shared<JobOutcome>();
  ASSERT_TRUE(start_job(ta, "md", out_a));
  cx.run_ready_foreground();
  first_in.wait(false);  // the first step holds the lock now
  ASSERT_TRUE(start_job(tb, "md", out_b));
  while (cx.background_in_flight() < 2) cx.run_ready_foreground();
  // Both jobs are in flight by now. Had the second not been held back by the lock, it could have
  // counted itself in beside the first and raised the maximum to 2.
  gate->set_value();
  cx.drain_until_idle();
  ASSERT_TRUE(out_a->result && *out_a->result);
  ASSERT_TRUE(out_b->result && *out_b->result);
  EXPECT_EQ(most->load(), 1);
}

TEST(OfficeWorkerLockDeathTest, AHolderThatThrewBreaksTheLock) {
  // This style runs the death test in a freshly started process instead of only forking, which
  // suits a program that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WorkerLock lock;
  try {
    // The guard is destroyed while the exception unwinds: it recorded 0 uncaught exceptions when
    // taken and sees 1 at its end, so it marks the lock broken.
    auto held = lock.hold();
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  // The copy is made after the break and still stops the program, because the mark lives in the
  // shared state.
  WorkerLock clone = lock;
  EXPECT_TRUE(clone.same_as(lock));
  EXPECT_DEATH(clone.hold(), "the worker lock");
}

}  // namespace
}  // namespace orv_office::testing
