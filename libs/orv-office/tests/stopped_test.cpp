// The engine stop watch: it waits for the worker lock, and with the editor's engine it ends
// without effect; an engine that names a reason has its first reason recorded once.
#include "office_fixture.hpp"

#include <orv_office/stopped.hpp>

namespace orv_office::testing {
namespace {

class OfficeStopWatch : public OfficeWindow {
 protected:
  void watch(EngineEnded ended) {
    desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) { engine_stop_watch(d, c, ended); });
  }
  // Runs the foreground until the watch's background step is on its way.
  void until_waiting(size_t jobs) {
    while (cx.background_in_flight() < jobs) cx.run_ready_foreground();
  }
  size_t desk_notifies() {
    for (auto [id, n] : cx.app().notify_counts())
      if (id == desk->entity_id()) return n;
    return 0;
  }
};

TEST_F(OfficeStopWatch, WaitsForTheWorkerLockThenEndsWithoutEffect) {
  attach_root();
  std::atomic<int> asked{0};
  EngineEnded editor_engine = [&]() -> std::optional<std::string> {
    ++asked;
    return engine_never_ends();
  };
  size_t notifies = desk_notifies();
  std::optional<WorkerLock::Guard> held;
  held.emplace(office().worker_lock);  // a long save copy, say
  watch(editor_engine);
  watch(editor_engine);  // a second failure report starts a second watch
  until_waiting(2);
  // The engine is asked only under the lock, so neither watch got past it yet.
  EXPECT_EQ(asked.load(), 0);
  held.reset();
  cx.drain_until_idle();
  EXPECT_EQ(asked.load(), 2);
  EXPECT_FALSE(office().stop.has_value());
  EXPECT_EQ(desk_notifies(), notifies);
  EXPECT_EQ(count_logged("the engine ended"), 0u);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(OfficeStopWatch, TheEditorsEngineIsTheDefault) {
  desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) { engine_stop_watch(d, c); });
  cx.drain_until_idle();
  EXPECT_FALSE(office().stop.has_value());
}

TEST_F(OfficeStopWatch, RecordsOnlyTheFirstReasonThatArrives) {
  attach_window();
  std::optional<WorkerLock::Guard> held;
  held.emplace(office().worker_lock);
  watch([] { return std::optional<std::string>("the worker crashed"); });
  watch([] { return std::optional<std::string>("the worker hung"); });
  until_waiting(2);
  held.reset();  // which watch takes the lock first is the pool's choice
  cx.drain_until_idle();
  ASSERT_TRUE(office().stop.has_value());
  std::string first = office().stop->reason;
  ASSERT_TRUE(first == "the worker crashed" || first == "the worker hung") << first;
  std::string other = first == "the worker crashed" ? "the worker hung" : "the worker crashed";
  EXPECT_FALSE(office().stop->flag);
  EXPECT_EQ(count_logged("ERROR orv_office::stopped] orv-zivu: the engine ended (" + first + ")"), 1u);
  EXPECT_EQ(count_logged(other), 0u);
  // Once a stop is recorded no further watch starts, and a late reason changes nothing.
  watch([] { return std::optional<std::string>("a third reason"); });
  EXPECT_EQ(cx.background_in_flight(), 0u);
  desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) { record_engine_stop(d, "a fourth reason", c); });
  cx.drain_until_idle();
  EXPECT_EQ(office().stop->reason, first);
  EXPECT_EQ(count_logged("the engine ended ("), 1u);
}

TEST_F(OfficeStopWatch, AReasonAfterTheDeskWentIsOnlyLogged) {
  auto other = cx.app().new_entity<TestDesk>(
      [](orv_gui::Context<TestDesk>& c) { return TestDesk{Office::make(WorkerLock(), "/nonexistent", c), 0}; });
  std::optional<WorkerLock::Guard> held;
  held.emplace(other.read(cx.app()).office.worker_lock);
  other.update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) {
    engine_stop_watch(d, c, [] { return std::optional<std::string>("gone"); });
  });
  until_waiting(1);
  other = {};
  cx.run_ready_foreground();
  held.reset();
  cx.drain_until_idle();
  EXPECT_EQ(count_logged("INFO  orv_office::stopped] office: the engine ended after its window"), 1u);
}

}  // namespace
}  // namespace orv_office::testing
