// The tab strip's rules: the selected tab, when the strip follows the selection, what clicks and
// drops report, the actions a tab shows, and the overflow list's options.
#include <orv_tavu_component/navigation/editor_tabs/model.hpp>

#include <gtest/gtest.h>

namespace orv_tavu_component::navigation::editor_tabs {
namespace {

// Each test calls the model's plain functions and compares what they return; no window is drawn
// and no state passes between tests, since this helper builds a new list on each call. The list is
// made to be awkward: two tabs share the id "2", the first of them a preview tab, and the last has
// an icon and unsaved changes. The lookup by id and the overflow list use it whole, the click
// checks take single tabs from it, and the other tests bring their own tables.
std::vector<EditorTab> tabs() {
  return {EditorTab::make("1", "plan.md"), EditorTab::make("2", "notes.md").with_preview(true),
          EditorTab::make("2", "again.md"), EditorTab::make("3", "long.md").with_icon("file-text").with_dirty(true)};
}

TEST(EditorTabsModel, TheSelectionIsTheFirstTabWithTheId) {
  EXPECT_EQ(selected_index(tabs(), "2"), 1u);
  EXPECT_EQ(selected_index(tabs(), "9"), std::nullopt);
  EXPECT_EQ(selected_index(tabs(), std::nullopt), std::nullopt);
  EXPECT_EQ(selected_index({}, "1"), std::nullopt);
}

TEST(EditorTabsModel, TheStripFollowsOnTheFirstFrameAndOnEachChange) {
  struct Case {
    // The flag tells a strip that has never followed from one that followed "no selection".
    // Without it the first and third rows, both with no old and no new selection, could not give
    // different answers.
    Followed followed;
    std::optional<std::string> selected;
    bool follow;
  };
  const std::vector<Case> cases = {
      {{false, std::nullopt}, std::nullopt, true}, {{false, std::nullopt}, "1", true},
      {{true, std::nullopt}, std::nullopt, false}, {{true, std::nullopt}, "1", true},
      {{true, "1"}, "1", false},                   {{true, "1"}, "2", true},
      {{true, "1"}, std::nullopt, true},
  };
  for (const Case& c : cases) EXPECT_EQ(should_follow(c.followed, c.selected), c.follow);
}

TEST(EditorTabsModel, ClicksDropsAndActions) {
  const auto t = tabs();
  EXPECT_EQ(click_word(t[1], 1, false), "select");
  EXPECT_EQ(click_word(t[1], 2, false), "keep") << "the second click of a double click keeps a preview tab";
  // The last argument overrides the click count: with true, even the second click on a preview tab
  // stays a plain select.
  EXPECT_EQ(click_word(t[1], 2, true), "select");
  EXPECT_EQ(click_word(t[0], 2, false), "select");
  EXPECT_EQ(drop_move(2, 2), std::nullopt);
  EXPECT_EQ(drop_move(3, 0), std::make_pair(std::size_t{3}, std::size_t{0}));

  struct Case {
    EditorTab tab;
    bool selected;
    bool unpin, dot, close_at_rest;
  };
  const std::vector<Case> cases = {
      {EditorTab::make("a", "a").with_pinned(true).with_dirty(true), true, true, false, false},
      {EditorTab::make("a", "a"), true, false, false, true},
      {EditorTab::make("a", "a"), false, false, false, false},
      {EditorTab::make("a", "a").with_dirty(true), true, false, true, false},
  };
  for (const Case& c : cases) {
    TabActions a = tab_actions(c.tab, c.selected);
    EXPECT_EQ(a.unpin, c.unpin);
    EXPECT_EQ(a.dot, c.dot);
    EXPECT_EQ(a.close_at_rest, c.close_at_rest);
  }
}

TEST(EditorTabsModel, TheOverflowListHoldsEveryTabInOrder) {
  auto o = overflow_options(tabs());
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(o[1].value, "2");
  // Options 1 and 2 carry the same value "2", so the list must not merge tabs by id.
  EXPECT_EQ(o[2].label, "again.md");
  EXPECT_EQ(o[3].icon, "file-text");
  EXPECT_TRUE(overflow_options({}).empty());
}

}  // namespace
}  // namespace orv_tavu_component::navigation::editor_tabs
