// The update flow on the virtual clock against a release server on loopback: whether the
// updater exists, the launch and menu checks, the download with its progress, the results that
// arrive for another release, and arming the installer helper for the quit.
#include "../startup/log_capture.hpp"
#include "release_server.hpp"

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_ui/commands/commands.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/updates/updates.hpp>

#include <orv_platform/update/download.hpp>

#include <orv/file_io.hpp>

#include <orv_gui/runtime/test_app.hpp>

#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace orv_ui::updates {
namespace {

namespace up = orv_platform::update;
using namespace std::chrono_literals;

// Gives the lowercase hex digest that a manifest carries, so a test can offer a body with its true
// checksum or with a wrong one.
std::string sha_of(std::string_view bytes) {
  up::Sha256 d;
  d.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return d.finish_hex();
}

// A test sets up the server with offer_package, calls start, which runs the launch check to its
// end, and then download. Notices and progress are collected on the way by two subscriptions, and
// the tests compare them with the log lines, the files and the server's request counts.
class UpdateFlow : public test::StartupFixture {
 protected:
  orv_gui::TestAppContext cx;
  test::ReleaseServer server;
  fs::path exe;
  // An entry without a value is the notice that the running version is the latest; an entry with
  // text gives the reason of a failure.
  std::vector<std::optional<std::string>> notices;
  // Holds one entry for each notification seen while the stage is Fetching, so equal values may
  // follow each other.
  std::vector<float> progress;
  std::vector<orv_gui::Subscription> subscriptions;
  // The flow's own limit, so that a loaded machine never stalls a download that should pass.
  up::Millis stall{30'000};

  void SetUp() override {
    StartupFixture::SetUp();
    ::setenv("no_proxy", "*", 1);
    // A proxy from the caller's environment could catch the requests meant for loopback, and an
    // inherited manifest address would replace the release lookup that some tests count.
    for (const char* v : {"http_proxy", "all_proxy", "ALL_PROXY", "ORV_UPDATE_MANIFEST"}) ::unsetenv(v);
    exe = root_ / "Orv.app" / "orv-zivu";
  }
  void TearDown() override {
    ::unsetenv("ORV_UPDATE_MANIFEST");
    // The callbacks capture this fixture and write to its vectors, so they are dropped before the
    // rest is taken down.
    subscriptions.clear();
    StartupFixture::TearDown();
  }

  // Doubled braces are format's escape for single ones. The package is listed for linux-x86_64
  // alone, so the tests that download rely on running there.
  std::string manifest(std::string_view version, std::string_view package, std::string_view sha) {
    return fmt::format(R"({{"version":"{}","assets":{{"linux-x86_64":{{"url":"{}","sha256":"{}"}}}}}})", version,
                       server.url(package), sha);
  }
  // Call this before start, whose launch check reads the variable set here. A given length is
  // declared in place of the body's own size, and hold keeps the connection open after the body,
  // which is how a stall is made.
  void offer_package(std::string_view version, std::string_view body, std::string_view sha, bool hold = false,
                     std::string_view length = {}) {
    server.serve("/orv-zivu.json", {test::ReleaseServer::ok(manifest(version, "/dl/orv-zivu.tar.gz", sha))});
    server.serve("/dl/orv-zivu.tar.gz", {test::ReleaseServer::ok(body, length), hold});
    ::setenv("ORV_UPDATE_MANIFEST", server.url("/orv-zivu.json").c_str(), 1);
  }
  // The settings and the setup are stored before init_updates, which works from them. The
  // subscriptions are added after it but before the drain, so that nothing the launch check
  // reports is missed.
  void start(bool check_updates = true) {
    settings::Current current;
    current.shared.check_updates = check_updates;
    cx.app().set_global(current);
    UpdateSetup setup;
    setup.stall = stall;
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
  // Dereferences without a check, so it needs a start that made an updater.
  orv_gui::Entity<Updates> entity() { return *updates_entity(cx.app()); }
  const Updates& state() { return entity().read(cx.app()); }
  // Drains after the change, so work started by f has ended on return. Several calls inside one f
  // run before any of that work, which the test of two download clicks relies on.
  template <typename F>
  void on_entity(F&& f) {
    entity().update(cx.app(), [&](Updates& u, orv_gui::Context<Updates>& c) { f(u, c); });
    cx.drain_until_idle();
  }
  // Starts the download of the offered release and returns once it has ended, with the stage at
  // Fetched or back at Offered.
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
    // Each case gets an app of its own, so no updater or setup from the other case can be found in
    // it.
    orv_gui::TestAppContext local;
    UpdateSetup setup;
    setup.running_exe = [e = c.exe]() -> orv::Result<fs::path> { return e; };
    local.app().set_global(setup);
    // Clearing the captured log makes the count of one hold for this case alone.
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
  // This is the running version, so the menu check finds nothing newer: it gives the notice
  // without text and leaves no offer.
  offer_package("0.1.8", "", sha_of(""));
  start(false);
  EXPECT_EQ(count("update: no check at launch; it is off in settings"), 1u);
  // Shows that the setting stops the request itself, not just the report of its result.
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
  // A failed launch check stays in the log; the same failure from the menu check below gives a
  // notice with the reason.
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
  // Equal neighbours pass; what must not happen is a bar that moves backwards.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(UpdateFlow, ABodyLongerThanItsDeclaredLengthNeverTakesTheBarPastTheEnd) {
  // The client keeps to the declared length; the bytes past it are never counted.
  offer_package("0.2.0", "abcdef", sha_of("abc"), false, "3");
  start();
  download();
  EXPECT_EQ(orv::read_file(app_folder() / "updates" / "orv-zivu.tar.gz").value_or(""), "abc");
  EXPECT_TRUE(std::holds_alternative<Fetched>(state().offer->second));
  for (float f : progress) EXPECT_LE(f, 1.0f);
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
  // In the first case the body arrives whole but its digest differs from the release's, and the
  // reason names both. In the second, 3 of 6 declared bytes arrive and the connection stays open,
  // so the limit on silence ends the download.
  const Case cases[] = {
      {"checksum", "hello", wrong, false, "", "the file has sha256 " + sha_of("hello") + ", the release says " + wrong},
      // The head and a few bytes, then silence.
      {"stall", "abc", sha_of("abcdef"), true, "6", "the download stalled: no data for 300ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts an updater of its own; the last one made is the one found.
    notices.clear();
    // Set before start, which copies it into the setup. The short limit is kept to the held
    // connection, where running into it is the point.
    stall = c.hold ? up::Millis(300) : up::Millis(30'000);
    offer_package("0.2.0", c.body, c.sha, c.hold, c.length);
    start();
    download();
    EXPECT_EQ(stage(), "Offered");
    EXPECT_EQ(notices, (std::vector<std::optional<std::string>>{c.reason}));
    EXPECT_EQ(count("update: 0.2.0 is Offered"), 1u);
    // A failed download must not leave its partial file behind.
    EXPECT_FALSE(fs::exists(app_folder() / "updates" / "orv-zivu.tar.gz.part"));
    lines_.clear();
    // Drops the subscriptions to this case's updater, so that it cannot add notices to the next
    // case.
    subscriptions.clear();
  }
}

// Builds an offer without a server, to feed results to the entity by hand. The version must parse;
// the url can be changed on its own to make another package of the same version.
UpdateOffer offer_of(std::string_view version, std::string url = "https://h/p.tar.gz") {
  return {std::move(url), std::string(64, 'b'), *up::parse_version(version)};
}

TEST_F(UpdateFlow, ResultsThatMeetAPackageOnItsWayChangeNothing) {
  // With the launch check off nothing is requested, so all results below are the ones handed in,
  // and the request count at the end can be zero.
  start(false);
  on_entity([](Updates& u, orv_gui::Context<Updates>& c) { u.launch_check_done(CheckResult(offer_of("0.2.0")), false, c); });
  ASSERT_EQ(stage(), "Offered");
  // A newer offer replaces one that is only offered, and shows the banner again.
  on_entity([](Updates& u, orv_gui::Context<Updates>& c) {
    u.dismissed = true;
    u.launch_check_done(CheckResult(offer_of("0.3.0")), true, c);
  });
  EXPECT_EQ(state().offer->first.version.text(), "0.3.0");
  EXPECT_FALSE(state().dismissed);

  // Puts the release on its way without a real download, so the results that follow meet a stage
  // that no background work changes.
  on_entity([](Updates& u, orv_gui::Context<Updates>&) { u.offer->second = Fetching{0.25f}; });
  on_entity([](Updates& u, orv_gui::Context<Updates>& c) {
    u.launch_check_done(CheckResult(offer_of("0.4.0")), true, c);
    // Another release's result is dropped with a warning; the running one's progress still counts.
    u.updates_state_changed(fs::path("/x/other.tar.gz"), offer_of("0.4.0"), c);
    // The version matches the running download but the url does not, so this result is dropped
    // too: a result must match in more than its version. Its error text must not become a notice
    // either.
    u.updates_state_changed(std::string("late"), offer_of("0.3.0", "https://h/other.tar.gz"), c);
    u.set_download_progress(0.5f, c);
  });
  EXPECT_EQ(state().offer->first.version.text(), "0.3.0");
  EXPECT_EQ(std::get<Fetching>(state().offer->second).progress, 0.5f);
  EXPECT_EQ(count("update: a download for another release was dropped"), 2u);
  EXPECT_TRUE(notices.empty());

  // A menu check while the package is on its way starts nothing but shows the banner again.
  on_entity([](Updates& u, orv_gui::Context<Updates>& c) {
    u.dismissed = true;
    // Same version and url as the running download, so this result is accepted and moves the stage
    // to Fetched.
    u.updates_state_changed(fs::path("/x/p.tar.gz"), offer_of("0.3.0"), c);
    u.set_download_progress(0.75f, c);
  });
  EXPECT_EQ(stage(), "Fetched(\"/x/p.tar.gz\")") << "progress after the result changes nothing";
  updates_entity_update_2(cx.app());
  cx.drain_until_idle();
  EXPECT_EQ(count("update: a release is already on its way"), 1u);
  EXPECT_FALSE(state().dismissed);
  EXPECT_EQ(server.asked("/api/v1/repos/orv/orv-office/releases/latest"), 0u);
}

TEST_F(UpdateFlow, TwoDownloadClicksStartOneDownloadThatEmptiesTheFolderFirst) {
  const fs::path old = app_folder() / "updates" / "old-package.tar.gz";
  fs::create_directories(old.parent_path());
  std::ofstream(old) << "old";
  offer_package("0.2.0", "new", sha_of("new"));
  start();
  // Both calls are made in one update, before the drain lets the download proceed, so the second
  // must be turned away by the state that the first leaves behind.
  on_entity([](Updates& u, orv_gui::Context<Updates>& c) {
    u.offer_update_from_settings(c);
    u.offer_update_from_settings(c);
  });
  EXPECT_EQ(server.asked("/dl/orv-zivu.tar.gz"), 1u);
  // The leftover package has another name than the new one, so it is gone because the folder was
  // emptied, not because it was overwritten.
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(std::holds_alternative<Fetched>(state().offer->second));
}

TEST(UpdateProgress, TheFractionIsHeldToTheBar) {
  struct Case {
    std::uint64_t written;
    std::optional<std::uint64_t> total;
    float fraction;
  };
  // 50 of 100 gives 0.5. An unknown total and a total of 0 both give 0, so there is no division by
  // zero, and 300 of 100 would be 3 but is held to 1.
  const Case cases[] = {{50, 100, 0.5f}, {10, std::nullopt, 0.0f}, {10, 0, 0.0f}, {300, 100, 1.0f}, {0, 100, 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(download_fraction(c.written, c.total), c.fraction) << c.written;
}

TEST(UpdateStageText, QuotesThePathLikeADebugPrint) {
  EXPECT_EQ(stage_text(Offered{}), "Offered");
  EXPECT_EQ(stage_text(Fetching{0.5f}), "Fetching");
  EXPECT_EQ(stage_text(Fetched{"/a \"b\"\\c\n\x01"}), "Fetched(\"/a \\\"b\\\"\\\\c\\n\\u{1}\")");
}

TEST_F(UpdateFlow, TheFailureNoteIsReadOnceAndOnlyWhenItIsText) {
  struct Case {
    std::string bytes;
    std::optional<std::string> note;
    bool stays;
  };
  // The byte 0xff cannot occur in UTF-8, so the second note is not text: it is not handed out and
  // its file stays. A readable note is removed from disk once it has been read.
  const Case cases[] = {{"installing updates is not built for this platform",
                         "installing updates is not built for this platform", false},
                        {"bad \xff bytes", std::nullopt, true}};
  for (const Case& c : cases) {
    const fs::path note = app_folder() / "updates" / "failed.txt";
    fs::create_directories(note.parent_path());
    std::ofstream(note, std::ios::binary) << c.bytes;
    // Starting the updater is what reads the note, so the file is written first.
    start(false);
    EXPECT_EQ(fs::exists(note), c.stays) << c.bytes;
    on_entity([&](Updates& u, orv_gui::Context<Updates>&) {
      // The first call hands the note over and empties it, so the second gets nothing even though
      // the updater is the same.
      EXPECT_EQ(u.take_failure_note(), c.note);
      EXPECT_EQ(u.take_failure_note(), std::nullopt) << "the first window takes it";
    });
    fs::remove(note);
  }
}

// Starts each test with a release already at Fetched and a runnable script at the path the updater
// takes for its own program, so that restart and quit start a real process.
class InstallAtQuit : public UpdateFlow {
 protected:
  fs::path said;
  void SetUp() override {
    UpdateFlow::SetUp();
    // The helper stands in as a script that writes down its words and its process group.
    fs::create_directories(exe.parent_path());
    said = root_ / "said.txt";
    // The script writes one argument per line, then its process group, which is field 5 of its
    // stat line, and its pid. It writes to a temporary name and renames it at the end, so heard
    // cannot read a half-written file.
    std::ofstream(exe) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << said.string() << ".tmp'\n"
                       << "echo \"pgid $(cut -d' ' -f5 /proc/$$/stat) pid $$\" >> '" << said.string() << ".tmp'\n"
                       << "mv '" << said.string() << ".tmp' '" << said.string() << "'\n";
    ::chmod(exe.c_str(), 0755);
    start(false);
    on_entity([](Updates& u, orv_gui::Context<Updates>& c) {
      u.launch_check_done(CheckResult(offer_of("0.2.0")), false, c);
      // The path need not exist: the script just prints it, and no test here opens the package.
      u.offer->second = Fetched{"/u/orv-zivu.tar.gz"};
    });
  }
  void restart() {
    on_entity([](Updates& u, orv_gui::Context<Updates>& c) { u.install_now(c); });
  }
  // The script's words once it has written them; a loaded machine starts a shell late.
  std::string heard() {
    // The script is a real process, so the wait uses real sleeps rather than the app's virtual
    // clock. After 60 seconds it gives up and the result is empty, which fails the caller's check.
    const orv_gui::HangClock hang;
    while (!fs::exists(said) && !hang.past(std::chrono::seconds(60))) std::this_thread::sleep_for(5ms);
    return orv::read_file(said).value_or("");
  }
};

TEST_F(InstallAtQuit, RestartArmsTheHelperWhichStartsAsTheEditorQuits) {
  // Without the editor's quit route the restart quits at once, and the quit starts the helper.
  restart();
  EXPECT_TRUE(cx.app().is_quitting() || cx.app().is_released());
  EXPECT_EQ(count("update: installs after this quit"), 1u);
  std::string words = heard();
  // The helper gets its flag, the package, the bundle folder to replace and this process's id, in
  // that order.
  EXPECT_TRUE(words.starts_with(fmt::format("--orv-install-update\n/u/orv-zivu.tar.gz\n{}\n{}\npgid ",
                                            (root_ / "Orv.app").string(), ::getpid())))
      << words;
  auto pgid = words.substr(words.find("pgid ") + 5);
  // Compares the two numbers on the last line. For "4321 pid 4321" and a newline, the first runs
  // up to the space; the second starts at 5 + 4 = 9 and has 13 - 5 - 4 = 4 characters. Equal
  // numbers mean the script leads its group.
  EXPECT_EQ(pgid.substr(0, pgid.find(' ')), pgid.substr(pgid.find("pid ") + 4, pgid.find('\n') - pgid.find("pid ") - 4))
      << "the helper leads a process group of its own: " << words;
}

TEST_F(InstallAtQuit, AStoppedQuitDisarmsAndAPlainQuitInstallsNothing) {
  int asked = 0;
  // The hook counts the request and does not quit, which leaves the install armed in a running
  // app, as when a quit is stopped.
  cx.app().set_global(commands::QuitHook{[&](orv_gui::App&) { ++asked; }});
  commands::quit_listener(cx.app());
  restart();
  EXPECT_EQ(asked, 1) << "restart asks the editor's quit route";
  updates_entity_update(cx.app());
  EXPECT_EQ(count("update: the quit stopped; nothing installs"), 1u);
  EXPECT_FALSE(state().install_at_quit);
  EXPECT_TRUE(std::holds_alternative<Fetched>(state().offer->second)) << "the banner still offers the restart";
  updates_entity_update(cx.app());
  EXPECT_EQ(count("update: the quit stopped; nothing installs"), 1u) << "nothing was armed the second time";
  // Nothing is armed by now, so this quit must neither log an install nor start the script.
  cx.quit();
  EXPECT_EQ(count("update: installs after this quit"), 0u);
  EXPECT_FALSE(fs::exists(said));
}

TEST_F(InstallAtQuit, RestartDoesNothingBeforeThePackageIsReady) {
  // SetUp left the stage at Fetched; going back to Fetching makes restart meet an unfinished
  // package, so it must neither arm nor quit.
  on_entity([](Updates& u, orv_gui::Context<Updates>&) { u.offer->second = Fetching{0.5f}; });
  restart();
  EXPECT_FALSE(state().install_at_quit);
  EXPECT_FALSE(cx.app().is_quitting() || cx.app().is_released());
}

TEST_F(InstallAtQuit, AHelperThatCannotStartIsLoggedAndTheQuitGoesOn) {
  // Without the file the helper cannot be started. The failure is logged in place of the line that
  // announces the install, and the quit still goes through.
  fs::remove(exe);
  restart();
  EXPECT_TRUE(cx.app().is_quitting() || cx.app().is_released());
  EXPECT_EQ(count("update: the installer did not start: "), 1u);
  EXPECT_EQ(count("update: installs after this quit"), 0u);
}

}  // namespace
}  // namespace orv_ui::updates
