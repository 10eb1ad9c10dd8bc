// The window shell: which side panels fit which window, what the header holds, panels sliding
// and resized by dragging their edge, and the page fade, all on the virtual clock.
#include "shell_window.hpp"
#include <orv_ui/shell/rebuilt.hpp>

#include <orv_ui/shell/fit.hpp>
#include <orv_ui/shell/page.hpp>
#include <orv_ui/shell/panel.hpp>

#include <orv_gui/a11y.hpp>

#include <cmath>
#include <limits>
#include <map>

namespace orv_ui::test {
namespace {

using shell::fit_panels;
using shell::PanelFit;

// Checks the window shell in two layers. The first tests call the width, fade and slide
// calculations directly with made-up times, and the later ones draw a real shell in a test window
// and measure its elements. Those calculations keep their progress in a value passed in again at
// each call, so the calls must follow the order of time. In the window, time moves only through
// advance_clock(), and a settle() is needed afterwards to draw the new moment.
TEST(PanelFitting, WindowWidthsStoredWidthsAndSlots) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float window;
    std::optional<float> left, right;
    bool left_filled, right_filled;
    // Left width, right width, left shown, right shown. The largest share is 45% of the window:
    // 1100 gives 495 and 639 gives 287.55. The least widths are 160 and 280, and they win over the
    // share: 45% of 500 is 225, yet the right panel gets 280. The page keeps 360: 640 leaves
    // exactly 280 for the right panel, 639 leaves 279 and the panel goes. Two stored widths of 495
    // exceed the 740 left at 1100, so the right shrinks to 280 and the left to 460.
    PanelFit want;
  } cases[] = {
      {1100, {}, {}, true, true, {220, 320, true, true}},
      // R clamps to 280, the room is 240: the pair does not fit and the right panel goes.
      {600, {}, {}, true, true, {220, 280, true, false}},
      {500, {}, {}, true, false, {220, 280, false, false}},
      {639, {}, {}, false, true, {220, 287.55f, false, false}},
      {640, {}, {}, false, true, {220, 280, false, true}},
      {1100, 1000, {}, true, false, {495, 320, true, false}},
      {1100, 495, 495, true, true, {460, 280, true, true}},
      {1100, 100, 100, true, true, {160, 280, true, true}},
      // A width that is not a number sorts above every number: it clamps to the largest share.
      {1100, nan, {}, true, false, {495, 320, true, false}},
      {1100, {}, {}, false, false, {220, 320, false, false}},
  };
  for (const auto& c : cases) {
    PanelFit got = fit_panels(c.window, c.left, c.right, c.left_filled, c.right_filled);
    SCOPED_TRACE(testing::Message() << "window " << c.window);
    EXPECT_EQ(got.left_shown, c.want.left_shown);
    // A hidden panel still reports a width, so the widths below are compared for hidden panels
    // too.
    EXPECT_EQ(got.right_shown, c.want.right_shown);
    EXPECT_FLOAT_EQ(got.left, c.want.left);
    EXPECT_FLOAT_EQ(got.right, c.want.right);
  }
}

// Opacity is 0.4 + 0.6 × (1 - (1 - p)³), with p the part of the duration that has passed since the
// key last changed.
TEST(PageFade, StartsAtTheFloorAndEasesOutOnTheClock) {
  using namespace std::chrono;
  shell::page::Fade fade{"a", orv_gui::Instant{}};
  const orv_gui::Instant t0{};
  const auto d = milliseconds(200);
  // The rows share one fade and build on each other. Key "b" arrives at 300 ms, so 350 ms is a
  // quarter of its fade: 1 - 0.75³ is 0.578, times 0.6 plus 0.4 gives 0.7469. It ends at 500 ms,
  // not at 400.
  struct Step {
    milliseconds at;
    const char* key;
    float opacity;
    bool running;
  } steps[] = {
      {milliseconds(0), "a", 0.4f, true},
      {milliseconds(100), "a", 0.925f, true},  // (1 - 0.5³) x 0.6 + 0.4: fast at first
      {milliseconds(200), "a", 1.0f, false},
      {milliseconds(300), "a", 1.0f, false},
      // A new key drops the page back and fades again from there.
      {milliseconds(300), "b", 0.4f, true},
      {milliseconds(350), "b", 0.7469f, true},
      {milliseconds(500), "b", 1.0f, false},
  };
  for (const auto& s : steps) {
    auto got = shell::page::advance_fade(fade, s.key, t0 + s.at, d);
    EXPECT_NEAR(got.opacity, s.opacity, 1e-3) << s.at.count() << " " << s.key;
    EXPECT_EQ(got.running, s.running) << s.at.count() << " " << s.key;
  }
  // Reduced motion: 1 ms.
  shell::page::Fade quick{"a", t0};
  // With a duration of 1 ms the fade is already over one millisecond later.
  EXPECT_FALSE(shell::page::advance_fade(quick, "a", t0 + milliseconds(1), milliseconds(1)).running);
}

// The slide eases in and out: 4p³ in the first half and 1 - (2 - 2p)³ / 2 in the second, which
// gives 0.0625 at 50 ms of 200 and 0.9375 at 150 ms.
TEST(PanelSlide, OpensClosesAndReversesFromTheFractionReached) {
  using namespace std::chrono;
  orv_gui::TestAppContext cx;
  auto view = orv_gui::AnyView(cx.app().new_entity<orv_gui::EmptyView>([](auto&) { return orv_gui::EmptyView{}; }));
  const orv_gui::Instant t0{};
  const auto d = milliseconds(200);
  // Starts closed and empty; the first call with content sets the slide going.
  shell::panel::Slot slot{t0, 0, 0, std::nullopt};
  // Advances the one shared slot to the given moment, so the times passed must not go backwards.
  // Content is handed in only while the panel is present.
  auto at = [&](int ms, bool present) {
    return shell::panel::advance_slot(slot, present, t0 + milliseconds(ms), d, present ? std::optional(view) : std::nullopt);
  };
  auto s = at(0, true);
  EXPECT_FLOAT_EQ(s.open, 0);
  EXPECT_TRUE(s.running);
  EXPECT_NEAR(at(50, true).open, 4 * 0.25f * 0.25f * 0.25f, 1e-5);
  EXPECT_NEAR(at(150, true).open, 1 - std::pow(2 - 1.5f, 3) / 2, 1e-5);
  s = at(200, true);
  EXPECT_FLOAT_EQ(s.open, 1);
  EXPECT_FALSE(s.running);
  // Closing keeps the last content until the slide is over.
  s = at(300, false);
  EXPECT_TRUE(s.running);
  EXPECT_TRUE(s.content.has_value());
  // Closing began with the call at 300 ms, so this is a quarter of the way: 1 - 0.0625 = 0.9375 is
  // still open.
  float reached = at(350, false).open;
  EXPECT_NEAR(reached, 1 - 4 * 0.25f * 0.25f * 0.25f, 1e-5);
  // Content given back while closing: the slide turns round from where it was.
  s = at(350, true);
  // Asked at the same moment as the closing step before it, so any difference would be a jump on
  // the screen.
  EXPECT_NEAR(s.open, reached, 1e-5);
  EXPECT_TRUE(s.running);
  // Lets the reopening finish, so that the next close starts from fully open and ends exactly 200
  // ms later.
  at(600, true);
  s = at(700, false);
  s = at(900, false);
  EXPECT_FALSE(s.running);
  // Once closed, the content is gone from the result and from the slot, which no longer keeps the
  // view alive.
  EXPECT_FALSE(s.content.has_value());
  EXPECT_FALSE(slot.content.has_value());
}

// Opens a shell whose content function reads the members below each time it runs. A test sets them
// before open_shell() to shape the first frame, or changes them later and calls settle() to see
// the shell react.
class ShellInWindow : public ShellWindow {
 protected:
  // The view fills its panel and carries the id by which a test sees whether the panel's content
  // was drawn. The id is captured as a pointer, so it has to outlive the view, as a string literal
  // does.
  std::optional<orv_gui::AnyView> side_view(const char* id) {
    return orv_gui::AnyView(cx.app().new_entity<Drawn>([id](orv_gui::Context<Drawn>&) {
      return Drawn{[id](orv_gui::Window&, orv_gui::App&) {
        return orv_gui::AnyElement(orv_gui::div().id(id).with_style([](orv_gui::StyleRefinement& s) {
          s.width = orv_gui::full();
          s.height = orv_gui::full();
        }));
      }};
    }));
  }
  bool with_left = true, with_right = true, chrome = true;
  std::optional<std::string> page_key;
  // Made once in open_shell(), so repeated draws hand the shell the same views instead of new
  // ones.
  std::optional<orv_gui::AnyView> left_view, right_view;

  void open_shell(float width = 1100) {
    left_view = side_view("left-content");
    right_view = side_view("right-content");
    open(shell_content([this](orv_gui::App&) {
           shell::Shell s("welcome.md", orv_gui::FocusHandle(), chrome);
           if (with_right) s.right = right_view;
           s.page_key = page_key;
           if (with_left) s = orv_ui::shell::rebuilt(std::move(s).left(*left_view));
           // The strip's height of 30 is what the frame test adds to find the top of the panels.
           s = orv_ui::shell::rebuilt(std::move(s).tabs(orv_gui::div().id("tabs").with_style([](orv_gui::StyleRefinement& st) {
             st.height = orv_gui::px(30);
           })));
           return std::move(s).child(orv_gui::div().id("page-content").with_style([](orv_gui::StyleRefinement& st) {
             st.height = orv_gui::full();
           }));
         }),
         true, width);
  }
};

TEST_F(ShellInWindow, FramesThePageWithTheHeaderAndBothPanels) {
  open_shell();
  auto title = bounds_of("titlebar");
  auto menu = bounds_of("menu-bar");
  auto left = bounds_of("left-panel");
  auto right = bounds_of("right-panel");
  auto page = bounds_of("page-content");
  // Stops here if an element is missing, because the optionals are dereferenced below.
  ASSERT_TRUE(title && menu && left && right && page);
  EXPECT_LT(title->origin.y, menu->origin.y);
  // The tab strip comes last in the header, right above the panels and the page.
  auto tabs = bounds_of("tabs");
  ASSERT_TRUE(tabs.has_value());
  EXPECT_FLOAT_EQ(tabs->origin.y, menu->origin.y + menu->size.height);
  EXPECT_FLOAT_EQ(left->origin.y, tabs->origin.y + 30);
  EXPECT_FLOAT_EQ(left->size.width, 220);
  EXPECT_FLOAT_EQ(right->size.width, 320);
  EXPECT_FLOAT_EQ(left->origin.y, right->origin.y);
  EXPECT_GE(page->origin.x, left->origin.x + 220);
  // Half a pixel is allowed for rounding.
  EXPECT_LE(page->origin.x + page->size.width, right->origin.x + 0.5f);
  // Both panels were open at the first frame: no slide, so the edges are there.
  EXPECT_TRUE(bounds_of("edge").has_value());
  // Both resize edges have the same id, so they are counted instead of looked up one by one.
  EXPECT_EQ(window->last_frame().find_all("edge").size(), 2u);
}

// The bar draws the installed menus as they are: a checked entry as a checked row, a disabled one
// as a disabled row, and a plain one as neither.
TEST_F(ShellInWindow, TheMenuBarShowsTheEntriesMarksAndDisabledFlags) {
  open_shell();
  // One action serves all four entries, since none is run and only their marks are checked.
  const orv_gui::BoxedAction save = commands::find_file_command("file.save")->make();
  // The two flags are disabled and then checked, so Wrap is checked and usable, Zoom is disabled
  // and unmarked, and Grid relies on the defaults.
  commands::set_app_menus(cx.app(), {commands::Menu{"View",
                                                    {{commands::MenuAction{"Wrap", save, false, true}},
                                                     {commands::MenuAction{"Ruler", save, true, true}},
                                                     {commands::MenuAction{"Zoom", save, true, false}},
                                                     {commands::MenuAction{"Grid", save}}}}});
  settle();
  const orv_gui::ElementRecord* title = window->last_frame().find("title:0");
  ASSERT_NE(title, nullptr);
  // A point 4 pixels in from the title's left side and halfway down, so the press lands on the
  // title itself.
  const orv_gui::Point p{title->bounds.origin.x + 4, title->bounds.origin.y + title->bounds.size.height / 2};
  ASSERT_TRUE(input->mouse_down(p));
  ASSERT_TRUE(input->mouse_up(p));
  settle();
  settle();
  struct Row {
    std::optional<bool> checked;
    bool disabled;
  };
  std::map<std::string, Row> rows;
  for (const orv_gui::A11yNode& n : orv_gui::a11y_tree(window->input(), "").nodes)
    if (n.info.role == orv_gui::A11yRole::MenuItem) rows[n.info.name] = {n.info.checked, n.info.disabled};
  // Has to come before the lookups: operator[] would add an empty row for a missing name instead
  // of failing.
  ASSERT_EQ(rows.size(), 4u) << "the open View menu's rows";
  EXPECT_EQ(rows["Wrap"].checked, std::optional<bool>(true));
  EXPECT_FALSE(rows["Wrap"].disabled);
  EXPECT_EQ(rows["Ruler"].checked, std::optional<bool>(true));
  EXPECT_TRUE(rows["Ruler"].disabled);
  // An entry without a mark reports no checked state at all, which differs from reporting false.
  EXPECT_EQ(rows["Zoom"].checked, std::nullopt);
  EXPECT_TRUE(rows["Zoom"].disabled);
  EXPECT_EQ(rows["Grid"].checked, std::nullopt);
  EXPECT_FALSE(rows["Grid"].disabled);
}

TEST_F(ShellInWindow, WithoutAppChromeTheHeaderHoldsNoMenuBar) {
  // Set before opening, because the content function reads it for the first frame.
  chrome = false;
  open_shell();
  EXPECT_TRUE(bounds_of("titlebar").has_value());
  EXPECT_FALSE(bounds_of("menu-bar").has_value());
  // With no menu bar between them, the tab strip sits directly under the title bar.
  EXPECT_FLOAT_EQ(bounds_of("tabs")->origin.y, bounds_of("titlebar")->origin.y + bounds_of("titlebar")->size.height);
}

TEST_F(ShellInWindow, ANarrowWindowDropsTheRightPanel) {
  open_shell(600);
  // The same case as 600 in the table above: 220 and 280 do not fit together in 240, so the left
  // panel stays.
  EXPECT_FLOAT_EQ(bounds_of("left-panel")->size.width, 220);
  // The dropped panel's element remains in the frame with no width, while its content is not drawn
  // at all.
  EXPECT_FLOAT_EQ(bounds_of("right-panel")->size.width, 0);
  EXPECT_FALSE(bounds_of("right-content").has_value());
}

TEST_F(ShellInWindow, APanelThatGetsContentLaterSlidesOpen) {
  with_left = false;
  open_shell();
  EXPECT_FLOAT_EQ(bounds_of("left-panel")->size.width, 0);
  with_left = true;
  // Draws the frame in which the slide begins; the clock is moved only after that, so the 100 ms
  // count from its start.
  settle();
  cx.advance_clock(std::chrono::milliseconds(100));
  settle();
  float half = bounds_of("left-panel")->size.width;
  // The curve stands at one half in the middle of the slide, and half of 220 is 110.
  EXPECT_NEAR(half, 110, 1);
  // No resize edge while sliding.
  EXPECT_EQ(window->last_frame().find_all("edge").size(), 1u);
  // Brings the total to 250 ms, past the end of the slide; the left panel's edge then joins the
  // right one's.
  cx.advance_clock(std::chrono::milliseconds(150));
  settle();
  EXPECT_FLOAT_EQ(bounds_of("left-panel")->size.width, 220);
  EXPECT_EQ(window->last_frame().find_all("edge").size(), 2u);
}

TEST_F(ShellInWindow, DraggingTheEdgesStoresClampedWidths) {
  open_shell();
  // Looks the setting up again at each call, so a check after a drag sees the newly stored widths.
  const auto& panels = [&]() -> const settings::panels::Panels& { return cx.app().global<settings::panels::Panels>(); };
  auto left = *bounds_of("left-panel");
  // Two pixels inside the panel's right side, where the resize edge can be grabbed.
  float edge_x = left.origin.x + left.size.width - 2;
  float y = left.origin.y + 100;
  struct Case {
    float dx;
    float stored;
  } cases[] = {{50, 270}, {-200, 160}};
  // The second drag starts from the first one's result: 220 + 50 is 270, then 270 - 200 is 70,
  // which is raised to the least width of 160. The grab point is measured anew because the edge
  // has moved.
  for (const auto& c : cases) {
    ASSERT_TRUE(input->drag(orv_gui::Point{edge_x, y}, orv_gui::Point{edge_x + c.dx, y}));
    settle();
    ASSERT_TRUE(panels().left.has_value());
    EXPECT_FLOAT_EQ(*panels().left, c.stored) << c.dx;
    EXPECT_FLOAT_EQ(bounds_of("left-panel")->size.width, c.stored);
    auto now = *bounds_of("left-panel");
    edge_x = now.origin.x + now.size.width - 2;
  }
  // The right edge: dragging towards the page's middle widens it.
  auto right = *bounds_of("right-panel");
  float rx = right.origin.x + 2;
  // The right panel grows as the pointer goes left: 320 + 40 is 360, which is under its largest
  // share of 495.
  ASSERT_TRUE(input->drag(orv_gui::Point{rx, y}, orv_gui::Point{rx - 40, y}));
  settle();
  ASSERT_TRUE(panels().right.has_value());
  EXPECT_FLOAT_EQ(*panels().right, 360);
}

TEST_F(ShellInWindow, AKeyedPageFadesInAndAgainWhenTheKeyChanges) {
  page_key = "one";
  open_shell();
  // The page column is the element just before its only child.
  auto page_column_opacity = [&]() -> float {
    const auto& els = window->last_frame().elements;
    for (size_t i = 1; i < els.size(); ++i)
      if (els[i].id == "page-content") return els[i - 1].opacity;
    // No opacity has this value, so the checks fail if the page is not in the frame.
    return -1;
  };
  // The virtual clock has not moved since the first frame, so the page is still at the floor of
  // 0.4.
  EXPECT_NEAR(page_column_opacity(), 0.4f, 1e-3);
  cx.advance_clock(std::chrono::milliseconds(250));
  settle();
  EXPECT_NEAR(page_column_opacity(), 1.0f, 1e-3);
  page_key = "two";
  // Redrawn without moving the clock, so the new key alone has to bring the opacity back down.
  settle();
  EXPECT_NEAR(page_column_opacity(), 0.4f, 1e-3);
}

}  // namespace
}  // namespace orv_ui::test
