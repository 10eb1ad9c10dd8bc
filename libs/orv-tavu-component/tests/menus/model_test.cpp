// The menu model: stepping over enabled rows and buttons, the shown icon of check and radio
// items, the button-row rules and deep copies that share handlers.
#include <orv_tavu_component/menus/model.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::menus {
namespace {

// The item gets a label but no icon and no handler, which is enough for tests that look only at
// whether a row is enabled.
MenuItem item(std::string label, bool disabled = false) {
  MenuItem i(std::move(label));
  i.disabled = disabled;
  return i;
}
// The icon name is what lets the item into a button row: menu_button_row stops the program on an
// item without one. A disabled button is still accepted, so rows can mix working and dead buttons.
MenuItem button(std::string label, bool disabled = false) {
  MenuItem i(std::move(label), "copy");
  i.disabled = disabled;
  return i;
}

// Rows: 0 heading, 1 "a", 2 separator, 3 disabled "b", 4 button row (off, on, off), 5 "c",
// 6 button row with every button off.
MenuLevel sample_level() {
  MenuLevel l;
  push_heading(l, "Title");
  push_menu_entry(l, item("a"));
  push_separator(l);
  push_menu_entry(l, item("b", true));
  // One working button is enough to make the whole row a stop for stepping, so row 4 counts as
  // enabled while row 6, with both buttons off, does not. That leaves rows 1, 4 and 5 as the only
  // stops.
  menu_button_row(l, {button("x", true), button("y"), button("z", true)});
  push_menu_entry(l, item("c"));
  menu_button_row(l, {button("p", true), button("q", true)});
  return l;
}

TEST(MenuModel, StepEnabledWrapsAndSkipsWhatCannotBeMarked) {
  const MenuLevel l = sample_level();
  struct Case {
    std::optional<std::size_t> current;
    std::int64_t step;
    std::optional<std::size_t> want;
  };
  // The step counts enabled rows, not raw indices, and wraps at both ends. From 5, a step of +2
  // goes to 1 and then to 4. With no current row, +1 enters at the first enabled row and -1 at the
  // last, while a step of 0 marks nothing.
  const std::vector<Case> cases = {
      {std::nullopt, +1, 1}, {std::nullopt, -1, 5}, {std::nullopt, 0, std::nullopt},
      {1, +1, 4},            {4, +1, 5},            {5, +1, 1},
      {1, -1, 5},            {4, -1, 1},            {5, +2, 4},
  };
  for (const Case& c : cases) {
    // The -1 stands for no current row, in the failure message only.
    SCOPED_TRACE(::testing::Message() << "from " << (c.current ? int(*c.current) : -1) << " step " << c.step);
    EXPECT_EQ(menu_step_enabled(l, c.current, c.step), c.want);
  }
}

TEST(MenuModel, StepEnabledOnLevelsWithoutEnabledRows) {
  // A current row of 0 is out of range here, so the step must cope with a stale index as well as
  // with a level of no rows.
  MenuLevel empty;
  for (std::int64_t step : {-1, 1})
    for (std::optional<std::size_t> cur : {std::optional<std::size_t>{}, std::optional<std::size_t>{0}})
      EXPECT_EQ(menu_step_enabled(empty, cur, step), std::nullopt);
  // This level has rows, but none can be marked, so the search has to end without an answer
  // instead of wrapping for ever.
  MenuLevel dead;
  push_heading(dead, "h");
  push_separator(dead);
  push_menu_entry(dead, item("off", true));
  EXPECT_EQ(menu_step_enabled(dead, std::nullopt, 1), std::nullopt);
  MenuLevel one;
  push_separator(one);
  push_menu_entry(one, item("only"));
  EXPECT_EQ(menu_step_enabled(one, 1, 1), 1u) << "the only enabled row is found again";
  EXPECT_EQ(menu_step_enabled(one, 1, -1), 1u);
}

TEST(MenuModel, FirstAndNextEnabledButtons) {
  const MenuLevel l = sample_level();
  // The result pairs whether the row can be used with a button index. An ordinary item answers
  // with index 0, and row 4 answers with 1 because its button 0 is off.
  EXPECT_EQ(menu_first_enabled(l, 1), std::make_pair(true, std::size_t{0}));
  EXPECT_EQ(menu_first_enabled(l, 3), std::make_pair(false, std::size_t{0}));
  EXPECT_EQ(menu_first_enabled(l, 4), std::make_pair(true, std::size_t{1}));
  // With every button off the index is 2, one past the last of the two buttons, so the flag must
  // be read before the index is used.
  EXPECT_EQ(menu_first_enabled(l, 6), std::make_pair(false, std::size_t{2}));
  EXPECT_EQ(menu_first_enabled(l, 0), std::make_pair(false, std::size_t{0}));
  // A row past the end gives the same answer as a heading instead of failing.
  EXPECT_EQ(menu_first_enabled(l, 99), std::make_pair(false, std::size_t{0}));
  EXPECT_EQ(menu_next_enabled(l, 4, 1, +1), 1u) << "one enabled button: the mark stays";
  EXPECT_EQ(menu_next_enabled(l, 4, 1, -1), 1u);
  EXPECT_EQ(menu_next_enabled(l, 1, 0, +1), std::nullopt) << "an item row has no buttons";
  EXPECT_EQ(menu_next_enabled(l, 6, 0, +1), std::nullopt);
  MenuLevel three;
  menu_button_row(three, {button("a"), button("b", true), button("c")});
  // The disabled middle button is skipped in both directions, and the ends join: 0 goes forward to
  // 2, 2 goes forward to 0, and 0 goes back to 2.
  EXPECT_EQ(menu_next_enabled(three, 0, 0, +1), 2u);
  EXPECT_EQ(menu_next_enabled(three, 0, 2, +1), 0u);
  EXPECT_EQ(menu_next_enabled(three, 0, 0, -1), 2u);
}

TEST(MenuModel, CheckAndRadioItemsShowTheirMarkInPlaceOfTheirIcon) {
  MenuItem check("Wrap", "text-wrap");
  check.kind = Check{true};
  EXPECT_EQ(check.shown_icon(), "check");
  // Only a set mark hides the item's own icon. When unset, the item falls back to that icon, or to
  // none at all, as with the radio item below.
  check.kind = Check{false};
  EXPECT_EQ(check.shown_icon(), "text-wrap");
  MenuItem radio("Wide");
  radio.kind = Radio{true};
  EXPECT_EQ(radio.shown_icon(), "dot");
  radio.kind = Radio{false};
  EXPECT_EQ(radio.shown_icon(), std::nullopt);
}

TEST(MenuModelDeath, ButtonRowsNeedButtonsWithIconsThatRun) {
  // The threadsafe style runs the test binary again for the dying statement instead of only
  // forking, so threads already running in the parent cannot upset the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MenuLevel l;
  EXPECT_DEATH(menu_button_row(l, {}), "a button row holds buttons");
  EXPECT_DEATH(menu_button_row(l, {MenuItem("Bare")}), "menu button Bare needs an icon and runs");
  // This item does have an icon, so it is its check kind alone that gets it refused.
  MenuItem checked("Ticked", "check");
  checked.kind = Check{true};
  EXPECT_DEATH(menu_button_row(l, {checked}), "menu button Ticked needs an icon and runs");
}

TEST(MenuModel, ClonesCopyEveryLevelAndShareHandlers) {
  int runs = 0;
  // The levels are built from the inside out, giving first, second, third and leaf, so there are
  // three nested levels below the root to compare.
  MenuLevel deepest;
  push_menu_entry(deepest, with_handler(item("leaf"), [&](orv_gui::Window&, orv_gui::App&) { ++runs; }));
  MenuLevel middle;
  push_menu_entry(middle, with_submenu(item("third"), deepest));
  MenuLevel top;
  push_menu_entry(top, with_submenu(item("second"), middle));
  MenuLevel root;
  push_menu_entry(root, with_submenu(item("first"), top));

  std::vector<MenuEntry> copy = clone_menu_entries(root.entries);
  const MenuItem& a = std::get<ItemEntry>(root.entries[0]).item;
  const MenuItem& b = std::get<ItemEntry>(copy[0]).item;
  const MenuItem* la = &a;
  const MenuItem* lb = &b;
  // Each pass compares the addresses of the two submenus and then steps into their first entries.
  // After three passes la and lb point at the two leaf items, which the checks below rely on.
  for (int depth = 0; depth < 3; ++depth) {
    EXPECT_NE(&la->submenu(), &lb->submenu()) << "level " << depth + 1 << " is a copy";
    la = &std::get<ItemEntry>(la->submenu().entries[0]).item;
    lb = &std::get<ItemEntry>(lb->submenu().entries[0]).item;
  }
  EXPECT_EQ(*lb->label, "leaf");
  EXPECT_EQ(la->handler, lb->handler) << "the copy shares the callback";
  EXPECT_EQ(la->label, lb->label) << "texts are shared, not copied";
}

}  // namespace
}  // namespace orv_tavu_component::menus
