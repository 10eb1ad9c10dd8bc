// The desk's dialogs and panels and the handlers that open them: the refusal texts, the rename
// hint and dialog, the export panel, the unsaved-changes question, saving, and the open panel.
#include "desk_fixture.hpp"

#include <algorithm>

#include <orv_zivu/export/flow.hpp>

#include <orv_ui/i18n/i18n.hpp>

namespace orv_zivu::test {
namespace {

// Walks codes 0 to 18 through refusal_key and the English catalogue, so a key without an entry or
// two swapped codes show up as a wrong text.
TEST(RefusalNotices, EveryCodeHasItsOwnText) {
  orv_gui::TestAppContext cx;
  // The catalogue has to be installed before the first lookup, since the texts are read through
  // the app.
  orv_ui::i18n::install_catalogue("en-US", cx.app());
  const std::vector<std::pair<std::uint8_t, std::string>> cases = {
      {0, "Put the caret in a table first"},
      {1, "A table keeps its head row and one column"},
      {2, "This cell is past the head's columns"},
      {3, "This table's lines differ in quote or list marks; edit it as text"},
      {4, "Nothing lies past this row or column that way"},
      {5, "Preview is read-only; switch to visual or source to edit"},
      {6, "This does not work inside code"},
      {7, "This does not work inside math"},
      {8, "This does not work inside HTML"},
      {9, "This does not work inside front matter"},
      {10, "Put the caret in a paragraph, heading or cell first"},
      {11, "This does not work inside a table"},
      {12, "Put the caret on a picture first"},
      {13, "The file has front matter already"},
      {14, "The selection crosses a block, a link or another format"},
      {15, "The file is too long to read; edit it as source"},
      {16, "The last edit is still being read"},
      {17, "The text changed before the edit was ready; try again"},
      {18, "This would change how the text reads, so nothing changed"},
  };
  for (const auto& [code, english] : cases)
    EXPECT_EQ(*orv_ui::i18n::text(cx.app(), desk::refusal_key(code)), english) << int(code);
  orv_ui::i18n::install_catalogue("zh-CN", cx.app());
  // Checks just that the text changes with the language, which leaves the translation free to be
  // reworded.
  EXPECT_NE(*orv_ui::i18n::text(cx.app(), desk::refusal_key(0)), cases[0].second);
}

// The hint ignores surrounding spaces and the case of the extension. A bad name is reported ahead
// of a wrong format: "." and ".." lack a valid extension too, yet get the "bad" hint. ".md" has
// nothing before its extension and counts as a format problem.
TEST(RenameHint, NamesWithSlashesDotsOrAnotherExtensionAreHinted) {
  // The entry with a zero byte passes its length of 6 explicitly; built from the bare literal, the
  // string would stop at the zero and become "a", which gets the other hint.
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
      {"notes.md", std::nullopt},
      {"  notes.MD  ", std::nullopt},
      {"notes.Markdown", std::nullopt},
      {"notes.txt", "zivu.rename.format"},
      {"notes", "zivu.rename.format"},
      {".md", "zivu.rename.format"},
      {"a/b.md", "zivu.rename.bad"},
      {"a\\b.md", "zivu.rename.bad"},
      {"..", "zivu.rename.bad"},
      {".", "zivu.rename.bad"},
      {"   ", "zivu.rename.bad"},
      {std::string("a\0b.md", 6), "zivu.rename.bad"},
  };
  for (const auto& [name, hint] : cases) EXPECT_EQ(desk::rename_hint(name), hint) << name;
}

TEST_F(DeskTest, RenameOpensAFreshFieldEachTimeAndNothingWithoutADocument) {
  // Without a document the command is silent: no field, no dialog and no notice, unlike Export,
  // which says why it does nothing.
  dispatch(office::Rename{});
  EXPECT_FALSE(w->state().rename_field.has_value());
  EXPECT_EQ(find("zivu-rename"), nullptr);
  EXPECT_TRUE(w->notices().empty());

  open_text("Words.\n");
  dispatch(office::Rename{});
  ASSERT_TRUE(w->state().rename_field.has_value());
  // The id is copied now because the next Rename replaces the field, and comparing ids is how the
  // test tells a new field from a reused one with the same text.
  const auto first = w->state().rename_field->entity_id();
  EXPECT_EQ(w->state().rename_field->read(cx.app()).text(), "doc.md");
  EXPECT_NE(find("zivu-rename"), nullptr);
  dispatch(office::Rename{});
  EXPECT_NE(w->state().rename_field->entity_id(), first);
  EXPECT_EQ(w->state().rename_field->read(cx.app()).text(), "doc.md");

  // A name of another format is hinted and refused; a good one renames the file in its folder.
  w->update([&](Desk& d, Desk::Cx& dc) {
    // Sets the text without applying it, so the hint is checked while the dialog is still open.
    d.rename_field->update(dc, [](auto& f, auto& fc) { f.set_text("notes.txt", fc); });
    dc.notify();
  });
  EXPECT_NE(text_of("zivu-rename-hint").find("The name must end in .md, .markdown"), std::string::npos)
      << text_of("zivu-rename-hint");
  w->update([&](Desk& d, Desk::Cx& dc) {
    d.rename_field->update(dc, [](auto& f, auto& fc) { f.set_text("notes.md", fc); });
    // Applying a good name clears the field, which closes the dialog, and moves the file on disk;
    // the title bar then follows the new name.
    d.apply_rename(dc);
  });
  EXPECT_FALSE(w->state().rename_field.has_value());
  EXPECT_TRUE(fs::exists(root_ / "notes.md"));
  EXPECT_FALSE(fs::exists(root_ / "doc.md"));
  EXPECT_EQ(text_of("titlebar"), "notes.md");
}

TEST_F(DeskTest, ExportOpensThePanelOnHtmlWhateverWasChosenLast) {
  dispatch(office::Export{});
  EXPECT_EQ(w->notices(), std::vector<std::string>{"No open document"});
  open_text("Words.\n");
  dispatch(office::Export{});
  ASSERT_TRUE(w->state().export_panel.has_value());
  EXPECT_EQ(w->state().export_panel->format, exporting::ExportFormat::Page);
  // The panel holds the view of the active tab, so the export works on the document that was in
  // front when it opened.
  EXPECT_EQ(w->state().export_panel->view.entity_id(), tab()->view.entity_id());
  ASSERT_NE(find("zivu-export"), nullptr);
  // Moves the choice away from the default, so that reopening the panel below can prove the format
  // starts over instead of being remembered.
  w->update([&](Desk& d, Desk::Cx& dc) { exporting::choose_export_format(d, 2, dc); });
  EXPECT_EQ(w->state().export_panel->format, exporting::ExportFormat::Pdf);
  // Escape dismisses the panel, which closes it.
  orv_gui::SyntheticInput input(*w->window);
  // Goes through the window's real key handling, so it also covers the route from the key to the
  // state being cleared.
  ASSERT_TRUE(input.key("escape").has_value());
  w->settle();
  EXPECT_FALSE(w->state().export_panel.has_value());
  EXPECT_EQ(find("zivu-export"), nullptr);
  dispatch(office::Export{});
  EXPECT_EQ(w->state().export_panel->format, exporting::ExportFormat::Page);
}

TEST_F(DeskTest, SavingWritesTheFileAndClosingAnEditedTabAsksFirst) {
  // Written with CR LF on purpose, for the comparison of bytes at the end.
  const fs::path file = write("doc.md", "Words.\r\n");
  open_file(file);
  // In source mode the typed characters go straight into the file's text; the caret stands at the
  // start, so "More " ends up before "Words.".
  dispatch(zivu::SourceMode{});
  orv_gui::SyntheticInput input(*w->window, w->clipboard);
  input.type_text("More ");
  w->settle();
  // The tab has an unsaved edit, so closing raises the question and the tab stays until it is
  // answered.
  dispatch(office::CloseTab{});
  ASSERT_NE(find("office-unsaved"), nullptr);
  EXPECT_NE(text_of("office-unsaved").find("Save changes to doc.md?"), std::string::npos);
  EXPECT_EQ(w->state().office.tabs.size(), 1u);
  // Cancel removes the question and keeps both the tab and its edit, which leaves the Save below
  // something to write.
  w->update([&](Desk& d, Desk::Cx& dc) { d.press_dialog("office-dialog-cancel", *d.window, dc); });
  EXPECT_EQ(find("office-unsaved"), nullptr);
  dispatch(office::Save{});
  // Saving finishes after the dispatch returns, so the file may be read only once the status bar
  // says so.
  ASSERT_TRUE(settle_until([&] { return text_of("zivu-state").find("Saved") != std::string::npos; }))
      << text_of("zivu-state");
  // Binary mode keeps the line ends as they are on disk; a text mode that translates them could
  // hide a lost CR.
  std::ifstream in(file, std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file keeps its CR LF line ends.
  EXPECT_EQ(saved, "More Words.\r\n");
  // With nothing left unsaved the same command closes the tab without asking.
  dispatch(office::CloseTab{});
  ASSERT_TRUE(settle_until([&] { return w->state().office.tabs.empty(); }));
  EXPECT_NE(find("zivu-empty"), nullptr);
}

TEST_F(DeskTest, TheOpenPanelOpensItsPathsInOrderAndACancelShowsNothing) {
  // The answer is queued before the command runs, because the fake desktop hands it out when the
  // panel is requested.
  w->desktop->push_answer(orv_gui::PanelAnswer::cancelled());
  dispatch(office::Open{});
  // A cancel leaves no notice and no tab, so the log line is what tells the test that the answer
  // has been handled.
  ASSERT_TRUE(settle_until([&] { return count("zivu: the open panel was cancelled") == 1; }));
  EXPECT_TRUE(w->notices().empty());
  EXPECT_TRUE(w->state().office.tabs.empty());

  const std::vector<std::string> paths = {write("a.md", "A\n").string(), write("b.md", "B\n").string(),
                                          write("c.md", "C\n").string()};
  w->desktop->push_answer(orv_gui::PanelAnswer::with_paths(paths));
  dispatch(office::Open{});
  ASSERT_TRUE(settle_until([&] { return w->state().office.tabs.size() == 3; }));
  std::vector<std::string> names;
  for (const auto& t : w->state().office.tabs) names.push_back(*t.title);
  EXPECT_EQ(names, (std::vector<std::string>{"a.md", "b.md", "c.md"}));
  // Each tab's first upkeep puts its file first, so the three lead the recent list in the order
  // their opens ended.
  const std::vector<std::string>& recent = w->state().recent;
  ASSERT_GE(recent.size(), 3u);
  // Sorting a copy drops the order, which depends on when each open ended. The expected paths
  // share a folder and are listed as a, b, c, so they are sorted already.
  std::vector<std::string> leading(recent.begin(), recent.begin() + 3);
  std::sort(leading.begin(), leading.end());
  EXPECT_EQ(leading, paths);

  // A failed panel, unlike a cancelled one, is reported to the user together with the desktop's
  // reason.
  w->desktop->push_answer(orv_gui::PanelAnswer::failed("no portal"));
  dispatch(office::Open{});
  ASSERT_TRUE(settle_until([&] { return !w->notices().empty(); }));
  EXPECT_EQ(w->notices().back(), "The file panel failed: no portal");
}

TEST_F(DeskTest, ANewDocumentOpensWithoutATabAndIsNamedUntitled) {
  dispatch(office::New{});
  ASSERT_TRUE(settle_until([&] { return tab() != nullptr; }));
  EXPECT_EQ(*tab()->title, "Untitled 1");
  // The document has a working file under the app folder but no path of its own, and that is why
  // Save has to ask for a place.
  EXPECT_FALSE(tab()->session.path().has_value());
  EXPECT_TRUE(fs::exists(root_ / "app" / "work" / "doc-0" / "untitled.md"));
  // Saving an untitled document asks where, starting in the documents folder.
  const fs::path documents = documents_folder();
  dispatch(office::Save{});
  // No answer is queued here; the test inspects the request the panel received and does not carry
  // the save through.
  ASSERT_TRUE(settle_until([&] { return !w->desktop->panels().empty(); }));
  EXPECT_TRUE(w->desktop->panels()[0].save);
  EXPECT_EQ(w->desktop->panels()[0].save_options.directory, documents.string());
  // The suggestion is the tab's title with ".md" added, so "Untitled 1" becomes "Untitled 1.md"
  // although the working file is called untitled.md.
  EXPECT_EQ(w->desktop->panels()[0].save_options.suggested_name, "Untitled 1.md");
}

}  // namespace
}  // namespace orv_zivu::test
