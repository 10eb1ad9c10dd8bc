/*
 * Checks how an application starts and ends: the smoke modes, the main window's options, the ready
 * line, quitting with the main window, the stall threshold and the installer helper. Window tests
 * drain the test application's loop before they look at the outcome, because first frames and
 * quitting are worked off there. Tests of printed text capture stdout or stderr just around the
 * step that prints.
 */
#include <orv_ui/run.hpp>
#include <orv_ui/updates/helper.hpp>
#include <orv_ui/updates/updates.hpp>

#include "log_capture.hpp"

#include <orv/file_io.hpp>

#include <gtest/gtest.h>

using namespace orv_ui::run;
using orv_platform::AppId;

namespace {

class Start : public orv_ui::test::StartupFixture {};

// The match is exact and case counts, so "Hold" is refused like "yes". An unset variable means off
// without a word, while a set but unknown value, the empty one included, also means off but is
// logged.
TEST_F(Start, SmokeModeTakesExactlyOneOrHold) {
  struct Case {
    std::optional<std::string> value;
    SmokeMode want;
    bool warned;
  } cases[] = {
      {std::nullopt, SmokeMode::Off, false}, {"1", SmokeMode::Once, false},   {"hold", SmokeMode::Hold, false},
      {"yes", SmokeMode::Off, true},         {"Hold", SmokeMode::Off, true},  {"", SmokeMode::Off, true},
      {"0", SmokeMode::Off, true},
  };
  for (const auto& c : cases) {
    lines_.clear();
    EXPECT_EQ(smoke_mode_of(c.value), c.want) << c.value.value_or("(unset)");
    // For the unset case this builds the line an empty value would log, and that line must be
    // absent.
    EXPECT_EQ(count(fmt::format("run: ORV_SMOKE={} is not 1 or hold, ignored", c.value.value_or(""))),
              c.warned ? 1u : 0u)
        << c.value.value_or("(unset)");
  }
}

TEST_F(Start, MainWindowOptionsAndTheSmokeModesChanges) {
  orv_gui::TestAppContext cx;
  auto o = main_window_options(AppId::OrvZivu, cx.app(), 1100, 720);
  EXPECT_EQ(o.title, "OrvZivu");
  EXPECT_EQ(o.app_id, "orv-zivu");
  EXPECT_EQ(o.size, (orv_gui::Size{1100, 720}));
  EXPECT_FALSE(o.bounds.has_value());
  EXPECT_EQ(o.mode, orv_gui::WindowMode::Windowed);
  EXPECT_EQ(o.min_size, (orv_gui::Size{640, 420}));
  EXPECT_TRUE(o.client_decorations);
  struct Case {
    SmokeMode smoke;
    bool focus;
    bool interval;
  } cases[] = {{SmokeMode::Off, true, true}, {SmokeMode::Once, false, true}, {SmokeMode::Hold, false, false}};
  for (const auto& c : cases) {
    // Each mode changes a fresh copy, so the changes of one case do not carry over to the next.
    auto m = o;
    // Once gives up only the focus and keeps the 250 ms interval for inactive frames; Hold gives
    // up both.
    apply_smoke_mode(m, c.smoke);
    EXPECT_EQ(m.focus_on_open, c.focus);
    EXPECT_EQ(m.inactive_frame_interval.has_value(), c.interval);
    if (c.interval) {
      EXPECT_EQ(*m.inactive_frame_interval, std::chrono::milliseconds(250));
    }
  }
  // The place lists mode, x, y, width and height, so the bounds start at (100, 50) and measure
  // 1280 by 800. Before this call the options held no bounds.
  apply_restored_place(o, {orv_gui::WindowMode::Maximized, 100, 50, 1280, 800});
  EXPECT_EQ(o.mode, orv_gui::WindowMode::Maximized);
  EXPECT_EQ(o.bounds, (orv_gui::Bounds{{100, 50}, {1280, 800}}));
}

TEST_F(Start, TheFirstFramePrintsTheReadyLineOnlyInTheSmokeRun) {
  for (SmokeMode smoke : {SmokeMode::Off, SmokeMode::Once, SmokeMode::Hold}) {
    // Each mode needs an application of its own, since the Once run ends with it quitting.
    orv_gui::TestAppContext cx;
    auto h = orv_gui::open_window(cx.app(), orv_gui::WindowOptions{}, [&](orv_gui::Window& w, orv_gui::App&) {
      on_first_frame(w, smoke, AppId::OrvZivu);
      return std::optional<orv_gui::AnyView>();
    });
    ASSERT_TRUE(h.has_value());
    ::testing::internal::CaptureStdout();
    // The hook was set while the window was being built but acts during this drain, so the capture
    // starts just before it.
    cx.drain_until_idle();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), smoke == SmokeMode::Once ? "ready OrvZivu\n" : "");
    // By now the application may have gone on from quitting to released, so either state counts as
    // ended.
    EXPECT_EQ(cx.app().is_quitting() || cx.app().is_released(), smoke == SmokeMode::Once);
  }
}

TEST_F(Start, ClosingTheMainWindowQuits) {
  orv_gui::TestAppContext cx;
  auto h = orv_gui::open_window(cx.app(), orv_gui::WindowOptions{}, nullptr);
  ASSERT_TRUE(h.has_value());
  auto second = orv_gui::open_window(cx.app(), orv_gui::WindowOptions{}, nullptr);
  ASSERT_TRUE(second.has_value());
  // Another window closing leaves the application running.
  orv_gui::find_open_window(cx.app(), second->window_id())->simulate_close_request();
  cx.drain_until_idle();
  EXPECT_FALSE(cx.app().is_quitting() || cx.app().is_released());
  orv_gui::Window* main = orv_gui::find_open_window(cx.app(), h->window_id());
  quit_with_main_window(cx.app(), *main);
  // The close request itself is granted; the quit is looked for after the loop has been drained.
  EXPECT_TRUE(main->simulate_close_request());
  cx.drain_until_idle();
  EXPECT_TRUE(cx.app().is_quitting() || cx.app().is_released());
}

TEST_F(Start, AMainWindowWhoseContentSetItsCloseRouteKeepsIt) {
  orv_gui::TestAppContext cx;
  auto h = orv_gui::open_window(cx.app(), orv_gui::WindowOptions{}, nullptr);
  ASSERT_TRUE(h.has_value());
  orv_gui::Window* main = orv_gui::find_open_window(cx.app(), h->window_id());
  // The content asks first (about unsaved documents, say) and ends the program itself.
  int asked = 0;
  // This handler is in place before quit_with_main_window runs, and that call must not replace it.
  // If it did, the close would be granted and the program would end without the question being
  // asked.
  main->set_should_close([&](orv_gui::Window&, orv_gui::App&) {
    ++asked;
    return false;
  });
  quit_with_main_window(cx.app(), *main);
  EXPECT_FALSE(main->simulate_close_request());
  cx.drain_until_idle();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(cx.app().is_quitting() || cx.app().is_released());
}

// Lateness is what goes beyond 20 ms, so 300 ms gives 280. It has to exceed 100 ms: exactly 120 ms
// gives nothing, while 120.001 ms is reported as 100 because the result is cut to whole
// milliseconds.
TEST(StallWatch, OnlyMoreThanAHundredMillisecondsLateCounts) {
  using std::chrono::milliseconds;
  using std::chrono::microseconds;
  EXPECT_EQ(stall_lateness_ms(milliseconds(5)), std::nullopt);
  EXPECT_EQ(stall_lateness_ms(milliseconds(120)), std::nullopt);
  EXPECT_EQ(stall_lateness_ms(milliseconds(120) + microseconds(1)), 100u);
  EXPECT_EQ(stall_lateness_ms(milliseconds(300)), 280u);
  EXPECT_EQ(stall_lateness_ms(milliseconds(300) + microseconds(999)), 280u);
}

// One leading plus is allowed, a minus or a space is not. The value must fit 32 bits, so
// 4294967296 is refused instead of wrapping to 0, and a trailing letter spoils the whole word:
// "12a" is not read as 12.
TEST(InstallerHelper, ProcessNumbers) {
  EXPECT_EQ(orv_ui::updates::read_process_number("123"), 123u);
  EXPECT_EQ(orv_ui::updates::read_process_number("+4294967295"), 4294967295u);
  for (const char* bad : {"", "+", "-1", "4294967296", "12a", " 1", "++1"})
    EXPECT_EQ(orv_ui::updates::read_process_number(bad), std::nullopt) << bad;
}

TEST_F(Start, TheHelperFormLeavesTheFailureNoteAndEndsWithOne) {
  using orv_ui::updates::installer_helper_mode;
  // Anything but the five words is a normal start.
  EXPECT_FALSE(installer_helper_mode(AppId::OrvZivu, {"orv-zivu", "a.md"}).handled);
  // Four words with the right flag, then five with a wrong one: both the count and the flag have
  // to match.
  EXPECT_FALSE(installer_helper_mode(AppId::OrvZivu, {"orv-zivu", "--orv-install-update", "p", "a"}).handled);
  EXPECT_FALSE(installer_helper_mode(AppId::OrvZivu, {"orv-zivu", "--other", "p", "a", "1"}).handled);

  ::testing::internal::CaptureStderr();
  // A bad number still counts as the helper form and does not fall back to a normal start. Status
  // 2 tells it apart from the 1 of a failed install.
  auto bad = installer_helper_mode(AppId::OrvZivu, {"orv-zivu", "--orv-install-update", "p", "a", "-5"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "update: -5 is not a process number\n");
  EXPECT_TRUE(bad.handled);
  EXPECT_EQ(bad.status, 2);

  // 4294967295 names no single process, so the helper does not wait.
  ::testing::internal::CaptureStderr();
  // Reopening is tried even though the install failed, so stderr gets two lines while the status
  // stays 1.
  auto ran = installer_helper_mode(AppId::OrvZivu, {"orv-zivu", "--orv-install-update", "/p.tar", "/A.app", "4294967295"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "update: the install failed: installing updates is not built for this platform\n"
            "update: the app did not reopen: reopening after an update is not built for this platform\n");
  EXPECT_TRUE(ran.handled);
  EXPECT_EQ(ran.status, 1);
  // The note holds the bare reason, without the prefix or the line end printed on stderr.
  EXPECT_EQ(orv::read_file(app_folder() / "updates" / "failed.txt").value_or("?"),
            "installing updates is not built for this platform");
}

// The search climbs from the executable past MacOS and Contents to OrvZivu.app. A folder named
// just ".app" does not count, and the ending is case-sensitive, so "A.App" is no match either.
TEST(Updates, TheBundleIsTheNearestFolderNamedDotApp) {
  EXPECT_EQ(orv_ui::updates::bundle_of("/opt/OrvZivu.app/Contents/MacOS/orv-zivu"),
            std::filesystem::path("/opt/OrvZivu.app"));
  EXPECT_EQ(orv_ui::updates::bundle_of("/home/u/build/apps/orv-zivu/orv-zivu"), std::nullopt);
  EXPECT_EQ(orv_ui::updates::bundle_of("/x/.app/y"), std::nullopt);
  EXPECT_EQ(orv_ui::updates::bundle_of("/x/A.App/y"), std::nullopt);
}

}  // namespace
