// The recovery index: off by default and then never written; when on, one write at a time with
// one follow-up for any number of asks meanwhile, and each failure text reported once.
#include "office_fixture.hpp"

#include <orv_office/recover.hpp>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace orv_office::testing {
namespace {

namespace stdfs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing index shows up as a failed
// comparison and not as an exception.
std::string slurp(const stdfs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Drives the recovery index by hand. The index stays off until turn_on, ask only requests a write,
// and run_writes steps the queued work, so a test can look at the flags while a write is still
// under way.
class OfficeRecoveryIndex : public OfficeWindow {
 protected:
  OfficeRecoveryIndex() : OfficeWindow(orv_gui::TestAppContext::Options{false, true}) {}
  void SetUp() override {
    OfficeWindow::SetUp();
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the path, so what an earlier one left is removed before the folder is made.
    dir = stdfs::temp_directory_path() / ("orv-office-index-" + std::to_string(::getpid()));
    stdfs::remove_all(dir);
    stdfs::create_directories(dir);
    attach_root();
  }
  void TearDown() override {
    stdfs::remove_all(dir);
    OfficeWindow::TearDown();
  }
  void turn_on() {
    update([&](Office& o, auto&) {
      RecoveryIndex index;
      index.folder = dir;
      index.entries[3] = {"4242-3", "notes.md", "md", false, false};
      o.recovery_index = std::move(index);
    });
  }
  void ask() {
    desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) { save_recovery_index(d, c); });
  }
  // Runs every queued write with what it hands back; returns how many writes ran.
  int run_writes() {
    int writes = 0;
    // Foreground work goes first and again after each background step. The result of a write is
    // handled there, and a follow-up has to be queued before the loop asks for another step, or it
    // would be missed in the count.
    cx.run_ready_foreground();
    while (cx.step_background()) {
      ++writes;
      cx.run_ready_foreground();
    }
    return writes;
  }
  stdfs::path dir;
};

// Both ways in are tried without turn_on: a request to write, and a failure notice handed over
// directly. Neither may leave a file, a toast or a log line.
TEST_F(OfficeRecoveryIndex, IsNeverWrittenWhileOff) {
  ask();
  EXPECT_EQ(run_writes(), 0);
  update([&](Office& o, auto& c) { recovery_index_notice(o, "disk full", c); });
  EXPECT_FALSE(stdfs::exists(dir / "recovery"));
  EXPECT_TRUE(toasts().empty());
  EXPECT_EQ(count_logged("the index is not saved"), 0u);
}

TEST_F(OfficeRecoveryIndex, WritesCompactEntriesOpenTabsFirst) {
  turn_on();
  update([&](Office& o, auto&) {
    // This entry has no open tab, so it goes into the recovered list. The expected JSON puts it
    // after the open tab's entry and carries neither its path nor the pair of numbers.
    o.recovery_index->recovered.push_back({"/docs/old.md", {1700000000, 5}, {"4100-0", "old.md", "markdown", true, false}});
  });
  ask();
  EXPECT_EQ(run_writes(), 1);
  EXPECT_EQ(slurp(dir / "recovery" / "index.json"),
            R"([{"slot":"4242-3","name":"notes.md","format":"md","sealed":false,"held":false},)"
            R"({"slot":"4100-0","name":"old.md","format":"markdown","sealed":true,"held":false}])");
  EXPECT_FALSE(office().recovery_index->writing);
}

TEST_F(OfficeRecoveryIndex, AsksDuringAWriteCostOneMoreWrite) {
  turn_on();
  ask();
  // Only the foreground runs here, so the first write has begun but its result is not yet handled.
  // That is the state in which further asks must be folded together.
  cx.run_ready_foreground();
  EXPECT_TRUE(office().recovery_index->writing);
  // Tab 4 is added after the first write began, so finding its slot in the file at the end shows
  // that the second write took fresh entries.
  update([&](Office& o, auto&) { o.recovery_index->entries[4] = {"4242-4", "b.md", "md", false, false}; });
  ask();
  ask();
  EXPECT_TRUE(office().recovery_index->again);
  // Three asks give two writes: the first ask starts one, and the other two share the again flag,
  // which stands for a single follow-up.
  EXPECT_EQ(run_writes(), 2);
  EXPECT_FALSE(office().recovery_index->again);
  EXPECT_FALSE(office().recovery_index->writing);
  // The follow-up wrote the entries as they were when it started.
  EXPECT_NE(slurp(dir / "recovery" / "index.json").find("4242-4"), std::string::npos);
}

TEST_F(OfficeRecoveryIndex, ReportsEachFailureTextOnceUntilAWriteSucceeds) {
  turn_on();
  // A plain file at the folder's path makes creating the folder fail whatever rights the test runs
  // with, which taking away permissions would not do for root.
  auto block = [&] { std::ofstream(dir / "recovery") << "a file where the folder goes"; };
  block();
  ask();
  run_writes();
  // The second attempt fails with the same text as the first, so the counts below must stay at one
  // although two writes failed.
  ask();
  run_writes();
  EXPECT_EQ(toasts().size(), 1u);
  EXPECT_EQ(count_logged("ERROR orv_office::recover] recovery: the index is not saved: "), 1u);
  ASSERT_FALSE(toasts().empty());
  EXPECT_TRUE(toasts()[0].text.starts_with("Recovery points cannot be listed, so a crash may lose them: ")) << toasts()[0].text;
  EXPECT_EQ(toasts()[0].tone, orv_ui::shell::ToastTone::Danger);
  // The toast stands alone: the notice's own warning line is not written.
  EXPECT_EQ(count_logged("WARN  orv_office] orv-zivu: Recovery points"), 0u);

  // With the blocking file gone the write succeeds and last_failure is cleared. The same failure
  // afterwards counts as new, which brings the toasts from one to two.
  stdfs::remove(dir / "recovery");
  ask();
  run_writes();
  EXPECT_TRUE(stdfs::exists(dir / "recovery" / "index.json"));
  EXPECT_FALSE(office().recovery_index->last_failure.has_value());
  // The path is a real folder by now, and block could not open a file there until the folder and
  // its index are removed.
  stdfs::remove_all(dir / "recovery");
  block();
  ask();
  run_writes();
  EXPECT_EQ(toasts().size(), 2u);
}

TEST_F(OfficeRecoveryIndex, TextJsonCannotCarryIsReportedAndNothingIsWritten) {
  turn_on();
  // The byte 0xFF occurs nowhere in valid UTF-8, so the name cannot be put into JSON. The escape
  // ends at the n, which is not a hex digit.
  update([&](Office& o, auto&) { o.recovery_index->entries[3].name = "bad\xFFname.md"; });
  ask();
  // No background step runs at all: building the text fails before a write is queued, and writing
  // must not stay set, or later asks would wait for a write that never ends.
  EXPECT_EQ(run_writes(), 0);
  EXPECT_FALSE(office().recovery_index->writing);
  EXPECT_FALSE(stdfs::exists(dir / "recovery"));
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_NE(toasts()[0].text.find("invalid UTF-8"), std::string::npos) << toasts()[0].text;
}

TEST(OfficeRecoverySlots, FoldersAndTheirRemoval) {
  stdfs::path dir = stdfs::temp_directory_path() / ("orv-office-slots-" + std::to_string(::getpid()));
  stdfs::remove_all(dir);
  EXPECT_EQ(slot_folder(dir, "4242-3"), dir / "recovery" / "4242-3");
  EXPECT_EQ(index_path(dir), dir / "recovery" / "index.json");
  stdfs::path slot = slot_folder(dir, "4242-3");
  stdfs::create_directories(slot / "points");
  std::ofstream(slot / "points" / "1.bin") << "text";
  EXPECT_TRUE(remove_slot_folder(slot));
  EXPECT_FALSE(stdfs::exists(slot));
  EXPECT_TRUE(stdfs::exists(dir / "recovery"));  // only the slot goes
  EXPECT_TRUE(remove_slot_folder(slot));         // already gone counts as removed
  stdfs::remove_all(dir);
}

TEST(OfficeRecoveryTimes, ShowLocalMinutes) {
  const char* old = std::getenv("TZ");
  // The text is copied because setenv may invalidate the pointer from getenv. After the loop the
  // old pointer is only tested for null.
  std::string kept = old ? old : "";
  struct Case {
    const char* tz;
    std::int64_t seconds;
    std::string want;
  };
  // Zones written out in full, so that no zone database is needed.
  const std::vector<Case> cases{{"UTC0", 0, "1970-01-01 00:00"},
                                {"UTC0", 1700000059, "2023-11-14 22:14"},
                                {"CST-8", 1700000059, "2023-11-15 06:14"}};
  // 1700000059 is 22:14:19 in UTC and shows as 22:14, so seconds are cut off. In a POSIX zone text
  // the sign is reversed: CST-8 lies eight hours ahead of UTC, which gives 06:14 on the next day.
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(point_time_text(c.seconds, 999999999), c.want) << c.tz;
  }
  // A variable that was not set is removed again and not set to empty, since an empty TZ is a
  // setting of its own. The last tzset makes the C library take up the restored zone for later
  // tests.
  if (old) setenv("TZ", kept.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace orv_office::testing
