/*
 * Checks two separate parts: the registry that decides whether a file opens as writable, as a
 * read-only view or by focusing a session that has it, and the policy that says when an autosave
 * is due. The registry tests open, rename and link real files, because the answer hangs on which
 * file a path leads to and not on its spelling. The autosave tests pass in made-up time points, so
 * nothing waits.
 */
#include "helpers.hpp"

#include <orv_files/policy.hpp>
#include <orv_files/session/registry.hpp>

namespace {

using namespace files_test;
using orv_files::policy::AutosavePolicy;
using orv_files::session::registry::RegistryOutcome;
using orv_files::session::registry::SessionRegistry;
using Kind = RegistryOutcome::Kind;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(dir / "a.md", "a");
    write_text(dir / "b.md", "b");
  }
  TempDir dir;
  LogLines log;
  SessionRegistry reg;
};

TEST_F(Registry, SecondOpenThroughALinkFocusesTheFirst) {
  stdfs::create_symlink(dir / "a.md", dir / "link.md");
  EXPECT_EQ(*reg.open(dir / "a.md", false), (RegistryOutcome{Kind::Writable, 0}));
  EXPECT_EQ(*reg.open(dir / "b.md", false), (RegistryOutcome{Kind::Writable, 1}));
  EXPECT_EQ(*reg.open(dir / "link.md", false), (RegistryOutcome{Kind::Focus, 0}));
  EXPECT_TRUE(log.has("sessions: " + (dir / "link.md").string() + " is open as 0; focusing it"));
  EXPECT_EQ(reg.entries().size(), 2u);
  // Asking for a view of an open file adds an entry with its own id. Neither the focus before it
  // nor the failed open after it uses up an id, so the next one is 3.
  EXPECT_EQ(*reg.open(dir / "a.md", true), (RegistryOutcome{Kind::ReadOnlyView, 2}));
  EXPECT_TRUE(log.has("sessions: " + (dir / "a.md").string() + " also opens as read-only view 2"));
  EXPECT_FALSE(reg.open(dir / "missing.md", false));
  EXPECT_EQ(reg.next_id(), 3u);
}

TEST_F(Registry, RenamedFileIsStillRecognised) {
  ASSERT_TRUE(reg.open(dir / "a.md", false));
  stdfs::rename(dir / "a.md", dir / "renamed.md");
  EXPECT_EQ(*reg.open(dir / "renamed.md", false), (RegistryOutcome{Kind::Focus, 0}));
  // The star takes the answer out of the result. For a path that does not exist there is no answer
  // but an error, which the last check tests without the star.
  EXPECT_TRUE(*reg.is_open(dir / "renamed.md"));
  EXPECT_FALSE(*reg.is_open(dir / "b.md"));
  EXPECT_FALSE(reg.is_open(dir / "gone.md"));
}

TEST_F(Registry, RebindMovesTheEntry) {
  ASSERT_TRUE(reg.open(dir / "a.md", false));
  write_text(dir / "c.md", "c");
  ASSERT_TRUE(reg.rebind(0, dir / "c.md"));
  EXPECT_TRUE(*reg.is_open(dir / "c.md"));
  EXPECT_FALSE(*reg.is_open(dir / "a.md"));
  EXPECT_EQ(reg.entries()[0].path, stdfs::canonical(dir / "c.md"));
  // A failed rebind must leave the entry on the file it had.
  EXPECT_FALSE(reg.rebind(0, dir / "missing.md"));
  EXPECT_EQ(reg.entries()[0].path, stdfs::canonical(dir / "c.md"));
}

TEST_F(Registry, RemoveKeepsTheOthersInOrder) {
  write_text(dir / "c.md", "c");
  for (const char* n : {"a.md", "b.md", "c.md"}) ASSERT_TRUE(reg.open(dir / n, false));
  // An id that is not in the registry is ignored.
  reg.remove(7);
  EXPECT_EQ(reg.entries().size(), 3u);
  reg.remove(1);
  ASSERT_EQ(reg.entries().size(), 2u);
  EXPECT_EQ(reg.entries()[0].id, 0u);
  EXPECT_EQ(reg.entries()[1].id, 2u);
  // Ids are never reused.
  EXPECT_EQ(reg.open(dir / "b.md", false)->id, 3u);
}

TEST_F(Registry, FindMovedSkipsLinks) {
  ASSERT_TRUE(reg.open(dir / "a.md", false));
  stdfs::rename(dir / "a.md", dir / "z-moved.md");
  // The link leads to the same file, so a search that followed links could return it instead of
  // the moved file.
  stdfs::create_symlink(dir / "z-moved.md", dir / "0-link.md");
  auto found = reg.find_moved(0, dir.path());
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir / "z-moved.md");
  // An unknown id and a file that is no longer in the folder both give an empty answer; a folder
  // that cannot be listed gives an error.
  EXPECT_EQ(*reg.find_moved(5, dir.path()), std::nullopt);
  stdfs::remove(dir / "z-moved.md");
  EXPECT_EQ(*reg.find_moved(0, dir.path()), std::nullopt);
  EXPECT_FALSE(reg.find_moved(0, dir / "no-folder"));
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

AutosavePolicy enabled_policy() {
  AutosavePolicy p;
  p.enabled = true;
  p.has_file = true;
  return p;
}

TEST(Autosave, DueAfterOneWholeSecond) {
  const Clock::time_point t0{};
  struct Case {
    std::string name;
    // Runs after the change is noted and before the policy is asked.
    std::function<void(AutosavePolicy&)> setup;
    milliseconds after;
    bool due;
  };
  // The wait ends at exactly 1000 ms. A present that lies before the change gives a negative wait
  // and is not due, and a failed save leaves the change due.
  const std::vector<Case> cases = {
      {"900 ms", [](AutosavePolicy&) {}, milliseconds(900), false},
      {"1000 ms", [](AutosavePolicy&) {}, milliseconds(1000), true},
      {"clock behind", [](AutosavePolicy&) {}, milliseconds(-5000), false},
      {"all saved", [](AutosavePolicy& p) { p.note_saved(p.latest, true); }, milliseconds(5000), false},
      {"failed save", [](AutosavePolicy& p) { p.note_saved(p.latest, false); }, milliseconds(5000), true},
      {"disabled", [](AutosavePolicy& p) { p.enabled = false; }, milliseconds(5000), false},
      {"no file", [](AutosavePolicy& p) { p.has_file = false; }, milliseconds(5000), false},
      {"stopped", [](AutosavePolicy& p) { p.stop(); }, milliseconds(5000), false},
  };
  for (const Case& c : cases) {
    AutosavePolicy p = enabled_policy();
    p.note_change(t0);
    c.setup(p);
    // The change number comes back even when nothing is due.
    auto [due, change] = p.due(t0 + c.after);
    EXPECT_EQ(due, c.due) << c.name;
    EXPECT_EQ(change, 1u) << c.name;
  }
}

TEST(Autosave, ChangeDuringASaveKeepsItDue) {
  const Clock::time_point t0{};
  AutosavePolicy p = enabled_policy();
  for (int k = 0; k < 5; ++k) p.note_change(t0);
  auto [due, change] = p.due(t0 + milliseconds(1000));
  ASSERT_TRUE(due);
  EXPECT_EQ(change, 5u);
  // Change 6 arrives while change 5 is being saved. The report for 5 must not clear it, and it
  // falls due a second after it was made, at 2100 ms.
  p.note_change(t0 + milliseconds(1100));
  p.note_saved(change, true);
  EXPECT_EQ(p.saved, 5u);
  EXPECT_TRUE(p.changed_at);
  EXPECT_TRUE(p.due(t0 + milliseconds(2100)).first);
  p.note_saved(6, true);
  EXPECT_FALSE(p.changed_at);
  // A late report of an older save must not take the saved number back from 6 to 3.
  p.note_saved(3, true);
  EXPECT_EQ(p.saved, 6u);
}

TEST(Autosave, StopLogsOnce) {
  LogLines log;
  AutosavePolicy p = enabled_policy();
  p.note_change(Clock::time_point{});
  EXPECT_TRUE(p.stop());
  EXPECT_FALSE(p.changed_at);
  EXPECT_FALSE(p.stop());
  EXPECT_EQ(log.count("policy: autosave stopped; the user decides from here"), 1u);
  // A policy that was never enabled has nothing to stop: the call returns false, sets no flag and
  // adds no log line.
  AutosavePolicy off;
  EXPECT_FALSE(off.stop());
  EXPECT_FALSE(off.stopped);
  EXPECT_EQ(log.count("policy: autosave stopped"), 1u);
}

}  // namespace
