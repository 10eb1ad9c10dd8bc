// A context menu in a test window on the virtual clock: opened where the pointer pressed, moved
// by a second press, walked by keys through its levels, rows pressed and run after the menu
// closed, a press on the content closing it, and submenu aiming with its two delays.
#include "menu_window.hpp"

#include <orv_tavu_component/i18n/catalog.hpp>
#include <orv_tavu_component/menus/hosts.hpp>
#include <orv_tavu_component/primitives/built.hpp>

#include <orv_gui/a11y/a11y_tree.hpp>
#include <orv_gui/elements/layer_element.hpp>

#include <chrono>

namespace orv_tavu_component::menus {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;

struct ContextMenuTest : testing::MenuWindow {
  std::vector<std::string> ran;

  // The root's rows are 0 New, 1 Open recent, 2 Export and 3 Close, and the tests address them by
  // these numbers. The level is built anew for each menu element, and its handler writes to this
  // fixture.
  MenuLevel data() {
    MenuLevel recent;
    push_menu_entry(recent, MenuItem("a.md"));
    push_menu_entry(recent, MenuItem("b.md"));
    MenuLevel exports;
    push_menu_entry(exports, MenuItem("PDF"));
    MenuLevel root;
    push_menu_entry(root, MenuItem("New"));
    push_menu_entry(root, with_submenu(MenuItem("Open recent"), recent));
    push_menu_entry(root, with_submenu(MenuItem("Export"), exports));
    // The handler records whether the menu was still open when it ran, so the order of closing and
    // running shows up as text that a test can compare.
    push_menu_entry(root, with_handler(MenuItem("Close"), [this](orv_gui::Window& w, orv_gui::App& a) {
      ran.push_back(std::string("close, menu ") + (frame_has_panel(w, a) ? "open" : "closed"));
    }));
    return root;
  }
  bool frame_has_panel(orv_gui::Window&, orv_gui::App&) { return open_levels() > 0; }
  size_t open_levels() {
    size_t n = 0;
    // The handle is empty until the first draw has run the content, and that counts as no open
    // level.
    if (opened) n = opened->read(cx.app()).cascade.levels.size();
    return n;
  }
  // The handle to the menu's open state, set while the content is built, because open_state needs
  // an element context.
  std::optional<orv_gui::Entity<Open>> opened;

  void SetUp() override {
    MenuWindow::SetUp();
    content = [this] {
      auto page = orv_gui::div().id("page").with_style([](orv_gui::StyleRefinement& s) {
        // The page is large enough that a press near its far corner, such as (380, 280), still
        // lands on the content.
        s.width = orv_gui::px(400);
        s.height = orv_gui::px(300);
      });
      return AnyElement(orv_gui::layered_root(
          primitives::built([this, page = std::make_shared<AnyElement>(std::move(page))](orv_gui::ElementContext& ecx) mutable {
            // Uses the same id as the menu below, so the test reads the very state that the menu
            // opens and closes.
            opened = open_state(ecx, "ctx");
            // The page is moved out here, so it serves one build. The content makes a new one at
            // each call.
            return AnyElement(ContextMenu("ctx", std::move(*page), data()).on_pointer());
          })));
    };
    settle();
  }
  // Both halves of the click must be taken by the window, or the helper fails before it draws.
  void right_press(orv_gui::Point p) {
    ASSERT_TRUE(input->mouse_down(p, {orv_gui::MouseButton::Right}));
    ASSERT_TRUE(input->mouse_up(p, {orv_gui::MouseButton::Right}));
    draw();
  }
};

TEST_F(ContextMenuTest, ASecondaryPressOpensTheMenuAtThePointerAndKeysWalkIt) {
  EXPECT_EQ(panel(0), nullptr);
  right_press({50, 40});
  ASSERT_NE(panel(0), nullptr);
  EXPECT_EQ(panel(0)->bounds.origin.x, 50);
  EXPECT_EQ(panel(0)->bounds.origin.y, 40);
  EXPECT_EQ(count_logged("context menu: at (50, 40)"), 1u);
  EXPECT_FALSE(row_marked(0, 0));
  key("down");
  EXPECT_TRUE(row_marked(0, 0)) << "down marks the first enabled row";

  // Down goes on to row 1, the first with a submenu, so that right has something to open.
  key("down");
  key("right");
  wait(1ms);
  ASSERT_NE(panel(1), nullptr) << "right opens the submenu";
  EXPECT_TRUE(row_marked(1, 0)) << "with its first row marked";
  right_press({150, 100});
  EXPECT_EQ(panel(0)->bounds.origin.x, 150) << "a second press moves the menu";
  EXPECT_EQ(panel(1), nullptr) << "and closes its submenu";
}

TEST_F(ContextMenuTest, EscapeClosesOneLevelAtATimeAndEnterRunsTheRowAfterClosing) {
  right_press({20, 20});
  // With no mark, up starts from the end and marks row 3. The next up reaches Export at row 2,
  // which has the submenu that the two escapes then peel off.
  key("up");
  EXPECT_TRUE(row_marked(0, 3));
  key("up");
  key("right");
  wait(1ms);
  ASSERT_NE(panel(1), nullptr);
  key("escape");
  EXPECT_EQ(panel(1), nullptr);
  ASSERT_NE(panel(0), nullptr);
  key("escape");
  EXPECT_EQ(panel(0), nullptr);
  EXPECT_EQ(count_logged("menu ctx: closed"), 1u);

  right_press({20, 20});
  key("up");
  // The press and the release are sent apart here to see what happens between them.
  ASSERT_TRUE(input->key_down("enter"));
  settle();
  EXPECT_TRUE(ran.empty()) << "enter only presses when it is let go";
  ASSERT_TRUE(input->key_up("enter"));
  settle();
  EXPECT_EQ(ran, std::vector<std::string>{"close, menu closed"});
  EXPECT_EQ(count_logged("menu: Close"), 1u);
  EXPECT_EQ(open_levels(), 0u);
}

TEST_F(ContextMenuTest, PressesOnRowsAndOnTheContent) {
  right_press({20, 20});
  press(row_centre(0, 3));
  EXPECT_EQ(ran, std::vector<std::string>{"close, menu closed"}) << "the menu closes before the row runs";
  EXPECT_EQ(panel(0), nullptr);
  right_press({20, 20});
  press(row_centre(0, 1));
  ASSERT_NE(panel(1), nullptr) << "a press on a submenu row opens it";
  // The point is on the page and away from the open panels, so the press reaches the content and
  // not a row.
  press({380, 280});
  EXPECT_EQ(panel(0), nullptr) << "a primary press on the content closes the menu";
}

TEST_F(ContextMenuTest, HoveringASubmenuRowOpensItAfter150ms) {
  right_press({10, 10});
  move(row_centre(0, 1));
  EXPECT_TRUE(row_marked(0, 1));
  // The two waits stand on either side of the 150 ms limit: 149 must not open the submenu, and one
  // more must.
  wait(149ms);
  EXPECT_EQ(panel(1), nullptr);
  wait(1ms);
  ASSERT_NE(panel(1), nullptr);
  EXPECT_FALSE(row_marked(1, 0)) << "opened by the pointer, the submenu has no mark";
}

struct AimTest : ContextMenuTest {
  orv_gui::Point from;
  void SetUp() override {
    ContextMenuTest::SetUp();
    right_press({10, 10});
    // Kept so that a test can place its next move relative to where the pointer rested when the
    // submenu opened.
    from = row_centre(0, 1);
    move(from);
    wait(150ms);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use panel(1)
    // without checking it first.
    ASSERT_NE(panel(1), nullptr);
  }
};

TEST_F(AimTest, ADiagonalMoveTowardsTheSubmenuKeepsItOpenUntilThePointerStops) {
  // The bounds are copied before the pointer moves, so the target does not depend on a record of
  // an older frame.
  const orv_gui::Bounds sub = panel(1)->bounds;
  const orv_gui::Point next = row_centre(0, 2);
  // On the next row, on the way to the submenu's near edge.
  move({sub.origin.x - 12, next.y});
  EXPECT_TRUE(row_marked(0, 1));
  EXPECT_NE(panel(1), nullptr) << "the submenu stays open while the pointer heads for it";
  wait(299ms);
  EXPECT_TRUE(row_marked(0, 1));
  wait(1ms);
  EXPECT_TRUE(row_marked(0, 2)) << "stopped on the neighbour: it takes the mark";
  ASSERT_NE(panel(1), nullptr);
  // PDF is a row of Export alone, which proves that this is another submenu and not the old one
  // left open.
  EXPECT_EQ(panel(1)->text.value_or(""), "PDF") << "and its own submenu opens";
}

TEST_F(AimTest, AStraightMoveDownSwitchesAtOnce) {
  const orv_gui::Point next = row_centre(0, 2);
  // The pointer goes 60 px left as it goes down, away from the submenu, so the move does not count
  // as aiming. Export is marked at once, but its own submenu still has its delay to wait, so no
  // second panel is there yet.
  move({from.x - 60, next.y});
  EXPECT_TRUE(row_marked(0, 2));
  EXPECT_EQ(panel(1), nullptr);
}

struct MenuButtonsTest : testing::MenuWindow {
  void SetUp() override {
    MenuWindow::SetUp();
    // Set before the first draw, so the texts are looked up in this language from the start.
    cx.app().set_global(i18n::I18n("zh-CN"));
    content = [this] {
      MenuLevel root;
      MenuItem paste("Paste", "clipboard");
      paste.disabled = true;
      menu_button_row(root, {with_keys(MenuItem("Cut", "scissors"), "ctrl-x"), paste});
      // The menu is opened by a request at a fixed point, so this fixture needs no pointer press.
      return AnyElement(orv_gui::layered_root(ContextMenu("ctx", orv_gui::div().id("page"), std::move(root)).on_request(1, {20, 20})));
    };
    draw();
  }
  orv_gui::A11yNode a11y(std::string_view own_id) {
    // A node's key is a path that ends in its own id. The slash in front keeps an id that merely
    // ends in the same characters from matching.
    for (const orv_gui::A11yNode& n : orv_gui::a11y_tree(window->input(), "test").nodes)
      if (n.key.ends_with(std::string("/") + std::string(own_id))) return n;
    // The function returns a value, so it cannot use a fatal assertion. It records the failure and
    // hands back an empty node.
    ADD_FAILURE() << "no accessible node " << own_id;
    return {};
  }
};

TEST_F(MenuButtonsTest, ADisabledButtonIsDescribedInTheUsersLanguage) {
  EXPECT_EQ(a11y("button-0:1").info.name, "Paste");
  // The name keeps the label as the caller gave it, and only the description comes from the
  // catalogue.
  EXPECT_EQ(a11y("button-0:1").info.description, "不可用") << "the catalogue's text, not English";
  EXPECT_EQ(a11y("button-0:0").info.description, "");
}

}  // namespace
}  // namespace orv_tavu_component::menus
