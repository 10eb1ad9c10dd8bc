// The toaster on the virtual clock: the cap of visible toasts, expiry and removal, holding and
// releasing with the time each toast had left, toasts that stay, and the log lines.
#include <orv_tavu_component/feedback/toast.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/runtime/test_app.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace orv_tavu_component::feedback::toast {
namespace {

using namespace std::chrono_literals;

// Runs a Toaster without a window, on the test app's virtual clock. The helpers push, dismiss and
// hold through entity updates and then drain pending work, so a test sees a settled state before
// it moves time. Time moves through at, which takes moments counted from the test's start. Results
// are read from the toaster's entries by id and from the log lines that the sink installed in
// SetUp collects.
struct ToasterTest : ::testing::Test {
  orv_gui::TestAppContext cx;
  orv_gui::Entity<Toaster> toaster;
  std::vector<std::string> lines;
  // How far at has moved the virtual clock. Advancing cx directly would leave this behind and
  // shift every later moment.
  orv_gui::Duration clock{};

  void SetUp() override {
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("debug"),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
    // The exit time depends on the theme's reduce_motion, so the theme is set up before any toast
    // exists.
    theme::Theme::init(cx.app());
    toaster = cx.app().new_entity<Toaster>([](orv_gui::Context<Toaster>&) { return Toaster(); });
  }
  // The sink writes into this fixture's lines, so the logger has to let go of it before the
  // fixture is destroyed.
  void TearDown() override { orv::reset_logger_for_tests(); }

  std::uint64_t push(Toast t) {
    const std::uint64_t id = toaster.update(cx.app(), [&](Toaster& tr, Toaster::Cx& c) { return tr.push(std::move(t), c); });
    // Work started by the push has to run up to its wait before the clock moves, or its time would
    // be counted from too late a moment.
    cx.drain_until_idle();
    return id;
  }
  std::uint64_t push_for(orv_gui::Duration d) {
    Toast t("Saved");
    t.duration = d;
    return push(std::move(t));
  }
  void dismiss(std::uint64_t id) {
    toaster.update(cx.app(), [id](Toaster& tr, Toaster::Cx& c) { tr.dismiss(id, c); });
    cx.drain_until_idle();
  }
  void hold(bool on) {
    toaster.update(cx.app(), [on](Toaster& tr, Toaster::Cx& c) { tr.set_held(on, c); });
    cx.drain_until_idle();
  }
  // Moves the virtual clock to `t` after the test's start.
  void at(orv_gui::Duration t) {
    // The clock only runs forward. A failure here leaves this helper, not the test that called it.
    ASSERT_GE(t, clock);
    cx.advance_clock(t - clock);
    clock = t;
    cx.drain_until_idle();
  }
  // Null once the toast is removed. The pointer goes into the toaster's own entries, so look it up
  // again after anything that adds or removes one.
  const ToastEntry* entry(std::uint64_t id) {
    const auto& es = toaster.read(cx.app()).entries();
    auto it = std::find_if(es.begin(), es.end(), [id](const ToastEntry& e) { return e.id == id; });
    return it == es.end() ? nullptr : &*it;
  }
  // False for a toast that is still visible and for one that is gone; entry tells the two apart.
  bool leaving(std::uint64_t id) { return entry(id) && entry(id)->leaving; }
  // Ids come in the order of the entries, which is oldest first.
  std::vector<std::uint64_t> leaving_ids() {
    std::vector<std::uint64_t> out;
    for (const ToastEntry& e : toaster.read(cx.app()).entries())
      if (e.leaving) out.push_back(e.id);
    return out;
  }
  // Lines whose message is `text` (the sink writes the time, level and target before it).
  size_t logged(std::string_view text) const {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](std::string_view l) {
      // With the newline left on, the comparison with the line's end would not match.
      if (l.ends_with('\n')) l.remove_suffix(1);
      return l.ends_with(text);
    }));
  }
};

TEST_F(ToasterTest, AFifthVisibleToastSendsTheOldestVisibleOneAwayAndLeavingOnesDoNotCount) {
  // Four is the cap, so none of these pushes anyone out.
  for (int i = 0; i < 4; ++i) push_for(5s);
  EXPECT_TRUE(leaving_ids().empty());
  const std::uint64_t fifth = push_for(5s);
  EXPECT_EQ(fifth, entry(fifth)->id) << "push hands back the new toast's id";
  const std::uint64_t first = toaster.read(cx.app()).entries().front().id;
  EXPECT_EQ(leaving_ids(), std::vector<std::uint64_t>{first});
  push_for(5s);
  ASSERT_EQ(leaving_ids().size(), 2u);
  // Four visible and two leaving: one more push sends exactly one more away, the oldest visible.
  const std::uint64_t third = toaster.read(cx.app()).entries()[2].id;
  // The leaving toasts keep their places in the entries, so index 2 above is the third toast
  // pushed and the oldest one still visible.
  push_for(5s);
  // The second toast is named as first + 1 because ids go up by one with each push.
  EXPECT_EQ(leaving_ids(), (std::vector<std::uint64_t>{first, first + 1, third}));
  EXPECT_EQ(toaster.read(cx.app()).entries().size(), 7u) << "leaving toasts stay for their exit";
  // No time has passed since the first push, so the three leaving toasts finish their 200 ms exits
  // together and four of seven remain.
  at(200ms);
  EXPECT_EQ(toaster.read(cx.app()).entries().size(), 4u);
}

TEST_F(ToasterTest, AToastLeavesAfterItsDurationAndIsRemovedAfterTheExitTime) {
  struct Case {
    bool reduce_motion;
    orv_gui::Duration exit;
  };
  for (const Case c : {Case{false, 200ms}, Case{true, 1ms}}) {
    theme::Theme::global_mut(cx.app()).reduce_motion = c.reduce_motion;
    // The clock isn't reset between cases: the first ends at 5.2 s, and the second counts from
    // there.
    const orv_gui::Duration start = clock;
    const std::uint64_t id = push(Toast("Exported", Tone::Success));
    // The 5 s are the toast's default duration, since none is set here.
    at(start + 5s - 1ms);
    EXPECT_FALSE(leaving(id)) << c.reduce_motion;
    at(start + 5s);
    EXPECT_TRUE(leaving(id)) << c.reduce_motion;
    // One nanosecond short of the end, which pins the removal to the exact exit time.
    at(start + 5s + c.exit - 1ns);
    EXPECT_NE(entry(id), nullptr) << "still drawn leaving, reduce motion " << c.reduce_motion;
    at(start + 5s + c.exit);
    EXPECT_EQ(entry(id), nullptr) << c.reduce_motion;
  }
  // Only the first case's toast has id 1, so its lines appear once although the loop pushed two
  // toasts.
  EXPECT_EQ(logged("toast 1: Some(Success)"), 1u);
  EXPECT_EQ(logged("toast 1: dismissed"), 1u);
}

TEST_F(ToasterTest, AHoldFreezesWhatIsLeftAndTheReleaseRunsItOutAndToastsPushedWhileHeldWaitWhole) {
  // The first toast runs for 1 s, is held with 4 s left and released at 3 s, so it leaves at 7 s.
  // The second is pushed at 2 s while held, keeps its whole 5 s and leaves at 8 s.
  const std::uint64_t early = push_for(5s);
  at(1s);
  hold(true);
  // An empty start means that no countdown is running; what is left is then kept in remaining.
  EXPECT_FALSE(entry(early)->started.has_value());
  EXPECT_EQ(entry(early)->remaining, 4s);
  at(2s);
  const std::uint64_t late = push_for(5s);
  EXPECT_EQ(entry(late)->arm_count, 0u) << "no clock runs while held";
  at(3s);
  hold(false);
  EXPECT_EQ(entry(early)->arm_count, 2u) << "the release arms again";
  EXPECT_EQ(entry(late)->arm_count, 1u);
  at(7s - 1ms);
  EXPECT_FALSE(leaving(early));
  at(7s);
  EXPECT_TRUE(leaving(early)) << "4 s after the pointer went away";
  at(7200ms);
  EXPECT_EQ(entry(early), nullptr);
  at(8s - 1ms);
  EXPECT_FALSE(leaving(late));
  at(8s);
  EXPECT_TRUE(leaving(late)) << "its full 5 s from the release";
  EXPECT_EQ(logged("toasts: held"), 1u);
  EXPECT_EQ(logged("toasts: running"), 1u);
  hold(false);
  EXPECT_EQ(logged("toasts: running"), 1u) << "the same flag twice changes nothing";
}

TEST_F(ToasterTest, AHoldReachingTheEndKeepsTheToastAndTheReleaseSendsItAwayAtOnce) {
  // Made first, this timer fires before the toast's own at the same instant: the hold takes all
  // of the toast's time.
  orv_gui::Task<void> hold_at_end = cx.app().spawn([this](orv_gui::AsyncApp app) -> orv_gui::Task<void> {
    orv_gui::Timer wait = app.timer(5s);
    co_await wait;
    (void)app.update([this](orv_gui::App& a) {
      toaster.update(a, [](Toaster& tr, Toaster::Cx& c) { tr.set_held(true, c); });
    });
  });
  // Lets the task reach its wait before the push, which gives its timer the earlier place at the 5
  // s mark.
  cx.drain_until_idle();
  const std::uint64_t id = push_for(5s);
  at(5s);
  ASSERT_TRUE(toaster.read(cx.app()).held());
  // Nothing is left, yet the toast is not leaving: running out under a hold only takes effect at
  // the release.
  EXPECT_EQ(entry(id)->remaining, 0s);
  at(60s);
  EXPECT_FALSE(leaving(id)) << "a hold never removes a toast";
  // The clock stays at 60 s, so the toast goes in the release itself and not on a later timer.
  hold(false);
  EXPECT_TRUE(leaving(id)) << "nothing was left, so it goes at once";
}

TEST_F(ToasterTest, AToastWithoutDurationStaysUntilDismissedAndASecondDismissalIsANoOp) {
  Toast t("Offline", Tone::Warning);
  t.duration.reset();
  const std::uint64_t id = push(std::move(t));
  at(60s);
  // A release sends away a held toast with nothing left, but must not do so with one that never
  // had a duration.
  hold(true);
  hold(false);
  EXPECT_FALSE(leaving(id));
  EXPECT_EQ(entry(id)->arm_count, 0u);
  // The same 0 s as a toast held to its very end, so remaining alone can't tell the two apart.
  EXPECT_EQ(entry(id)->remaining, 0s);
  dismiss(id);
  // Neither a toast that is already leaving nor the unknown id 99 is an error; both are logged as
  // already gone.
  dismiss(id);
  dismiss(99);
  EXPECT_EQ(logged("toast 1: dismissed"), 1u);
  EXPECT_EQ(logged("toast 1: already gone"), 1u);
  EXPECT_EQ(logged("toast 99: already gone"), 1u);
  at(61s);
  EXPECT_EQ(entry(id), nullptr);
}

TEST_F(ToasterTest, RemovingTheLastToastWhileHeldLetsTheNextOneRunAtOnce) {
  const std::uint64_t id = push_for(5s);
  hold(true);
  dismiss(id);
  // The hold stops countdowns but not exits, so the dismissed toast is still removed after 200 ms.
  at(200ms);
  EXPECT_TRUE(toaster.read(cx.app()).entries().empty());
  EXPECT_FALSE(toaster.read(cx.app()).held()) << "nothing is left under the pointer";
  // Pushed at 200 ms with no hold in force, so its 5 s end at 5200 ms.
  const std::uint64_t next = push_for(5s);
  EXPECT_TRUE(entry(next)->started.has_value());
  at(5200ms);
  EXPECT_TRUE(leaving(next));
}

TEST_F(ToasterTest, ATimerThatCanNoLongerReachItsToasterLogsAndEnds) {
  // The app is on its way out, held up by a slow quit hook, when the toast's time is up.
  orv_gui::Subscription hook = cx.app().on_app_quit([](orv_gui::App& a) -> orv_gui::Task<void> {
    // The inner coroutine takes the app as a parameter and captures nothing, so all it needs lives
    // in its own frame across the wait.
    return [](orv_gui::AsyncApp app) -> orv_gui::Task<void> {
      orv_gui::Timer wait = app.timer(2s);
      co_await wait;
    }(a.to_async());
  });
  const std::uint64_t id = push_for(1s);
  // The hook waits for 2 s of virtual time, so the app is still quitting when the toast's 1 s is
  // up.
  cx.quit();
  at(1s);
  EXPECT_EQ(logged(fmt::format("toast {}: the toaster went first: app is quitting", id)), 1u);
  // Takes the clock past the hook's 2 s so that the quit can finish before the fixture goes.
  at(3s);
}

TEST_F(ToasterTest, ThePushLogNamesTheToneOrItsAbsence) {
  push(Toast("Plain"));
  push(Toast("Careful", Tone::Danger));
  // Ids start at 1 in each test because SetUp makes a new toaster.
  EXPECT_EQ(logged("toast 1: None"), 1u);
  EXPECT_EQ(logged("toast 2: Some(Danger)"), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::feedback::toast
