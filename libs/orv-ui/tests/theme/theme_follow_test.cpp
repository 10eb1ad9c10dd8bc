// The appearance choice and the Omarchy theme: the environment's overrides, which palettes and
// mode a choice gives, and an Omarchy folder that another program switches to a new theme,
// followed through the folder watch and applied once.
#include "../startup/log_capture.hpp"

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/theme/theme.hpp>
#include <orv_ui/theme/watch.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/portal_fake.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/process.hpp>

#include <fstream>

namespace orv_ui::test {
namespace {

using orv_platform::Appearance;
using orv_ui::theme::ThemeSettings;
namespace kit = orv_tavu_component::theme;
namespace fs = std::filesystem;

const char* kDark = "background = \"#1a1b26\"\nforeground = \"#c0caf5\"\nred = \"#f7768e\"\ngreen = \"#9ece6a\"\n"
                    "yellow = \"#e0af68\"\nblue = \"#7aa2f7\"\nmagenta = \"#bb9af7\"\ncyan = \"#7dcfff\"\n"
                    "accent = \"#7aa2f7\"\n";
const char* kLight = "background = \"#f4f1e8\"\nforeground = \"#2a2a2a\"\nred = \"#b0303a\"\ngreen = \"#2f7a2f\"\n"
                     "yellow = \"#8a6a00\"\nblue = \"#2a5db0\"\nmagenta = \"#8a3fa0\"\n";

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

class Appearances : public StartupFixture {
 protected:
  orv_gui::TestAppContext cx;
  std::shared_ptr<orv_gui::RecordingDesktop> desktop = std::make_shared<orv_gui::RecordingDesktop>();
  fs::path omarchy;

  void SetUp() override {
    StartupFixture::SetUp();
    ::setenv("ORV_REDUCE_MOTION", "0", 1);
    ::unsetenv("ORV_APPEARANCE");
    ::unsetenv("ORV_OMARCHY_SYNC");
    omarchy = root_ / "omarchy";
    ::setenv("ORV_OMARCHY_DIR", omarchy.c_str(), 1);
    kit::Theme::init(cx.app());
    orv_gui::install_desktop_services(cx.app(), desktop);
  }
  void TearDown() override {
    for (const char* v : {"ORV_REDUCE_MOTION", "ORV_APPEARANCE", "ORV_OMARCHY_SYNC", "ORV_OMARCHY_DIR"}) ::unsetenv(v);
    StartupFixture::TearDown();
  }
  void start(orv_platform::SharedSettings shared = {}) {
    cx.app().set_global(settings::Current{shared, std::nullopt, {}, {}});
    theme::theme_init(cx.app());
    cx.drain_until_idle();
  }
  const kit::Theme& shown() { return kit::Theme::global(cx.app()); }
};

TEST_F(Appearances, TheEnvironmentOverridesTheSettings) {
  orv_platform::SharedSettings light;
  light.appearance = Appearance::Light;
  struct Case {
    std::optional<const char*> appearance, sync;
    ThemeSettings want;
    const char* warning;
  } cases[] = {
      {{}, {}, {true, Appearance::Light}, nullptr},
      {"dark", {}, {true, Appearance::Dark}, nullptr},
      {"Dark", {}, {true, Appearance::Light}, "theme: ORV_APPEARANCE=Dark is not system, light or dark, ignored"},
      {" dark", {}, {true, Appearance::Light}, "theme: ORV_APPEARANCE= dark is not system, light or dark, ignored"},
      {"system", "0", {false, Appearance::System}, nullptr},
      {{}, "yes", {true, Appearance::Light}, "env: ORV_OMARCHY_SYNC=yes is not 0 or 1, ignored"},
  };
  for (const auto& c : cases) {
    if (c.appearance) ::setenv("ORV_APPEARANCE", *c.appearance, 1);
    else ::unsetenv("ORV_APPEARANCE");
    if (c.sync) ::setenv("ORV_OMARCHY_SYNC", *c.sync, 1);
    else ::unsetenv("ORV_OMARCHY_SYNC");
    size_t before = lines_.size();
    EXPECT_EQ(theme::appearance_from_env(light), c.want) << c.appearance.value_or("-");
    if (c.warning) EXPECT_EQ(count(c.warning), 1u) << c.warning;
    else EXPECT_EQ(lines_.size(), before);
  }
}

TEST_F(Appearances, WithoutOmarchyTheChoiceOrTheDesktopDecides) {
  ::unsetenv("ORV_OMARCHY_DIR");
  desktop->set_appearance(orv_gui::Appearance::Dark);
  start();
  EXPECT_EQ(count("theme: no Omarchy on this machine"), 1u);
  EXPECT_EQ(shown().mode, kit::Mode::Dark);
  EXPECT_EQ(cx.app().appearance_preference(), orv_gui::AppearancePreference::FollowDesktop);
  EXPECT_EQ(count("theme: reduced motion off"), 1u);

  // The desktop turns light: the theme follows.
  desktop->set_appearance(orv_gui::Appearance::Light);
  cx.drain_until_idle();
  cx.advance_clock(std::chrono::milliseconds(300));
  cx.drain_until_idle();
  EXPECT_EQ(shown().mode, kit::Mode::Light);

  // An explicit choice beats the desktop.
  cx.app().set_global(ThemeSettings{true, Appearance::Dark});
  theme::apply_theme(cx.app(), true);
  EXPECT_EQ(shown().mode, kit::Mode::Dark);
  EXPECT_EQ(cx.app().appearance_preference(), orv_gui::AppearancePreference::Dark);
}

TEST_F(Appearances, AWindowsAppearanceChangeAppliesTheThemeAgain) {
  ::unsetenv("ORV_OMARCHY_DIR");
  ::setenv("ORV_REDUCE_MOTION", "1", 1);
  start();
  EXPECT_EQ(count("theme: reduced motion on"), 1u);
  EXPECT_TRUE(cx.app().reduce_motion());
  orv_gui::WindowOptions o;
  auto h = orv_gui::open_window(cx.app(), o, [](orv_gui::Window& w, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
    theme::observe_system_appearance(w, c);
    return std::nullopt;
  });
  ASSERT_TRUE(h.has_value());
  orv_gui::Window* w = orv_gui::find_open_window(cx.app(), h->window_id());
  // The window says dark while the desktop's setting, read before, is light: the theme is applied
  // again from what the app knows, and with reduced motion its fade is over after 1 ms.
  cx.app().set_desktop_appearance(orv_gui::Appearance::Dark);
  w->simulate_appearance(orv_gui::Appearance::Dark);
  cx.drain_until_idle();
  cx.advance_clock(std::chrono::milliseconds(8));
  cx.drain_until_idle();
  EXPECT_EQ(shown().mode, kit::Mode::Dark);
  EXPECT_EQ(shown().colors, kit::build_dark_palette(false));
}

TEST_F(Appearances, AnOmarchyThemeIsShownOnlyWhenFollowedAndTheChoiceIsSystem) {
  write(omarchy / "theme/colors.toml", kLight);
  write(omarchy / "theme.name", "  paper \n");
  desktop->set_appearance(orv_gui::Appearance::Dark);
  start();
  EXPECT_EQ(count("theme: omarchy paper applied, Light"), 2u);  // read, then the start's instant apply
  EXPECT_EQ(shown().mode, kit::Mode::Light);
  ASSERT_TRUE(shown().custom_palettes[0].has_value());
  EXPECT_EQ(shown().custom_palettes[0]->palette.bg, kit::hsla_from_rgb(0xf4f1e8));
  EXPECT_FALSE(shown().custom_palettes[1].has_value());
  EXPECT_EQ(count("theme: omarchy paper lacks cyan, Orv's colors stand in"), 1u);

  struct Case {
    ThemeSettings settings;
    kit::Mode mode;
    bool omarchy;
  } cases[] = {
      {{true, Appearance::Dark}, kit::Mode::Dark, false},
      {{true, Appearance::Light}, kit::Mode::Light, false},
      {{false, Appearance::System}, kit::Mode::Dark, false},  // the desktop's dark
      {{true, Appearance::System}, kit::Mode::Light, true},
  };
  for (const auto& c : cases) {
    cx.app().set_global(c.settings);
    theme::apply_theme(cx.app(), true);
    EXPECT_EQ(shown().mode, c.mode);
    EXPECT_EQ(shown().custom_palettes[0].has_value(), c.omarchy);
  }
}

TEST_F(Appearances, AnUnreadableOrUnusableThemeKeepsTheColoursOnScreen) {
  write(omarchy / "theme/colors.toml", kDark);
  start();
  EXPECT_EQ(shown().mode, kit::Mode::Dark);
  EXPECT_EQ(count("theme: omarchy unnamed applied, Dark"), 2u);

  // A folder where the file should be cannot be read (root reads any file, so no permission bits).
  fs::remove_all(omarchy / "theme");
  fs::create_directories(omarchy / "theme/colors.toml");
  theme::follow_omarchy_theme(omarchy, cx.app());
  EXPECT_EQ(count(fmt::format("theme: omarchy theme ignored, the current colors stay: cannot read {}: ",
                              (omarchy / "theme/colors.toml").string())),
            1u);
  EXPECT_TRUE(theme::omarchy_state(cx.app()).theme.has_value());

  fs::remove_all(omarchy / "theme");
  write(omarchy / "theme/colors.toml", std::string(kDark) + "accent = \"#7af\"\n");
  theme::follow_omarchy_theme(omarchy, cx.app());
  EXPECT_EQ(count(fmt::format("theme: omarchy theme ignored, the current colors stay: {} is not a usable theme: key "
                              "'accent': '#7af' is not #rrggbb",
                              (omarchy / "theme/colors.toml").string())),
            1u);

  // No colors.toml: Orv's own colours again, said once.
  fs::remove(omarchy / "theme/colors.toml");
  theme::follow_omarchy_theme(omarchy, cx.app());
  theme::follow_omarchy_theme(omarchy, cx.app());
  EXPECT_EQ(count("theme: omarchy theme has no colors.toml, Orv's own colors again"), 1u);
  EXPECT_FALSE(theme::omarchy_state(cx.app()).theme.has_value());
  EXPECT_FALSE(shown().custom_palettes[1].has_value());
}

TEST_F(Appearances, AFolderThatCannotBeWatchedIsReadOnceAndSaysSo) {
  // The named folder is missing: nothing to read, nothing to follow.
  start();
  EXPECT_EQ(count(fmt::format("theme: omarchy sync does not follow changes: cannot watch {}: no such file or directory",
                              omarchy.string())),
            1u);
  EXPECT_FALSE(theme::omarchy_state(cx.app()).theme.has_value());
  EXPECT_EQ(count("theme: omarchy theme has no colors.toml"), 0u);
}

TEST_F(Appearances, AnotherProgramSwitchingTheThemeIsFollowedOnce) {
  write(omarchy / "themes/night/colors.toml", kDark);
  write(omarchy / "themes/paper/colors.toml", kLight);
  fs::create_directories(omarchy);
  fs::create_directory_symlink(omarchy / "themes/night", omarchy / "theme");
  start();
  EXPECT_EQ(shown().mode, kit::Mode::Dark);
  size_t applied_dark = count("theme: omarchy unnamed applied, Dark");

  // An edit inside theme/ alone is not the folder's own entry: nothing follows.
  write(omarchy / "themes/night/colors.toml", kDark);
  // Let the start-up's own timers (the theme's fade) run out, so the one pending timer below is
  // the watch's quiet time.
  cx.advance_clock(std::chrono::seconds(2));
  cx.drain_until_idle();
  ASSERT_EQ(cx.pending_timers(), 0u);
  // The other program swaps the link: a rename over the folder's own entry.
  auto out = orv::Command(ORV_UI_WRITER).args({"link", (omarchy / "themes/paper").string(), (omarchy / "theme").string()}).output();
  ASSERT_TRUE(out && out->status.success()) << (out ? out->err : out.error().text());
  // The watch's thread hands its signal over; the task then waits its quiet time on the clock.
  orv_gui::HangClock hang;
  while (cx.pending_timers() == 0 && !hang.past(std::chrono::seconds(30))) cx.run_ready_foreground();
  ASSERT_GT(cx.pending_timers(), 0u);
  cx.advance_clock(std::chrono::milliseconds(249));
  cx.run_ready_foreground();
  EXPECT_EQ(shown().mode, kit::Mode::Dark);
  cx.advance_clock(std::chrono::milliseconds(1));
  cx.drain_until_idle();
  EXPECT_EQ(count("theme: omarchy unnamed applied, Light"), 1u);
  EXPECT_EQ(count("theme: omarchy unnamed applied, Dark"), applied_dark);
  cx.advance_clock(std::chrono::milliseconds(300));
  cx.drain_until_idle();
  EXPECT_EQ(shown().mode, kit::Mode::Light);
  EXPECT_EQ(count("theme: omarchy unnamed applied"), applied_dark + 1);
}

}  // namespace
}  // namespace orv_ui::test
