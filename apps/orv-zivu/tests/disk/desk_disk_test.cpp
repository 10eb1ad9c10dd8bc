// The desk follows what another program does to the file of an open tab, in the framework's test
// mode with the real watcher: the banner it shows for each change, the comparison and the merge
// through the dialog's buttons, taking the disk's version, the rename dialog, and what the desk
// does around them (autosave after a disk version kept the edits, Git asked again by a check).
#include "../desk/desk_fixture.hpp"

#include "../features/feature_support.hpp"

#include <orv_zivu/features/autosave.hpp>
#include <orv_zivu/features/outside_run.hpp>

#include <orv_tavu_component/forms/text/text_input.hpp>

#include <cstdlib>

namespace orv_zivu::test {
namespace {

using orv_files::session::SessionState;

class DeskDisk : public DeskTest {
 protected:
  fs::path file;

  // The open document, its file dated in the past so that any later write gives a new stamp.
  void open_old(const std::string& text) {
    file = write("doc.md", text);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24));
    open_file(file);
    ASSERT_NE(tab(), nullptr);
    dispatch(zivu::SourceMode{});
  }
  // Another program acts on the folder; the virtual clock moves on until the watch has handed the
  // desk a batch (its check sees the disk as the program left it), then the reads and a look at a
  // vanished file run out.
  void outside(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::uint64_t taken = w->state().outside_book.batches_taken;
    auto reached = [&] {
      if (w->state().outside_book.batches_taken > taken) return true;
      cx.advance_clock(features::kOutsideBatch);
      return false;
    };
    ASSERT_TRUE(settle_until(reached)) << "the watch never reached the desk";
    for (int round = 0; round < 3; ++round) {
      cx.advance_clock(features::kOutsideBatch);
      cx.drain_until_idle();
      w->settle();
      cx.advance_clock(features::kOutsideSettle);
      cx.drain_until_idle();
      w->settle();
    }
  }
  std::string q(const fs::path& p) { return "'" + p.string() + "'"; }
  std::string banner() { return text_of("zivu-outside"); }
};

TEST_F(DeskDisk, EachOutsideChangeShowsItsState) {
  struct Case {
    const char* what;
    bool edit;
    std::string command;  // {f} is the file, {d} its folder
    std::string banner;   // a part of the banner's text, empty for none
    std::string text;     // the document's text then
  };
  const std::vector<Case> cases = {
      {"rewritten in place", false, "printf 'New.\\n' > {f}", "", "New.\n"},
      {"saved over by a rename", false, "printf 'New.\\n' > {d}/.doc.tmp && mv {d}/.doc.tmp {f}", "", "New.\n"},
      {"only its mode changed", true, "chmod 600 {f}", "", "Mine Old.\n"},
      {"deleted", true, "rm {f}", "doc.md was deleted on disk; your text is kept", "Mine Old.\n"},
      {"rewritten under unsaved edits", true, "printf 'Theirs.\\n' > {f}",
       "doc.md changed on disk; your unsaved text is kept", "Mine Old.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_old("Old.\n");
    if (c.edit) type("Mine ");
    std::string command = c.command;
    for (size_t at; (at = command.find("{f}")) != std::string::npos;) command.replace(at, 3, q(file));
    for (size_t at; (at = command.find("{d}")) != std::string::npos;) command.replace(at, 3, q(file.parent_path()));
    outside(command);
    if (c.banner.empty()) EXPECT_EQ(find("zivu-outside"), nullptr) << banner();
    else EXPECT_NE(banner().find(c.banner), std::string::npos) << banner();
    EXPECT_EQ(text(), c.text);
    w->update([&](Desk& d, Desk::Cx& dc) { orv_office::close_tab_now(d, d.active_tab()->id, *d.window, dc); });
  }
}

TEST_F(DeskDisk, TheMergeThroughTheDialogKeepsBothSides) {
  open_old("one\n\ntwo\n\nthree\n");
  type("ONE ");
  outside("printf 'one\\n\\ntwo\\n\\nTHREE\\n' > " + q(file));
  ASSERT_NE(banner().find("changed on disk"), std::string::npos) << banner();
  press_banner("Compare…");
  ASSERT_NE(find("zivu-compare-dialog"), nullptr);
  press("zivu.compare.use_merged");
  EXPECT_EQ(find("zivu-compare-dialog"), nullptr);
  EXPECT_EQ(find("zivu-outside"), nullptr);
  EXPECT_EQ(text(), "ONE one\n\ntwo\n\nTHREE\n");
  EXPECT_TRUE(tab()->edited);
  EXPECT_EQ(file_text(file), "one\n\ntwo\n\nTHREE\n");
}

TEST_F(DeskDisk, TakingTheDisksVersionDropsTheEdits) {
  open_old("one\n");
  type("MINE ");
  outside("printf 'theirs\\n' > " + q(file));
  press_banner("Compare…");
  press("zivu.compare.use_disk");
  EXPECT_EQ(text(), "theirs\n");
  EXPECT_EQ(tab()->session.state(), SessionState::Saved);
  EXPECT_EQ(find("zivu-outside"), nullptr);
}

TEST_F(DeskDisk, TheRenameDialogRenamesInTheFolder) {
  open_old("Text.\n");
  write("taken.md", "other\n");
  struct Case {
    std::string name;
    std::string file;        // the tab's file name then
    std::string notice;      // a part of the notice shown, empty for none
  };
  const std::vector<Case> cases = {
      {"  renamed.md ", "renamed.md", ""},
      {"taken.md", "renamed.md", "renamed.md was not renamed"},
      {"../away.md", "renamed.md", "Enter a file name without slashes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->update([&](Desk& d, Desk::Cx& dc) { d.start_rename(*d.window, dc); });
    ASSERT_TRUE(w->state().rename_field.has_value());
    ASSERT_NE(find("zivu-rename"), nullptr);
    w->update([&](Desk& d, Desk::Cx& dc) {
      d.rename_field->update(dc, [&](auto& f, auto& fc) { f.set_text(c.name, fc); });
      d.apply_rename(dc);
    });
    cx.drain_until_idle();
    w->settle();
    EXPECT_EQ(tab()->session.path()->filename(), c.file);
    EXPECT_EQ(*tab()->title, c.file);
    const auto shown = w->notices();
    if (c.notice.empty()) EXPECT_TRUE(shown.empty() || shown.back().find("renamed") == std::string::npos);
    else {
      ASSERT_FALSE(shown.empty());
      EXPECT_NE(shown.back().find(c.notice), std::string::npos) << shown.back();
    }
  }
  EXPECT_EQ(file_text(root_ / "renamed.md"), "Text.\n");
  EXPECT_EQ(file_text(root_ / "taken.md"), "other\n");
  EXPECT_FALSE(fs::exists(root_ / "doc.md"));
  EXPECT_FALSE(fs::exists(root_.parent_path() / "away.md"));
}

TEST_F(DeskDisk, EditsKeptOverAnUnchangedDiskTextAreSavedByAutosave) {
  open_old("Old.\n");
  type("Mine ");
  // Another program writes the text the tab loaded; the check sees a new stamp and reads it while
  // the clock stands, so the tick of the typing has not come yet.
  ASSERT_EQ(std::system(("printf 'Old.\\n' > " + q(file)).c_str()), 0);
  const auto before = tab()->session.stamp();
  w->update([&](Desk& d, Desk::Cx& dc) { d.check_disk(d.active_tab()->id, *d.window, dc); });
  ASSERT_TRUE(settle_until([&] { return tab()->session.stamp() != before; }));
  EXPECT_EQ(tab()->session.state(), SessionState::Dirty);
  EXPECT_EQ(find("zivu-outside"), nullptr);
  // Taking the disk's stamp set the autosave count afresh; the edits still reach the file.
  cx.advance_clock(features::kAutosaveTick);
  ASSERT_TRUE(settle_until([&] { return file_text(file) == "Mine Old.\n"; })) << file_text(file);
  EXPECT_EQ(tab()->session.state(), SessionState::Saved);
}

TEST_F(DeskDisk, TheCheckOfAllOpenFilesAsksGitAgain) {
  const auto git = features::testing::system_git();
  if (!git) GTEST_SKIP() << "git is not installed";
  features::testing::TempDir home;
  features::testing::GitSandbox sandbox(home, *git);
  const fs::path doc = home / "notes/doc.md";
  features::testing::write_file(doc, "Text.\n");
  open_file(doc);
  auto git_is = [&]<typename State>(State) {
    return settle_until([&] { return w->state().git && std::holds_alternative<State>(*w->state().git); });
  };
  ASSERT_TRUE(git_is(desk::git::Outside{})) << (w->state().git ? desk::git_state_name(*w->state().git) : "none");
  // The folder becomes a repository; the file itself is untouched, so only the check asks again.
  ASSERT_EQ(std::system(("'" + git->string() + "' -C " + q(doc.parent_path()) + " init -q").c_str()), 0);
  dispatch(zivu::CheckDisk{});
  EXPECT_TRUE(git_is(desk::git::Untracked{})) << (w->state().git ? desk::git_state_name(*w->state().git) : "none");
}

}  // namespace
}  // namespace orv_zivu::test
