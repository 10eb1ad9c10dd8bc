// Where option lists open: under their trigger unless the room under it is short and the room
// above larger, and always inside the window, so the tab overflow list at the right end of a
// strip does not hang past the window's edge.
#include "../menus/menu_window.hpp"

#include <orv_tavu_component/forms/options.hpp>
#include <orv_tavu_component/forms/select.hpp>
#include <orv_tavu_component/navigation/editor_tabs/editor_tabs.hpp>

#include <orv_gui/elements/layer_element.hpp>

namespace orv_tavu_component::navigation {
namespace {

using orv_gui::AnyElement;

// The rule for opening up or down is checked as a plain function first, with numbers only, and
// then in a drawn window with two real lists: the strip's overflow list and a picker. Both window
// tests open a list by clicking its trigger, wait, and compare the list's bounds with the trigger
// and the window. The fixture's `picker_top` is the height of an empty spacer above the picker, so
// a test sets it and draws again to move the trigger down.
TEST(PopupPlacement, AListOpensAboveOnlyWhenShortOfRoomBelowAndRoomierAbove) {
  struct Case {
    const char* what;
    float top, bottom, window_h, max_h;
    bool above;
  };
  // Room below is the window's height less the trigger's bottom, and room above is its top. In the
  // second row 300 - 100 = 200 is just what the list needs, so it stays below. In the third, 30 is
  // short of 200 and 250 above is more, so it opens above. In the fourth, 100 is short of 150 but
  // only 20 lies above, and in the fifth both sides have 100; a tie stays below.
  const Case cases[] = {
      {"room enough below", 10, 30, 300, 200, false},
      {"exactly enough below", 70, 100, 300, 200, false},
      {"short below, more above", 250, 270, 300, 200, true},
      {"short below, less above", 20, 200, 300, 150, false},
      {"short on both sides, equal", 100, 200, 300, 150, false},
      {"a small list fits below near the bottom", 250, 270, 300, 24, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(forms::options::opens_above(orv_gui::Bounds{{0, c.top}, {20, c.bottom - c.top}}, c.window_h, c.max_h), c.above)
        << c.what;
}

struct PopupPlacementTest : testing::MenuWindow {
  std::vector<editor_tabs::EditorTab> tabs;
  float picker_top = 0;

  void SetUp() override {
    MenuWindow::SetUp();
    for (int i = 0; i < 12; ++i) tabs.push_back(editor_tabs::EditorTab::make(std::to_string(i), fmt::format("note-{}.md", i)));
    // The options are built once and shared, so every run of the content closure gives the picker
    // the same list.
    auto options = std::make_shared<std::vector<forms::options::Option>>();
    for (int i = 0; i < 6; ++i) options->push_back(forms::options::Option{fmt::format("v{}", i), fmt::format("Choice {}", i)});
    content = [this, options] {
      return AnyElement(orv_gui::layered_root(
          orv_gui::div()
              .with_style([](orv_gui::StyleRefinement& s) {
                s.width = orv_gui::full();
                s.height = orv_gui::full();
                s.flex_direction = orv_gui::FlexDirection::Column;
              })
              .child(editor_tabs::EditorTabs("office-tabs", tabs).selected("3"))
              .child(orv_gui::div().with_style([this](orv_gui::StyleRefinement& s) { s.height = orv_gui::px(picker_top); }))
              .child(forms::select::Picker("choice", options,
                                           orv_gui::div().id("choice-trigger").with_style([](orv_gui::StyleRefinement& s) {
                                             s.width = orv_gui::px(120);
                                             s.height = orv_gui::px(24);
                                           }))
                         .selected(std::string("v2"))
                         .focused(true))));
    };
    draw();
  }
  // Half a pixel of slack on each side allows for rounding. The checks are EXPECTs, so one run
  // shows every edge that is crossed.
  void expect_inside(const orv_gui::ElementRecord& r) {
    const orv_gui::Size w = window->viewport_size();
    EXPECT_GE(r.bounds.left(), -0.5f);
    EXPECT_LE(r.bounds.right(), w.width + 0.5f) << "the panel hangs past the right edge";
    EXPECT_GE(r.bounds.top(), -0.5f);
    EXPECT_LE(r.bounds.bottom(), w.height + 0.5f) << "the panel hangs past the bottom edge";
  }
};

TEST_F(PopupPlacementTest, TheTabOverflowListStaysInsideTheWindow) {
  ASSERT_TRUE(input->click("office-tabs/overflow/button"));
  draw();
  // Measured only after a wait, so that a list which moves or grows while opening has come to
  // rest.
  wait(std::chrono::milliseconds(200));
  const orv_gui::ElementRecord* list = frame().find("office-tabs/overflow/list");
  ASSERT_NE(list, nullptr);
  expect_inside(*list);
  const orv_gui::ElementRecord* button = frame().find("office-tabs/overflow/button");
  ASSERT_NE(button, nullptr);
  EXPECT_GE(list->bounds.top(), button->bounds.bottom()) << "with room below it still drops down";
  // This keeps the test meaningful: a list no wider than its button would stay inside the window
  // without being shifted at all.
  EXPECT_GT(list->bounds.size.width, button->bounds.size.width) << "the list is wider than its trigger";
}

TEST_F(PopupPlacementTest, APickerNearTheWindowsBottomOpensAbove) {
  // The spacer is 300 - 24 - 40 - 8 = 228 px high. With a strip of 40 px the 24 px trigger would
  // run from 268 to 292, leaving 8 px below it.
  picker_top = 300 - 24 - 40 - 8;  // under the strip, its trigger ends a few px above the bottom
  draw();
  ASSERT_NE(frame().find("choice-trigger"), nullptr);
  const orv_gui::Bounds trigger = frame().find("choice-trigger")->bounds;
  // These two are conditions of the test, not its result. If the strip's height changed so that
  // the trigger left the window or rose above the middle of its 300 px, the test stops here
  // instead of blaming the placement.
  ASSERT_LE(trigger.bottom(), 300.5f);
  ASSERT_GT(trigger.top(), 150) << "more room above than below";
  ASSERT_TRUE(input->click("choice-trigger"));
  draw();
  wait(std::chrono::milliseconds(200));
  const orv_gui::ElementRecord* list = frame().find("choice/list");
  ASSERT_NE(list, nullptr);
  expect_inside(*list);
  EXPECT_LE(list->bounds.bottom(), trigger.top() + 0.5f) << "the list lies above its trigger";
}

}  // namespace
}  // namespace orv_tavu_component::navigation
