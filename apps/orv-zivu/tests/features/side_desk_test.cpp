// The side pane in the editor window itself: the recent list and the search results walked with
// the keyboard (arrows, Enter opens, type-ahead), and the folder's file list marked from one Git
// query of a real repository.
#include "../desk/desk_fixture.hpp"
#include "feature_support.hpp"

namespace orv_zivu::test {
namespace {

class SideInTheWindow : public DeskTest {
 protected:
  void key(std::string_view k) {
    orv_gui::SyntheticInput input(*w->window);
    ASSERT_TRUE(input.key(k)) << k;
    w->settle();
  }
  std::string active_name() {
    const desk::OfficeTab* t = tab();
    return t && t->session.path() ? t->session.path()->filename().string() : "(none)";
  }
  std::size_t tabs() { return w->state().office.tabs.size(); }
};

TEST_F(SideInTheWindow, TheRecentListIsWalkedWithTheKeys) {
  for (const char* name : {"alpha.md", "beta.md", "gamma.md"}) {
    const fs::path p = write(std::string("docs/") + name, std::string("# ") + name + "\n");
    w->update([&](Desk& d, Desk::Cx& dc) { d.remember_file(p, dc); });
    w->settle();
  }
  ASSERT_EQ(tabs(), 0u);
  // Newest first, each row with its folder under the name.
  ASSERT_NE(find("zivu-recent"), nullptr);
  const std::string folder = fs::canonical(root_ / "docs").string();
  EXPECT_EQ(text_of("zivu-recent-row:" + folder + "/gamma.md"), "gamma.md\n" + folder);

  // A press on the list's title gives it the keys without opening anything; an opened file takes
  // them into its tab.
  auto focus_list = [&] {
    const orv_gui::ElementRecord* title = nullptr;
    for (const auto* r : w->window->last_frame().find_all("title"))
      if (r->path.find("zivu-recent/") != std::string::npos) title = r;
    ASSERT_NE(title, nullptr);
    orv_gui::SyntheticInput input(*w->window);
    ASSERT_TRUE(input.click(orv_gui::Point{title->bounds.origin.x + 4, title->bounds.origin.y + title->bounds.size.height / 2})
                    .has_value());
    w->settle();
  };
  focus_list();
  key("down");
  EXPECT_EQ(tabs(), 0u) << "walking the rows opens nothing";
  key("enter");
  EXPECT_EQ(active_name(), "beta.md");
  focus_list();
  key("end");
  key("down");  // the last row stays the last
  key("enter");
  EXPECT_EQ(active_name(), "alpha.md");
  // A letter after a pause moves to the next row whose name starts with it.
  focus_list();
  key("g");
  key("enter");
  EXPECT_EQ(active_name(), "gamma.md");
  EXPECT_EQ(tabs(), 3u);
  // A click opens its row too.
  press("zivu-recent-row:" + folder + "/beta.md");
  EXPECT_EQ(active_name(), "beta.md");
  EXPECT_EQ(count("selectable list zivu-recent: activated " + folder + "/beta.md"), 2u);
}

TEST_F(SideInTheWindow, SearchResultsAreWalkedWithTheKeys) {
  open_text("one cat\ntwo\nthree cats\nfour\nfive Cat\n", view::kSource);
  press("segment:2");  // the Search pane
  ASSERT_NE(find("zivu-search"), nullptr);
  press("zivu-search");
  type("cat");
  key("enter");
  ASSERT_TRUE(settle_until([&] { return find("zivu-hits-row:2") != nullptr; }));
  EXPECT_EQ(count("zivu: searches 1 files"), 1u);

  auto caret = [&] { return view().document().read(cx.app()).source.read(cx.app()).cursors().back().start(); };
  const std::string doc = text();
  press("zivu-hits-row:0");
  EXPECT_EQ(caret(), doc.find("cat"));
  key("down");
  key("enter");
  EXPECT_EQ(caret(), doc.find("cats")) << "Enter moves to the hit under the cursor";
  key("end");
  key("enter");
  EXPECT_EQ(caret(), doc.find("Cat"));
}

class SideMarksInTheWindow : public SideInTheWindow {
 protected:
  void SetUp() override {
    SideInTheWindow::SetUp();
    git_ = features::testing::system_git();
    if (!git_) GTEST_SKIP() << "no git program on PATH";
    sandbox_.emplace(home_, *git_);
  }
  void git(const fs::path& repo, std::vector<std::string> args) { ASSERT_TRUE(features::testing::run_git(*git_, repo, args)); }
  std::optional<fs::path> git_;
  features::testing::TempDir home_;
  std::optional<features::testing::GitSandbox> sandbox_;
};

TEST_F(SideMarksInTheWindow, EveryFileOfTheFolderShowsItsMark) {
  const fs::path repo = home_ / "notes";
  for (const char* name : {"kept.md", "edited.md", "old.md"}) features::testing::write_file(repo / name, std::string(name) + " text\n");
  git(repo, {"init", "-q"});
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "first"});
  features::testing::write_file(repo / "edited.md", "changed\n");
  git(repo, {"mv", "old.md", "moved.md"});
  features::testing::write_file(repo / "added.md", "new\n");
  git(repo, {"add", "added.md"});
  features::testing::write_file(repo / "loose.md", "untracked\n");

  w->update([&](Desk& d, Desk::Cx& dc) { d.open_place(repo, dc); });
  ASSERT_TRUE(settle_until([&] { return find("zivu-files") != nullptr && text_of("node-loose.md") == "loose.md\nU"; }))
      << text_of("zivu-files");
  struct Row {
    const char* name;
    const char* shown;
  };
  for (const Row& r : {Row{"kept.md", "kept.md"}, Row{"edited.md", "edited.md\nM"}, Row{"moved.md", "moved.md\nR"},
                       Row{"added.md", "added.md\nA"}, Row{"loose.md", "loose.md\nU"}})
    EXPECT_EQ(text_of(std::string("node-") + r.name), r.shown) << r.name;

  // Committing everything takes the marks away at the next refresh.
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "second"});
  w->update([&](Desk& d, Desk::Cx& dc) { d.refresh_git(dc); });
  ASSERT_TRUE(settle_until([&] { return text_of("node-loose.md") == "loose.md"; }));
  EXPECT_EQ(text_of("node-edited.md"), "edited.md");
}

}  // namespace
}  // namespace orv_zivu::test
