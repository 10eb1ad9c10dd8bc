// The shared settings file changed by another program (through the settings files' lock,
// temporary file and rename) is followed and applied once, theme included; a file that no longer
// reads puts the defaults in force with the error's text; and storing one shared value re-reads
// the file and records the outcome of the write.
#include "../startup/log_capture.hpp"

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/settings/store.hpp>
#include <orv_ui/settings/watch.hpp>
#include <orv_ui/theme/theme.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/portal_fake.hpp>

#include <orv/process.hpp>

#include <nlohmann/json.hpp>

namespace orv_ui::test {
namespace {

using orv_platform::AppId;
using orv_platform::Appearance;
namespace kit = orv_tavu_component::theme;

class SharedFollow : public StartupFixture {
 protected:
  orv_gui::TestAppContext cx;
  void SetUp() override {
    StartupFixture::SetUp();
    ::setenv("ORV_REDUCE_MOTION", "0", 1);
    ::unsetenv("ORV_APPEARANCE");
    ::unsetenv("ORV_OMARCHY_DIR");
    kit::Theme::init(cx.app());
    orv_gui::install_desktop_services(cx.app(), std::make_shared<orv_gui::RecordingDesktop>());
    settings::settings_init(AppId::OrvZivu, cx.app());
    theme::theme_init(cx.app());
    cx.drain_until_idle();
  }
  void TearDown() override {
    ::unsetenv("ORV_REDUCE_MOTION");
    StartupFixture::TearDown();
  }
  void other_program(std::vector<std::string> args) {
    auto out = orv::Command(ORV_UI_WRITER).args(std::move(args)).output();
    ASSERT_TRUE(out && out->status.success()) << (out ? out->err : out.error().text());
  }
  // After the other program has ended: its notes reach the foreground, then the quiet time passes
  // on the clock, until `done` holds.
  template <typename F>
  bool follow_until(F done) {
    orv_gui::HangClock hang;
    while (!done() && !hang.past(std::chrono::seconds(30))) {
      cx.run_ready_foreground();
      if (cx.pending_timers() == 0) continue;
      cx.advance_clock(settings::settings_quiet);
      cx.drain_until_idle();
    }
    return done();
  }
  const settings::Current& current() { return settings::global_current_settings(cx.app()); }
};

TEST_F(SharedFollow, AnotherProgramsChangeIsAppliedOnceAndTurnsTheTheme) {
  EXPECT_EQ(kit::Theme::global(cx.app()).mode, kit::Mode::Light);
  other_program({"shared", "appearance", "\"dark\""});
  ASSERT_TRUE(follow_until([&] { return count("settings: changed on disk") > 0; }));
  EXPECT_EQ(current().shared.appearance, Appearance::Dark);
  EXPECT_EQ(theme::theme_settings(cx.app()).appearance, Appearance::Dark);
  cx.advance_clock(std::chrono::milliseconds(300));
  cx.drain_until_idle();
  EXPECT_EQ(kit::Theme::global(cx.app()).mode, kit::Mode::Dark);
  EXPECT_EQ(count("settings: changed on disk"), 1u);
  EXPECT_EQ(count("theme: reduced motion off"), 2u);

  // The same values written again change nothing.
  other_program({"shared", "appearance", "\"dark\""});
  follow_until([&] { return cx.pending_timers() == 0 && cx.background_in_flight() == 0; });
  EXPECT_EQ(count("settings: changed on disk"), 1u);
}

TEST_F(SharedFollow, AFileThatNoLongerReadsPutsTheDefaultsInForce) {
  other_program({"shared", "appearance", "\"light\""});
  ASSERT_TRUE(follow_until([&] { return current().shared.appearance == Appearance::Light; }));
  auto path = orv_platform::shared_settings_path().value();
  other_program({"file", path.string(), "{ not json"});
  ASSERT_TRUE(follow_until([&] { return current().problem.has_value(); }));
  EXPECT_EQ(current().shared, orv_platform::SharedSettings{});
  EXPECT_EQ(count("settings: unreadable, defaults in force: "), 1u);
  EXPECT_NE(current().problem->find(path.string()), std::string::npos) << *current().problem;
}

TEST_F(SharedFollow, StoringAValueReadsTheFileBackAndRecordsTheOutcome) {
  bool stored = false;
  auto wait = [&](orv_gui::Task<bool> t) {
    cx.app().spawn([&stored, t = std::move(t)](orv_gui::AsyncApp) mutable -> orv_gui::Task<void> {
      stored = co_await t;
    }).detach();
    cx.drain_until_idle();
  };
  wait(settings::store_shared_setting("appearance", "dark", std::nullopt, cx.app()));
  EXPECT_TRUE(stored);
  EXPECT_EQ(current().shared.appearance, Appearance::Dark);
  EXPECT_EQ(current().unsaved.count("shared"), 0u);

  // A folder in place of the file makes the write fail: recorded, and the file is still read.
  auto path = orv_platform::shared_settings_path().value();
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  wait(settings::store_shared_setting("author", "Ada", std::nullopt, cx.app()));
  EXPECT_FALSE(stored);
  EXPECT_EQ(count("settings: author not saved: "), 1u);
  ASSERT_EQ(current().unsaved.count("shared"), 1u);
  EXPECT_TRUE(current().problem.has_value());

  // A later successful write clears the record.
  std::filesystem::remove(path);
  wait(settings::store_shared_setting("author", "Ada", std::nullopt, cx.app()));
  EXPECT_TRUE(stored);
  EXPECT_EQ(current().unsaved.count("shared"), 0u);
  EXPECT_EQ(current().shared.author, "Ada");
}

}  // namespace
}  // namespace orv_ui::test
