// Keeping the session while the editor runs, against a real application folder: the records and
// slots of session.json, points only for unsaved text that moved, one write in flight per tab,
// unused slot folders pruned, failures shown once per kind, closed tabs and the end of the run.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <orv_files/crash.hpp>
#include <orv_files/recovery.hpp>
#include <orv_zivu/features/recovery_points.hpp>
#include <orv_zivu/features/session.hpp>
#include <orv_zivu/fingerprint.hpp>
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

const auto kNow = std::chrono::system_clock::time_point(1'765'000'000'123ms);

class Keeping : public ::testing::Test {
 protected:
  Keeping() {
    RestoreState state;
    state.folder = dir_ / "app";
    stdfs::create_directories(state.folder);
    keeper_.emplace(std::move(state));
  }
  stdfs::path app() const { return dir_ / "app"; }
  stdfs::path recovery() const { return app() / "recovery"; }
  SessionKeeper& keeper() { return *keeper_; }

  static KeepingTab tab(SessionTabId id, std::optional<stdfs::path> path, std::string name, bool unsaved,
                        std::string text = "text") {
    return KeepingTab{id, std::move(path), std::move(name), KeptMode::Visual, Place{1, 2, 0},
                      "", unsaved,         std::move(text)};
  }
  std::vector<PointJob> keep(std::vector<KeepingTab>& tabs, bool hold = false) {
    notices_.clear();
    return keeper().keep(tabs, hold, kNow, notices_);
  }
  // Runs each job as the background step would, and hands its outcome back.
  void finish(const std::vector<PointJob>& jobs, const std::vector<KeepingTab>& tabs) {
    for (const PointJob& job : jobs) {
      auto written = write_point(job, RecoveryLimitsRead{20, 64}, kNow);
      std::optional<std::string> name;
      for (const auto& t : tabs)
        if (t.id == job.tab) name = t.name;
      (void)keeper().point_done(written, job.fingerprint, job.tab, job.slot_folder, name, "none yet", kNow);
    }
  }

  TempDir dir_;
  LogLines logs_;
  std::optional<SessionKeeper> keeper_;
  std::vector<NoticeRequest> notices_;
};

TEST_F(Keeping, TheFirstKeepingNamesSlotsAndWritesTheTabsInStripOrder) {
  std::vector<KeepingTab> tabs = {tab(3, dir_ / "a.md", "a.md", false), tab(4, std::nullopt, "Untitled 1", true)};
  auto jobs = keep(tabs);
  EXPECT_EQ(tabs[0].slot, "1765000000123-3");
  EXPECT_EQ(tabs[1].slot, "1765000000123-4");
  auto saved = parse_session(read_file(app() / "session.json"));
  ASSERT_TRUE(saved.has_value()) << saved.error().text();
  EXPECT_EQ(saved->tabs,
            (std::vector<Kept>{{dir_ / "a.md", "a.md", KeptMode::Visual, Place{1, 2, 0}, "1765000000123-3"},
                               {std::nullopt, "Untitled 1", KeptMode::Visual, Place{1, 2, 0}, "1765000000123-4"}}));
  EXPECT_EQ(keeper().restore().kept, saved->tabs);
  // Only the unsaved tab gets a point.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].tab, 4u);
  EXPECT_EQ(jobs[0].slot_folder, recovery() / "1765000000123-4");
  EXPECT_EQ(jobs[0].fingerprint, text_fingerprint("text"));
}

TEST_F(Keeping, AnUnchangedListIsNotWrittenAgain) {
  std::vector<KeepingTab> tabs = {tab(1, dir_ / "a.md", "a.md", false)};
  keep(tabs);
  stdfs::remove(app() / "session.json");
  keep(tabs);
  EXPECT_FALSE(stdfs::exists(app() / "session.json"));
  tabs[0].place.line = 9;
  keep(tabs);
  EXPECT_NE(read_file(app() / "session.json").find("\"line\": 9"), std::string::npos);
}

TEST_F(Keeping, PointsFollowTheUnsavedTextOneWriteAtATime) {
  std::vector<KeepingTab> tabs = {tab(1, std::nullopt, "U", true, "first")};
  auto jobs = keep(tabs);
  ASSERT_EQ(jobs.size(), 1u);
  // A keeping while the write runs starts no second one, even for newer text.
  tabs[0].text = "second";
  EXPECT_TRUE(keep(tabs).empty());
  tabs[0].text = "first";
  finish(jobs, tabs);
  auto points = orv_files::recovery::scan_points(recovery() / tabs[0].slot);
  ASSERT_TRUE(points.has_value());
  ASSERT_EQ(points->size(), 1u);
  EXPECT_EQ(read_file(recovery() / tabs[0].slot / "points" /
                      fmt::format("{}.bin", orv_files::recovery::point_name(points->front()))),
            "first");
  // The same text again gets no point; a change does.
  EXPECT_TRUE(keep(tabs).empty());
  tabs[0].text = "second";
  EXPECT_EQ(keep(tabs).size(), 1u);
  // A clean tab never gets one.
  std::vector<KeepingTab> clean = {tab(2, dir_ / "b.md", "b.md", false, "other")};
  EXPECT_TRUE(keep(clean).empty());
}

TEST_F(Keeping, APointFailureIsShownOncePerKindAndASuccessClearsIt) {
  std::vector<KeepingTab> tabs = {tab(1, std::nullopt, "Untitled 1", true)};
  keep(tabs);
  const stdfs::path slot = recovery() / tabs[0].slot;
  auto fail = [&](orv::ErrorKind kind) {
    return keeper().point_done(orv::fail(kind, "the disk said no"), "f", 1, slot, std::string("Untitled 1"), "none yet",
                               kNow);
  };
  auto first = fail(orv::ErrorKind::Other);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (NoticeRequest{NoticeKind::Error,
                                   "zivu.recovery.failed",
                                   {{"name", "Untitled 1"}, {"error", "the disk said no"}, {"at", "none yet"}}}));
  EXPECT_TRUE(logs_.has("zivu: a recovery point for tab 1 failed: the disk said no"));
  EXPECT_FALSE(fail(orv::ErrorKind::Other));
  EXPECT_TRUE(fail(orv::ErrorKind::PermissionDenied));
  EXPECT_FALSE(keeper().point_done({}, "f", 1, slot, std::string("Untitled 1"), "none yet", kNow));
  auto again = fail(orv::ErrorKind::PermissionDenied);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->args[2], (std::pair<std::string, std::string>{
                                "at", format_recovery_time(std::chrono::floor<std::chrono::seconds>(kNow))}));
  // Nothing is in flight any more: the next keeping writes the tab's text again.
  EXPECT_EQ(keep(tabs).size(), 1u);
}

TEST_F(Keeping, PointWritesFailOnLimitsTheyCannotReadOrTextOverTheBudget) {
  PointJob job{1, recovery() / "1-1", std::string(2 * 1'048'576 + 1, 'x'), "f"};
  auto unread = write_point(job, orv::fail(orv::ErrorKind::InvalidData, "settings: bad"), kNow);
  ASSERT_FALSE(unread.has_value());
  EXPECT_EQ(unread.error().text(), "settings: bad");
  auto over = write_point(job, RecoveryLimitsRead{20, 2}, kNow);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().text(), "the recovery point exceeds its 2097152 byte cap");
  EXPECT_TRUE(write_point(job, RecoveryLimitsRead{20, 3}, kNow).has_value());
  // The count limit, read for each write, drops the oldest points.
  PointJob small{1, recovery() / "2-2", "small", "f"};
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(write_point(small, RecoveryLimitsRead{2, 3}, kNow + i * 1s).has_value());
  auto names = orv_files::recovery::scan_points(small.slot_folder);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->size(), 2u);
}

TEST_F(Keeping, SlotFoldersOfNoTabAndNoPendingItemArePruned) {
  keeper().restore().pending.push_back(
      RestoreItem{std::nullopt, "U", "5-5", std::nullopt, KeptMode::Visual, 7, std::nullopt, Unsaved{"u", kNow}});
  for (const char* slot : {"old-1", "5-5", "old-2"}) write_file(recovery() / slot / "points" / "1.bin", "x");
  write_file(dir_ / "elsewhere" / "keep.txt", "x");
  stdfs::create_directory_symlink(dir_ / "elsewhere", recovery() / "link");
  std::vector<KeepingTab> tabs = {tab(1, std::nullopt, "U", false)};
  tabs[0].slot = "old-2";
  keep(tabs);
  EXPECT_FALSE(stdfs::exists(recovery() / "old-1"));
  EXPECT_TRUE(stdfs::exists(recovery() / "5-5"));
  EXPECT_TRUE(stdfs::exists(recovery() / "old-2"));
  // A link goes as a link; what it points at stays.
  EXPECT_FALSE(stdfs::is_symlink(recovery() / "link"));
  EXPECT_TRUE(stdfs::exists(dir_ / "elsewhere" / "keep.txt"));

  // A plain file cannot be removed as a folder: each keeping says so and the walk stops there.
  write_file(recovery() / "stray", "x");
  keep(tabs);
  EXPECT_TRUE(
      logs_.has(fmt::format("zivu: old recovery points stay: {}: not a directory", (recovery() / "stray").string())));
  EXPECT_TRUE(stdfs::exists(recovery() / "stray"));
}

TEST_F(Keeping, ASessionWriteFailureIsShownOncePerKind) {
  // The application folder is a file: every write fails the same way, whoever runs the test.
  stdfs::remove_all(app());
  write_file(app(), "not a folder");
  std::vector<KeepingTab> tabs = {tab(1, dir_ / "a.md", "a.md", false)};
  keep(tabs);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].key, "zivu.session.failed");
  tabs[0].place.line = 5;
  keep(tabs);
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(logs_.count("zivu: the session did not save: "), 2u);
  // A success in between clears the memory.
  stdfs::remove(app());
  stdfs::create_directories(app());
  tabs[0].place.line = 6;
  keep(tabs);
  EXPECT_TRUE(notices_.empty());
  stdfs::remove_all(app());
  write_file(app(), "not a folder");
  tabs[0].place.line = 7;
  keep(tabs);
  EXPECT_EQ(notices_.size(), 1u);
}

TEST_F(Keeping, WhileHeldTheListIsNotWrittenAndClosedTabsUpdateIt) {
  std::vector<KeepingTab> tabs = {tab(1, std::nullopt, "Untitled 1", true), tab(2, std::nullopt, "Untitled 2", true),
                                  tab(3, dir_ / "c.md", "c.md", false)};
  finish(keep(tabs), tabs);
  ASSERT_TRUE(stdfs::exists(recovery() / tabs[0].slot));
  const std::string written = read_file(app() / "session.json");
  tabs[2].place.line = 40;
  keep(tabs, true);
  EXPECT_EQ(read_file(app() / "session.json"), written);

  // Untitled 1 was saved as a.md during the quit; Untitled 2's changes were discarded.
  keeper().tab_closed(1, tabs[0].slot);
  keeper().keep_closed_tab(tabs[0].slot, dir_ / "a.md", "a.md");
  keeper().tab_closed(2, tabs[1].slot);
  keeper().keep_closed_tab(tabs[1].slot, std::nullopt, "Untitled 2");
  EXPECT_FALSE(stdfs::exists(recovery() / tabs[0].slot));
  EXPECT_FALSE(stdfs::exists(recovery() / tabs[1].slot));
  auto saved = parse_session(read_file(app() / "session.json"));
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->tabs.size(), 2u);
  EXPECT_EQ(saved->tabs[0].path, dir_ / "a.md");
  EXPECT_EQ(saved->tabs[0].name, "a.md");
  EXPECT_EQ(saved->tabs[1].name, "c.md");
  EXPECT_EQ(saved->tabs[1].place->line, 1u);
}

TEST_F(Keeping, APointThatEndsAfterItsTabClosedTakesItsFolderWithIt) {
  std::vector<KeepingTab> tabs = {tab(1, std::nullopt, "U", true)};
  auto jobs = keep(tabs);
  ASSERT_EQ(jobs.size(), 1u);
  keeper().tab_closed(1, tabs[0].slot);
  auto written = write_point(jobs[0], RecoveryLimitsRead{}, kNow);
  ASSERT_TRUE(stdfs::exists(jobs[0].slot_folder));
  EXPECT_FALSE(
      keeper().point_done(written, jobs[0].fingerprint, 1, jobs[0].slot_folder, std::nullopt, "none yet", kNow));
  EXPECT_FALSE(stdfs::exists(jobs[0].slot_folder));
}

TEST_F(Keeping, TheEndOfTheRunLeavesPointsOnlyForUnsavedWork) {
  struct Case {
    bool all_clean;
    bool lock_stays;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    // The lock as a start takes it, maybe not on disk yet: the end waits for it either way.
    auto lock = orv_files::crash::begin_session_lock(app(), ::getpid());
    ASSERT_TRUE(lock.has_value());
    keeper().restore().lock = lock->path;
    keeper().restore().lock_durable = lock->durable;
    write_file(recovery() / "1-1" / "points" / "1.bin", "x");
    keeper().end_run(c.all_clean);
    EXPECT_EQ(stdfs::exists(app() / "session.lock"), c.lock_stays);
    EXPECT_EQ(stdfs::exists(recovery() / "1-1"), c.lock_stays);
    EXPECT_EQ(logs_.has("zivu: the session ends unasked; its points stay"), c.lock_stays);
    // Once ended, a later end (the release of the window after the quit) changes nothing.
    keeper().end_run(true);
    EXPECT_EQ(stdfs::exists(app() / "session.lock"), c.lock_stays);
    stdfs::remove(app() / "session.lock");
  }
}

// A lock that did not reach the disk: neither session.json nor a point relies on it.
TEST_F(Keeping, NothingIsKeptWithoutTheLock) {
  std::promise<orv::Result<>> failed;
  failed.set_value(orv::fail(orv::ErrorKind::Other, "input/output error"));
  keeper().restore().lock = app() / "session.lock";
  keeper().restore().lock_durable = failed.get_future().share();
  std::vector<KeepingTab> tabs = {tab(1, dir_ / "a.md", "a.md", false), tab(2, std::nullopt, "U", true)};
  EXPECT_TRUE(keep(tabs).empty());
  EXPECT_FALSE(keeper().keep_closed_tab("", dir_ / "a.md", "a.md"));
  EXPECT_FALSE(stdfs::exists(app() / "session.json"));
  EXPECT_FALSE(stdfs::exists(recovery()));
}

}  // namespace
}  // namespace orv_zivu::features
