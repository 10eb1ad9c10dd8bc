// The tree's pure rules: flattening, selection over displayed rows, check marks on leaves, cursor
// keys and drop bands, each as a table over one small tree.
#include <orv_tavu_component/lists/tree/model.hpp>

#include <gtest/gtest.h>

namespace orv_tavu_component::lists::tree {
namespace {

TreeNode leaf(std::string id) { return TreeNode{Leaf{}, id, id, {}, {}, kNoTone}; }
// A folder with no children is still a node, unlike a leaf: it can be opened and has no check mark
// of its own to give.
TreeNode folder(std::string id, std::vector<TreeNode> kids) {
  return TreeNode{Loaded{std::move(kids)}, id, id, {}, {}, kNoTone};
}
// A node whose children are not known yet; opened, it shows one wait row in their place.
TreeNode pending(std::string id) { return TreeNode{Pending{}, id, id, {}, {}, kNoTone}; }

// docs/{a, sub/{b, c}, empty/}, lazy (pending), readme.
std::vector<TreeNode> sample() {
  return {folder("docs", {leaf("a"), folder("sub", {leaf("b"), leaf("c")}), folder("empty", {})}), pending("lazy"),
          leaf("readme")};
}
// Leaves out "empty", which must stay closed, and names the leaf "readme", whose entry must have
// no effect.
const std::unordered_set<std::string> kAllOpen = {"docs", "sub", "lazy", "readme"};

TEST(TreeFlatten, OpenNodesShowTheirChildrenAndPendingOnesAWaitRow) {
  std::vector<TreeRow> rows = flatten(sample(), kAllOpen);
  // The positions in this list are the indices used by the tests below: docs 0, a 1, sub 2, b 3, c
  // 4, empty 5, lazy 6, the wait row 7 with its empty id, readme 8.
  EXPECT_EQ(row_ids(rows), (std::vector<std::string>{"docs", "a", "sub", "b", "c", "empty", "lazy", "", "readme"}));
  const std::vector<std::size_t> depths = {0, 1, 1, 2, 2, 1, 0, 1, 0};
  // Parents are row indices, not ids: b in row 3 has parent 2, which is sub, and the wait row has
  // parent 6, which is lazy.
  const std::vector<std::optional<std::size_t>> parents = {std::nullopt, 0, 0, 2, 2, 0, std::nullopt, 6, std::nullopt};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(row_depth(rows[i]), depths[i]) << i;
    EXPECT_EQ(row_parent(rows[i]), parents[i]) << i;
  }
  EXPECT_TRUE(is_wait(rows[7]));
  EXPECT_TRUE(std::get<NodeRow>(rows[0]).open);
  EXPECT_FALSE(std::get<NodeRow>(rows[5]).open) << "not in the open set";
  EXPECT_FALSE(std::get<NodeRow>(rows[8]).open) << "an open id of a leaf opens nothing";
  EXPECT_FALSE(std::get<NodeRow>(rows[8]).is_node);

  EXPECT_EQ(row_ids(flatten(sample(), {})), (std::vector<std::string>{"docs", "lazy", "readme"}));
  EXPECT_EQ(row_ids(flatten(sample(), {"sub"})), (std::vector<std::string>{"docs", "lazy", "readme"}))
      << "nodes below a closed node make no rows";
  EXPECT_TRUE(flatten({}, kAllOpen).empty());
}

TEST(TreeSelect, KindsOverTheDisplayedRows) {
  // `select` sees only the displayed ids, so ranges, select-all and the dropping of hidden ids all
  // follow from this list.
  const std::vector<std::string> ids = row_ids(flatten(sample(), kAllOpen));
  struct Case {
    const char* what;
    std::vector<std::string> selected;
    std::size_t index;
    SelectKind kind;
    bool multiple;
    std::size_t anchor;
    std::optional<std::vector<std::string>> want;  // none: nothing reported
    std::size_t want_anchor;
  };
  // Toggling the only selected row reports an empty selection, which differs from reporting none.
  // A range keeps its anchor: from 8 up to 5 it takes rows 5, 6 and 8. An anchor of 40 acts as the
  // last row, giving rows 6 to 8 without the wait row, yet is handed back as 40.
  const std::vector<Case> cases = {
      {"replace leaves only the row", {"a", "b"}, 3, SelectKind::Replace, true, 0, {{"b"}}, 3},
      {"toggle adds", {"a"}, 3, SelectKind::Toggle, true, 0, {{"a", "b"}}, 3},
      {"toggle the only selected row", {"b"}, 3, SelectKind::Toggle, true, 0, {{}}, 3},
      {"toggle drops hidden ids", {"gone", "a"}, 4, SelectKind::Toggle, true, 0, {{"a", "c"}}, 4},
      {"range upwards skips the wait row", {}, 5, SelectKind::Range, true, 8, {{"empty", "lazy", "readme"}}, 8},
      {"range from an anchor past the rows", {}, 6, SelectKind::Range, true, 40, {{"lazy", "readme"}}, 40},
      {"all", {}, 2, SelectKind::All, true, 0, {{"docs", "a", "sub", "b", "c", "empty", "lazy", "readme"}}, 2},
      {"single: toggle acts as replace", {"a"}, 3, SelectKind::Toggle, false, 0, {{"b"}}, 3},
      {"single: range acts as replace", {}, 3, SelectKind::Range, false, 0, {{"b"}}, 3},
      {"single: all does nothing", {"a"}, 3, SelectKind::All, false, 0, std::nullopt, 0},
      {"a wait row selects nothing", {"a"}, 7, SelectKind::Replace, true, 0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Selection> s = select(ids, c.selected, c.index, c.kind, c.multiple, c.anchor);
    ASSERT_EQ(s.has_value(), c.want.has_value());
    // Where nothing is reported there is nothing more to compare, and `want_anchor` is not read.
    if (!s) continue;
    EXPECT_EQ(s->selected, *c.want);
    // The cursor goes to the row acted on for every kind, ranges and select-all included.
    EXPECT_EQ(s->cursor, c.index);
    EXPECT_EQ(s->anchor, c.want_anchor);
  }
  EXPECT_FALSE(select({"x", ""}, {}, 1, SelectKind::Replace, true, 0)) << "an empty id is never selected";
}

TEST(TreeCheck, MarksLiveOnLeavesAndParentsShowTheirLeaves) {
  const auto nodes = sample();
  struct Case {
    std::vector<std::string> checked;
    std::string id;
    CheckState state;
    std::vector<std::string> after_toggle;
  };
  // The order of the result counts. Toggling docs with b and x checked is Mixed, so all its leaves
  // become checked: x, which is not below docs, stays first, and a, b, c follow in tree order. The
  // pending node counts as its own leaf. The empty folder has no leaves, so it is Unchecked and
  // toggling it changes nothing.
  const std::vector<Case> cases = {
      {{}, "docs", CheckState::Unchecked, {"a", "b", "c"}},
      {{"b", "x"}, "docs", CheckState::Mixed, {"x", "a", "b", "c"}},
      {{"c", "a", "b"}, "docs", CheckState::Checked, {}},
      {{"b"}, "sub", CheckState::Mixed, {"b", "c"}},
      {{}, "lazy", CheckState::Unchecked, {"lazy"}},
      {{"lazy"}, "lazy", CheckState::Checked, {}},
      {{"a"}, "empty", CheckState::Unchecked, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(check_state(nodes, c.id, c.checked), c.state);
    EXPECT_EQ(toggle_check(nodes, c.id, c.checked), c.after_toggle);
  }
}

TEST(TreeCheckDeath, UnknownIdsAreBrokenRules) {
  // The threadsafe style runs the test program anew for the dying statement instead of going on
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(check_state(sample(), "nope", {}), "a shown node");
  EXPECT_DEATH(toggle_check(sample(), "nope", {}), "a checked row is a node");
}

TEST(TreeKeys, CursorMovesAndOpenChanges) {
  const std::vector<TreeRow> rows = flatten(sample(), kAllOpen);
  using Open = std::optional<std::pair<std::string, bool>>;
  struct Case {
    std::size_t from;
    const char* key;
    std::optional<std::size_t> to;
    Open open;
  };
  // Left closes an open node, and otherwise goes to the parent: from b in row 3 to sub in row 2.
  // Right opens a closed node, and on an open one goes to its first child. On lazy that child is
  // the wait row, where the cursor may not stand, so nothing happens; up and down pass over it
  // between 6 and 8.
  const std::vector<Case> cases = {
      {0, "up", std::nullopt, std::nullopt},       {8, "down", std::nullopt, std::nullopt},
      {6, "down", 8, std::nullopt},                {8, "up", 6, std::nullopt},
      {4, "home", 0, std::nullopt},                {0, "end", 8, std::nullopt},
      {2, "left", std::nullopt, Open{{"sub", false}}}, {3, "left", 2, std::nullopt},
      {0, "left", std::nullopt, Open{{"docs", false}}}, {8, "left", std::nullopt, std::nullopt},
      {5, "right", std::nullopt, Open{{"empty", true}}}, {0, "right", 1, std::nullopt},
      {6, "right", std::nullopt, std::nullopt},    {8, "right", std::nullopt, std::nullopt},
      {7, "left", std::nullopt, std::nullopt},     {7, "right", std::nullopt, std::nullopt},
      {1, "pageup", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key << " from " << c.from);
    // The move is only described, never applied, so each case can start from the same rows.
    KeyMove m = key_move(rows, c.from, c.key);
    EXPECT_EQ(m.to, c.to);
    EXPECT_EQ(m.open_change, c.open);
  }
  // Index 0 is past the end of an empty list and must be accepted.
  EXPECT_FALSE(key_move({}, 0, "down").to);
}

TEST(TreeDrop, BandsOfFoldersAndLeaves) {
  const auto nodes = sample();
  const TreeNode& docs = nodes[0];
  const TreeNode& readme = nodes[2];
  // A node two levels down, to check drops into a dragged node's own subtree. These references
  // point into `nodes`, which must outlive them.
  const TreeNode& b = *find_node(nodes, "b");
  struct Case {
    std::string dragged;
    const TreeNode* target;
    // How far down the target row the pointer is, from 0 at its top to 1 at its bottom.
    float f;
    std::optional<DropPlace> want;
  };
  // A folder row has three bands: Before up to 0.25, Inside from 0.25, After from 0.75. A leaf has
  // two, parted at 0.5. No place is given for a node over itself, over anything below it (docs and
  // sub over b), or for an unknown id. Dropping b on docs, which already holds it further down, is
  // allowed.
  const std::vector<Case> cases = {
      {"readme", &docs, 0.1f, DropPlace::Before}, {"readme", &docs, 0.25f, DropPlace::Inside},
      {"readme", &docs, 0.74f, DropPlace::Inside}, {"readme", &docs, 0.75f, DropPlace::After},
      {"a", &readme, 0.49f, DropPlace::Before},   {"a", &readme, 0.5f, DropPlace::After},
      {"readme", &readme, 0.5f, std::nullopt},    {"docs", &b, 0.5f, std::nullopt},
      {"sub", &b, 0.1f, std::nullopt},            {"gone", &readme, 0.1f, std::nullopt},
      {"b", &docs, 0.5f, DropPlace::Inside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dragged + " over " + c.target->id + " at " + std::to_string(c.f));
    EXPECT_EQ(drop_place(nodes, c.dragged, *c.target, c.f), c.want);
  }
  EXPECT_EQ(drop_place_name(DropPlace::Inside), "Inside");
}

}  // namespace
}  // namespace orv_tavu_component::lists::tree
