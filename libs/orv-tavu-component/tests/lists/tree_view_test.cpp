// The tree and the file tree drawn in a test window: only the rows in view are built, keys move
// the cursor and open nodes, a pending node asks for its children once, a leaf is activated by
// Enter or a double click, a long tree shows the kit's bar, and the file tree reports the path it
// opened.
#include "../primitives/kit_window.hpp"

#include <orv_tavu_component/lists/files/file_tree.hpp>
#include <orv_tavu_component/lists/tree/tree.hpp>

#include <orv_gui/elements/layer_element.hpp>

namespace orv_tavu_component::lists::tree {
namespace {

using orv_gui::AnyElement;

TreeNode tree_leaf(std::string id) { return TreeNode{Leaf{}, id, id, {}, {}, kNoTone}; }

// The fixture plays the tree's owner. It holds the nodes, selection and check marks, hands them to
// a new `Tree` whenever the content is built, and stores what the callbacks report. A test that
// changes a field must settle before the frame shows it.
struct TreeViewTest : testing::KitWindow {
  std::vector<TreeNode> nodes;
  // No callback writes here. Nodes opened by a key are remembered on the tree's side, and this
  // list changes only when a test sets it.
  std::vector<std::string> open;
  std::vector<std::string> selected;
  std::vector<std::string> loads, activated, renamed, dropped;
  bool multiple = false;
  // None means a tree without check marks; an empty list means check marks with nothing checked.
  std::optional<std::vector<std::string>> checked;

  void SetUp() override {
    KitWindow::SetUp();
    // An inactive window holds its frames back; the virtual clock would never let them come.
    window->simulate_active(true);
    // A frame the inactive window put off is still waiting on its timer.
    cx.advance_clock(std::chrono::milliseconds(300));
    std::vector<TreeNode> docs;
    // The three digits matter: `count_prefix` looks for the same padded names. With docs open the
    // tree has 200 leaves and three top-level rows, 203 in all.
    for (int i = 0; i < 200; ++i) docs.push_back(tree_leaf(fmt::format("doc{:03}", i)));
    nodes = {TreeNode{Loaded{std::move(docs)}, "docs", "docs", {}, {}, kNoTone},
             TreeNode{Pending{}, "lazy", "lazy", {}, {}, kNoTone}, tree_leaf("readme")};
    content = [this] {
      Tree tree("t", nodes);
      // The handlers for check marks are added only when a test asks for them, because they change
      // what space does. `std::move` here only picks the builder's overload; `tree` itself is
      // changed and goes on being used below.
      if (checked)
        std::move(tree)
            .checked(*checked)
            .on_check([this](std::vector<std::string> c, orv_gui::Window&, orv_gui::App&) { checked = c; });
      return AnyElement(std::move(tree)
                            .open(open)
                            .on_rename([this](std::string id, std::string text, orv_gui::Window&, orv_gui::App&) {
                              // The report is only recorded. The nodes keep their old names, so a
                              // test must not expect the row to change.
                              renamed.push_back(id + "=" + text);
                            })
                            .on_drop([this](TreeDrag d, std::string target, DropPlace place, orv_gui::Window&, orv_gui::App&) {
                              // The drop is noted but not carried out, so each later drag starts
                              // from the same order of rows.
                              dropped.push_back(fmt::format("{} {} {}", d.id, drop_place_name(place), target));
                            })
                            .selected(selected)
                            .multiple(multiple)
                            .on_select([this](std::vector<std::string> s, orv_gui::Window&, orv_gui::App&) { selected = s; })
                            .on_activate([this](std::string id, orv_gui::Window&, orv_gui::App&) { activated.push_back(id); })
                            .on_load([this](std::string id, orv_gui::Window&, orv_gui::App&) { loads.push_back(id); })
                            .with_style([](orv_gui::StyleRefinement& s) {
                              // A fixed box makes the row counts predictable: 280 px over 28 px
                              // rows is ten.
                              s.width = orv_gui::px(300);
                              s.height = orv_gui::px(280);
                            }));
    };
    settle();
  }
  size_t count_prefix(std::string_view prefix) {
    size_t n = 0;
    // A row that was not built has no element in the frame, so each name found counts as one built
    // row.
    for (int i = 0; i < 200; ++i) n += frame().find(fmt::format("{}{:03}", prefix, i)) != nullptr;
    return n;
  }
};

TEST_F(TreeViewTest, OnlyTheRowsInViewAreBuilt) {
  ASSERT_TRUE(input->focus("t"));
  settle();
  // The cursor starts on the first row, docs, so right opens it.
  key("right");
  ASSERT_NE(frame().find("node-doc000"), nullptr);
  const size_t shown = count_prefix("node-doc");
  EXPECT_GT(shown, 5u);
  EXPECT_LT(shown, 20u) << "280 px hold about ten rows of 28 px, not 200";
}

TEST_F(TreeViewTest, ALongTreeShowsTheKitsBarWhoseThumbScrollsTheRows) {
  ASSERT_TRUE(input->hover("t"));
  settle();
  EXPECT_EQ(frame().find("t/scrollbar-y/thumb"), nullptr) << "three rows fit";
  open = {"docs"};
  settle();
  ASSERT_TRUE(input->hover(orv_gui::PointerAt("t", orv_gui::Point{100, 100})));
  settle();
  const orv_gui::ElementRecord* thumb = frame().find("t/scrollbar-y/thumb");
  ASSERT_NE(thumb, nullptr) << "203 rows of 28 px in 280 px";
  // Copied by value, since the test goes on using these bounds after the next frame.
  const orv_gui::Bounds tree = frame().find("t")->bounds;
  EXPECT_NEAR(thumb->bounds.top(), tree.top(), 0.5f);
  // In proportion the thumb would be 280 * 280 / 5684, about 14 px, which is below the 24 px it
  // may not go under.
  EXPECT_NEAR(thumb->bounds.size.height, 24.0f, 0.5f) << "the shortest thumb: 280 of 5684 px would be less";
  EXPECT_NEAR(thumb->bounds.right(), tree.right() - 3, 0.5f);

  const float x = thumb->bounds.left() + 3;
  // The thumb is grasped 10 px below its top and pulled to 40 px below the tree, further than it
  // can go, so it must stop at the end.
  ASSERT_TRUE(input->drag(orv_gui::Point{x, thumb->bounds.top() + 10}, orv_gui::Point{x, tree.bottom() + 40}, 8));
  settle();
  EXPECT_NE(frame().find("node-doc199"), nullptr) << "dragged to its end, the tree shows its last rows";
  EXPECT_EQ(frame().find("node-doc000"), nullptr);
  // Looked up again, because the earlier record describes the frame before the drag.
  thumb = frame().find("t/scrollbar-y/thumb");
  ASSERT_NE(thumb, nullptr);
  EXPECT_NEAR(thumb->bounds.bottom(), tree.bottom(), 0.5f);
}

TEST_F(TreeViewTest, KeysMoveTheCursorOpenNodesAndActivateLeaves) {
  ASSERT_TRUE(input->focus("t"));
  settle();
  key("down");
  EXPECT_EQ(selected, std::vector<std::string>{"lazy"});
  key("right");
  EXPECT_EQ(loads, std::vector<std::string>{"lazy"}) << "opening a pending node asks for its children";
  EXPECT_EQ(count_logged("tree t: opened lazy"), 1u);
  // The number is the row's index: docs 0, lazy 1, its wait row 2.
  EXPECT_NE(frame().find("waiting-2"), nullptr) << "a wait row stands for the children";
  // Closing and opening again would ask a second time if the tree did not remember the id; the
  // node is still pending, since the fixture never supplies children.
  key("left");
  key("right");
  EXPECT_EQ(loads.size(), 1u) << "asked once per id";
  key("down");
  EXPECT_EQ(selected, std::vector<std::string>{"readme"}) << "the wait row is stepped over";
  key("enter");
  EXPECT_EQ(activated, std::vector<std::string>{"readme"});
  // From readme back to docs, so that the same key is tried on a node with children: it opens and
  // must not be activated.
  key("home");
  key("enter");
  EXPECT_EQ(count_logged("tree t: opened docs"), 1u) << "enter on a node opens it";
  EXPECT_EQ(activated.size(), 1u);
  key("up");
  EXPECT_EQ(selected, std::vector<std::string>{"docs"}) << "up on the first row changes nothing";
}

TEST_F(TreeViewTest, TheCommandKeyIsControl) {
  multiple = true;
  settle();
  ASSERT_TRUE(input->focus("t"));
  settle();
  key("cmd-a");
  EXPECT_TRUE(selected.empty()) << "the Super key belongs to the window manager";
  key("ctrl-a");
  EXPECT_EQ(selected, (std::vector<std::string>{"docs", "lazy", "readme"}));
  // The plain click cuts the selection down to readme, and the control click then adds docs. The
  // result is in row order, not in the order of the clicks.
  ASSERT_TRUE(input->click("node-readme", 1));
  ASSERT_TRUE(input->click("node-docs", 1, {orv_gui::MouseButton::Left, {.control = true}}));
  settle();
  EXPECT_EQ(selected, (std::vector<std::string>{"docs", "readme"})) << "a control click toggles";
}

TEST_F(TreeViewTest, SpaceAndTheBoxCheckLeavesWithoutTouchingTheSelection) {
  // From none to an empty list: this turns the check marks on.
  checked = std::vector<std::string>{};
  settle();
  ASSERT_TRUE(input->focus("t"));
  settle();
  // Moves to readme and selects it, which gives the later checks a selection that could be
  // disturbed.
  key("end");
  const std::vector<std::string> before = selected;
  key("space");
  EXPECT_EQ(*checked, std::vector<std::string>{"readme"});
  EXPECT_EQ(selected, before) << "with check marks, space checks and leaves the selection";
  ASSERT_TRUE(input->mouse_down("check-docs"));
  ASSERT_TRUE(input->mouse_up("check-docs"));
  settle();
  // The 200 leaves of docs join readme, checked before. The folder's own id is not in the list,
  // and docs need not be open.
  EXPECT_EQ(checked->size(), 201u) << "a folder's box checks all its leaves";
  EXPECT_EQ(selected, before);
}

TEST_F(TreeViewTest, F2RenamesInPlaceAndEscapeCancels) {
  keys::bind_input_keys(cx.app());
  ASSERT_TRUE(input->focus("t"));
  settle();
  key("end");
  key("f2");
  ASSERT_NE(frame().find("rename"), nullptr) << "the row shows the field instead of its label";
  // Up would move the selection to lazy if the tree still got the key.
  key("up");
  EXPECT_EQ(selected, std::vector<std::string>{"readme"}) << "keys do not reach the tree while renaming";
  key("escape");
  EXPECT_EQ(frame().find("rename"), nullptr);
  EXPECT_TRUE(renamed.empty()) << "escape keeps nothing";
  EXPECT_NE(frame().find("cursor"), nullptr) << "the tree has the focus back: its cursor ring shows";
  key("f2");
  // The field starts with the old name and the typing goes in after it, hence "readme-new".
  input->type_text("-new");
  key("enter");
  EXPECT_EQ(renamed, std::vector<std::string>{"readme=readme-new"});
  EXPECT_EQ(frame().find("rename"), nullptr);
}

TEST_F(TreeViewTest, ADroppedRowIsReportedWithItsPlace) {
  // Over the lower quarter of a folder row, below its middle half.
  ASSERT_TRUE(input->drag("node-readme", orv_gui::PointerAt("node-docs", orv_gui::Point{40, 26})));
  settle();
  // The point is 26 px down a 28 px row, about 0.93 of its height and so past the 0.75 where After
  // begins.
  EXPECT_EQ(dropped, std::vector<std::string>{"readme After docs"});
  EXPECT_EQ(count_logged("tree: readme dropped After docs"), 1u);
  // Now 14 px of 28, exactly half way down.
  ASSERT_TRUE(input->drag("node-readme", orv_gui::PointerAt("node-docs", orv_gui::Point{40, 14})));
  settle();
  EXPECT_EQ(dropped.back(), "readme Inside docs") << "the middle half of a folder row";
  ASSERT_TRUE(input->drag("node-docs", orv_gui::PointerAt("node-docs", orv_gui::Point{80, 14})));
  settle();
  // The two earlier drops are still counted; the third added none.
  EXPECT_EQ(dropped.size(), 2u) << "a row dropped on itself reports nothing";
  EXPECT_EQ(frame().find("drop-line"), nullptr) << "and leaves no mark";
}

TEST_F(TreeViewTest, ADoubleClickActivatesALeafAfterSelectingIt) {
  // A double click arrives as two clicks with counts 1 and 2. The first selects, the second
  // activates, and the leaf must be reported once, not twice.
  ASSERT_TRUE(input->click("node-readme", 1));
  ASSERT_TRUE(input->click("node-readme", 2));
  settle();
  EXPECT_EQ(selected, std::vector<std::string>{"readme"});
  EXPECT_EQ(activated, std::vector<std::string>{"readme"});
}

// Shares only the window's preparation; each test builds its own file tree, since the paths and
// handlers differ.
struct FileTreeViewTest : testing::KitWindow {
  void SetUp() override {
    KitWindow::SetUp();
    // Needed for the same reason as in `TreeViewTest`: without it the frames would be held back.
    window->simulate_active(true);
    // A frame the inactive window put off is still waiting on its timer.
    cx.advance_clock(std::chrono::milliseconds(300));
  }
};

TEST_F(FileTreeViewTest, ActivatingAFileReportsItsPath) {
  std::vector<std::string> opened;
  content = [&] {
    // The folders are not given separately: they come from the paths, and a node's id is its whole
    // path, as in "node-notes/a.md".
    return AnyElement(files::FileTree("files", {"notes/plan.md", "notes/a.md", "top.md"})
                          .on_open([&](std::string p, orv_gui::Window&, orv_gui::App&) { opened.push_back(p); }));
  };
  settle();
  ASSERT_NE(frame().find("node-notes/a.md"), nullptr) << "top-level folders start open";
  ASSERT_TRUE(input->click("node-notes/plan.md", 1));
  ASSERT_TRUE(input->click("node-notes/plan.md", 2));
  settle();
  EXPECT_EQ(opened, std::vector<std::string>{"notes/plan.md"});
  EXPECT_EQ(count_logged("file tree files: opened notes/plan.md"), 1u);
  // The same two clicks on a folder, to show that the path is reported for files alone.
  ASSERT_TRUE(input->click("node-notes", 1));
  ASSERT_TRUE(input->click("node-notes", 2));
  settle();
  EXPECT_EQ(opened.size(), 1u) << "a folder is never opened as a file";
}

TEST_F(FileTreeViewTest, TypingInTheSearchFieldNarrowsTheTreeAndOpensItsFolders) {
  theme::Theme::global_mut(cx.app()).ui_font = "DejaVu Sans";
  content = [&] {
    return AnyElement(files::FileTree("files", {"notes/deep/plan.md", "notes/a.md", "top.md"}).with_style([](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::px(300);
      s.height = orv_gui::px(280);
    }));
  };
  settle();
  // notes is open but notes/deep is not, so plan.md has no row before the search.
  EXPECT_EQ(frame().find("node-notes/deep/plan.md"), nullptr) << "only the top-level folders start open";
  // The field is found by its place under the search element, so the test does not depend on its
  // exact id. If several elements fit, the last one is used.
  std::string field;
  for (const auto& r : frame().elements)
    if (r.path.find("search/") != std::string::npos && r.id.find("input") != std::string::npos) field = r.id;
  ASSERT_TRUE(input->click(field));
  input->type_text("plan");
  settle();
  // Both notes and notes/deep must open for this row to exist. The other two files do not contain
  // "plan" and lose their rows, even a.md, whose folder is open.
  EXPECT_NE(frame().find("node-notes/deep/plan.md"), nullptr) << "every folder on the way to a match opens";
  EXPECT_EQ(frame().find("node-notes/a.md"), nullptr);
  EXPECT_EQ(frame().find("node-top.md"), nullptr);
}

}  // namespace
}  // namespace orv_tavu_component::lists::tree
