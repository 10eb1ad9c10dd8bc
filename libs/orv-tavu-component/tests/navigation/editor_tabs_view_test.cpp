// The editor tab strip in a test window: tabs overflowing a narrow window, the selection scrolled
// into view once per change, what clicks, double clicks, middle presses and the tab buttons
// report, the dirty dot and close button at rest and under the pointer, drags that reorder, and
// the overflow list of every tab.
#include "../menus/menu_window.hpp"

#include <orv_tavu_component/navigation/editor_tabs/editor_tabs.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

#include <orv_gui/elements/layer_element.hpp>

namespace orv_tavu_component::navigation::editor_tabs {
namespace {

using orv_gui::AnyElement;

// Draws a real strip from the fixture's fields and reads the result back in two ways: callbacks
// append a word and an id to `events`, and the drawn frame gives bounds, opacity and colours by
// element id. A test changes `tabs`, `selected` or `movable`, draws again, and then looks at the
// frame. The callbacks only record, so a click never changes `selected` or the tabs by itself.
// Tests that check several gestures clear `events` between them, while the log counts run on
// through the whole test.
struct EditorTabsViewTest : testing::MenuWindow {
  std::vector<EditorTab> tabs;
  std::optional<std::string> selected;
  std::vector<std::string> events;
  bool movable = true;

  void SetUp() override {
    MenuWindow::SetUp();
    for (int i = 0; i < 12; ++i) tabs.push_back(EditorTab::make(std::to_string(i), fmt::format("note-{}.md", i)));
    // The closure reads the fixture's fields when it runs, not when it is set, so a changed field
    // shows up at the next draw without setting `content` again.
    content = [this] {
      EditorTabs strip = EditorTabs("office-tabs", tabs)
                             .selected(selected)
                             .on_select([this](std::string id, orv_gui::Window&, orv_gui::App&) { events.push_back("select " + id); })
                             .on_close([this](std::string id, orv_gui::Window&, orv_gui::App&) { events.push_back("close " + id); })
                             .on_unpin([this](std::string id, orv_gui::Window&, orv_gui::App&) { events.push_back("unpin " + id); })
                             .on_keep([this](std::string id, orv_gui::Window&, orv_gui::App&) { events.push_back("keep " + id); });
      if (movable)
        std::move(strip).on_move([this](std::size_t from, std::size_t to, orv_gui::Window&, orv_gui::App&) {
          events.push_back(fmt::format("move {} {}", from, to));
        });
      return AnyElement(orv_gui::layered_root(orv_gui::div()
                                                  .with_style([](orv_gui::StyleRefinement& s) {
                                                    s.width = orv_gui::full();
                                                    s.height = orv_gui::full();
                                                    s.flex_direction = orv_gui::FlexDirection::Column;
                                                  })
                                                  .child(std::move(strip))));
    };
    settle();
  }
  const orv_gui::ElementRecord& tab(int i) {
    const auto* r = frame().find(fmt::format("editor-tab-{}", i));
    EXPECT_NE(r, nullptr) << "no tab " << i;
    // A missing tab is recorded as a failure, but the reference must still point at something, so
    // an empty static record stands in and the test can run on.
    static const orv_gui::ElementRecord none;
    return r ? *r : none;
  }
  // The strip's visible part runs from the bar's left edge to the overflow button.
  bool in_view(int i) {
    const orv_gui::Bounds b = tab(i).bounds;
    // The right limit is the overflow element's left edge, not the window's, so a tab partly
    // behind the button counts as out of view. Half a pixel of slack on both sides absorbs
    // rounding.
    const float left = frame().find("office-tabs")->bounds.left(), right = frame().find("office-tabs/overflow")->bounds.left();
    return b.left() >= left - 0.5f && b.right() <= right + 0.5f;
  }
  void click(const std::string& id, uint32_t count = 1) {
    // A failed ASSERT leaves only this helper, not the calling test, so the checks after a failed
    // click still run against the old frame.
    ASSERT_TRUE(input->click(id, count));
    draw();
  }
};

TEST_F(EditorTabsViewTest, TabsOverflowANarrowWindowAndTheSelectionIsScrolledIntoViewOncePerChange) {
  EXPECT_TRUE(in_view(0));
  EXPECT_FALSE(in_view(11)) << "twelve tabs do not fit into 400 px";
  // The widest a tab may be is 12.5 * 16 = 200 px, plus half a pixel for rounding.
  for (int i = 0; i < 12; ++i) EXPECT_LE(tab(i).bounds.size.width, 12.5f * 16 + 0.5f);

  selected = "11";
  // Two draws, so the check holds whether the scroll lands in the frame that first sees the new
  // selection or in the one after it.
  draw();
  draw();
  EXPECT_TRUE(in_view(11)) << "a new selection is brought into view";
  // `selected` stays "11" while the strip is scrolled back by hand. The draws that follow
  // therefore test the strip's memory of what it last followed: the same id again must not pull
  // the view away from the user.
  ASSERT_TRUE(input->scroll(orv_gui::PointerAt("office-tabs", orv_gui::Point{60, 10}), 2000, 0, false));
  draw();
  EXPECT_TRUE(in_view(0)) << "the user scrolls back";
  draw();
  EXPECT_TRUE(in_view(0)) << "and the strip does not scroll to the same selection again";
  selected = "10";
  draw();
  draw();
  EXPECT_TRUE(in_view(10));
}

TEST_F(EditorTabsViewTest, TabsOverflowAsTheWindowNarrows) {
  tabs.resize(4);
  // At no more than about 200 px each, four tabs need about 800 px, which leaves 1000 px with room
  // to spare. The same four tabs are then too wide for 220 px, so only the window's size changes
  // between the two checks.
  window->simulate_resize({1000, 300});
  draw();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(in_view(i)) << "four tabs fit into 1000 px";
  window->simulate_resize({220, 300});
  draw();
  EXPECT_TRUE(in_view(0));
  EXPECT_FALSE(in_view(3)) << "narrowed, the last tab lies past the overflow button";
  EXPECT_NE(frame().find("office-tabs/overflow/button"), nullptr);
}

TEST_F(EditorTabsViewTest, ClicksReportSelectKeepAndClose) {
  // Three kinds of tab side by side: 0 stays plain, 1 is a preview, 2 is pinned and dirty at once.
  tabs[1] = EditorTab::make("1", "draft.md").with_preview(true);
  tabs[2] = EditorTab::make("2", "pinned.md").with_pinned(true).with_dirty(true);
  draw();
  click("editor-tab-0", 2);
  EXPECT_EQ(events, (std::vector<std::string>{"select 0", "select 0"})) << "a plain tab selects on both clicks";
  events.clear();
  click("editor-tab-1", 2);
  EXPECT_EQ(events, (std::vector<std::string>{"select 1", "keep 1"})) << "a preview tab is kept by a double click";
  events.clear();

  EXPECT_EQ(frame().find("close:2"), nullptr) << "a pinned tab has no close button";
  // The search covers the whole frame, which is enough because tab 2 is the only dirty one; a
  // single dot anywhere would mean that pinned no longer wins over dirty.
  EXPECT_EQ(frame().find_all("dot").size(), 0u) << "nor a dirty dot";
  click("pin:2");
  EXPECT_EQ(events, std::vector<std::string>{"unpin 2"});
  events.clear();
  const orv_gui::Point at{tab(2).bounds.origin.x + 10, tab(2).bounds.origin.y + 5};
  // Both press and release are sent, at a point just inside the tab's top left corner, and the
  // pair must report one close and nothing else.
  ASSERT_TRUE(input->mouse_down(at, {orv_gui::MouseButton::Middle}));
  ASSERT_TRUE(input->mouse_up(at, {orv_gui::MouseButton::Middle}));
  draw();
  EXPECT_EQ(events, std::vector<std::string>{"close 2"}) << "a middle press closes even a pinned tab";
  events.clear();
  click("close:0");
  EXPECT_EQ(events, std::vector<std::string>{"close 0"}) << "the close button reports no select";
  // Clearing `events` does not clear the log, so these counts cover the whole test: the keep is
  // from the double click on tab 1 further up, and the close of tab 0 must be logged once.
  EXPECT_EQ(count_logged("editor tabs: close 0"), 1u);
  EXPECT_EQ(count_logged("editor tabs: keep 1"), 1u);
}

TEST_F(EditorTabsViewTest, TheDirtyDotGivesWayToTheCloseButtonUnderThePointer) {
  tabs[3] = std::move(tabs[3]).with_dirty(true);
  selected = "0";
  draw();
  // Every tab uses the same inner ids, so the record is picked by its path. The slash after the
  // number matters: without it "editor-tab-1" would also match tabs 10 and 11. The dot and the
  // close layer are both found even when hidden, since hiding is done by opacity 0; -1 is returned
  // when nothing was found, which no expected value equals.
  const auto opacity = [&](const std::string& id, int tab_ix) {
    for (const auto* r : frame().find_all(id))
      if (r->path.find(fmt::format("editor-tab-{}/", tab_ix)) != std::string::npos) return r->opacity;
    ADD_FAILURE() << "no " << id << " in tab " << tab_ix;
    return -1.0f;
  };
  EXPECT_EQ(opacity("close-layer", 0), 1) << "a selected clean tab shows its close button";
  EXPECT_EQ(opacity("close-layer", 1), 0) << "an unselected clean tab shows nothing at rest";
  EXPECT_EQ(opacity("dot", 3), 1);
  EXPECT_EQ(opacity("close-layer", 3), 0);
  move({tab(3).bounds.origin.x + 4, tab(3).bounds.origin.y + 4});
  EXPECT_EQ(opacity("dot", 3), 0) << "under the pointer the dot hides";
  EXPECT_EQ(opacity("close-layer", 3), 1) << "and the close button shows";
}

TEST_F(EditorTabsViewTest, DraggingATabOntoAnotherReportsTheMove) {
  ASSERT_TRUE(input->drag("editor-tab-0", "editor-tab-1"));
  draw();
  // The numbers are positions in the strip, the dragged tab's first and the target's second, not
  // tab ids; here the two happen to agree.
  EXPECT_EQ(events, std::vector<std::string>{"move 0 1"});
  EXPECT_EQ(count_logged("editor tabs: move 0 -> 1"), 1u);
  events.clear();
  // Press and release both lie inside tab 1, 22 px apart, so this is a real drag whose source and
  // target are the same position. Neither a move nor a select may come of it.
  ASSERT_TRUE(input->drag(orv_gui::PointerAt("editor-tab-1", orv_gui::Point{8, 8}),
                          orv_gui::PointerAt("editor-tab-1", orv_gui::Point{30, 8})));
  draw();
  EXPECT_EQ(events, std::vector<std::string>{}) << "a tab dropped on itself reports nothing";

  movable = false;
  draw();
  ASSERT_TRUE(input->drag("editor-tab-0", "editor-tab-1"));
  draw();
  // Without a move handler the gesture may still count as a press on a tab and report a select, so
  // only words that begin with "move" are ruled out. `rfind` with position 0 matches at the start
  // of the string only.
  for (const std::string& e : events) EXPECT_EQ(e.rfind("move", 0), std::string::npos) << "without on_move nothing drags";
}

TEST_F(EditorTabsViewTest, ADraggedTabShowsItsGhostAtThePointerAndLightsOnlyTabsOfItsOwnStrip) {
  // Two strips are built from the same tabs and write to the same `events`, so a drop wrongly
  // taken by either strip would show up as a move.
  content = [this] {
    auto strip = [this](const char* id) {
      return EditorTabs(id, tabs).on_move([this](std::size_t from, std::size_t to, orv_gui::Window&, orv_gui::App&) {
        events.push_back(fmt::format("move {} {}", from, to));
      });
    };
    return AnyElement(orv_gui::layered_root(orv_gui::div()
                                                .with_style([](orv_gui::StyleRefinement& s) {
                                                  s.width = orv_gui::full();
                                                  s.height = orv_gui::full();
                                                  s.flex_direction = orv_gui::FlexDirection::Column;
                                                })
                                                .child(strip("office-tabs"))
                                                .child(strip("other-tabs"))));
  };
  settle();
  // The same tab ids in both strips: the first record is the upper strip's.
  auto tab_in = [&](std::size_t strip, int i) {
    const auto all = frame().find_all(fmt::format("editor-tab-{}", i));
    EXPECT_EQ(all.size(), 2u);
    // Returned by value, so the record stays usable after the frames drawn later. `at` throws if a
    // strip is missing, because the count check above it only records a failure and goes on.
    return *all.at(strip);
  };
  auto centre = [](orv_gui::Bounds b) { return orv_gui::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}; };
  const orv_gui::Hsla focus = theme::to_gui(theme::Theme::global(cx.app()).colors.palette.focus);

  const orv_gui::Point from = centre(tab_in(0, 0).bounds);
  // The drag is made step by step instead of with `drag`, so that frames can be drawn and checked
  // while the button is still down.
  ASSERT_TRUE(input->mouse_down(from));
  // A short sideways move gets the drag going before the pointer reaches another tab.
  ASSERT_TRUE(input->mouse_move(orv_gui::Point{from.x + 12, from.y}, {}, orv_gui::MouseButton::Left));
  // Declared outside the loop because the release below uses its last value: tab 1 of the lower
  // strip, which is foreign to the dragged tab.
  orv_gui::Point over;
  for (std::size_t strip : {0u, 1u}) {
    over = centre(tab_in(strip, 1).bounds);
    ASSERT_TRUE(input->mouse_move(over, {}, orv_gui::MouseButton::Left));
    draw();
    const orv_gui::ElementRecord* ghost = frame().find("drag-ghost");
    ASSERT_NE(ghost, nullptr) << "the ghost is drawn while the tab is dragged";
    EXPECT_NEAR(ghost->bounds.origin.x, over.x, 0.5f);
    EXPECT_NEAR(ghost->bounds.origin.y, over.y, 0.5f);
    // The focus colour on the border marks a tab that would take the drop. It must appear in strip
    // 0, where the drag began, and stay away in strip 1, although the ghost follows the pointer
    // over both.
    EXPECT_EQ(tab_in(strip, 1).border_color == focus, strip == 0) << "strip " << strip;
  }
  ASSERT_TRUE(input->mouse_up(over));
  draw();
  EXPECT_EQ(frame().find("drag-ghost"), nullptr) << "the ghost goes with the drag";
  EXPECT_TRUE(events.empty()) << "a tab from another strip is not taken";

  // The ends are given as window points because each tab id occurs twice in this frame. This drag
  // stays inside the lower strip, from its first tab to its third, so it is reported.
  ASSERT_TRUE(input->drag(orv_gui::PointerAt(centre(tab_in(1, 0).bounds)), orv_gui::PointerAt(centre(tab_in(1, 2).bounds))));
  draw();
  EXPECT_EQ(events, std::vector<std::string>{"move 0 2"}) << "the ghost never hides the tab under it from the drop";
}

TEST_F(EditorTabsViewTest, TheOverflowListHoldsEveryTabAndAPickSelects) {
  selected = "4";
  draw();
  ASSERT_NE(frame().find("office-tabs/overflow/button"), nullptr);
  click("office-tabs/overflow/button");
  ASSERT_NE(frame().find("option:11"), nullptr) << "every tab is listed, not only hidden ones";
  click("option:4");
  EXPECT_EQ(events, std::vector<std::string>{"select 4"}) << "picking the selected tab still selects it";
  // One pick passes through two layers, each logging once: first the overflow menu, then the
  // strip, which reports it as an ordinary select.
  EXPECT_EQ(count_logged("tab overflow menu office-tabs/overflow: 4"), 1u);
  EXPECT_EQ(count_logged("editor tabs: select 4"), 1u);
  EXPECT_EQ(frame().find("option:4"), nullptr) << "the list closes on a pick";

  tabs.clear();
  draw();
  EXPECT_NE(frame().find("office-tabs"), nullptr) << "an empty strip still draws its bar";
  EXPECT_EQ(frame().find("office-tabs/overflow/button"), nullptr) << "but no overflow button";
}

}  // namespace
}  // namespace orv_tavu_component::navigation::editor_tabs
