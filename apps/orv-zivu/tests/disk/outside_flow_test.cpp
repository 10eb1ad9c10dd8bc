// Another program changes the files of open tabs while the real watcher follows their folders:
// each kind of change ends in the tab's expected text, session state and banner.
#include "disk_fixture.hpp"

#include <orv_zivu/features/outside_run.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orv_zivu::features::testing {
namespace {

namespace stdfs = std::filesystem;
using orv_files::session::SessionState;

// Puts the quoted folder in place of each {d}. The search starts over from the front after each
// replacement, so the folder's own path must not contain {d}. For a folder /tmp/x, "rm {d}/a.md"
// becomes "rm '/tmp/x'/a.md", which the shell reads as one path.
std::string fill(std::string command, const stdfs::path& dir) {
  for (size_t at; (at = command.find("{d}")) != std::string::npos;) command.replace(at, 3, quoted(dir));
  return command;
}

TEST_F(DiskFlow, EachOutsideChangeEndsInItsState) {
  struct Case {
    const char* what;
    // Without a value the tab stays clean, and a new disk text may replace the live one without
    // asking.
    std::optional<std::string> typed;  // the user's unsaved text, if any
    std::string command;               // the other program; {d} is the folder
    std::size_t state;                 // the OutsideState variant
    std::string live;
    SessionState session;
    std::string file_name;  // where the tab's file is then
  };
  // These are positions in the OutsideState variant and must follow the order of its alternatives,
  // since the cases compare them with index().
  const std::size_t clear = 0, changed = 1, deleted = 2, unread = 3;
  // Three cases with the same edits "mine" differ only in what the disk then holds. "theirs" is
  // neither the loaded nor the live text, so it conflicts; "old" is the loaded text, so the edits
  // simply stay unsaved; "mine" equals the live text, so the tab counts as saved. In the last case
  // \377 is the byte 0xFF, which can't occur in UTF-8.
  const std::vector<Case> cases = {
      {"a clean tab rewritten in place", {}, "printf 'new\\n' > {d}/a.md", clear, "new\n", SessionState::Saved, "a.md"},
      {"a clean tab saved over by a rename", {}, "printf 'new\\n' > {d}/.a.tmp && mv {d}/.a.tmp {d}/a.md", clear,
       "new\n", SessionState::Saved, "a.md"},
      {"edits meet a new text", "mine\n", "printf 'theirs\\n' > {d}/a.md", changed, "mine\n",
       SessionState::ExternalModified, "a.md"},
      {"edits meet the loaded text again", "mine\n", "printf 'old\\n' > {d}/a.md", clear, "mine\n",
       SessionState::Dirty, "a.md"},
      {"edits meet the same text on disk", "mine\n", "printf 'mine\\n' > {d}/a.md", clear, "mine\n",
       SessionState::Saved, "a.md"},
      {"only the mode changes", "mine\n", "chmod 600 {d}/a.md", clear, "mine\n", SessionState::Dirty, "a.md"},
      {"the file is deleted", "mine\n", "rm {d}/a.md", deleted, "mine\n", SessionState::Dirty, "a.md"},
      {"the file is renamed in its folder", {}, "mv {d}/a.md {d}/b.md", clear, "old\n", SessionState::Saved, "b.md"},
      {"the file is no longer UTF-8", {}, "printf 'x\\377y' > {d}/a.md", unread, "old\n", SessionState::Saved, "a.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, because the commands leave different files behind, such as
    // b.md after the rename, and a shared folder would carry them into the next case.
    TempDir folder;
    old_file(folder / "a.md", "old\n");
    TabId id = open(folder / "a.md");
    if (c.typed) type(id, *c.typed);
    // Returns after the watcher's batch was taken and the timers and reads ran out, so the checks
    // below see the end state and not a step on the way.
    outside(fill(c.command, folder.path()));
    EXPECT_EQ(outside_of(id).index(), c.state);
    EXPECT_EQ(live(id), c.live);
    EXPECT_EQ(tab(id).session.state(), c.session);
    ASSERT_TRUE(tab(id).session.path().has_value());
    EXPECT_EQ(tab(id).session.path()->filename(), c.file_name);
    // The title has to move along with the session's path; only the rename case, which ends in
    // b.md, can tell the two apart from the name at opening.
    EXPECT_EQ(*tab(id).title, c.file_name);
    if (c.state == changed) {
      // Autosave must stand still during a conflict, or its next tick would write the user's text
      // over the disk's.
      EXPECT_TRUE(tab(id).recovery.autosave.stopped);
      EXPECT_TRUE(tab(id).session.conflict());
    }
    if (c.state == unread) {
      EXPECT_NE(std::get<outside::Unread>(outside_of(id)).why.find("not UTF-8"), std::string::npos);
    }
    // Drops the tab, its registry claim and the watcher while the case's folder is still there;
    // the folder object goes away at the end of this round.
    close_all();
  }
}

TEST_F(DiskFlow, AConflictStaysThroughLaterChecks) {
  old_file(dir / "a.md", "old\n");
  TabId id = open(dir / "a.md");
  type(id, "mine\n");
  outside(fill("printf 'theirs\\n' > {d}/a.md", dir.path()));
  ASSERT_TRUE(std::holds_alternative<outside::Changed>(outside_of(id)));
  // Another file of the folder changes: every tab is checked, and the conflict is still there.
  outside(fill("printf 'x' > {d}/other.md", dir.path()));
  ASSERT_TRUE(std::holds_alternative<outside::Changed>(outside_of(id)));
  // The state keeps the disk's text as it was read, separate from the live text, so both sides
  // remain at hand for a comparison.
  EXPECT_EQ(std::get<outside::Changed>(outside_of(id)).read.file.text, "theirs\n");
  EXPECT_EQ(live(id), "mine\n");
  EXPECT_TRUE(tab(id).recovery.autosave.stopped);
  // A lower bound, since each of the two commands brings at least one batch but may be split over
  // several.
  EXPECT_GE(state().git_refreshes, 2);
}

TEST_F(DiskFlow, ADeletedFileThatComesBackIsFollowedAgain) {
  old_file(dir / "a.md", "old\n");
  TabId id = open(dir / "a.md");
  outside(fill("rm {d}/a.md", dir.path()));
  // Stops here unless the deletion was noticed. Otherwise the next step would pass as a plain
  // rewrite and say nothing about a file that returns.
  ASSERT_TRUE(std::holds_alternative<outside::Deleted>(outside_of(id)));
  outside(fill("printf 'back\\n' > {d}/a.md", dir.path()));
  EXPECT_TRUE(std::holds_alternative<outside::Clear>(outside_of(id)));
  EXPECT_EQ(live(id), "back\n");
}

TEST_F(DiskFlow, ACheckDuringASaveWaitsForIt) {
  old_file(dir / "a.md", "old\n");
  TabId id = open(dir / "a.md");
  // The flag alone plays a save in progress; no real save runs, so nothing but the test ends it.
  update([&](FakeDesk& d, FakeDesk::Cx&) { d.office.find_tab(id)->saving = true; });
  outside(fill("printf 'new\\n' > {d}/a.md", dir.path()));
  // The check leaves only this mark behind and doesn't touch the text while the save is on.
  EXPECT_TRUE(state().outside_book.tabs.at(id).recheck);
  EXPECT_EQ(live(id), "old\n");
  // Plays the end of the save. The flag has to be cleared before the check, which would otherwise
  // be put off again.
  update([&](FakeDesk& d, FakeDesk::Cx& c) {
    d.office.find_tab(id)->saving = false;
    check_disk(d, id, c);
  });
  cx.drain_until_idle();
  EXPECT_FALSE(state().outside_book.tabs.at(id).recheck);
  EXPECT_EQ(live(id), "new\n");
}

TEST_F(DiskFlow, AFolderThatCannotBeWatchedMarksEveryTab) {
  old_file(dir / "a.md", "old\n");
  TabId file = open(dir / "a.md");
  TabId untitled = open_untitled();
  update([&](FakeDesk& d, FakeDesk::Cx& c) {
    // The session now points into a folder that doesn't exist, so the refresh can't start a
    // watcher for it.
    d.office.find_tab(file)->session.set_path(dir / "gone" / "a.md");
    refresh_watch(d, c);
  });
  // The untitled tab has no file in that folder, yet it is marked too: one failed folder leaves
  // the desk without a watcher for all its tabs.
  for (TabId id : {file, untitled}) {
    ASSERT_TRUE(std::holds_alternative<outside::Unread>(outside_of(id))) << id;
    EXPECT_NE(std::get<outside::Unread>(outside_of(id)).why.find("gone"), std::string::npos);
  }
  // The same folders are not tried again until they change.
  EXPECT_FALSE(state().outside_book.watcher);
  // The missing folder stays on the list although nothing watches it, and the untitled tab adds no
  // folder of its own.
  ASSERT_EQ(state().outside_book.watched.size(), 1u);
}

TEST_F(DiskFlow, UntitledTabsAreNeverChecked) {
  old_file(dir / "a.md", "old\n");
  open(dir / "a.md");
  TabId untitled = open_untitled();
  outside(fill("printf 'new\\n' > {d}/a.md", dir.path()));
  EXPECT_TRUE(std::holds_alternative<outside::Clear>(outside_of(untitled)));
  // No entry is made for the untitled tab, so the Clear state above is what state_of gives for an
  // id it doesn't hold.
  EXPECT_FALSE(state().outside_book.tabs.contains(untitled));
}

// Background reads run only when the test steps them, so the test can act between a read and its
// taking.
class SteppedDiskFlow : public DiskFlow {
 protected:
  SteppedDiskFlow() : DiskFlow(orv_gui::TestAppContext::Options{false, true}) {}
};

TEST_F(SteppedDiskFlow, AFileWrittenAgainWhileReadIsReadAgain) {
  old_file(dir / "a.md", "old\n");
  TabId id = open(dir / "a.md");
  // Uses other_program and not outside(), which would run the clock and the reads to their end and
  // leave no gap between a read and its taking.
  other_program(fill("printf 'first\\n' > {d}/a.md", dir.path()));
  update([&](FakeDesk& d, FakeDesk::Cx& c) { check_disk(d, id, c); });
  cx.run_ready_foreground();
  // Runs the read itself, while its result still waits for the foreground. The second write falls
  // into exactly this gap.
  ASSERT_TRUE(cx.step_background());
  other_program(fill("printf 'second text\\n' > {d}/a.md", dir.path()));
  cx.run_ready_foreground();
  // The read of "first" no longer matches the disk: it is not taken, and another read runs.
  EXPECT_EQ(live(id), "old\n");
  // One generation for the read the check started and one for the read that replaced it.
  EXPECT_EQ(state().outside_book.tabs.at(id).read_generation, 2u);
  cx.drain_until_idle();
  EXPECT_EQ(live(id), "second text\n");
}

TEST_F(SteppedDiskFlow, AReadForAClosedTabIsDropped) {
  old_file(dir / "a.md", "old\n");
  TabId id = open(dir / "a.md");
  other_program(fill("printf 'new\\n' > {d}/a.md", dir.path()));
  update([&](FakeDesk& d, FakeDesk::Cx& c) { check_disk(d, id, c); });
  cx.run_ready_foreground();
  ASSERT_TRUE(cx.step_background());
  // The tab disappears after its file was read but before the result is taken, so the result must
  // find its tab by id again. The live text can't be asked for here, as live() needs an existing
  // tab.
  update([&](FakeDesk& d, FakeDesk::Cx&) { d.office.tabs.clear(); });
  cx.drain_until_idle();
  EXPECT_TRUE(std::holds_alternative<outside::Clear>(outside_of(id)));
}

}  // namespace
}  // namespace orv_zivu::features::testing
