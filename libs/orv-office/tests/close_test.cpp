// Closing tabs and quitting: clean tabs close without a question, a modified one asks, and every
// answer of the question either goes on with the walk or stops it with the tabs left open.
#include "lifecycle_fixture.hpp"

namespace orv_office::testing {
namespace {

// Drives closes and quits through the desk as the interface would. The helpers drain all
// foreground and background work before they return, so the tests look at the settled state.
class OfficeClose : public OfficeLifecycle {
 protected:
  // Three files open as tabs a.md, b.md, c.md, in this order.
  std::vector<TabId> three_tabs() {
    std::vector<TabId> ids;
    // The content names the file, as in "disk a.md", so a later look at the disk tells an
    // untouched file from a saved one.
    for (std::string name : {"a.md", "b.md", "c.md"}) ids.push_back(open_file(put(name, "disk " + name)));
    // Drops the requests made by opening, so that expectations list only what the close itself
    // asks for.
    clear_asked();
    return ids;
  }
  void quit() {
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { quit_all(dd, *window, c); });
    cx.drain_until_idle();
  }
  void press(std::string_view button) {
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { press_dialog_button(dd, button, *window, c); });
    cx.drain_until_idle();
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& t : office().tabs) out.push_back(*t.title);
    return out;
  }
};

TEST_F(OfficeClose, QuitClosesCleanTabsWithoutAskingAndKeepsThemListed) {
  three_tabs();
  quit();
  EXPECT_TRUE(office().tabs.empty());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(office().dialog));
  // The session is kept once, before the first tab closes. That is why it lists all three files
  // although the tabs are gone at the end.
  const std::vector<std::string> expected{"keep session [a.md,b.md,c.md] quitting false",
                                          "closed a.md", "kept closed a.md",
                                          "closed b.md", "kept closed b.md",
                                          "closed c.md", "kept closed c.md",
                                          "quit"};
  EXPECT_EQ(d().asked, expected);
  EXPECT_TRUE(office().sessions.entries().empty());
}

// Walks a quit into the modified b.md and gives each possible answer. The cases share one desk, so
// each has to leave it without tabs for the next.
TEST_F(OfficeClose, EachAnswerToTheQuestionDuringAQuit) {
  struct Case {
    std::string button;
    std::vector<std::string> left;  // the tabs still open
    bool quit;
    std::string b_on_disk;
  };
  const std::vector<Case> cases{
      {"office-dialog-cancel", {"b.md", "c.md"}, false, "disk b.md"},
      {"office-unsaved-discard", {}, true, "disk b.md"},
      {"office-unsaved-save", {}, true, "typed into b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    auto ids = three_tabs();
    type(ids[1], "typed into b");
    quit();
    // a.md was clean and has already closed; the walk waits at b.md and has not reached c.md.
    EXPECT_EQ(titles(), (std::vector<std::string>{"b.md", "c.md"}));
    auto view = office_dialog_view(office(), cx.app());
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->title ? *view->title : "", "Save changes to b.md?");
    EXPECT_TRUE(d().quitting);
    press(c.button);
    EXPECT_EQ(titles(), c.left);
    // The last match is compared exactly because a request such as "quit stopped" may match as
    // well.
    EXPECT_EQ(!asked_matching("quit").empty() && asked_matching("quit").back() == "quit", c.quit);
    EXPECT_EQ(slurp(dir / "docs" / "b.md"), c.b_on_disk);
    if (!c.quit) {
      EXPECT_FALSE(d().quitting);
      EXPECT_EQ(asked_matching("quit stopped").size(), 1u);
      // The list kept when the quit began still named a.md; after the cancel it is kept again with
      // the tabs that remain.
      EXPECT_EQ(d().asked.back(), "keep session [b.md,c.md] quitting false");
      // Clears away the tabs that the cancel left open, so the next case starts with an empty
      // strip.
      for (TabId id : ids) close_quietly(id);
    }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(office().dialog));
  }
}

TEST_F(OfficeClose, ASaveForAQuitThatFailsOrMeetsAnOutsideChangeStopsOrAsks) {
  auto ids = three_tabs();
  type(ids[0], "typed");
  // With the whole folder gone the save has nowhere to write, which makes it fail rather than meet
  // a changed file.
  stdfs::remove(dir / "docs" / "a.md");
  stdfs::remove_all(dir / "docs");
  quit();
  press("office-unsaved-save");
  // a.md is the first tab of the walk, so its failed save leaves all three open.
  EXPECT_EQ(titles(), (std::vector<std::string>{"a.md", "b.md", "c.md"}));
  EXPECT_FALSE(d().quitting);
  ASSERT_FALSE(toasts().empty());
  EXPECT_TRUE(toasts().back().text.starts_with("a.md did not save: ")) << toasts().back().text;

  // The file back, changed by someone else: the save for the quit asks which version to keep.
  stdfs::create_directories(dir / "docs");
  std::ofstream(dir / "docs" / "a.md", std::ios::binary) << "theirs";
  clear_asked();
  quit();
  press("office-unsaved-save");
  auto view = office_dialog_view(office(), cx.app());
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->id, "office-conflict");
  EXPECT_EQ(*view->title, "a.md changed on disk");
  // Unlike the failure above, an open question only pauses the quit, so the flag stays set until
  // it is answered.
  EXPECT_TRUE(d().quitting);
  // Keeping means that the tab's text replaces "theirs" on disk; the walk then goes on through the
  // clean tabs to the quit.
  press("office-conflict-keep");
  EXPECT_EQ(slurp(dir / "docs" / "a.md"), "typed");
  EXPECT_TRUE(office().tabs.empty());
  EXPECT_EQ(d().asked.back(), "quit");
}

// Here the session already knows of the outside change before the quit starts, from an ordinary
// save. The save for the quit must still bring up the question instead of failing or writing over
// the file.
TEST_F(OfficeClose, AQuitAfterAPlainSaveMetAnOutsideChangeStillAsks) {
  auto ids = three_tabs();
  type(ids[0], "typed");
  std::ofstream(dir / "docs" / "a.md", std::ios::binary) << "theirs";
  save(ids[0]);
  ASSERT_EQ(office().find_tab(ids[0])->session.state(), orv_files::session::SessionState::ExternalModified);
  quit();
  press("office-unsaved-save");
  auto view = office_dialog_view(office(), cx.app());
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->id, "office-conflict");
  EXPECT_TRUE(d().quitting);
  EXPECT_TRUE(toasts().empty());
  press("office-conflict-keep");
  EXPECT_EQ(slurp(dir / "docs" / "a.md"), "typed");
  EXPECT_TRUE(office().tabs.empty());
  EXPECT_EQ(d().asked.back(), "quit");
}

TEST_F(OfficeClose, TypingWhileTheCloseCheckRunsAsksAgain) {
  auto ids = three_tabs();
  // The optional lets the test release the lock at a chosen moment instead of at the end of the
  // scope.
  std::optional<WorkerLock::Guard> held;
  held.emplace(office().worker_lock);
  act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { close_tab(dd, ids[2], CloseScope::Tab, *window, c); });
  // Only foreground work may run here: the background check is blocked on the lock held by this
  // test, so draining until idle would never finish.
  cx.run_ready_foreground();
  // The check waits for the lock; meanwhile the user types (the text and the counter change, the
  // flags are left as they were so only the text itself can tell).
  fake(ids[2]).set_text("typed meanwhile");
  act([&](TestDesk& dd, orv_gui::Context<TestDesk>&) { ++dd.changes[dd.office.find_tab(ids[2])->view.entity_id()]; });
  held.reset();
  cx.drain_until_idle();
  // One line comes from the close itself and the second from the new round that starts once the
  // check finds the text changed.
  EXPECT_EQ(count_logged(fmt::format("office: closing tab {} asked, then Tab", ids[2])), 2u);
  auto view = office_dialog_view(office(), cx.app());
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(*view->title, "Save changes to c.md?");
  EXPECT_EQ(titles().size(), 3u);
}

// Covers both results of close_window_tabs. Without tabs it returns true and makes no "close
// window" request; with tabs it returns false, and the request comes after the last tab has
// closed.
TEST_F(OfficeClose, AWindowCloseWalksTheTabsAndThenClosesTheWindow) {
  for (bool with_tabs : {false, true}) {
    SCOPED_TRACE(with_tabs);
    if (with_tabs) three_tabs();
    clear_asked();
    bool now = act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { return close_window_tabs(dd, *window, c); });
    cx.drain_until_idle();
    EXPECT_EQ(now, !with_tabs);
    EXPECT_TRUE(office().tabs.empty());
    EXPECT_EQ(d().asked.back(), with_tabs ? "close window" : "keep session [] quitting false");
    EXPECT_TRUE(asked_matching("quit").empty());
  }
}

TEST_F(OfficeClose, ClosingATabRemovesItsWorkFolderAndClaimButNeverItsFile) {
  auto ids = three_tabs();
  stdfs::path work = office().find_tab(ids[1])->work_folder;
  ASSERT_TRUE(stdfs::is_directory(work));
  act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) {
    // The current tab is one of the two being closed, so the selection has to move, and c.md is
    // the only tab left to take it.
    dd.office.current = ids[0];
    close_tab(dd, ids[0], CloseScope::Tab, *window, c);
    close_tab(dd, ids[1], CloseScope::Tab, *window, c);
  });
  cx.drain_until_idle();
  EXPECT_EQ(titles(), std::vector<std::string>{"c.md"});
  EXPECT_EQ(office().current, ids[2]);
  EXPECT_FALSE(stdfs::exists(work));
  // The one entry left is the claim of c.md.
  EXPECT_EQ(office().sessions.entries().size(), 1u);
  EXPECT_EQ(slurp(dir / "docs" / "b.md"), "disk b.md");
  EXPECT_EQ(d().asked.back(), "keep session [c.md] quitting false");
  EXPECT_EQ(count_logged("office: closed b.md"), 1u);
}

TEST_F(OfficeClose, ReloadFromDiskReplacesTheTabWithTheDisksText) {
  auto ids = three_tabs();
  type(ids[0], "typed");
  std::ofstream(dir / "docs" / "a.md", std::ios::binary) << "theirs";
  act([&](TestDesk& dd, orv_gui::Context<TestDesk>&) {
    // Sets the state of a quit halted by a conflict by hand, without walking there, so that only
    // the answer is under test.
    dd.quitting = true;
    dd.office.dialog = ConflictDialog{ids[0], CloseScope::Quit};
  });
  press("office-conflict-reload");
  EXPECT_FALSE(d().quitting);
  // The reloaded a.md comes last because its old tab is gone and the file was opened as a new one.
  EXPECT_EQ(titles(), (std::vector<std::string>{"b.md", "c.md", "a.md"}));
  EXPECT_EQ(text_of(office().tabs.back().id), "theirs");
  EXPECT_EQ(slurp(dir / "docs" / "a.md"), "theirs");
}

}  // namespace
}  // namespace orv_office::testing
