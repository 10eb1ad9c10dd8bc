// The start-up read of the last session against real files in a temporary application folder:
// lock states, kept files, recovery points after a crash, and a doctored file that must reach
// nothing outside the application's folders (the file's own reading is session_file_format_test).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <orv/process.hpp>
#include <orv_zivu/features/recovery_points.hpp>
#include <orv_zivu/features/session.hpp>
#include <orv_zivu/features/tab_upkeep.hpp>
#include <string>
#include <vector>

#include "../../../../libs/orv-files/tests/helpers.hpp"
#include "../features/feature_support.hpp"

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;
using files_test::LogLines;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

// A process number above any the kernel hands out: the lock names a process that is gone.
constexpr const char* kGoneLock = "open 2000000000";

class LoadSession : public ::testing::Test {
 public:
  stdfs::path app() const { return dir_ / "app"; }
  stdfs::path recovery() const { return app() / "recovery"; }
  void lock(const std::string& text) { write_file(app() / "session.lock", text); }
  void session(const std::string& json) { write_file(app() / "session.json", json); }
  // A point of `slot` written `ns` nanoseconds after 1970.
  void point(const std::string& slot, std::uint64_t ns, const std::string& text) {
    write_file(recovery() / slot / "points" / fmt::format("{}.bin", ns), text);
  }
  static std::string tab(const std::string& path, const std::string& name, const std::string& slot,
                         const std::string& mode = "visual") {
    return fmt::format(R"({{"path":{},"name":"{}","mode":"{}","place":{{"line":2}},"slot":"{}"}})", path, name, mode,
                       slot);
  }
  orv::Result<LoadedSession> load() { return load_session(app(), ::getpid()); }

  TempDir dir_;
  LogLines logs_;
};

TEST_F(LoadSession, AFirstStartTakesTheLockAndFindsNothing) {
  auto loaded = load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  EXPECT_TRUE(loaded->state.pending.empty());
  EXPECT_TRUE(loaded->reopen.empty());
  ASSERT_TRUE(loaded->state.lock_written());
  EXPECT_EQ(read_file(app() / "session.lock"), fmt::format("open {}", ::getpid()));
  EXPECT_EQ(loaded->state.lock, app() / "session.lock");
  EXPECT_TRUE(logs_.has("zivu: the last session ended Clean"));
}

TEST_F(LoadSession, TheLockStateDecidesWhetherPointsComeBackOrGo) {
  // A live process of another program (this one's child runs `sleep`) does not hold the session.
  auto other = orv::Command("/bin/sleep").args({"60"}).spawn();
  ASSERT_TRUE(other.has_value()) << other.error().text();
  struct Case {
    std::string lock;  // empty: no lock file
    const char* state;
    bool restored;
  } cases[] = {
      {"", "Clean", false},
      {kGoneLock, "Crashed", true},
      {fmt::format("open {}", other->pid()), "Crashed", true},
      {"discarded", "Discarded", false},
      {"gibberish", "Crashed", true},
  };
  for (const Case& c : cases) {
    stdfs::remove_all(app());
    logs_.clear();
    if (!c.lock.empty()) lock(c.lock);
    session(R"({"tabs":[)" + tab("null", "Untitled 1", "7-1") + "]}");
    point("7-1", 1'000'000'000, "typed");
    auto loaded = load();
    ASSERT_TRUE(loaded.has_value()) << c.lock << ": " << loaded.error().text();
    EXPECT_TRUE(logs_.has(fmt::format("zivu: the last session ended {}", c.state))) << c.lock;
    EXPECT_EQ(loaded->state.pending.size(), c.restored ? 1u : 0u) << c.lock;
    EXPECT_EQ(stdfs::exists(recovery() / "7-1"), c.restored) << c.lock;
    EXPECT_FALSE(stdfs::exists(recovery()) && !c.restored) << c.lock;
  }
  (void)other->kill();
  (void)other->wait();
}

TEST_F(LoadSession, AfterACrashAFileTabGivesTheFileAndItsNewestUnsavedText) {
  write_file(dir_ / "docs" / "a.md", "on disk");
  lock(kGoneLock);
  session(R"({"tabs":[)" +
          tab("\"" + (dir_ / "docs" / ".." / "docs" / "a.md").string() + "\"", "a.md", "7-1", "source") + "," +
          tab("null", "Untitled 1", "8-2") + "," + tab("null", "Untitled 2", "9-3") + "]}");
  point("7-1", 1'000'000'000, "older");
  point("7-1", 3'000'000'000, "newest");
  point("7-1", 2'000'000'000, "middle");
  point("8-2", 5'000'000'000, "draft");
  auto loaded = load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  const auto& items = loaded->state.pending;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].canonical, dir_ / "docs" / "a.md");
  EXPECT_EQ(items[0].slot, "");
  EXPECT_FALSE(items[0].unsaved);
  EXPECT_EQ(items[0].mode, KeptMode::Source);
  EXPECT_EQ(items[0].place, (Place{2, 0, 0}));
  EXPECT_EQ(items[1].slot, "7-1");
  ASSERT_TRUE(items[1].unsaved);
  EXPECT_EQ(items[1].unsaved->text, "newest");
  EXPECT_EQ(items[1].unsaved->at, std::chrono::system_clock::time_point(3s));
  EXPECT_FALSE(items[1].canonical);
  EXPECT_EQ(items[2].name, "Untitled 1");
  EXPECT_EQ(items[2].unsaved->text, "draft");
  EXPECT_EQ(loaded->reopen, std::vector<stdfs::path>{dir_ / "docs" / "a.md"});
  EXPECT_TRUE(loaded->missing.empty());
}

// A point whose text the file holds now was saved after it was written: only the file comes
// back. A point that differs from the file by a byte is unsaved text still.
TEST_F(LoadSession, AfterACrashAPointTheFileHoldsAlreadyBringsNothingBack) {
  struct Case {
    std::string on_disk, point;
    bool back;
  };
  const Case cases[] = {
      {"saved words", "saved words", false},
      {"saved words", "saved words!", true},
      {"saved words!", "saved words", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    stdfs::remove_all(app());
    write_file(dir_ / "docs" / "a.md", c.on_disk);
    lock(kGoneLock);
    session(R"({"tabs":[)" + tab("\"" + (dir_ / "docs" / "a.md").string() + "\"", "a.md", "7-1") + "]}");
    point("7-1", 1'000'000'000, c.point);
    auto loaded = load();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    ASSERT_EQ(loaded->state.pending.size(), c.back ? 2u : 1u);
    EXPECT_TRUE(loaded->state.pending[0].canonical);
    if (c.back) {
      EXPECT_EQ(loaded->state.pending[1].unsaved->text, c.point);
    }
  }
}

TEST_F(LoadSession, AKeptFileThatIsGoneIsReportedAndItsTextStillComesBack) {
  lock(kGoneLock);
  stdfs::path gone = dir_ / "gone.md";
  session(R"({"tabs":[)" + tab("\"" + gone.string() + "\"", "gone.md", "7-1") + "]}");
  point("7-1", 1'000'000'000, "kept text");
  auto loaded = load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  EXPECT_EQ(loaded->missing, std::vector<std::string>{gone.string() + ": no such file or directory"});
  ASSERT_EQ(loaded->state.pending.size(), 1u);
  EXPECT_EQ(loaded->state.pending[0].unsaved->text, "kept text");
  EXPECT_TRUE(logs_.has("zivu: a kept file does not open: " + gone.string() + ": no such file or directory"));
}

TEST_F(LoadSession, FailuresEndTheStartAndLeaveTheLastSessionAsItWas) {
  struct Case {
    const char* what;
    std::function<void(LoadSession&)> arrange;
    std::optional<orv::ErrorKind> kind;
  } cases[] = {
      {"a file that is not JSON", [](LoadSession& t) { t.session("{"); }, orv::ErrorKind::Other},
      {"a mode of another word",
       [](LoadSession& t) { t.session(R"({"tabs":[{"name":"n","mode":"split","slot":"s"}]})"); },
       orv::ErrorKind::Other},
      {"a session file that is a folder", [](LoadSession& t) { stdfs::create_directories(t.app() / "session.json"); },
       std::nullopt},
      {"a newest point that is not UTF-8",
       [](LoadSession& t) {
         t.lock(kGoneLock);
         t.session(R"({"tabs":[)" + tab("null", "n", "7-1") + "]}");
         t.point("7-1", 1, "\xff\xfe");
       },
       orv::ErrorKind::InvalidData},
  };
  for (const Case& c : cases) {
    stdfs::remove_all(app());
    c.arrange(*this);
    auto loaded = load();
    ASSERT_FALSE(loaded.has_value()) << c.what;
    if (c.kind) {
      EXPECT_EQ(loaded.error().kind(), *c.kind) << c.what << ": " << loaded.error().text();
    }
    // This run's lock now names this process; the next start reads it as a crash.
    EXPECT_EQ(read_file(app() / "session.lock"), fmt::format("open {}", ::getpid())) << c.what;
  }
  // The crashed session's points stay for that next start.
  EXPECT_TRUE(stdfs::exists(recovery() / "7-1" / "points" / "1.bin"));
}

// A doctored session file: names and slots that would climb out of the application folder, name
// another folder, or hold a NUL. After a crash, nothing outside is read back, and neither the
// start nor the keeping that follows removes anything outside.
TEST_F(LoadSession, HostileNamesAndSlotsReachNothingOutsideTheAppFolder) {
  // Points lie in a folder beside the application folder, and at the system's root of the test.
  point("../../victim", 1'000'000'000, "outside text");
  write_file(dir_ / "victim" / "keep.txt", "must stay");
  write_file(dir_ / "app2" / "points" / "1000000000.bin", "outside too");
  const std::string long_name(4096, 'a');
  struct Case {
    std::string name;
    std::string slot;
  } cases[] = {
      {"..", ".."},
      {"../../victim", "../../victim"},
      {(dir_ / "victim").string(), (dir_ / "victim").string()},
      {"a/b", "../../app2"},
      {std::string("x\0/../../victim", 15), std::string("x\0/../../victim", 15)},
      {long_name, long_name},
      {"", ""},
      {".", "."},
  };
  std::string tabs;
  for (const Case& c : cases) {
    nlohmann::json t = {{"path", nullptr}, {"name", c.name}, {"mode", "visual"}, {"slot", c.slot}};
    tabs += (tabs.empty() ? "" : ",") + t.dump();
  }
  lock(kGoneLock);
  session(R"({"tabs":[)" + tabs + "]}");
  auto loaded = load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  for (const RestoreItem& item : loaded->state.pending) {
    EXPECT_NE(item.unsaved->text, "outside text");
    EXPECT_NE(item.unsaved->text, "outside too");
  }
  EXPECT_TRUE(loaded->state.pending.empty());
  for (const Case& c : cases) {
    std::string name = safe_document_name(c.name);
    EXPECT_TRUE(plain_component(name)) << c.name;
  }

  // The keeping that follows, with every kind of slot in use, and the closing of such tabs.
  SessionKeeper keeper(std::move(loaded->state));
  std::vector<KeepingTab> open;
  std::vector<NoticeRequest> notices;
  (void)keeper.keep(open, false, std::chrono::system_clock::now(), notices);
  for (const Case& c : cases) keeper.tab_closed(1, c.slot);
  keeper.close_cleanly();
  EXPECT_EQ(read_file(dir_ / "victim" / "keep.txt"), "must stay");
  EXPECT_TRUE(stdfs::exists(dir_ / "victim" / "points" / "1000000000.bin"));
  EXPECT_TRUE(stdfs::exists(dir_ / "app2" / "points" / "1000000000.bin"));
  EXPECT_FALSE(stdfs::exists(recovery()));
}

TEST_F(LoadSession, PendingItemsAreClaimedByFileOrByTheirTab) {
  write_file(dir_ / "a.md", "a");
  lock(kGoneLock);
  std::string a = "\"" + (dir_ / "a.md").string() + "\"";
  session(R"({"tabs":[)" + tab(a, "a.md", "1-1") + "," + tab(a, "a.md", "2-2") + "," + tab("null", "U", "3-3") + "]}");
  point("3-3", 1'000'000'000, "u");
  auto loaded = load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  RestoreState& state = loaded->state;
  state.pending[2].tab = 9;
  // The same file kept twice: the first tab that opens it takes the first item.
  auto first = claim_restore(state, dir_ / "." / "a.md", 4);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->notice);
  EXPECT_EQ(state.pending.size(), 2u);
  EXPECT_FALSE(claim_restore(state, std::nullopt, 8));
  EXPECT_FALSE(claim_restore(state, dir_ / "gone.md", 5));
  auto text = claim_restore(state, std::nullopt, 9);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->item.unsaved->text, "u");
  ASSERT_TRUE(text->notice);
  EXPECT_EQ(text->notice->key, "zivu.restore.recovered");
  EXPECT_EQ(text->notice->args[0], (std::pair<std::string, std::string>{"name", "U"}));
  EXPECT_TRUE(logs_.has("zivu: restores tab 9 as visual"));
  EXPECT_EQ(state.pending.size(), 1u);
}

TEST(RecoveryTime, FormatsLocalTimeAndSaysWhenNoCalendarHoldsIt) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(format_recovery_time(std::chrono::sys_seconds(1797239100s)), "2026-12-14 09:05");
  EXPECT_EQ(format_recovery_time(std::chrono::sys_seconds(-60s)), "1969-12-31 23:59");
  LogLines logs;
  std::string far = format_recovery_time(std::chrono::sys_seconds(std::chrono::seconds(400'000'000'000)));
  EXPECT_NE(far.find("no date of the calendar"), std::string::npos) << far;
  EXPECT_TRUE(logs.has("zivu: a recovery time is out of range: " + far));
  ::unsetenv("TZ");
  ::tzset();
}

TEST(WatchedFolders, AreTheTabsFoldersSortedWithoutRepeats) {
  std::vector<std::optional<stdfs::path>> paths = {stdfs::path("/b/x.md"),      std::nullopt,
                                                   stdfs::path("/a/y.md"),      stdfs::path("/b//z.md"),
                                                   stdfs::path("name-only.md"), stdfs::path("/a/sub/w.md")};
  EXPECT_EQ(watched_folders(paths), (std::vector<stdfs::path>{"/a", "/a/sub", "/b"}));
  EXPECT_TRUE(watched_folders({std::nullopt}).empty());
}

}  // namespace
}  // namespace orv_zivu::features
