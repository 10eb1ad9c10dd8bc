// A tab's upkeep after each change, in a window of the framework's test mode: the watch follows
// the folders of the open files, the recent list and the opened folder follow a renamed file, and
// a spot left for a file that was not open yet is shown once its tab is there, and the find bar's
// hits follow the text.
#include "../desk/desk_fixture.hpp"

#include <orv_office/close.hpp>

#include <orv_tavu_component/editor/code_editor.hpp>

namespace orv_zivu::test {
namespace {

class Upkeep : public DeskTest {
 protected:
  const std::vector<fs::path>& watched() { return w->state().outside_book.watched; }
  const void* watcher() { return w->state().outside_book.watcher.get(); }
  desk::TabId id_of(const std::string& name) {
    for (const auto& t : w->state().office.tabs)
      if (*t.title == name) return t.id;
    ADD_FAILURE() << name << " is in no tab";
    return 0;
  }
  // The upkeep the view's change notice runs, for the tab with that title.
  void upkeep(const std::string& name) {
    const desk::TabId id = id_of(name);
    w->update([&](Desk& d, Desk::Cx& dc) { d.sync_tab(id, d.office.find_tab(id)->view, dc); });
  }
  // Renames the active tab's file through the rename dialog and waits for the tab to follow.
  void rename_to(const std::string& name) {
    w->update([&](Desk& d, Desk::Cx& dc) { d.start_rename(*d.window, dc); });
    w->update([&](Desk& d, Desk::Cx& dc) {
      d.rename_field->update(dc, [&](auto& f, auto& fc) { f.set_text(name, fc); });
      d.apply_rename(dc);
    });
    ASSERT_TRUE(settle_until([&] { return *tab()->title == name; }));
  }
  void close(const std::string& name) {
    const desk::TabId id = id_of(name);
    w->update([&](Desk& d, Desk::Cx& dc) { orv_office::close_tab_now(d, id, *d.window, dc); });
  }
};

TEST_F(Upkeep, TheWatchFollowsTheFoldersOfTheOpenFiles) {
  open_file(write("a/one.md", "One.\n"));
  open_file(write("b/two.md", "Two.\n"));
  open_file(write("a/three.md", "Three.\n"));
  ASSERT_EQ(watched(), (std::vector<fs::path>{root_ / "a", root_ / "b"}));
  const void* both = watcher();
  ASSERT_NE(both, nullptr);
  // Another file of a folder still watched leaves the watcher as it is.
  close("three.md");
  upkeep("one.md");
  EXPECT_EQ(watched(), (std::vector<fs::path>{root_ / "a", root_ / "b"}));
  EXPECT_EQ(watcher(), both);
  close("two.md");
  upkeep("one.md");
  EXPECT_EQ(watched(), (std::vector<fs::path>{root_ / "a"}));
  // With no file left, the upkeep of an untitled tab drops the watch and starts none.
  close("one.md");
  w->update([&](Desk& d, Desk::Cx& dc) { d.new_document(*d.window, dc); });
  upkeep("Untitled 1");
  EXPECT_TRUE(watched().empty());
  EXPECT_EQ(watcher(), nullptr);
}

TEST_F(Upkeep, TheRecentListFollowsARenamedFile) {
  const fs::path old_name = write("notes/old.md", "Text.\n");
  const fs::path other = write("notes/other.md", "Other.\n");
  open_file(other);
  open_file(old_name);
  ASSERT_EQ(w->state().recent, (std::vector<std::string>{old_name.string(), other.string()}));
  ASSERT_NO_FATAL_FAILURE(rename_to("new.md"));
  // The old name leaves the list in memory and on disk; the new one comes first.
  const fs::path new_name = root_ / "notes/new.md";
  EXPECT_EQ(w->state().recent, (std::vector<std::string>{new_name.string(), other.string()}));
  const std::string kept = file_text(root_ / "app" / "recent.json");
  EXPECT_EQ(kept.find("old.md"), std::string::npos) << kept;
  EXPECT_NE(kept.find("new.md"), std::string::npos) << kept;
}

TEST_F(Upkeep, ARenameListsTheOpenedFolderAgain) {
  const fs::path doc = write("notes/old.md", "Text.\n");
  open_file(doc);
  w->update([&](Desk& d, Desk::Cx& dc) { d.list_folder(doc.parent_path(), dc); });
  ASSERT_TRUE(settle_until([&] { return w->state().opened_folder().has_value(); }));
  const size_t listed = count("zivu: opens folder ");
  ASSERT_NO_FATAL_FAILURE(rename_to("new.md"));
  EXPECT_EQ(count("zivu: opens folder "), listed + 1);
}

TEST_F(Upkeep, ASpotLeftForAFileNotYetOpenIsShownOnceItsTabIsThere) {
  std::string text;
  // Paragraphs two lines apart: the spot's line starts a block of the visual mode.
  for (int i = 0; i < 150; ++i) text += "Paragraph " + std::to_string(i) + ".\n\n";
  const fs::path doc = write("long.md", text);
  const fs::path other = write("other.md", "Other.\n");
  open_file(other);
  w->update([&](Desk& d, Desk::Cx& dc) { d.open_at(std::nullopt, doc, 200, 3, dc); });
  ASSERT_TRUE(settle_until([&] { return tab() && *tab()->title == "long.md"; }));
  auto caret = [&] { return view().document().read(cx.app()).caret_place(cx.app()); };
  ASSERT_TRUE(settle_until([&] { return caret().line == 200; })) << caret().line;
  EXPECT_EQ(caret().column, 3u);
  EXPECT_TRUE(settle_until([&] { return view().document().read(cx.app()).top_line(cx.app()) == 200; }))
      << view().document().read(cx.app()).top_line(cx.app());
  // The spot was taken: the file opened again elsewhere gets none.
  w->update([&](Desk& d, Desk::Cx&) { EXPECT_FALSE(d.take_pending_spot(fs::canonical(doc)).has_value()); });
}

TEST_F(Upkeep, TheFindBarsHitsFollowATextThatChangedUnderIt) {
  open_text("one two one\n", view::kSource);
  dispatch(office::FindReplace{});
  type("one");
  auto hits = [&] { return view().document().read(cx.app()).source.read(cx.app()).backgrounds().size(); };
  ASSERT_EQ(hits(), 2u);
  // The text changes by another road than the bar's (here the disk's version put in as an edit).
  const desk::TabId id = tab()->id;
  w->update([&](Desk& d, Desk::Cx& dc) { d.disk_put_text(id, "one one one one\n", dc); });
  EXPECT_TRUE(settle_until([&] { return hits() == 4u; })) << hits();
}

}  // namespace
}  // namespace orv_zivu::test
