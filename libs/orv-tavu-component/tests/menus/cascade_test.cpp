// The open cascade's rules without a window: keyboard walks through levels and button rows,
// presses, marks that settle when the data changes, where submenus open, and submenu aiming with
// its row timers on a simulated clock.
#include <orv_tavu_component/menus/cascade.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace orv_tavu_component::menus {
namespace {

using namespace std::chrono_literals;

// Takes the item by value, so the caller's own item stays as it was and the changed copy can be
// nested straight in a push call.
MenuItem disabled(MenuItem i) {
  i.disabled = true;
  return i;
}

// 0 New, 1 separator, 2 Open recent >, 3 Export >, 4 buttons (cut, copy off, paste), 5 Quit off,
// 6 Close.
MenuLevel sample(std::string recent_label = "Open recent") {
  // Levels are filled from the inside out: more is complete before with_submenu takes it into
  // recent, and recent before it goes into root, so nothing is added to a level after it was
  // handed over.
  MenuLevel more;
  push_menu_entry(more, MenuItem("x"));
  MenuLevel recent;
  push_menu_entry(recent, MenuItem("a.md"));
  push_menu_entry(recent, MenuItem("b.md"));
  // The disabled row sits between two enabled ones, so a step down from row 1 has to land on row
  // 3.
  push_menu_entry(recent, disabled(MenuItem("c.md")));
  push_menu_entry(recent, with_submenu(MenuItem("More"), more));
  MenuLevel exports;
  // The heading takes row index 0 of this level, so its first enabled row is 1: opening Export
  // from the keyboard gives "3.0 1.0".
  push_heading(exports, "Formats");
  push_menu_entry(exports, MenuItem("PDF"));
  push_menu_entry(exports, MenuItem("HTML"));
  MenuLevel root;
  push_menu_entry(root, with_keys(MenuItem("New"), "ctrl-n"));
  push_separator(root);
  push_menu_entry(root, with_submenu(MenuItem(recent_label), recent));
  push_menu_entry(root, with_submenu(MenuItem("Export"), exports));
  // The three buttons share row index 4 and differ by spot, 0 to 2. Spot 1 is disabled, so a step
  // sideways goes between 4.0 and 4.2.
  menu_button_row(root, {MenuItem("Cut", "scissors"), disabled(MenuItem("Copy", "copy")), MenuItem("Paste", "clipboard")});
  push_menu_entry(root, disabled(MenuItem("Quit")));
  push_menu_entry(root, MenuItem("Close"));
  return root;
}

// The marks as "row.spot" per level, "-" for a level without a mark.
std::string marks(const Cascade& c) {
  // "2.0 -" reads as row 2 marked in the root and one submenu open without a mark. A cascade with
  // no levels gives an empty string, which differs from the "-" of an open, unmarked root.
  std::string out;
  for (const LevelMark& m : c.levels) {
    if (!out.empty()) out += " ";
    out += m.row ? std::to_string(*m.row) + "." + std::to_string(m.spot) : "-";
  }
  return out;
}

// One key and what must hold after it. The defaults are checked too: a step that names no pressed
// label demands that nothing was pressed, and one without close demands that the menu was not
// asked to close.
struct Step {
  const char* key;
  bool handled;
  const char* after;
  const char* pressed = "";  // the label of a pressed runnable row
  bool close = false;
};

// Each step starts from the marks the step before left, and the cascade keeps them after the call,
// so a second walk goes on where the first ended.
void walk(Cascade& c, const MenuLevel& root, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    // All steps fail at the same few lines below, so the trace is what tells which key went wrong.
    SCOPED_TRACE(::testing::Message() << s.key << " -> " << s.after);
    KeyResult r = on_key(c, root, s.key);
    EXPECT_EQ(r.handled, s.handled);
    EXPECT_EQ(marks(c), s.after);
    EXPECT_EQ(r.pressed ? text_of(r.pressed->label) : std::string(), s.pressed);
    EXPECT_EQ(r.close, s.close);
  }
}

TEST(MenuCascade, KeyboardWalkThroughLevels) {
  const MenuLevel root = sample();
  Cascade c;
  open(c, root, AtPoint{{10, 10}}, false);
  EXPECT_EQ(marks(c), "-");
  // Down from row 0 skips the separator to row 2, and up from row 0 wraps to row 6. Right and left
  // on a plain root row are reported as not handled, as is home, and leave the marks alone.
  // Entering Export marks row 1, because row 0 is a heading. Enter reports the label and does not
  // move the marks.
  walk(c, root,
       {
           {"down", true, "0.0"},          {"up", true, "6.0"},        {"down", true, "0.0"},
           {"right", false, "0.0"},        {"left", false, "0.0"},     {"down", true, "2.0"},
           {"right", true, "2.0 0.0"},     {"down", true, "2.0 1.0"},  {"down", true, "2.0 3.0"},
           {"right", true, "2.0 3.0 0.0"}, {"escape", true, "2.0 3.0"}, {"left", true, "2.0"},
           {"down", true, "3.0"},          {"right", true, "3.0 1.0"}, {"home", false, "3.0 1.0"},
           {"enter", true, "3.0 1.0", "PDF"},
       });
  // The first escape drops the submenu. The second only reports close and leaves the root's mark
  // in place, so the caller has to do the closing.
  walk(c, root, {{"escape", true, "3.0"}, {"escape", true, "3.0", "", true}});
}

TEST(MenuCascade, ButtonRowsTakeLeftAndRight) {
  const MenuLevel root = sample();
  Cascade c;
  open(c, root, Anchored{}, true);
  EXPECT_EQ(marks(c), "0.0") << "mark_first marks the first enabled row";
  // Down reaches the button row at spot 0. Right then passes over the disabled spot 1 to 2 and
  // wraps to 0, and left wraps back to 2. Space presses the marked button as enter presses a row.
  walk(c, root,
       {
           {"down", true, "2.0"},   {"down", true, "3.0"},  {"down", true, "4.0"},
           {"right", true, "4.2"},  {"right", true, "4.0"}, {"left", true, "4.2"},
           {"space", true, "4.2", "Paste"},
       });
  EXPECT_TRUE(deepest_is_button_row(c, root));
}

TEST(MenuCascade, LevelsWithoutEnabledRowsAndClosedMenus) {
  MenuLevel dead;
  push_heading(dead, "Nothing");
  push_menu_entry(dead, disabled(MenuItem("off")));
  Cascade c;
  open(c, dead, AtPoint{}, true);
  // Up and down count as handled even though there is no row to mark, while enter with no mark
  // does not.
  walk(c, dead, {{"down", true, "-"}, {"up", true, "-"}, {"enter", false, "-"}});
  close(c);
  EXPECT_FALSE(c.is_open());
  EXPECT_FALSE(on_key(c, dead, "down").handled);
}

TEST(MenuCascade, PressesRunItemsOpenSubmenusAndIgnoreStaleOrDisabledRows) {
  const MenuLevel root = sample();
  Cascade c;
  open(c, root, AtPoint{}, false);
  EXPECT_FALSE(press(c, root, 0, 5, 0)) << "a disabled row does nothing";
  EXPECT_EQ(marks(c), "-");
  // Row 99 lies past the end of the data, as a press can when it was aimed at rows that have since
  // changed.
  EXPECT_FALSE(press(c, root, 0, 99, 0));
  EXPECT_FALSE(press(c, root, 3, 0, 0)) << "a level that is not open";
  EXPECT_FALSE(press(c, root, 0, 4, 1)) << "the disabled button";
  // An empty result does not mean that nothing happened: a press on a submenu row returns no item
  // to run, so the marks have to be checked to see that it opened.
  EXPECT_FALSE(press(c, root, 0, 2, 0));
  EXPECT_EQ(marks(c), "2.0 0.0") << "the submenu opens with its first enabled row marked";
  std::optional<Pressed> p = press(c, root, 1, 1, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(text_of(p->label), "b.md");
  // Level 1 is open at this point, and a press on the root level still reaches the root's own row.
  p = press(c, root, 0, 4, 2);
  ASSERT_TRUE(p);
  EXPECT_EQ(text_of(p->label), "Paste");
}

TEST(MenuCascade, MarkRowDropsDeeperLevelsAndForgetsTheOldRowsBounds) {
  const MenuLevel root = sample();
  Cascade c;
  open(c, root, AtPoint{}, false);
  EXPECT_FALSE(mark_row(c, root, 2, 0, 0, false)) << "a level that is not open";
  // The last argument asks for the row's submenu to be opened. It opens without a mark, unlike one
  // opened by a press or a key.
  EXPECT_TRUE(mark_row(c, root, 0, 2, 0, true));
  EXPECT_EQ(marks(c), "2.0 -");
  // Nothing is laid out here, so the bounds are set by hand. The width of 200 shows later whether
  // they were kept or cleared.
  c.levels[0].row_bounds = {{0, 20}, {200, 28}};
  EXPECT_TRUE(mark_row(c, root, 0, 2, 0, true));
  EXPECT_EQ(c.levels[0].row_bounds.size.width, 200) << "the same row keeps its bounds";
  EXPECT_TRUE(mark_row(c, root, 1, 3, 0, true));
  EXPECT_EQ(marks(c), "2.0 3.0 -");
  // Row 6 has no submenu, so asking to open one adds no level, and both deeper levels go.
  EXPECT_TRUE(mark_row(c, root, 0, 6, 0, true));
  EXPECT_EQ(marks(c), "6.0");
  // The stored bounds belonged to row 2. Kept for row 6, they would describe the wrong row.
  EXPECT_EQ(c.levels[0].row_bounds.size.width, 0);
  EXPECT_FALSE(mark_row(c, root, 0, 1, 0, false)) << "a separator cannot be marked";
}

TEST(MenuCascade, SettlingDropsMarksTheNewDataDoesNotBearOut) {
  Cascade c;
  const MenuLevel root = sample();
  open(c, root, AtPoint{}, false);
  // The two presses build three levels, so settling has something below the root's mark to drop.
  press(c, root, 0, 2, 0);
  press(c, root, 1, 3, 0);
  ASSERT_EQ(marks(c), "2.0 3.0 0.0");
  EXPECT_FALSE(settle(c, root)) << "the same data settles to the same marks";
  EXPECT_TRUE(settle(c, sample("Recent files")));
  EXPECT_EQ(marks(c), "-") << "a changed label removes the mark and closes what lay below";

  // Settling left the root level open, only unmarked, so the same cascade can be pressed again.
  press(c, root, 0, 2, 0);
  MenuLevel flat = sample();
  // Entry 2 is still there with the same label and only its kind changes, which separates this
  // case from the changed label above.
  std::get<ItemEntry>(flat.entries[2]).item.kind = menus::Run{};
  EXPECT_TRUE(settle(c, flat));
  EXPECT_EQ(marks(c), "2.0") << "a row that no longer opens a submenu keeps its mark alone";
  MenuLevel off = sample();
  std::get<ItemEntry>(off.entries[2]).item.disabled = true;
  EXPECT_TRUE(settle(c, off));
  EXPECT_EQ(marks(c), "-");
}

TEST(MenuPlacement, SubmenusFlipLeftOnlyWhenThereIsRoom) {
  struct Case {
    orv_gui::Bounds row;
    float x;
    int direction;
  };
  // The panel is 200 wide and the window 800. In the second case the row ends at 790, so the panel
  // would reach 990, and it flips to 650 - 200 = 450. In the third the left side would be 100 -
  // 200 = -100, so it stays right at 750. In the last, 600 + 200 is exactly 800 and counts as
  // fitting.
  const std::vector<Case> cases = {
      {{{100, 40}, {200, 28}}, 300, 1},
      {{{650, 40}, {140, 28}}, 450, -1},
      {{{100, 40}, {650, 28}}, 750, 1},  // no room on the left: it overflows on the right
      {{{400, 40}, {200, 28}}, 600, 1},  // exactly fits
  };
  for (const Case& c : cases) {
    SubmenuPlace p = submenu_place(c.row, 200, 800);
    EXPECT_EQ(p.origin.x, c.x);
    EXPECT_EQ(p.origin.y, 40);
    EXPECT_EQ(p.direction, c.direction);
  }
  // The arguments are the row count, the row height and the room. One row more than the count is
  // allowed for, the room caps that, and three rows are the floor even when the room is only 40.
  EXPECT_EQ(anchored_max_height(3, 28, 900), 4 * 28);
  EXPECT_EQ(anchored_max_height(20, 28, 900), 21 * 28);  // a tall window shows every row
  EXPECT_EQ(anchored_max_height(20, 28, 300), 300);      // a short one scrolls within its room
  EXPECT_EQ(anchored_max_height(20, 28, 40), 3 * 28);
}

TEST(MenuAim, TheTriangleTowardsTheNearEdge) {
  const orv_gui::Bounds right{{300, 0}, {200, 300}};
  const orv_gui::Bounds left{{0, 0}, {100, 300}};
  struct Case {
    orv_gui::Point p0, p;
    orv_gui::Bounds panel;
    bool inside;
  };
  // The triangle runs from the earlier point p0 to the two corners of the panel's near edge. From
  // (100, 50) to the edge at x 300, the triangle at x 200 spans y 25 to 175, so 60 is inside and
  // 400 is not. A point on the edge and a pointer that has not moved both count as inside.
  const std::vector<Case> cases = {
      {{100, 50}, {200, 60}, right, true},  {{100, 50}, {200, 400}, right, false},
      {{100, 50}, {300, 150}, right, true}, {{100, 50}, {100, 50}, right, true},
      {{100, 50}, {50, 60}, right, false},  {{200, 50}, {150, 60}, left, true},
      {{200, 50}, {250, 60}, left, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(aims_at(c.p0, c.p, c.panel), c.inside) << c.p.x << "," << c.p.y;
}

// Row timers on a simulated clock: a schedule stores a token in `pending`, and a timer fires only
// while its token is still the pending one.
struct AimSim {
  MenuLevel root = sample();
  Cascade c;
  std::chrono::nanoseconds now{0};
  struct Timer {
    std::chrono::nanoseconds due;
    Target target;
    // Held weakly, so the cascade's pending is the one owner once move returns. Replacing or
    // clearing pending expires the token, and with it the timer.
    std::weak_ptr<void> token;
  };
  std::vector<Timer> timers;

  AimSim() { open(c, root, AtPoint{}, false); }
  void move(Target t, bool sub, orv_gui::Point p) {
    AimResult r = on_aim_move(c, root, t, sub, p);
    if (r.schedule) {
      auto token = std::make_shared<int>(0);
      c.pending = token;
      timers.push_back({now + r.schedule->second, r.schedule->first, token});
    }
  }
  // The clock jumps in one step, and a timer due exactly at the new time fires.
  void advance(std::chrono::nanoseconds d) {
    now += d;
    for (Timer& t : timers)
      if (t.due <= now && !t.token.expired()) {
        // Dropped before the timer runs, so a later advance cannot fire the same entry again.
        t.token.reset();
        on_row_timer(c, root, t.target);
      }
  }
};

TEST(MenuAim, HoveringASubmenuRowOpensItAfter150ms) {
  AimSim s;
  // The target is level, row and spot, and the flag says that the row has a submenu.
  s.move({0, 2, 0}, true, {50, 60});
  EXPECT_EQ(marks(s.c), "2.0") << "the row is marked at once";
  s.advance(149ms);
  EXPECT_EQ(marks(s.c), "2.0");
  s.advance(1ms);
  EXPECT_EQ(marks(s.c), "2.0 -") << "its submenu opens unmarked";
  s.move({0, 2, 0}, true, {52, 60});
  EXPECT_FALSE(s.c.pending) << "moving over the open row again only cancels";
  EXPECT_EQ(marks(s.c), "2.0 -");
}

TEST(MenuAim, LeavingTheRowBeforeTheTimerKeepsTheSubmenuShut) {
  AimSim s;
  s.move({0, 2, 0}, true, {50, 60});
  // Ending the hover cancels the timer but leaves the row marked.
  on_hover_end(s.c, {0, 2, 0});
  s.advance(200ms);
  EXPECT_EQ(marks(s.c), "2.0");
}

struct OpenSubmenu : ::testing::Test {
  AimSim s;
  void SetUp() override {
    s.move({0, 2, 0}, true, {50, 60});
    s.advance(150ms);
    ASSERT_EQ(marks(s.c), "2.0 -");
    // Nothing measures the panel here, and without bounds there is no aiming. Its near edge is x
    // 200, from y 50 to 150, and the last pointer position is (50, 60).
    s.c.levels[1].panel_bounds = {{200, 50}, {200, 100}};
  }
};

TEST_F(OpenSubmenu, ADiagonalMoveAcrossTheNextRowKeepsItOpen) {
  // At x 120 the triangle from (50, 60) spans about y 55 to 102, so 85 lies inside and the switch
  // to row 3 is put off.
  s.move({0, 3, 0}, true, {120, 85});
  EXPECT_EQ(marks(s.c), "2.0 -") << "the pointer heads for the submenu";
  s.advance(299ms);
  EXPECT_EQ(marks(s.c), "2.0 -");
  s.advance(1ms);
  EXPECT_EQ(marks(s.c), "3.0 -") << "still on the neighbour after 300 ms: it takes the mark and opens its own";
}

TEST_F(OpenSubmenu, ReturningToTheMarkedRowCancelsTheAimTimer) {
  s.move({0, 3, 0}, true, {120, 85});
  s.move({0, 2, 0}, true, {121, 70});
  s.advance(400ms);
  EXPECT_EQ(marks(s.c), "2.0 -");
}

TEST_F(OpenSubmenu, AStraightMoveDownSwitchesAtOnce) {
  // With x unchanged the pointer gets no nearer to the panel, so it falls outside the triangle.
  s.move({0, 3, 0}, false, {50, 90});
  EXPECT_EQ(marks(s.c), "3.0");
}

TEST_F(OpenSubmenu, NoAimBeforeThePanelIsMeasuredOrWithoutAPreviousPosition) {
  s.c.levels[1].panel_bounds = {};
  // The same point keeps the submenu open in the diagonal test, so only the missing bounds can
  // make the difference.
  s.move({0, 3, 0}, false, {120, 85});
  EXPECT_EQ(marks(s.c), "3.0");

  // The fixture's own cascade has already switched to row 3, so the second case needs one with row
  // 2 still open.
  AimSim fresh;
  fresh.move({0, 2, 0}, true, {50, 60});
  fresh.advance(150ms);
  fresh.c.levels[1].panel_bounds = {{200, 50}, {200, 100}};
  fresh.c.last_pointer.reset();
  fresh.move({0, 3, 0}, false, {120, 85});
  EXPECT_EQ(marks(fresh.c), "3.0");
}

TEST_F(OpenSubmenu, ASubmenuOnTheLeftAimsAtItsRightEdge) {
  // The near edge is now the panel's right side, at x -50. At x 10 the triangle from (50, 60)
  // spans y 56 to 96, so 85 is inside.
  s.c.levels[1].panel_bounds = {{-150, 50}, {100, 100}};
  s.c.last_pointer = orv_gui::Point{50, 60};
  s.move({0, 3, 0}, false, {10, 85});
  EXPECT_EQ(marks(s.c), "2.0 -");
}

}  // namespace
}  // namespace orv_tavu_component::menus
