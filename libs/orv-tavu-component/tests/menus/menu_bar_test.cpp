// The menu bar in a test window: titles pressed and hovered open their menus below them, the
// bar's keys walk the titles and open menus marked or not, items show the keys the key map
// reports for their actions and run them through the window, and a system menu is a disabled row.
#include "menu_window.hpp"

#include <orv_tavu_component/menus/bar.hpp>

#include <orv_gui/a11y.hpp>
#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/input/dispatch.hpp>

namespace orv_tavu_component::menus::bar {
namespace {

using orv_gui::AnyElement;

ORV_GUI_ACTION(NewFile, "bar_test::NewFile");
ORV_GUI_ACTION(Undo, "bar_test::Undo");
ORV_GUI_ACTION(Redo, "bar_test::Redo");

AppMenuItem action(std::string name, orv_gui::BoxedAction a) { return AppMenuItem{AppAction{std::move(name), std::move(a)}}; }

// File's rows are 0 New, 1 Open recent, 2 a separator, 3 Services and 4 Save copy, whose last
// field disables it. The separator counts, so Services is row 3.
std::vector<AppMenu> app_menus() {
  AppSubmenu recent{"Open recent", {action("a.md", NewFile{}), action("b.md", NewFile{})}};
  return {AppMenu{"File", {action("New", NewFile{}), AppMenuItem{recent}, AppMenuItem{AppSeparator{}},
                           AppMenuItem{AppSystemMenu{"Services"}},
                           AppMenuItem{AppAction{"Save copy", NewFile{}, true}}}},
          AppMenu{"Edit", {action("Undo", Undo{}), action("Redo", Redo{})}},
          AppMenu{"View", {action("Zoom", Redo{})}}};
}

struct MenuBarTest : testing::MenuWindow {
  std::vector<std::string> ran;
  // The content reads this list at each draw, so a test changes the bar by editing the list and
  // drawing again.
  std::vector<AppMenu> menus = app_menus();

  void SetUp() override {
    MenuWindow::SetUp();
    // The id of the bar, which also starts the paths of its panels, as in
    // "menu-bar/panel-0/rows-view".
    host = "menu-bar";
    // Undo gets a sequence of two keystrokes and Redo gets no binding, so the rows can be checked
    // with one, two and no keystrokes.
    orv_gui::bind_keys(cx.app(), {{"ctrl-n", NewFile{}, ""}, {"ctrl-k ctrl-u", Undo{}, ""}});
    // The handler for NewFile sits on the page around the bar, so a row reaches it only if its
    // action is dispatched through the window. Undo and Redo have no handler here, and running
    // them leaves ran unchanged.
    content = [this] {
      return AnyElement(orv_gui::layered_root(
          orv_gui::div()
              .id("page")
              .with_style([](orv_gui::StyleRefinement& s) {
                s.width = orv_gui::px(400);
                s.height = orv_gui::px(300);
                s.flex_direction = orv_gui::FlexDirection::Column;
              })
              .on_action<NewFile>([this](const NewFile&, orv_gui::EventContext&) { ran.push_back("new"); })
              .child(MenuBar("menu-bar", menus))));
    };
    settle();
  }
  // The centre of a title, for the pointer. A missing title is recorded as a failure, and the
  // origin is returned so that the test can go on.
  orv_gui::Point title(int i) {
    const auto* t = frame().find(fmt::format("title:{}", i));
    if (t == nullptr) {
      ADD_FAILURE() << "no title " << i;
      return {};
    }
    return {t->bounds.origin.x + t->bounds.size.width / 2, t->bounds.origin.y + t->bounds.size.height / 2};
  }
  // Only for a title that is in the current frame, since the record is used without a check.
  orv_gui::Bounds title_bounds(int i) { return frame().find(fmt::format("title:{}", i))->bounds; }
  // Gives an empty string when no menu is open, so a search for a label simply fails to find it.
  std::string open_menu_text() { return panel(0) ? panel(0)->text.value_or("") : ""; }
  // The title is looked up again for the release, so the point fits the frame that the press left
  // behind.
  void click_title(int i) {
    press(title(i));
    ASSERT_TRUE(input->mouse_up(title(i)));
    draw();
  }
  void focus_bar() {
    ASSERT_TRUE(input->focus("menu-bar"));
    draw();
  }
};

TEST_F(MenuBarTest, PressingTitlesOpensTheirMenusBelowThemAndPressingAgainCloses) {
  EXPECT_EQ(panel(0), nullptr);
  click_title(0);
  ASSERT_NE(panel(0), nullptr);
  // The title's probe lies inside its 1 px border.
  EXPECT_NEAR(panel(0)->bounds.origin.x, title_bounds(0).origin.x, 1) << "the menu drops down from its title";
  // The panel starts at or below the title's lower edge, so it does not cover the title that
  // opened it.
  EXPECT_GE(panel(0)->bounds.origin.y, title_bounds(0).origin.y + title_bounds(0).size.height);
  EXPECT_FALSE(row_marked(0, 0)) << "a press opens the menu with no row marked";
  EXPECT_NE(open_menu_text().find("New"), std::string::npos);

  click_title(0);
  EXPECT_EQ(panel(0), nullptr) << "the open title pressed again closes its menu";
  click_title(1);
  EXPECT_NE(open_menu_text().find("Undo"), std::string::npos) << "another title opens its own menu";
}

TEST_F(MenuBarTest, HoveringAcrossTitlesSwitchesOnlyWhileAMenuIsOpen) {
  move(title(1));
  EXPECT_EQ(panel(0), nullptr) << "with no menu open, hovering only colours the title";
  EXPECT_TRUE(frame().find("title:1")->background.has_value());
  click_title(0);
  move(title(2));
  EXPECT_NE(open_menu_text().find("Zoom"), std::string::npos);
  EXPECT_TRUE(frame().find("title:2")->background.has_value()) << "the open title is highlighted";
}

TEST_F(MenuBarTest, TheBarsKeysWalkTheTitlesAndOpenMenus) {
  focus_bar();
  // A border colour may be set and yet be fully transparent, so the alpha decides whether the spot
  // is seen.
  const auto border_on = [&](int i) {
    const auto* t = frame().find(fmt::format("title:{}", i));
    return t->border_color && t->border_color->a > 0;
  };
  EXPECT_TRUE(border_on(0)) << "the focused bar shows its keyboard spot";
  tap("left");
  EXPECT_TRUE(border_on(2)) << "left on the first title selects the last";
  EXPECT_FALSE(border_on(0));
  tap("right");
  EXPECT_TRUE(border_on(0)) << "right on the last title selects the first";

  tap("down");
  ASSERT_NE(panel(0), nullptr);
  EXPECT_TRUE(row_marked(0, 0)) << "down opens the menu with its first row marked";
  EXPECT_FALSE(border_on(0)) << "no keyboard spot while the menu is shown";
  // File is title 0 of three, so left wraps to View. The new menu opens with its first row marked,
  // as the one it replaces did.
  tap("left");
  EXPECT_NE(open_menu_text().find("Zoom"), std::string::npos) << "left on the root level opens the previous title";
  EXPECT_TRUE(row_marked(0, 0));
  // Right wraps from View back to File with row 0 marked, and down moves to Open recent. Only
  // there does the next right open a submenu instead of changing titles.
  tap("right");
  tap("down");
  tap("right");
  wait(std::chrono::milliseconds(1));
  ASSERT_NE(panel(1), nullptr) << "right on a submenu row opens the submenu, not the next title";
  EXPECT_NE(open_menu_text().find("New"), std::string::npos);
  // The first escape closes the submenu and the second the menu itself.
  tap("escape");
  tap("escape");
  EXPECT_EQ(panel(0), nullptr);

  // The bar is focused again so that enter reaches it and not whatever had the focus after the
  // menu closed.
  focus_bar();
  tap("enter");
  ASSERT_NE(panel(0), nullptr);
  EXPECT_FALSE(row_marked(0, 0)) << "enter opens the menu unmarked";
}

TEST_F(MenuBarTest, ItemsShowTheirKeysAndRunTheirActions) {
  click_title(1);
  ASSERT_NE(row(0, 0), nullptr);
  // A row's text joins the label and the keys with a line break.
  EXPECT_EQ(row(0, 0)->text.value_or(""), "Undo\nCtrl+K Ctrl+U") << "both keystrokes of a sequence, one space apart";
  EXPECT_EQ(row(0, 1)->text.value_or(""), "Redo") << "an action without a binding shows no keys";
  tap("escape");
  click_title(0);
  ASSERT_NE(row(0, 3), nullptr);
  EXPECT_EQ(row(0, 0)->text.value_or(""), "New\nCtrl+N");
  EXPECT_EQ(row(0, 3)->text.value_or(""), "Services");
  // The row must be a real one with bounds, or the press would land elsewhere and prove nothing
  // about disabled rows.
  press(row_centre(0, 3));
  EXPECT_NE(panel(0), nullptr) << "a system menu is a disabled row: pressing it does nothing";
  EXPECT_TRUE(ran.empty());
  ASSERT_NE(row(0, 4), nullptr);
  EXPECT_EQ(row(0, 4)->text.value_or(""), "Save copy\nCtrl+N") << "a disabled command still shows its keys";
  press(row_centre(0, 4));
  EXPECT_NE(panel(0), nullptr) << "a disabled command's row does nothing when pressed";
  EXPECT_TRUE(ran.empty());
  press(row_centre(0, 0));
  EXPECT_EQ(panel(0), nullptr);
  EXPECT_EQ(ran, std::vector<std::string>{"new"}) << "the row dispatches its action in the window";
  // The presses on the two disabled rows add nothing to this count, because they left the menu
  // open.
  EXPECT_EQ(count_logged("menu menu-bar: closed"), 2u) << "escape, then the press, closed through the bar";
}

TEST_F(MenuBarTest, ChangedMenusShowAtTheNextDraw) {
  click_title(0);
  // The menu stays open while its list changes, so the next draw must show the new first row in
  // the open panel.
  menus[0].items.insert(menus[0].items.begin(), action("Open", Redo{}));
  draw();
  EXPECT_EQ(row(0, 0)->text.value_or(""), "Open");
  // Removes View while File is open, so the bar must drop a title without disturbing the indexes
  // of the others.
  menus.pop_back();
  draw();
  EXPECT_EQ(frame().find("title:2"), nullptr);
}

// A dropped-down panel is as tall as its rows where the window has room. A menu taller than the
// room scrolls its rows inside the panel with the wheel and follows the keyboard's mark, rows
// scrolled out of view take no pointer, and a submenu still opens from a scrolled row beside
// where that row is now.
TEST_F(MenuBarTest, ALongMenuScrollsAndItsHiddenRowsTakeNoPointer) {
  std::vector<AppMenuItem> rows;
  for (int i = 0; i < 30; ++i) rows.push_back(action(fmt::format("Row {}", i), Redo{}));
  // The submenu row comes last, at index 30, so in a short window it can only be reached by
  // scrolling.
  rows.push_back(AppMenuItem{AppSubmenu{"More", {action("New", NewFile{})}}});
  menus = {AppMenu{"Long", rows}};
  window->simulate_resize({400, 1400});
  draw();
  click_title(0);
  ASSERT_NE(panel(0), nullptr);
  ASSERT_NE(row(0, 30), nullptr);
  EXPECT_LE(row(0, 30)->bounds.bottom(), panel(0)->bounds.bottom()) << "a tall window shows every row";
  // No thumb is drawn when all the rows fit.
  EXPECT_EQ(frame().find(fmt::format("{}/panel-0/rows-view/scrollbar-y/thumb", host)), nullptr);
  tap("escape");
  ASSERT_EQ(panel(0), nullptr);

  constexpr float kWindowHeight = 340;
  window->simulate_resize({400, kWindowHeight});
  draw();
  const float rem = frame().rem;
  // True only if the whole row lies between the panel's top and bottom edges. A row cut by an
  // edge, or a closed panel, gives false.
  const auto inside = [&](int r) {
    const auto* rec = row(0, r);
    const auto* level = panel(0);
    return rec && level && rec->bounds.top() >= level->bounds.top() && rec->bounds.bottom() <= level->bounds.bottom();
  };

  click_title(0);
  ASSERT_NE(panel(0), nullptr);
  EXPECT_LE(panel(0)->bounds.bottom(), kWindowHeight) << "the panel, border and all, ends inside the window";
  EXPECT_TRUE(inside(0));
  // Guards the fixture: if row 12 were in view already, the scrolling checks below would pass
  // without any scrolling.
  ASSERT_FALSE(inside(12));
  {
    // The first row that reaches past the rows' view, pressed on its part outside the view.
    const orv_gui::Bounds view = frame().find(fmt::format("{}/panel-0/rows-view", host))->bounds;
    // The loop stops at the first row whose bottom edge is below the view. Such a row may still
    // show its upper part.
    int r = 0;
    while (r < 30 && row(0, r)->bounds.bottom() <= view.bottom()) ++r;
    const orv_gui::Bounds hidden = row(0, r)->bounds;
    // One pixel below the lower of two edges, the row's top and the view's bottom. That puts the
    // point on the row's bounds but outside the view, where a row that was not clipped would take
    // the press.
    const orv_gui::Point at{hidden.origin.x + hidden.size.width / 2, std::max(hidden.top(), view.bottom()) + 1};
    ASSERT_LT(at.y, kWindowHeight) << "the hidden part lies inside the window";
    press(at);
    EXPECT_TRUE(ran.empty()) << "a row below the panel's edge takes no press";
  }
  // The press may have closed the menu or not. Escape is sent only if it is still open, so the
  // next click on the title opens the menu and does not close it.
  if (panel(0) != nullptr) tap("escape");

  click_title(0);
  ASSERT_TRUE(inside(0)) << "every opening starts at the top";
  ASSERT_TRUE(input->scroll(row_centre(0, 2), 0, -200));
  draw();
  EXPECT_TRUE(inside(30)) << "the wheel scrolls to the last row";
  EXPECT_FALSE(inside(0));
  // Read after the scroll, so these are the bounds where the row is now, and the submenu is
  // compared with them.
  const orv_gui::Bounds more = row(0, 30)->bounds;
  move(row_centre(0, 30));
  // Longer than the delay before a hovered row opens its submenu.
  wait(std::chrono::milliseconds(400));
  ASSERT_NE(panel(1), nullptr) << "resting on the scrolled submenu row opens its submenu";
  EXPECT_NEAR(panel(1)->bounds.top(), more.top(), 0.5f * rem) << "beside the row where it is now";
  press(row_centre(1, 0));
  EXPECT_EQ(ran, std::vector<std::string>{"new"});

  click_title(0);
  tap("up");
  EXPECT_TRUE(row_marked(0, 30)) << "up from no mark marks the last row";
  EXPECT_TRUE(inside(30)) << "and scrolls it into view";
  tap("down");
  EXPECT_TRUE(row_marked(0, 0)) << "down wraps to the first row";
  EXPECT_TRUE(inside(0)) << "and scrolls back to it";
  // Twelve steps from row 0 end on row 12, which was outside the panel when the menu opened.
  for (int i = 0; i < 12; ++i) tap("down");
  EXPECT_TRUE(row_marked(0, 12));
  EXPECT_TRUE(inside(12)) << "stepping past the edge scrolls one row at a time";
  // Had the list jumped to put row 12 at the top, row 4 would be out of view.
  EXPECT_TRUE(inside(4)) << "no further than it takes";
}

// A capped panel says that it scrolls: a shadow on the edge beyond which rows lie, and the kit's
// bar while the pointer is over it or for a while after its rows moved.
TEST_F(MenuBarTest, ACappedPanelShowsThatItsRowsGoOn) {
  std::vector<AppMenuItem> rows;
  for (int i = 0; i < 30; ++i) rows.push_back(action(fmt::format("Row {}", i), Redo{}));
  // Two menus for the same window: the first is too tall for it and the second fits, so the signs
  // of scrolling can be checked both ways.
  menus = {AppMenu{"Long", rows}, AppMenu{"Short", {action("Undo", Redo{})}}};
  window->simulate_resize({400, 420});
  draw();
  // The thumb's id is the rows view's path with its own part added, while the two shadows are
  // found by their bare ids.
  const std::string view = fmt::format("{}/panel-0/rows-view", host), bar = view + "/scrollbar-y/thumb";
  auto shown = [&](const char* id) { return frame().find(id) != nullptr; };

  click_title(0);
  ASSERT_NE(panel(0), nullptr);
  EXPECT_TRUE(shown("scroll-shadow-bottom")) << "rows lie below";
  EXPECT_FALSE(shown("scroll-shadow-top"));
  EXPECT_EQ(frame().find(bar), nullptr) << "no bar before the pointer comes or the rows move";
  move(row_centre(0, 2));
  const orv_gui::ElementRecord* thumb = frame().find(bar);
  ASSERT_NE(thumb, nullptr) << "the pointer over the panel shows the bar";
  const orv_gui::Bounds rows_view = frame().find(view)->bounds;
  EXPECT_NEAR(thumb->bounds.top(), rows_view.top(), 0.5f) << "over the rows, at their top";
  EXPECT_GT(rows_view.top(), panel(0)->bounds.top()) << "inside the panel's border and padding";
  // The thumb must be clearly shorter than the panel, since it stands for the part of the rows in
  // view.
  EXPECT_LT(thumb->bounds.size.height, panel(0)->bounds.size.height * 0.7f);
  tap("escape");
  ASSERT_EQ(panel(0), nullptr);

  // The click leaves the pointer on the title and not over the panel, so a bar seen after the next
  // key comes from the rows having moved.
  click_title(0);
  ASSERT_NE(panel(0), nullptr);
  tap("up");
  ASSERT_TRUE(row_marked(0, 29));
  // Looked up again, because the earlier record belongs to a frame drawn before the menu was
  // closed.
  thumb = frame().find(bar);
  ASSERT_NE(thumb, nullptr) << "the keys moved the rows: the bar shows for its hold";
  EXPECT_NEAR(thumb->bounds.bottom(), frame().find(view)->bounds.bottom(), 0.5f);
  EXPECT_TRUE(shown("scroll-shadow-top"));
  EXPECT_FALSE(shown("scroll-shadow-bottom")) << "at the end nothing lies below";
  // Long enough for both the hold and the fade to end.
  wait(std::chrono::milliseconds(1300));
  EXPECT_EQ(frame().find(bar), nullptr) << "and fades away";
  tap("escape");

  click_title(1);
  ASSERT_NE(panel(0), nullptr);
  EXPECT_FALSE(shown("scroll-shadow-bottom")) << "a panel whose rows fit says nothing";
  EXPECT_FALSE(shown("scroll-shadow-top"));
}

// A submenu opened from a row low in the window is lifted to end inside it, beside its row as
// before, and its last row takes the pointer.
TEST_F(MenuBarTest, ASubmenuLowInTheWindowIsLiftedInside) {
  std::vector<AppMenuItem> rows;
  for (int i = 0; i < 6; ++i) rows.push_back(action(fmt::format("Row {}", i), Redo{}));
  std::vector<AppMenuItem> more;
  for (int i = 0; i < 7; ++i) more.push_back(action(fmt::format("Deep {}", i), Redo{}));
  // New is the submenu's last row, index 7, and the only one whose action leaves a trace in ran.
  more.push_back(action("New", NewFile{}));
  rows.push_back(AppMenuItem{AppSubmenu{"More", more}});
  menus = {AppMenu{"Short", rows}};
  window->simulate_resize({400, 320});
  draw();

  click_title(0);
  const orv_gui::Bounds parent = row(0, 6)->bounds;
  move(row_centre(0, 6));
  wait(std::chrono::milliseconds(400));
  ASSERT_NE(panel(1), nullptr);
  const orv_gui::Bounds sub = panel(1)->bounds;
  // Placed level with its row, the submenu would end below the window. Without this the checks
  // that follow would hold even if nothing were lifted.
  ASSERT_GT(parent.top() + sub.size.height, 320.0f) << "the fixture must make a submenu that overflows";
  EXPECT_LE(sub.bottom(), 320.0f + 0.5f);
  EXPECT_GE(sub.top(), 0.0f);
  EXPECT_NEAR(sub.left(), parent.right(), 0.5f) << "still beside its row";
  // The last row would be the first to fall outside the window, so pressing it shows that the
  // lifted panel can be used to its end.
  press(row_centre(1, 7));
  EXPECT_EQ(ran, std::vector<std::string>{"new"});
}

// A checked action is drawn as a checked check item: the check icon in its slot, and readers hear
// the mark; a plain action is no check item at all.
TEST_F(MenuBarTest, ACheckedActionShowsItsMark) {
  // The last two fields are disabled and checked. Wrap is checked and enabled, Ruler is checked
  // and disabled, and Zoom has neither.
  menus = {AppMenu{"View", {AppMenuItem{AppAction{"Wrap", Redo{}, false, true}}, action("Zoom", Redo{}),
                            AppMenuItem{AppAction{"Ruler", Redo{}, true, true}}}}};
  draw();
  click_title(0);
  // Taken once, after the menu opened, so that its rows are in the tree. It does not follow later
  // draws.
  const orv_gui::A11yTree tree = orv_gui::a11y_tree(window->input(), "");
  // An empty result means that the row is no check item, which is not the same as an unchecked
  // one. A missing row also gives it, but records a failure first.
  const auto checked = [&](int r) -> std::optional<bool> {
    for (const orv_gui::A11yNode& n : tree.nodes)
      if (n.key.find("menu-bar/panel-0/") != std::string::npos && n.key.ends_with(fmt::format("row:{}", r)))
        return n.info.checked;
    ADD_FAILURE() << "no reader's node for row " << r;
    return std::nullopt;
  };
  EXPECT_EQ(checked(0), std::optional<bool>(true));
  EXPECT_EQ(checked(1), std::nullopt);
  EXPECT_EQ(checked(2), std::optional<bool>(true)) << "a disabled command keeps its mark";

  // Converts the same items without a window, to look at the row data itself: the icon and the
  // kind of each item.
  const MenuLevel level = convert_menu(menus[0].items, {});
  const auto& wrap = std::get<ItemEntry>(level.entries[0]).item;
  const auto& zoom = std::get<ItemEntry>(level.entries[1]).item;
  EXPECT_EQ(wrap.shown_icon(), std::optional<std::string>("check"));
  EXPECT_EQ(zoom.shown_icon(), std::nullopt);
  // A plain action stays an ordinary runnable item and is not turned into a check item that
  // happens to be off.
  EXPECT_TRUE(std::holds_alternative<menus::Run>(zoom.kind));
}

TEST(MenuBarDeathTest, ABarNeedsMenus) {
  // In this style the child process starts the test program afresh and runs only this test, which
  // avoids forking a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(MenuBar("menu-bar", {}), "a menu bar needs menus");
}

}  // namespace
}  // namespace orv_tavu_component::menus::bar
