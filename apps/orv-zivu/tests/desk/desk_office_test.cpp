// The desk over the office's records and flows, in the framework's test mode over files the test
// writes: a tab's edited flag and session following its text, saving and Save As through the save
// panel, closing, quitting and the window's close with each answer of the unsaved question, and
// the office's dialogs as drawn in both languages.
#include "desk_fixture.hpp"

#include <orv_gui/input/synthetic_input.hpp>
#include <orv_ui/updates/updates.hpp>

#include <iterator>

namespace orv_zivu::test {
namespace {

using orv_files::session::SessionState;

// Each helper that acts on the window settles it before returning, so a test can read tabs,
// notices and drawn elements on the next line. What a save or a close finishes later still needs
// settle_until.
class DeskOffice : public DeskTest {
 protected:
  // Hands the app context's options down to the fixture, which lets a derived fixture choose how
  // background work runs.
  explicit DeskOffice(orv_gui::TestAppContext::Options options = {}) : DeskTest(options) {}

  // Takes a key by its name, such as "backspace" or "escape", where type() sends plain text. A
  // failed ASSERT leaves only this helper, and the calling test goes on.
  void key(std::string_view keys) {
    orv_gui::SyntheticInput input(*w->window, w->clipboard);
    ASSERT_TRUE(input.key(keys).has_value()) << keys;
    w->settle();
  }
  // Opens a copy of `text` under `name` and types `typed` at its start in source mode.
  fs::path open_edited(const std::string& name, const std::string& text, std::string_view typed) {
    const fs::path file = write(name, text);
    open_file(file);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns a path.
    EXPECT_NE(tab(), nullptr) << name;
    // Source mode comes before the typing, so the characters land in the raw text at its start:
    // "New " before "# Title" gives "New # Title". An empty `typed` leaves the tab unedited.
    dispatch(zivu::SourceMode{});
    type(typed);
    return file;
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& t : w->state().office.tabs) out.push_back(*t.title);
    return out;
  }
  // One entry for each time the desk ended: true for a quit, false for the window's close. It is a
  // copy, so a test that waits has to call it again.
  std::vector<bool> ended() const { return *w->ended; }
  // Raises an event as if the view itself had. It takes the view's handle and not a tab, so an
  // event can also come from a view whose tab has closed.
  void emit_from(orv_gui::Entity<ZivuView> v, view::ViewEvent e) {
    v.update(cx.app(), [&](ZivuView&, ZivuView::Cx& vc) { vc.emit(std::move(e)); });
    w->settle();
  }
};

TEST_F(DeskOffice, TheTabFollowsItsTextAwayFromTheSavedOneAndBack) {
  open_edited("doc.md", "Words.\n", "");
  ASSERT_NE(tab(), nullptr);
  EXPECT_FALSE(tab()->edited);
  EXPECT_EQ(tab()->session.state(), SessionState::Saved);
  // Kept as the base for the later checks, so the test does not depend on the number a freshly
  // opened document starts with.
  const std::uint64_t at_open = tab()->session.revision();

  type("x");
  EXPECT_TRUE(tab()->edited);
  EXPECT_EQ(tab()->session.state(), SessionState::Dirty);
  EXPECT_EQ(tab()->session.revision(), at_open + 1);
  EXPECT_NE(text_of("zivu-state").find("Edited"), std::string::npos) << text_of("zivu-state");

  // A change notice without a new edit on a tab that is already edited raises nothing.
  emit_from(view_entity(), view::event::Changed{});
  EXPECT_EQ(tab()->session.revision(), at_open + 1);

  // Deleting the character again brings the text back to the saved one.
  key("backspace");
  EXPECT_EQ(text(), "Words.\n");
  EXPECT_FALSE(tab()->edited);
  EXPECT_EQ(tab()->session.state(), SessionState::Saved);
  // Only the step from saved to edited raised the revision. Going back to the saved text changes
  // the state and leaves the number at at_open + 1.
  EXPECT_EQ(tab()->session.revision(), at_open + 1);
  EXPECT_NE(text_of("zivu-state").find("Saved"), std::string::npos) << text_of("zivu-state");
}

TEST_F(DeskOffice, AViewMessageIsAFailureNoticeUntilItsTabIsGone) {
  open_edited("doc.md", "Words.\n", "");
  // The handle and the id are taken while the tab is open, because tab() has nothing to give once
  // it has closed.
  const auto v = view_entity();
  const desk::TabId id = tab()->id;
  emit_from(v, view::event::Notice{"pictures cannot be attached"});
  EXPECT_EQ(w->notices(), std::vector<std::string>{"pictures cannot be attached"});

  // The text was not changed, so the tab closes without the unsaved question and the wait below
  // needs no answer.
  dispatch(office::CloseTab{});
  ASSERT_TRUE(settle_until([&] { return w->state().office.tabs.empty(); }));
  emit_from(v, view::event::Notice{"too late"});
  // After the close the message goes to the log under the tab's id, and the loop below checks that
  // it did not reach the notices.
  EXPECT_EQ(count(fmt::format("office: tab {} failed after it closed", id)), 1u);
  for (const auto& n : w->notices()) EXPECT_NE(n, "too late");
}

TEST_F(DeskOffice, ACallbackWaitingForATabsChangeRunsOnItsNextChangeAndGoesWithTheTab) {
  open_edited("a.md", "A\n", "");
  open_edited("b.md", "B\n", "");
  const desk::TabId a = w->state().office.tabs[0].id, b = w->state().office.tabs[1].id;
  // Shared between the test and the callbacks, since each callback lives in the desk until it runs
  // or is dropped.
  auto ran = std::make_shared<std::vector<std::string>>();
  w->update([&](Desk& d, Desk::Cx&) {
    // The waiter for b sits between the two for a. One change of a must then run both of its own
    // in the order they were added, and step over b's without removing it.
    for (auto [id, name] : {std::pair{a, "a first"}, std::pair{b, "b"}, std::pair{a, "a second"}})
      d.office.close_waiters.emplace_back(id, [ran, name = std::string(name)](orv_gui::Window&, orv_gui::App&) {
        ran->push_back(name);
      });
  });
  emit_from(desk::tab_view(w->state().office.tabs[0]), view::event::Changed{});
  EXPECT_EQ(*ran, (std::vector<std::string>{"a first", "a second"}));
  ASSERT_EQ(w->state().office.close_waiters.size(), 1u);
  EXPECT_EQ(w->state().office.close_waiters[0].first, b);
  // Closing a tab drops what waits for it, uncalled.
  w->update([&](Desk& d, Desk::Cx& dc) { orv_office::close_tab_now(d, b, *d.window, dc); });
  EXPECT_TRUE(w->state().office.close_waiters.empty());
  EXPECT_EQ(ran->size(), 2u);
}

TEST_F(DeskOffice, SavingWritesExactlyTheTextAndClearsTheEditedMark) {
  const fs::path file = open_edited("doc.md", "# Title\n\nBody.\n", "New ");
  dispatch(office::Save{});
  // Waits for both flags: the write has to be over, and its result has to have cleared the edited
  // mark.
  ASSERT_TRUE(settle_until([&] { return !tab()->saving && !tab()->edited; }));
  EXPECT_EQ(file_text(file), "New # Title\n\nBody.\n");
  EXPECT_EQ(tab()->session.state(), SessionState::Saved);
  EXPECT_EQ(count("office: saved "), 1u);
}

TEST_F(DeskOffice, SaveAsWritesWhereThePanelSaysOrRefusesAnotherFormat) {
  fs::create_directories(root_ / "other");
  struct Case {
    std::string chosen;
    std::string title;   // the tab's name afterwards
    std::string notice;  // the notice shown, empty for none
  };
  // Only the exact ending .md is taken. In the two refused cases the tab keeps its old name and
  // nothing appears at the chosen path.
  const std::vector<Case> cases = {
      {"copy.md", "copy.md", ""},
      {"copy.markdown", "doc.md", "Save As writes .md"},
      {"copy.txt", "doc.md", "Save As writes .md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const fs::path original = open_edited("doc.md", "Text.\n", "Typed ");
    const fs::path target = root_ / "other" / c.chosen;
    // Queued before the action, so the answer is already there when the save panel opens.
    w->desktop->push_answer(orv_gui::PanelAnswer::with_paths({target.string()}));
    // The rounds share one desktop, whose list of panels keeps growing. The count from before the
    // action tells this round's panel from the earlier ones.
    const size_t panels = w->desktop->panels().size();
    dispatch(office::SaveAs{});
    ASSERT_TRUE(settle_until([&] { return w->desktop->panels().size() > panels && !tab()->saving; }));
    EXPECT_TRUE(w->desktop->panels().back().save);
    // The panel starts beside the file and suggests its name.
    EXPECT_EQ(w->desktop->panels().back().save_options.directory, original.parent_path().string());
    EXPECT_EQ(w->desktop->panels().back().save_options.suggested_name, "doc.md");
    if (c.notice.empty()) {
      // The wait above can end before the write has begun, as the panel is already listed and
      // `saving` may not be set yet. The new title is what shows that the save went through.
      ASSERT_TRUE(settle_until([&] { return *tab()->title == c.title; }))
          << *tab()->title << " " << (w->notices().empty() ? std::string() : w->notices().back());
      EXPECT_EQ(file_text(target), "Typed Text.\n");
      EXPECT_EQ(tab()->session.path(), target);
      EXPECT_FALSE(tab()->edited);
    } else {
      ASSERT_TRUE(settle_until([&] { return !w->notices().empty(); }));
      EXPECT_EQ(w->notices().back(), c.notice);
      EXPECT_FALSE(fs::exists(target));
      EXPECT_EQ(*tab()->title, c.title);
    }
    // The file it came from is never touched by a Save As.
    EXPECT_EQ(file_text(original), "Text.\n");
    // A refused Save As leaves its tab open and edited. close_tab_now closes it without the
    // question, so the next round starts with no tabs.
    w->update([&](Desk& d, Desk::Cx& dc) {
      while (!d.office.tabs.empty()) orv_office::close_tab_now(d, d.office.tabs.front().id, *d.window, dc);
    });
    fs::remove(original);
  }
}

TEST_F(DeskOffice, ClosingAnEditedTabTakesEachAnswerOfTheQuestion) {
  struct Case {
    std::string button;
    bool tab_stays;
    std::string on_disk;
  };
  const std::vector<Case> cases = {
      {"office-dialog-cancel", true, "Words.\n"},
      {"office-unsaved-discard", false, "Words.\n"},
      {"office-unsaved-save", false, "Mine Words.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Each case has a file named after its button, so the question's text and the content on disk
    // belong to this round alone.
    const fs::path file = open_edited(c.button + ".md", "Words.\n", "Mine ");
    dispatch(office::CloseTab{});
    ASSERT_NE(find("office-unsaved"), nullptr);
    EXPECT_NE(text_of("office-unsaved").find("Save changes to " + c.button + ".md?"), std::string::npos);
    press(c.button);
    // Compares two truths: for Cancel one tab must remain, for the other two answers none. With
    // Cancel it holds at once; with Save it waits until the tab has closed after the write.
    ASSERT_TRUE(settle_until([&] { return (w->state().office.tabs.size() == 1) == c.tab_stays; }));
    EXPECT_EQ(find("office-unsaved"), nullptr);
    EXPECT_EQ(file_text(file), c.on_disk);
    // Closing the last tab leaves an empty window and does not end the program.
    EXPECT_TRUE(ended().empty());
    w->update([&](Desk& d, Desk::Cx& dc) {
      while (!d.office.tabs.empty()) orv_office::close_tab_now(d, d.office.tabs.front().id, *d.window, dc);
    });
  }
}

TEST_F(DeskOffice, QuittingWalksTheTabsAndAnyCancelStopsTheWalk) {
  struct Case {
    std::string button;
    std::vector<bool> ended;        // a quit once every tab is closed
    std::vector<std::string> left;  // the tabs left open
    std::string on_disk;            // the edited file afterwards
  };
  const std::vector<Case> cases = {
      {"office-dialog-cancel", {}, {"edited.md"}, "Text.\n"},
      {"office-unsaved-discard", {true}, {}, "Text.\n"},
      {"office-unsaved-save", {true}, {}, "More Text.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The list is shared by all rounds, so an end recorded by an earlier quit would otherwise be
    // compared with this round's.
    w->ended->clear();
    open_file(write("clean.md", "Clean.\n"));
    const fs::path edited = open_edited("edited.md", "Text.\n", "More ");
    w->update([&](Desk& d, Desk::Cx& dc) { d.quit_command(*d.window, dc); });
    // The clean tab in front closes without a question; the edited one asks.
    ASSERT_TRUE(settle_until([&] { return find("office-unsaved") != nullptr; }));
    EXPECT_EQ(titles(), std::vector<std::string>{"edited.md"});
    EXPECT_TRUE(w->state().quitting);
    press(c.button);
    ASSERT_TRUE(settle_until([&] { return ended() == c.ended && titles() == c.left; })) << titles().size();
    EXPECT_FALSE(w->state().quitting);
    EXPECT_EQ(file_text(edited), c.on_disk);
    if (c.ended.empty()) {
      EXPECT_EQ(count("zivu: the quit stopped"), 1u);
    }
    w->update([&](Desk& d, Desk::Cx& dc) {
      while (!d.office.tabs.empty()) orv_office::close_tab_now(d, d.office.tabs.front().id, *d.window, dc);
    });
    fs::remove(edited);
  }
}

// A quit the walk stopped tells the update flow: an update armed to install at this quit does
// not, whether the question was cancelled or the save panel of a new document was.
TEST_F(DeskOffice, AStoppedQuitDisarmsTheUpdateThatWaitedForIt) {
  using orv_ui::updates::Updates;
  // Called before a new document is made, so that its save panel starts in the test's own home and
  // not the real one. TearDown puts the environment back.
  documents_folder();
  auto updates = cx.app().new_entity<Updates>([](orv_gui::Context<Updates>&) { return Updates{}; });
  // The desk is not handed the updates entity directly; the test publishes it as a global of the
  // app.
  cx.app().set_global(orv_ui::updates::UpdatesHandle{updates});
  struct Case {
    std::string what;
    bool untitled;  // Save on a new document, then the panel cancelled
  };
  const std::vector<Case> cases = {{"Cancel in the question", false}, {"the save panel cancelled", true}};
  // Log lines pile up over the rounds, so the expected count rises with them: 1 after the first
  // stopped quit, 2 after the second.
  size_t stopped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Armed again in each round, because the stopped quit of the round before cleared it.
    updates.update(cx.app(), [](Updates& u, orv_gui::Context<Updates>&) { u.install_at_quit = "/u/orv-zivu.tar.gz"; });
    if (c.untitled) {
      w->update([&](Desk& d, Desk::Cx& dc) { d.new_document(*d.window, dc); });
      ASSERT_TRUE(settle_until([&] { return tab() != nullptr; }));
      dispatch(zivu::SourceMode{});
      type("Never saved.");
      w->desktop->push_answer(orv_gui::PanelAnswer::cancelled());
    } else {
      open_edited("edited.md", "Text.\n", "More ");
    }
    w->update([&](Desk& d, Desk::Cx& dc) { d.quit_command(*d.window, dc); });
    ASSERT_TRUE(settle_until([&] { return find("office-unsaved") != nullptr; }));
    // For the new document, Save opens the panel, and the cancelled answer queued above is what
    // stops the quit. For the other, Cancel in the question stops it directly.
    press(c.untitled ? "office-unsaved-save" : "office-dialog-cancel");
    ASSERT_TRUE(settle_until([&] { return !w->state().quitting && find("office-unsaved") == nullptr; }));
    EXPECT_EQ(updates.read(cx.app()).install_at_quit, std::nullopt);
    EXPECT_EQ(count("update: the quit stopped; nothing installs"), ++stopped);
    EXPECT_TRUE(ended().empty()) << "the program goes on";
    EXPECT_EQ(titles().size(), 1u);
    w->update([&](Desk& d, Desk::Cx& dc) {
      while (!d.office.tabs.empty()) orv_office::close_tab_now(d, d.office.tabs.front().id, *d.window, dc);
    });
  }
}

TEST_F(DeskOffice, TheWindowsCloseRequestAsksFirstAndClosesOnlyAtTheEnd) {
  open_edited("edited.md", "Text.\n", "More ");
  // False tells the platform to keep the window open for now; the question decides what follows.
  EXPECT_FALSE(w->window->simulate_close_request());
  w->settle();
  ASSERT_NE(find("office-unsaved"), nullptr);
  // Cancel keeps the window and its tab.
  press("office-dialog-cancel");
  EXPECT_TRUE(ended().empty());
  EXPECT_EQ(titles(), std::vector<std::string>{"edited.md"});
  EXPECT_FALSE(w->state().quitting);

  // The second request has to ask afresh, which shows that the cancelled one left no half-finished
  // quit behind.
  EXPECT_FALSE(w->window->simulate_close_request());
  w->settle();
  press("office-unsaved-discard");
  ASSERT_TRUE(settle_until([&] { return !ended().empty(); }));
  EXPECT_EQ(ended(), std::vector<bool>{false});
  EXPECT_TRUE(titles().empty());
  EXPECT_EQ(count("zivu: the window closes"), 1u);
}

TEST_F(DeskOffice, AWindowWithNothingUnsavedClosesAtOnce) {
  EXPECT_TRUE(w->window->simulate_close_request());
  // Checked without settling: with no tabs open, the end is recorded within the close request
  // itself.
  EXPECT_EQ(ended(), std::vector<bool>{false});
}

TEST_F(DeskOffice, TheLockedDocumentDialogAsksForAPasswordAndRefusesAnEmptyOne) {
  // No locked.md is written. The dialog is asked for directly, and only the file's name from the
  // path shows in it.
  w->update([&](Desk& d, Desk::Cx& dc) { d.request_password((root_ / "locked.md").string(), false, false, *d.window, dc); });
  ASSERT_NE(find("office-locked"), nullptr);
  EXPECT_NE(text_of("office-locked").find("locked.md is locked"), std::string::npos) << text_of("office-locked");
  EXPECT_EQ(text_of("office-locked-label"), "Password");
  press("office-locked-open");
  EXPECT_EQ(text_of("office-locked-error"), "Type the password.");
  ASSERT_NE(find("office-locked"), nullptr);
  // Escape is the dialog's Cancel.
  key("escape");
  EXPECT_EQ(find("office-locked"), nullptr);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(w->state().office.dialog));

  // The first flag is now true, which puts the failed attempt into the label. The separate error
  // element stays away, as it belongs to an empty password.
  w->update([&](Desk& d, Desk::Cx& dc) { d.request_password((root_ / "locked.md").string(), true, false, *d.window, dc); });
  EXPECT_EQ(text_of("office-locked-label"), "That password did not open it. Password");
  EXPECT_EQ(find("office-locked-error"), nullptr);
}

// Background steps run only when the test steps them, so typing can fall inside a save.
class DeskOfficeStepped : public DeskOffice {
 protected:
  DeskOfficeStepped() : DeskOffice(orv_gui::TestAppContext::Options{false, true}) {}
};

TEST_F(DeskOfficeStepped, TypingDuringASaveKeepsTheTabEdited) {
  const fs::path file = open_edited("doc.md", "Words.\n", "A");
  ASSERT_TRUE(tab()->edited);
  // Sent straight to the window, because the fixture's dispatch() also settles and could let the
  // save finish before the typing.
  w->window->dispatch_action(office::Save{});
  cx.run_ready_foreground();
  // The engine's copy is written now; its result reaches the window only after the typing.
  ASSERT_TRUE(cx.step_background());
  orv_gui::SyntheticInput input(*w->window, w->clipboard);
  input.type_text("B");
  w->settle();
  // Waits for `saving` alone. The edited mark must survive this save, since the disk holds
  // "AWords.\n" while the text is already "ABWords.\n".
  ASSERT_TRUE(settle_until([&] { return !tab()->saving; }));
  EXPECT_EQ(file_text(file), "AWords.\n");
  EXPECT_EQ(text(), "ABWords.\n");
  EXPECT_TRUE(tab()->edited);
  EXPECT_NE(text_of("zivu-state").find("Edited"), std::string::npos) << text_of("zivu-state");
  // A save with nothing typed meanwhile clears the mark.
  dispatch(office::Save{});
  ASSERT_TRUE(settle_until([&] { return !tab()->saving && !tab()->edited; }));
  EXPECT_EQ(file_text(file), "ABWords.\n");
}

// The office's questions as drawn, in each language of the catalogue.
class DeskOfficeLanguages : public DeskOffice, public ::testing::WithParamInterface<const char*> {
 protected:
  // SetUp asks for the locale after construction, so this override is in force when the window is
  // prepared.
  std::string locale() const override { return GetParam(); }
  bool chinese() const { return std::string_view(GetParam()) == "zh-CN"; }
  // Matches the id anywhere in an element's path, so it also finds a label drawn by a child of the
  // button. The first match with text wins; with none the result is empty and the comparison
  // fails.
  std::string label_of(const std::string& id) {
    for (const auto& r : w->window->last_frame().elements)
      if (r.path.find(id) != std::string::npos && r.text) return *r.text;
    return {};
  }
};

TEST_P(DeskOfficeLanguages, TheUnsavedAndConflictQuestionsSpeakTheLanguage) {
  open_edited("doc.md", "Words.\n", "Mine ");
  dispatch(office::CloseTab{});
  ASSERT_NE(find("office-unsaved"), nullptr);
  const std::string dialog = text_of("office-unsaved");
  EXPECT_NE(dialog.find(chinese() ? "保存对 doc.md 的修改？" : "Save changes to doc.md?"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find(chinese() ? "不保存就关闭会丢失这些更改。" : "Closing without saving loses the changes."),
            std::string::npos)
      << dialog;
  EXPECT_EQ(label_of("office-dialog-cancel"), chinese() ? "取消" : "Cancel");
  EXPECT_EQ(label_of("office-unsaved-discard"), chinese() ? "不保存" : "Don't Save");
  EXPECT_EQ(label_of("office-unsaved-save"), chinese() ? "保存" : "Save");

  w->update([&](Desk& d, Desk::Cx& dc) {
    // Puts the dialog into the state by hand in place of the unsaved question, so its wording can
    // be checked without a real change on disk. It needs the id of an open tab, whose title it
    // shows.
    d.office.dialog = orv_office::ConflictDialog{d.office.tabs.front().id, orv_office::CloseScope::Tab};
    dc.notify();
  });
  const std::string conflict = text_of("office-conflict");
  EXPECT_NE(conflict.find(chinese() ? "doc.md 在磁盘上已更改" : "doc.md changed on disk"), std::string::npos) << conflict;
  EXPECT_EQ(label_of("office-conflict-reload"), chinese() ? "从磁盘重新载入" : "Reload from Disk");
  EXPECT_EQ(label_of("office-conflict-copy"), chinese() ? "保存副本…" : "Save a Copy…");
  EXPECT_EQ(label_of("office-conflict-keep"), chinese() ? "保留我的版本" : "Keep Mine");
}

INSTANTIATE_TEST_SUITE_P(Languages, DeskOfficeLanguages, ::testing::Values("en-US", "zh-CN"));

}  // namespace
}  // namespace orv_zivu::test
