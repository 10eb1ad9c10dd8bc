// A tab's upkeep after each change, in a window of the framework's test mode: the watch follows
// the folders of the open files, the recent list follows where a tab's file lies, and a spot left
// for a file that was not open yet is shown once its tab is there.
#include "../desk/desk_fixture.hpp"

#include <orv_office/close.hpp>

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

}  // namespace
}  // namespace orv_zivu::test
