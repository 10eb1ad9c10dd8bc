// The update flow on the virtual clock against a release server on loopback: whether the
// updater exists, the launch and menu checks, the download with its progress, the results that
// arrive for another release, and arming the installer helper for the quit.
#include "../startup/log_capture.hpp"
#include "release_server.hpp"

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/updates/updates.hpp>

#include <orv_platform/update/download.hpp>

#include <orv/file_io.hpp>

#include <orv_gui/runtime/test_app.hpp>

#include <fstream>

#include <sys/stat.h>

namespace orv_ui::updates {
namespace {

namespace up = orv_platform::update;
using namespace std::chrono_literals;

std::string sha_of(std::string_view bytes) {
  up::Sha256 d;
  d.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return d.finish_hex();
}

class UpdateFlow : public test::StartupFixture {
 protected:
  orv_gui::TestAppContext cx;
  test::ReleaseServer server;
  fs::path exe;
  std::vector<std::optional<std::string>> notices;
  std::vector<float> progress;
  std::vector<orv_gui::Subscription> subscriptions;

  void SetUp() override {
    StartupFixture::SetUp();
    ::setenv("no_proxy", "*", 1);
    for (const char* v : {"http_proxy", "all_proxy", "ALL_PROXY", "ORV_UPDATE_MANIFEST"}) ::unsetenv(v);
    exe = root_ / "Orv.app" / "orv-zivu";
  }
  void TearDown() override {
    ::unsetenv("ORV_UPDATE_MANIFEST");
    subscriptions.clear();
    StartupFixture::TearDown();
  }

  std::string manifest(std::string_view version, std::string_view package, std::string_view sha) {
    return fmt::format(R"({{"version":"{}","assets":{{"linux-x86_64":{{"url":"{}","sha256":"{}"}}}}}})", version,
                       server.url(package), sha);
  }
  void offer_package(std::string_view version, std::string_view body, std::string_view sha, bool hold = false,
                     std::string_view length = {}) {
    server.serve("/orv-zivu.json", {test::ReleaseServer::ok(manifest(version, "/dl/orv-zivu.tar.gz", sha))});
    server.serve("/dl/orv-zivu.tar.gz", {test::ReleaseServer::ok(body, length), hold});
    ::setenv("ORV_UPDATE_MANIFEST", server.url("/orv-zivu.json").c_str(), 1);
  }
  void start(bool check_updates = true) {
    settings::Current current;
    current.shared.check_updates = check_updates;
    cx.app().set_global(current);
    UpdateSetup setup;
    setup.stall = 300ms;
    setup.endpoint = server.url("/api/v1/repos/orv/orv-office/releases/latest");
    setup.running_exe = [e = exe]() -> orv::Result<fs::path> { return e; };
    cx.app().set_global(setup);
    init_updates(AppId::OrvZivu, cx.app());
    if (auto e = updates_entity(cx.app())) {
      subscriptions.push_back(cx.app().subscribe<UpdateNotice>(
          *e, [this](orv_gui::Entity<Updates>, const UpdateNotice& n, orv_gui::App&) { notices.push_back(n.text); }));
      subscriptions.push_back(cx.app().observe(*e, [this](orv_gui::Entity<Updates> u, orv_gui::App& a) {
        const Updates& s = u.read(a);
        if (s.offer)
          if (const auto* f = std::get_if<Fetching>(&s.offer->second)) progress.push_back(f->progress);
      }));
    }
    cx.drain_until_idle();
  }
  orv_gui::Entity<Updates> entity() { return *updates_entity(cx.app()); }
  const Updates& state() { return entity().read(cx.app()); }
  template <typename F>
  void on_entity(F&& f) {
    entity().update(cx.app(), [&](Updates& u, orv_gui::Context<Updates>& c) { f(u, c); });
    cx.drain_until_idle();
  }
  void download() {
    on_entity([](Updates& u, orv_gui::Context<Updates>& c) { u.offer_update_from_settings(c); });
  }
  std::string stage() { return state().offer ? stage_text(state().offer->second) : "none"; }
};

TEST_F(UpdateFlow, NoUpdaterOutsideABundleOrUnderAPackageManager) {
  struct Case {
    fs::path exe;
    std::string line;
  };
  const Case cases[] = {
      {"/home/u/build/apps/orv-zivu/orv-zivu", "update: a dev build; no check"},
      {"/opt/Orv.app/orv-zivu", "update: the package manager updates this app"},
  };
  for (const Case& c : cases) {
    orv_gui::TestAppContext local;
    UpdateSetup setup;
    setup.running_exe = [e = c.exe]() -> orv::Result<fs::path> { return e; };
    local.app().set_global(setup);
    lines_.clear();
    init_updates(AppId::OrvZivu, local.app());
    EXPECT_FALSE(updates_entity(local.app())) << c.exe;
    EXPECT_EQ(count(c.line), 1u) << c.exe;
    // Everything that looks for the entity does nothing.
    updates_entity_update_2(local.app());
    updates_entity_update(local.app());
    EXPECT_FALSE(update_banner_slot(local.app()));
  }
}

TEST_F(UpdateFlow, TheLaunchCheckIsOffInSettingsButTheMenuStillChecks) {
  offer_package("0.1.8", "", sha_of(""));
  start(false);
  EXPECT_EQ(count("update: no check at launch; it is off in settings"), 1u);
  EXPECT_EQ(server.asked("/orv-zivu.json"), 0u);
  updates_entity_update_2(cx.app());
  cx.drain_until_idle();
  EXPECT_EQ(server.asked("/orv-zivu.json"), 1u);
  EXPECT_EQ(notices, (std::vector<std::optional<std::string>>{std::nullopt})) << "the same version is the latest";
  EXPECT_FALSE(state().offer);
}

TEST_F(UpdateFlow, LaunchChecksOnlyLogAndMenuChecksReport) {
  // No manifest override: the release lookup is asked first and answers 404.
  start();
  EXPECT_EQ(server.asked("/api/v1/repos/orv/orv-office/releases/latest"), 1u);
  EXPECT_EQ(count("update: the launch check failed: cannot fetch"), 1u);
  EXPECT_TRUE(notices.empty());
  updates_entity_update_2(cx.app());
  cx.drain_until_idle();
  ASSERT_EQ(notices.size(), 1u);
  ASSERT_TRUE(notices[0]);
  EXPECT_TRUE(notices[0]->starts_with("cannot fetch " + server.url("/api/v1/repos/orv/orv-office/releases/latest")))
      << *notices[0];
}

TEST_F(UpdateFlow, AnOfferedReleaseDownloadsWithProgressAndIsReady) {
  const std::string body(200'000, 'p');
  offer_package("0.2.0-beta.1", body, sha_of(body));
  start();
  ASSERT_TRUE(state().offer);
  EXPECT_EQ(state().offer->first.version.text(), "0.2.0-beta.1");
  EXPECT_EQ(stage(), "Offered");
  download();
  const fs::path saved = app_folder() / "updates" / "orv-zivu.tar.gz";
  EXPECT_EQ(stage(), "Fetched(\"" + saved.string() + "\")");
  EXPECT_EQ(orv::read_file(saved).value_or(""), body);
  EXPECT_EQ(count("update: 0.2.0-beta.1 is Fetched(\"" + saved.string() + "\")"), 1u);
  EXPECT_TRUE(notices.empty());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0.0f) << "the stage starts at nothing downloaded";
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(UpdateFlow, AFailedDownloadOffersTheReleaseAgainWithItsReason) {
  struct Case {
    std::string name;
    std::string body;
    std::string sha;
    bool hold;
    std::string length;
    std::string reason;
  };
  const std::string wrong(64, 'a');
  const Case cases[] = {
      {"checksum", "hello", wrong, false, "", "the file has sha256 " + sha_of("hello") + ", the release says " + wrong},
      // The head and a few bytes, then silence.
      {"stall", "abc", sha_of("abcdef"), true, "6", "the download stalled: no data for 300ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts an updater of its own; the last one made is the one found.
    notices.clear();
    offer_package("0.2.0", c.body, c.sha, c.hold, c.length);
    start();
    download();
    EXPECT_EQ(stage(), "Offered");
    EXPECT_EQ(notices, (std::vector<std::optional<std::string>>{c.reason}));
    EXPECT_EQ(count("update: 0.2.0 is Offered"), 1u);
    EXPECT_FALSE(fs::exists(app_folder() / "updates" / "orv-zivu.tar.gz.part"));
    lines_.clear();
    subscriptions.clear();
  }
}

}  // namespace
}  // namespace orv_ui::updates
