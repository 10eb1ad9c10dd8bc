// The desktop's light or dark setting read and followed through the desktop portal's settings,
// served here by a small portal of the test's own on a private session bus. Runs only on that
// bus (the CTest entry starts one with a configuration of its own); elsewhere it is skipped.
#include "../startup/log_capture.hpp"

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/theme/theme.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/portal.hpp>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orv_ui::test {
namespace {

namespace kit = orv_tavu_component::theme;
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// The desktop's settings interface with one value: the colour scheme (1 dark, 2 light).
// When held, Read answers only once the test lets it go (or after 20 s, which the test reports).
class FakeSettingsPortal {
 public:
  explicit FakeSettingsPortal(std::uint32_t scheme, bool held = false) : held_(held), scheme_(scheme) {
    conn_ = sdbus::createSessionBusConnection("org.freedesktop.portal.Desktop");
    object_ = sdbus::createObject(*conn_, "/org/freedesktop/portal/desktop");
    object_->registerMethod("Read").onInterface(kSettings).implementedAs([this](const std::string& ns, const std::string& key) {
      if (ns != "org.freedesktop.appearance" || key != "color-scheme")
        throw sdbus::Error("org.freedesktop.portal.Error.NotFound", "no such setting");
      {
        std::unique_lock lock(m_);
        asked_ = true;
        if (!cv_.wait_for(lock, std::chrono::seconds(20), [this] { return !held_; })) gave_up_ = true;
      }
      ++reads_;
      // Read hands the value inside one more variant.
      return sdbus::Variant(sdbus::Variant(scheme_.load()));
    });
    object_->registerSignal("SettingChanged").onInterface(kSettings).withParameters<std::string, std::string, sdbus::Variant>();
    object_->finishRegistration();
    conn_->enterEventLoopAsync();
  }
  ~FakeSettingsPortal() {
    let_go();
    conn_->leaveEventLoop();
  }
  void change(std::uint32_t scheme) {
    scheme_ = scheme;
    object_->emitSignal("SettingChanged")
        .onInterface(kSettings)
        .withArguments(std::string("org.freedesktop.appearance"), std::string("color-scheme"), sdbus::Variant(scheme));
  }
  int reads() const { return reads_; }
  void let_go() {
    std::lock_guard lock(m_);
    held_ = false;
    cv_.notify_all();
  }
  bool asked() {
    std::lock_guard lock(m_);
    return asked_;
  }
  bool gave_up() {
    std::lock_guard lock(m_);
    return gave_up_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false, asked_ = false, gave_up_ = false;
  std::atomic<std::uint32_t> scheme_;
  std::atomic<int> reads_{0};
  std::unique_ptr<sdbus::IConnection> conn_;
  std::unique_ptr<sdbus::IObject> object_;
};

class PortalAppearance : public StartupFixture {
 protected:
  void SetUp() override {
    if (!std::getenv("ORV_UI_TEST_PRIVATE_BUS")) GTEST_SKIP() << "needs the private session bus of its CTest entry";
    StartupFixture::SetUp();
    ::setenv("ORV_REDUCE_MOTION", "0", 1);
    ::unsetenv("ORV_APPEARANCE");
    ::unsetenv("ORV_OMARCHY_DIR");
  }
  // The start's theme step over the portals of the private bus.
  static void start_theme(orv_gui::TestAppContext& cx) {
    kit::Theme::init(cx.app());
    orv_gui::install_desktop_services(cx.app(), orv_gui::portal_desktop_services());
    cx.app().set_global(settings::Current{});
    theme::theme_init(cx.app());
  }
};

TEST_F(PortalAppearance, TheDesktopsSchemeIsReadAtStartAndFollowed) {
  FakeSettingsPortal portal(1);
  orv_gui::TestAppContext cx;
  start_theme(cx);
  cx.drain_until_idle();
  EXPECT_EQ(portal.reads(), 1);
  EXPECT_EQ(cx.app().desktop_appearance(), orv_gui::Appearance::Dark);
  EXPECT_EQ(kit::Theme::global(cx.app()).mode, kit::Mode::Dark);

  // The desktop turns light: the signal reaches the foreground, and the theme fades over.
  portal.change(2);
  orv_gui::HangClock hang;
  while (cx.app().desktop_appearance() != orv_gui::Appearance::Light && !hang.past(std::chrono::seconds(30)))
    cx.run_ready_foreground();
  ASSERT_EQ(cx.app().desktop_appearance(), orv_gui::Appearance::Light);
  cx.advance_clock(std::chrono::milliseconds(300));
  cx.drain_until_idle();
  EXPECT_EQ(kit::Theme::global(cx.app()).mode, kit::Mode::Light);

  // An explicit choice stays whatever the desktop says.
  cx.app().set_global(theme::ThemeSettings{true, orv_platform::Appearance::Light});
  portal.change(1);
  hang = orv_gui::HangClock();
  while (cx.app().desktop_appearance() != orv_gui::Appearance::Dark && !hang.past(std::chrono::seconds(30)))
    cx.run_ready_foreground();
  cx.advance_clock(std::chrono::milliseconds(300));
  cx.drain_until_idle();
  EXPECT_EQ(kit::Theme::global(cx.app()).mode, kit::Mode::Light);
}

TEST_F(PortalAppearance, ASlowPortalDoesNotHoldUpTheStart) {
  FakeSettingsPortal portal(1, true);
  orv_gui::TestAppContext cx;
  start_theme(cx);
  cx.run_ready_foreground();
  // theme_init is back while the portal still sits on the question.
  EXPECT_FALSE(portal.gave_up()) << "the start waited for the portal";
  EXPECT_EQ(kit::Theme::global(cx.app()).mode, kit::Mode::Light) << "an unknown desktop counts as light";
  orv_gui::HangClock hang;
  while (!portal.asked() && !hang.past(std::chrono::seconds(30))) std::this_thread::yield();
  ASSERT_TRUE(portal.asked()) << "the desktop is asked in the background";

  // The answer completes the start's theme at once, without a fade.
  portal.let_go();
  hang = orv_gui::HangClock();
  while (cx.app().desktop_appearance() != orv_gui::Appearance::Dark && !hang.past(std::chrono::seconds(30)))
    cx.run_ready_foreground();
  ASSERT_EQ(cx.app().desktop_appearance(), orv_gui::Appearance::Dark);
  EXPECT_EQ(kit::Theme::global(cx.app()).mode, kit::Mode::Dark);
  cx.drain_until_idle();
}

}  // namespace
}  // namespace orv_ui::test
