// A tab with unsaved edits meets a new text on disk: the comparison opens from the conflict and
// each way of settling it leaves the tab, its session and the file as the user chose.
#include "disk_fixture.hpp"

#include <orv_zivu/features/outside_run.hpp>

#include <gtest/gtest.h>

namespace orv_zivu::features::testing {
namespace {

using orv_files::session::SessionState;
namespace git = orv_tavu_component::git;

// Each test makes a conflict, acts on the open comparison and then looks at the tab, the file and
// the desk's state. conflict must run before settle, as it sets the tab and opens the comparison.
class CompareFlow : public DiskFlow {
 protected:
  TabId id = 0;
  // The user changes the first line, the other program the last one, or both the same line.
  void conflict(const std::string& mine, const std::string& theirs) {
    old_file(dir / "a.md", "one\ntwo\nthree\n");
    id = open(dir / "a.md");
    type(id, mine);
    // mine is the tab's whole text as it stands, but theirs passes through the shell's printf
    // inside single quotes. Its line breaks are therefore written as \\n in the tests, and a quote
    // or a percent sign in it would change the command.
    outside("printf '" + theirs + "' > " + quoted(dir / "a.md"));
    ASSERT_TRUE(std::holds_alternative<outside::Changed>(outside_of(id)));
    update([&](FakeDesk& d, FakeDesk::Cx& c) { compare_read_texts(d, id, c); });
    ASSERT_TRUE(state().compare.has_value());
  }
  void settle(CompareChoice choice) {
    // The choice may start work that ends later, so the queue is drained before the test looks at
    // the outcome.
    update([&](FakeDesk& d, FakeDesk::Cx& c) { compare_with_disk(d, choice, c); });
    cx.drain_until_idle();
  }
};

TEST_F(CompareFlow, EachChoiceSettlesTheTab) {
  struct Case {
    CompareChoice choice;
    std::string live;
    std::string file;
    SessionState session;
    bool edited;
  };
  const std::vector<Case> cases = {
      {CompareChoice::Merged, "ONE\ntwo\nTHREE\n", "one\ntwo\nTHREE\n", SessionState::Dirty, true},
      {CompareChoice::Disk, "one\ntwo\nTHREE\n", "one\ntwo\nTHREE\n", SessionState::Saved, false},
      {CompareChoice::Mine, "ONE\ntwo\nthree\n", "ONE\ntwo\nthree\n", SessionState::Saved, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compare_choice_name(c.choice));
    conflict("ONE\ntwo\nthree\n", "one\\ntwo\\nTHREE\\n");
    EXPECT_TRUE(state().compare->choices.empty()) << "changes on different lines do not conflict";
    settle(c.choice);
    EXPECT_FALSE(state().compare.has_value());
    EXPECT_TRUE(std::holds_alternative<outside::Clear>(outside_of(id)));
    EXPECT_EQ(live(id), c.live);
    EXPECT_EQ(read_file(dir / "a.md"), c.file);
    EXPECT_EQ(tab(id).session.state(), c.session);
    EXPECT_EQ(tab(id).edited, c.edited);
    EXPECT_FALSE(tab(id).session.conflict());
    // The next round writes the same a.md and opens it again, so the tab of this round must be
    // gone first.
    close_all();
  }
}

TEST_F(CompareFlow, TheMergeWaitsForEveryConflict) {
  conflict("one\nMINE\nthree\n", "one\\nDISK\\nthree\\n");
  ASSERT_EQ(state().compare->choices.size(), 1u);
  EXPECT_FALSE(merge_ready(*state().compare));
  // Both keeps the two versions of the line, mine first, which gives MINE and then DISK in the
  // merged text.
  update([&](FakeDesk& d, FakeDesk::Cx&) { take_side(*d.compare, 0, git::TakeSide::Both); });
  EXPECT_TRUE(merge_ready(*state().compare));
  settle(CompareChoice::Merged);
  EXPECT_EQ(live(id), "one\nMINE\nDISK\nthree\n");
  EXPECT_TRUE(tab(id).edited);
}

TEST_F(CompareFlow, AMergeWithAnOpenConflictChangesNothing) {
  conflict("one\nMINE\nthree\n", "one\\nDISK\\nthree\\n");
  settle(CompareChoice::Merged);
  EXPECT_EQ(live(id), "one\nMINE\nthree\n");
  EXPECT_TRUE(std::holds_alternative<outside::Changed>(outside_of(id)));
  EXPECT_EQ(read_file(dir / "a.md"), "one\nDISK\nthree\n");
}

TEST_F(CompareFlow, ANewDiskTextDuringTheComparisonAsksAgain) {
  conflict("one\nMINE\nthree\n", "one\\nDISK\\nthree\\n");
  // The comparison was filled with DISK, but the file now holds LATER. Taking the disk's side must
  // not settle on a text the user has not seen.
  other_program("printf 'one\\nLATER\\nthree\\n' > " + quoted(dir / "a.md"));
  settle(CompareChoice::Disk);
  ASSERT_EQ(state().notices.size(), 1u);
  EXPECT_EQ(state().notices[0].key, "zivu.compare.again");
  EXPECT_EQ(state().notices[0].kind, kNoticeWarning);
  // The dialog stays and fills again from the newest text; the user's text is untouched.
  ASSERT_TRUE(state().compare.has_value());
  EXPECT_EQ(state().compare->disk.file.text, "one\nLATER\nthree\n");
  EXPECT_EQ(state().compare->choices.size(), 1u);
  EXPECT_EQ(live(id), "one\nMINE\nthree\n");
}

TEST_F(CompareFlow, ClosingTheDialogKeepsTheBannerAndCompareBuildsItAnew) {
  conflict("one\nMINE\nthree\n", "one\\nDISK\\nthree\\n");
  update([&](FakeDesk& d, FakeDesk::Cx&) {
    // A side is chosen before the dialog closes, so the last check can tell a comparison built
    // anew from one that kept the old choice.
    take_side(*d.compare, 0, git::TakeSide::Ours);
    d.compare.reset();
  });
  EXPECT_TRUE(std::holds_alternative<outside::Changed>(outside_of(id)));
  update([&](FakeDesk& d, FakeDesk::Cx& c) { compare_read_texts(d, id, c); });
  ASSERT_TRUE(state().compare.has_value());
  EXPECT_FALSE(merge_ready(*state().compare));
}

}  // namespace
}  // namespace orv_zivu::features::testing
