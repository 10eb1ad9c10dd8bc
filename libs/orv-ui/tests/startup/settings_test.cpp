/*
 * Checks how settings are read, kept in force and written back: the window place, the panel
 * widths, the autosave switch and the shared file. The first tests feed JSON text to the section
 * readers, which give a value or an error. The later ones begin with settings_init on a test
 * application, where problems are recorded by part and drags and window moves are saved after a
 * quiet time. Those tests therefore move the virtual clock and drain the loop before they look at
 * the log or the file.
 */
#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_ui/settings/autosave.hpp>
#include <orv_ui/settings/frame.hpp>
#include <orv_ui/settings/panels.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/settings/watch.hpp>

#include "log_capture.hpp"

#include <orv/file_io.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using orv_platform::AppId;
using orv_platform::SettingsDocument;
using namespace orv_ui::settings;

namespace {

SettingsDocument doc(const char* text) { return SettingsDocument::parse(text); }

// A missing section is no error, but a null one is. Mode names must be in lower case, numbers must
// not be strings, and unknown keys are ignored. The reader does not judge sizes: a width of 0
// passes. The error quotes the entry as compact JSON with its keys in the order they were given.
TEST(WindowPlaceSection, ReadsAllFiveKeysOrRefusesTheWholeEntry) {
  using orv_gui::WindowMode;
  struct Case {
    const char* text;
    std::optional<frame::WindowPlace> want;
    const char* error;  // nullptr: no error
  } cases[] = {
      {R"({})", std::nullopt, nullptr},
      {R"({"window": {"mode": "maximized", "x": 100, "y": 50, "width": 1280, "height": 800}})",
       frame::WindowPlace{WindowMode::Maximized, 100, 50, 1280, 800}, nullptr},
      {R"({"window": {"height": 2.5, "mode": "fullscreen", "x": -10, "y": 0, "width": 0, "extra": 1}})",
       frame::WindowPlace{WindowMode::Fullscreen, -10, 0, 0, 2.5f}, nullptr},
      {R"({"window": {"mode": "big"}})", std::nullopt, R"(the window place cannot be {"mode":"big"})"},
      {R"({"window": {"mode": "Maximized", "x": 1, "y": 1, "width": 1, "height": 1}})", std::nullopt,
       R"(the window place cannot be {"mode":"Maximized","x":1,"y":1,"width":1,"height":1})"},
      {R"({"window": null})", std::nullopt, "the window place cannot be null"},
      {R"({"window": {"mode": "windowed", "x": "100", "y": 1, "width": 1, "height": 1}})", std::nullopt,
       R"(the window place cannot be {"mode":"windowed","x":"100","y":1,"width":1,"height":1})"},
  };
  for (const auto& c : cases) {
    auto got = frame::read_window_section(doc(c.text));
    if (c.error) {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error().text(), c.error);
    } else {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().text();
      // A successful read can still hold nothing, as for the empty document, so the inner optional
      // is compared as a whole.
      EXPECT_EQ(*got, c.want) << c.text;
    }
  }
}

TEST(WindowPlaceSection, WrittenInKeyOrderAndReadBack) {
  frame::WindowPlace p{orv_gui::WindowMode::Maximized, 100, 50.5f, 1280, 800};
  SettingsDocument file = SettingsDocument::object();
  file["window"] = frame::window_section(p);
  // The values are written as floating-point numbers, so 100 appears as 100.0. The text comparison
  // also fixes the key order, which a comparison of parsed values might miss.
  EXPECT_EQ(file["window"].dump(), R"({"mode":"maximized","x":100.0,"y":50.5,"width":1280.0,"height":800.0})");
  EXPECT_EQ(frame::read_window_section(file).value(), p);
}

// The centre is the origin plus half the size. With x 1820 and width 200 it falls on 1920, and the
// right edge no longer belongs to the display. With x -100 it falls on 0, which does. A window of
// size 0 has its centre at its origin.
TEST(WindowPlaceSection, TheCentreMustLieOnADisplay) {
  std::vector<orv_gui::Bounds> one{{{0, 0}, {1920, 1080}}};
  struct Case {
    frame::WindowPlace p;
    bool on;
  } cases[] = {
      {{orv_gui::WindowMode::Windowed, 100, 50, 1280, 800}, true},
      {{orv_gui::WindowMode::Windowed, 5000, 0, 100, 100}, false},
      {{orv_gui::WindowMode::Windowed, 1820, 0, 200, 100}, false},  // centre on the right edge
      {{orv_gui::WindowMode::Windowed, -100, -50, 200, 100}, true},  // centre on the top left corner
      {{orv_gui::WindowMode::Windowed, 960, 540, 0, 0}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::centre_on_displays(c.p, one), c.on) << c.p.x;
  // The first place passed above; with no display to lie on, even that one is refused.
  EXPECT_FALSE(frame::centre_on_displays(cases[0].p, {}));
}

// A missing section, a null section and a null side all mean that no width was saved. Zero,
// negative numbers and text are errors, and the message names the side at fault, or the whole
// section when that is not an object.
TEST(PanelWidths, SectionAndWidthRule) {
  struct Case {
    const char* text;
    std::optional<float> left, right;
    const char* error;
  } cases[] = {
      {R"({})", std::nullopt, std::nullopt, nullptr},
      {R"({"panels": null})", std::nullopt, std::nullopt, nullptr},
      {R"({"panels": {"left": 250.5, "right": null}})", 250.5f, std::nullopt, nullptr},
      {R"({"panels": {"left": 0}})", std::nullopt, std::nullopt, "settings: panels left cannot be 0"},
      {R"({"panels": {"left": -20}})", std::nullopt, std::nullopt, "settings: panels left cannot be -20"},
      {R"({"panels": {"right": "wide"}})", std::nullopt, std::nullopt, R"(settings: panels right cannot be "wide")"},
      {R"({"panels": [1]})", std::nullopt, std::nullopt, "settings: panels cannot be [1]"},
  };
  for (const auto& c : cases) {
    auto got = panels::read_panels_section(doc(c.text));
    if (c.error) {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->left, c.left) << c.text;
    EXPECT_EQ(got->right, c.right) << c.text;
  }
  // Without a saved width the left side gets 220 and the right 320. The results fit a cap of 45
  // percent of the window: 540 of 1200 and 180 of 400. The floor, 160 on the left and 280 on the
  // right, wins over the cap: in a window 200 wide the cap would be 90, yet the left panel stays
  // at 160.
  EXPECT_EQ(panels::width_rule(true, std::nullopt, 1200), 220);
  EXPECT_EQ(panels::width_rule(false, std::nullopt, 1200), 320);
  EXPECT_EQ(panels::width_rule(true, std::nullopt, 400), 180);
  EXPECT_EQ(panels::width_rule(true, 1000.0f, 1200), 540);
  EXPECT_EQ(panels::width_rule(true, 10.0f, 200), 160);
  EXPECT_EQ(panels::width_rule(false, std::nullopt, 100), 280);
}

// A missing key means off, but null is an error here, unlike in the panels section, where it
// counts as not set.
TEST(AutosaveSection, OnlyABooleanReads) {
  EXPECT_EQ(autosave::read_autosave_section(doc(R"({})")).value(), false);
  EXPECT_EQ(autosave::read_autosave_section(doc(R"({"autosave": true})")).value(), true);
  EXPECT_EQ(autosave::read_autosave_section(doc(R"({"autosave": "yes"})")).error().text(),
            R"(settings: autosave cannot be "yes")");
  EXPECT_EQ(autosave::read_autosave_section(doc(R"({"autosave": null})")).error().text(),
            "settings: autosave cannot be null");
}

class SettingsInForce : public orv_ui::test::StartupFixture {
 protected:
  // A file that cannot be read gives empty text, so a search in it finds nothing and the
  // expectation fails with a message.
  std::string app_file() { return orv::read_file(app_folder() / "settings.json").value_or(""); }
};

TEST_F(SettingsInForce, UnreadablePartsAreRecordedAndASaveClearsThem) {
  // The file has to be there before settings_init. Each of its three sections is wrong in its own
  // way, to show that one bad part does not keep the others from being reported.
  write_app_settings(R"({"panels": {"left": 0}, "autosave": "yes", "window": {"mode": "big"}})");
  orv_gui::TestAppContext cx;
  settings_init(AppId::OrvZivu, cx.app());
  EXPECT_FALSE(frame::restore_window_frame(AppId::OrvZivu, cx.app()).has_value());
  const Current& c = global_current_settings(cx.app());
  EXPECT_EQ(c.unreadable.at("panels"), "settings: panels left cannot be 0");
  EXPECT_EQ(c.unreadable.at("autosave"), R"(settings: autosave cannot be "yes")");
  EXPECT_EQ(c.unreadable.at("window"), R"(the window place cannot be {"mode":"big"})");
  EXPECT_EQ(count("settings: panel widths unreadable: settings: panels left cannot be 0"), 1u);
  EXPECT_EQ(count(R"(settings: autosave unreadable: settings: autosave cannot be "yes")"), 1u);
  EXPECT_EQ(count(R"(settings: the window place is unreadable: the window place cannot be {"mode":"big"})"), 1u);
  // The parts that could not be read fall back to their defaults: autosave off and a left panel of
  // 220.
  EXPECT_FALSE(cx.app().global<autosave::Autosave>().on);
  EXPECT_EQ(panels::panel_width(true, 1200, cx.app()), 220);

  // Flipping the switch writes a boolean and ends the report that its reading failed.
  autosave::set_autosave(true, cx.app());
  cx.drain_until_idle();
  EXPECT_EQ(global_current_settings(cx.app()).unreadable.count("autosave"), 0u);
  EXPECT_NE(app_file().find(R"("autosave": true)"), std::string::npos) << app_file();
}

TEST_F(SettingsInForce, ADragIsWrittenOnceHalfASecondAfterItsLastMove) {
  orv_gui::TestAppContext cx;
  settings_init(AppId::OrvZivu, cx.app());
  // Eight moves from 230 to 300, 100 ms apart, take 800 ms in all. That is longer than the half
  // second, so the zero count after the loop shows that each move starts the wait again.
  for (float w = 230; w <= 300; w += 10) {
    panels::set_panel_width(true, w, cx.app());
    cx.advance_clock(std::chrono::milliseconds(100));
  }
  cx.drain_until_idle();
  EXPECT_EQ(count("settings: panels saved in"), 0u);
  // 100 ms have already passed since the last move, so these 400 complete the half second.
  cx.advance_clock(std::chrono::milliseconds(400));
  cx.drain_until_idle();
  EXPECT_EQ(count("settings: panels saved in"), 1u);
  EXPECT_NE(app_file().find(R"("left": 300.0)"), std::string::npos) << app_file();
  // The side that was never dragged is written as null, which the section reader takes as no saved
  // width.
  EXPECT_NE(app_file().find(R"("right": null)"), std::string::npos) << app_file();
  EXPECT_EQ(panels::panel_width(true, 1200, cx.app()), 300);
  // Nothing is left for the quit hook.
  cx.quit();
  EXPECT_EQ(count("settings: panels saved in"), 1u);
}

TEST_F(SettingsInForce, TheQuitHookWritesAnUnsavedDrag) {
  orv_gui::TestAppContext cx;
  settings_init(AppId::OrvZivu, cx.app());
  panels::set_panel_width(false, 400, cx.app());
  // Only 100 ms of the half second have passed, so the write counted below comes from the quit and
  // not from the timer.
  cx.advance_clock(std::chrono::milliseconds(100));
  cx.quit();
  EXPECT_EQ(count("settings: panels saved in"), 1u);
  EXPECT_NE(app_file().find(R"("right": 400.0)"), std::string::npos) << app_file();
}

TEST_F(SettingsInForce, AWindowMoveIsSavedAndAFailedSaveIsReported) {
  orv_gui::TestAppContext cx;
  settings_init(AppId::OrvZivu, cx.app());
  orv_gui::WindowOptions o;
  auto h = orv_gui::open_window(cx.app(), o, [](orv_gui::Window& w, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
    frame::watch_window_frame(AppId::OrvZivu, w, c);
    return std::nullopt;
  });
  ASSERT_TRUE(h.has_value());
  cx.drain_until_idle();
  orv_gui::Window* w = orv_gui::find_open_window(cx.app(), h->window_id());
  // Two changes 200 ms apart fall into one quiet time, so a single save follows and it holds the
  // later, maximized place.
  w->simulate_place({orv_gui::WindowMode::Windowed, 10, 20, 900, 600});
  cx.advance_clock(std::chrono::milliseconds(200));
  w->simulate_place({orv_gui::WindowMode::Maximized, 10, 20, 900, 600});
  cx.advance_clock(std::chrono::milliseconds(600));
  cx.drain_until_idle();
  EXPECT_EQ(count("settings: window saved in"), 1u);
  EXPECT_EQ(frame::restore_window_frame(AppId::OrvZivu, cx.app()),
            (frame::WindowPlace{orv_gui::WindowMode::Maximized, 10, 20, 900, 600}));

  // A folder where the file should be makes every write fail.
  std::filesystem::remove(app_folder() / "settings.json");
  std::filesystem::create_directories(app_folder() / "settings.json");
  w->simulate_place({orv_gui::WindowMode::Windowed, 30, 40, 900, 600});
  cx.advance_clock(std::chrono::milliseconds(600));
  cx.drain_until_idle();
  // The log text for the timed save and the one for the save at quit differ before the colon, so
  // each count sees only its own attempt.
  EXPECT_EQ(count("settings: the window place is not saved: "), 1u);
  // The failed part stays recorded as unsaved, and the quit below tries to write it again.
  EXPECT_EQ(global_current_settings(cx.app()).unsaved.count("window"), 1u);
  cx.quit();
  EXPECT_EQ(count("settings: the window place is not saved at quit: "), 1u);
}

// Reading problems and saving problems are kept in separate maps under the name of the part. A
// message records a failed save; nullopt reports a good one.
TEST_F(SettingsInForce, ProblemsOfOnePartComeAndGo) {
  orv_gui::TestAppContext cx;
  settings_init(AppId::OrvZivu, cx.app());
  note_unreadable("panels", "bad", cx.app());
  note_settings_problem("panels", std::string("disk full"), cx.app());
  EXPECT_EQ(global_current_settings(cx.app()).unsaved.at("panels"), "disk full");
  note_settings_problem("panels", std::nullopt, cx.app());
  EXPECT_TRUE(global_current_settings(cx.app()).unsaved.empty());
  // A good save also ends the reading problem of that part, since the file now holds a value the
  // application wrote itself.
  EXPECT_TRUE(global_current_settings(cx.app()).unreadable.empty());
}

TEST_F(SettingsInForce, AChangedSharedFileReplacesTheValuesInForceOnce) {
  orv_gui::TestAppContext cx;
  settings_init(AppId::OrvZivu, cx.app());
  note_unreadable("window", "kept", cx.app());
  // This loads what is on disk, which matches the values in force, so passing it on must not log a
  // change.
  Loaded same = report_unreadable_settings();
  on_settings_changed(same, cx.app());
  EXPECT_EQ(count("settings: changed on disk"), 0u);
  Loaded dark = same;
  dark.shared.appearance = orv_platform::Appearance::Dark;
  on_settings_changed(dark, cx.app());
  // The second call brings values already in force, so the count of log lines stays at 1.
  on_settings_changed(dark, cx.app());
  EXPECT_EQ(count("settings: changed on disk"), 1u);
  EXPECT_EQ(global_current_settings(cx.app()).shared.appearance, orv_platform::Appearance::Dark);
  // Replacing the shared values must leave the notes about other parts, such as the window place,
  // untouched.
  EXPECT_EQ(global_current_settings(cx.app()).unreadable.at("window"), "kept");
}

TEST_F(SettingsInForce, AnotherAppsWriteOfTheSharedFileIsFollowed) {
  orv_gui::TestAppContext cx;
  settings_init(AppId::OrvZivu, cx.app());
  // This line in the log would mean that no watch is running, and the waits below could then only
  // run out.
  EXPECT_EQ(count("settings: changes from other apps are not followed"), 0u);
  auto shared = orv_platform::shared_settings_path().value();
  // A write beside the file names another file and sends nothing by itself.
  std::ofstream(shared.parent_path() / ".settings.lock") << "";
  ASSERT_TRUE(orv_platform::save_settings_section(shared, "appearance", "dark").has_value());
  // The watch's thread hands its note to the foreground, which then waits its quiet time.
  orv_gui::HangClock hang;
  // The number of turns until the notice arrives is not known, because it comes from another
  // thread. Each turn runs what has arrived, moves the virtual clock past the quiet time and
  // drains the loop. The limit of 30 seconds turns a lost notice into a failed check instead of an
  // endless loop.
  while (count("settings: changed on disk") == 0 && !hang.past(std::chrono::seconds(30))) {
    cx.run_ready_foreground();
    cx.advance_clock(settings_quiet);
    cx.drain_until_idle();
  }
  EXPECT_EQ(count("settings: changed on disk"), 1u);
  EXPECT_EQ(global_current_settings(cx.app()).shared.appearance, orv_platform::Appearance::Dark);

  // A file that no longer reads puts the defaults in force with the problem recorded.
  std::ofstream(shared) << "{ not json";
  // A new clock gives the second wait its full 30 seconds.
  hang = orv_gui::HangClock();
  // A file that cannot be parsed as a whole is recorded in problem, apart from the entries for
  // single parts.
  while (!global_current_settings(cx.app()).problem && !hang.past(std::chrono::seconds(30))) {
    cx.run_ready_foreground();
    cx.advance_clock(settings_quiet);
    cx.drain_until_idle();
  }
  ASSERT_TRUE(global_current_settings(cx.app()).problem.has_value());
  // The dark appearance read before is not kept: a broken file brings back the default, System.
  EXPECT_EQ(global_current_settings(cx.app()).shared.appearance, orv_platform::Appearance::System);
  EXPECT_EQ(count("settings: unreadable, defaults in force: "), 1u);
}

}  // namespace
