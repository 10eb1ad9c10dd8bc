// Save As: where the panel starts and what it suggests, every answer it can give, and the tab
// moving over to the file it chose.
#include "lifecycle_fixture.hpp"

namespace orv_office::testing {
namespace {

using orv_gui::PanelAnswer;

// Beside the file, else in the documents folder, else in the home folder, as the desktop does
// for a user folder that is not set; nothing only without a home.
TEST_F(OfficeLifecycle, PanelsStartBesideTheFileElseInTheDocumentsFolderElseAtHome) {
  // NoHome implies that the documents folder is missing too, because that folder is then passed as
  // nullopt along with the missing home.
  enum class Desktop { Documents, NoDocuments, NoHome };
  // A start of nullopt means that there is no folder to offer, which the save path reports as a
  // failed panel.
  struct Case {
    std::string name;
    std::optional<stdfs::path> file;
    Desktop desktop;
    std::optional<stdfs::path> start;
  };
  const stdfs::path notes = dir / "notes";
  // The root folder needs a case of its own: std::filesystem gives "/" as the parent of both
  // "/a.md" and "/". Only the first names a file there; the second falls back as an untitled tab
  // does.
  const std::vector<Case> cases{
      {"a file in a folder of notes", notes / "a.md", Desktop::Documents, notes},
      {"a file of the root folder", stdfs::path("/a.md"), Desktop::Documents, stdfs::path("/")},
      {"the root folder itself", stdfs::path("/"), Desktop::Documents, dir / "Documents"},
      {"an untitled tab", std::nullopt, Desktop::Documents, dir / "Documents"},
      {"an untitled tab and no documents folder", std::nullopt, Desktop::NoDocuments, dir / "home"},
      {"the root folder and no documents folder", stdfs::path("/"), Desktop::NoDocuments, dir / "home"},
      {"a file and no documents folder", notes / "a.md", Desktop::NoDocuments, notes},
      {"an untitled tab and no home", std::nullopt, Desktop::NoHome, std::nullopt},
      {"a file and no home", notes / "a.md", Desktop::NoHome, notes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    documents_at(c.desktop == Desktop::Documents ? std::optional<stdfs::path>(dir / "Documents") : std::nullopt,
                 c.desktop != Desktop::NoHome);
    // The tab is built directly and never joins the office, since the start folder depends only on
    // its session's path and the desktop's folders.
    OfficeTab tab{orv_files::session::Session::without_file()};
    if (c.file) tab.session.set_path(*c.file);
    EXPECT_EQ(panel_start_folder(tab), c.start);
  }
}

TEST_F(OfficeLifecycle, SaveAsOfAnUntitledTabAsksInTheDocumentsFolderAndMovesTheTabOver) {
  TabId id = open_untitled();
  type(id, "# new\r\n");
  stdfs::create_directories(dir / "elsewhere");
  stdfs::path chosen = dir / "elsewhere" / "Fresh.MD";
  // The answer has to be queued before the save, because the panel is opened and answered while
  // save runs.
  panel->push_answer(PanelAnswer::with_paths({chosen.string()}));
  save(id);
  ASSERT_EQ(panel->panels().size(), 1u);
  EXPECT_EQ(panel->panels()[0].save_options.directory, (dir / "Documents").string());
  // The suggestion is the tab's title with .md added. The chosen name ends in .MD, so the check of
  // the extension must ignore case.
  EXPECT_EQ(panel->panels()[0].save_options.suggested_name, "Untitled 1.md");
  // The line end \r\n must reach the disk unchanged, so a save may not turn it into a plain \n.
  EXPECT_EQ(slurp(chosen), "# new\r\n");
  const OfficeTab& tab = *office().find_tab(id);
  EXPECT_EQ(*tab.title, "Fresh.MD");
  EXPECT_EQ(tab.session.path(), chosen);
  EXPECT_EQ(tab.session.state(), orv_files::session::SessionState::Saved);
  ASSERT_TRUE(tab.claim.has_value());
  // is_open can itself fail, so the first check is that it gave an answer and the second that the
  // answer is yes: the tab now holds the new file.
  auto held = office().sessions.is_open(chosen);
  ASSERT_TRUE(held);
  EXPECT_TRUE(*held);
  EXPECT_EQ(count_logged(fmt::format("office: asks where to save tab {}", id)), 1u);
  // From now on a plain save writes the new file, with no panel.
  type(id, "second");
  // No answer is queued for this save. The count of panels staying at 1 shows that it went
  // straight to the chosen file.
  save(id);
  EXPECT_EQ(slurp(chosen), "second");
  EXPECT_EQ(panel->panels().size(), 1u);
}

TEST_F(OfficeLifecycle, SaveAsAnswersAreCheckedBeforeAnythingIsWritten) {
  stdfs::create_directories(dir / "A");
  stdfs::path own = dir / "A" / "notes.markdown";
  std::ofstream(own, std::ios::binary) << "mine on disk";
  stdfs::path other = put("other.md", "other tab");
  struct Case {
    std::string name;
    PanelAnswer answer;
    std::string notice;  // empty: none
    std::optional<stdfs::path> written;
  };
  // The case that writes has to come last. It moves the tab to COPY.MD, after which the suggested
  // name and the name in the failure notice would no longer be those of notes.markdown.
  const std::vector<Case> cases{
      {"another format", PanelAnswer::with_paths({(dir / "report.txt").string()}), "Save As writes .md", std::nullopt},
      {"another tab's file", PanelAnswer::with_paths({other.string()}), "other.md is open in another tab", std::nullopt},
      {"the tab's own file, of an opened but not a saved format", PanelAnswer::with_paths({own.string()}),
       "Save As writes .md", std::nullopt},
      {"a folder that does not exist", PanelAnswer::with_paths({(dir / "nowhere" / "x.md").string()}),
       "notes.markdown did not save: ", std::nullopt},
      {"a failed panel", PanelAnswer::failed("the portal is gone"), "The file panel failed: the portal is gone", std::nullopt},
      {"a cancelled panel", PanelAnswer::cancelled(), "", std::nullopt},
      {"a new name in upper case", PanelAnswer::with_paths({(dir / "A" / "COPY.MD").string()}), "", dir / "A" / "COPY.MD"},
  };
  // The other file needs a tab of its own first, or choosing it would not be refused as open
  // elsewhere.
  open_file(other);
  TabId id = open_file(own);
  type(id, "typed");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t shown = toasts().size();
    panel->push_answer(c.answer);
    // Calling save_as_panel directly opens the panel although the tab already has a file.
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& cc) { save_as_panel(dd, id, CloseScope::None, *window, cc); });
    cx.drain_until_idle();
    // The extension is replaced and not added to: notes.markdown is suggested as notes.md, because
    // .markdown can be opened but not saved.
    EXPECT_EQ(panel->panels().back().save_options.suggested_name, "notes.md");
    EXPECT_EQ(panel->panels().back().save_options.directory, (dir / "A").string());
    if (c.notice.empty()) {
      EXPECT_EQ(toasts().size(), shown);
    } else {
      ASSERT_EQ(toasts().size(), shown + 1);
      // Only the start is compared, as a notice may end in the system's own error text.
      EXPECT_TRUE(toasts().back().text.starts_with(c.notice)) << toasts().back().text;
    }
    EXPECT_EQ(slurp(other), "other tab");
    if (c.written) {
      EXPECT_EQ(slurp(*c.written), "typed");
      // Save As leaves the old file as it was. The typed text goes to the new file alone, and the
      // tab takes the new name.
      EXPECT_EQ(slurp(own), "mine on disk");
      EXPECT_EQ(*office().find_tab(id)->title, c.written->filename().string());
    }
  }
  // Just one of the cases is a cancelled panel. A panel that failed gets a notice and must not be
  // logged as cancelled.
  EXPECT_EQ(count_logged("office: the save panel was cancelled"), 1u);
}

TEST_F(OfficeLifecycle, SaveAsOntoTheTabsOwnFileSavesInPlaceWithTheOutsideCheck) {
  stdfs::path own = put("own.md", "old");
  TabId id = open_file(own);
  // Both rounds use the same tab. The first saves in place; the second starts from that saved
  // state and finds the file changed from outside.
  for (bool changed_outside : {false, true}) {
    SCOPED_TRACE(changed_outside);
    type(id, changed_outside ? "second, typed" : "first");
    // This text is longer than the "first" saved in the round before, so the change shows in the
    // file's size even if the file time is too coarse to tell.
    if (changed_outside) std::ofstream(own, std::ios::binary) << "theirs, much longer";
    panel->push_answer(PanelAnswer::with_paths({own.string()}));
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& cc) { save_as_panel(dd, id, CloseScope::None, *window, cc); });
    cx.drain_until_idle();
    EXPECT_EQ(slurp(own), changed_outside ? "theirs, much longer" : "first");
    EXPECT_EQ(office().find_tab(id)->session.state(), changed_outside ? orv_files::session::SessionState::ExternalModified
                                                                      : orv_files::session::SessionState::Saved);
  }
  // A tab with a risk never writes its own file, not even through Save As.
  act([&](TestDesk& dd, orv_gui::Context<TestDesk>&) { dd.office.find_tab(id)->risk = Risk::Signed; });
  type(id, "risky");
  // The answer is the tab's own path, which the round before saved in place. With the risk set it
  // is refused, and the disk keeps the outside text.
  panel->push_answer(PanelAnswer::with_paths({own.string()}));
  save(id);
  ASSERT_FALSE(toasts().empty());
  EXPECT_EQ(toasts().back().text, "A conversion writes a new file; pick another name");
  EXPECT_EQ(slurp(own), "theirs, much longer");
}

// Either way the unsaved text has nowhere to go, so the quit must end with the tab still open.
// Neither round queues a panel answer.
TEST_F(OfficeLifecycle, NoStartFolderOrACancelledPanelStopsTheQuit) {
  for (bool no_folder : {true, false}) {
    SCOPED_TRACE(no_folder);
    // Only a missing home leaves no folder to start in.
    documents_at(no_folder ? std::nullopt : std::optional<stdfs::path>(dir / "Documents"), !no_folder);
    TabId id = open_untitled();
    type(id, "unsaved");
    // Requests from the round before are dropped, so the counts below belong to this round alone.
    clear_asked();
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& cc) {
      // The flag is set by hand because the test enters in the middle of a quit, at the point
      // where an unsaved tab is being saved.
      dd.quitting = true;
      save_document(dd, id, CloseScope::Quit, *window, cc);
    });
    cx.drain_until_idle();
    EXPECT_FALSE(d().quitting);
    EXPECT_EQ(asked_matching("quit stopped").size(), 1u);
    // The text "quit stopped" itself matches "quit", so exactly one match means that no separate
    // request to quit was made.
    EXPECT_TRUE(asked_matching("quit").size() == 1u) << "the application must not quit";
    EXPECT_NE(office().find_tab(id), nullptr);
    if (no_folder) {
      ASSERT_FALSE(toasts().empty());
      EXPECT_EQ(toasts().back().text, "The file panel failed: no documents folder");
    }
    close_quietly(id);
  }
}

}  // namespace
}  // namespace orv_office::testing
