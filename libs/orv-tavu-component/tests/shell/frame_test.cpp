// The resize border on a test window that records the window-manager calls: the edge and cursor
// under the pointer at the band's boundaries with and without tiled edges, which presses start a
// resize, the client inset, and the frame drawn around the content.
#include "../layout/drawn_window.hpp"

#include <orv_tavu_component/shell/frame.hpp>

#include <orv_gui/window/window_ops.hpp>

#include <algorithm>
#include <optional>

namespace orv_tavu_component::shell::frame {
namespace {

using orv_gui::CursorStyle;
using orv_gui::Point;

// Draws a ResizeBorder around a page in a 400 by 300 window and checks which edge and cursor the
// pointer gets, which presses ask the window manager for a resize, and how the content is framed.
// client_drawn() simulates decorations drawn by the client with the given tiled edges and settles;
// synthetic input then moves or presses the pointer. Results are read from the cursor, the
// recorded calls, the log and the frame. The transparent flag is read while the content is built,
// so it must be set before a settle.
struct Border : testing::DrawnWindow {
  bool transparent = false;

  void SetUp() override {
    DrawnWindow::SetUp();
    content = [this] {
      return orv_gui::into_element(ResizeBorder().transparent(transparent).child(
          orv_gui::div().id("page").with_style([](orv_gui::StyleRefinement& s) {
            s.width = orv_gui::full();
            s.height = orv_gui::full();
          })));
    };
    client_drawn({});
  }
  void client_drawn(orv_gui::Tiling tiled) {
    window->simulate_decorations(orv_gui::Decorations{true, tiled});
    settle();
  }
  // The move is settled before the cursor is read, so the answer belongs to this point and not to
  // the previous one.
  CursorStyle cursor_at(Point p) {
    EXPECT_TRUE(input->mouse_move(p));
    settle();
    return window->input().cursor();
  }
  std::vector<std::string>& calls() { return window->recorded_ops()->calls; }
  // Matches by prefix because the edge's name follows "start_resize", and the same list also holds
  // other calls such as the inset.
  size_t resizes() {
    return static_cast<size_t>(
        std::count_if(calls().begin(), calls().end(), [](const std::string& c) { return c.starts_with("start_resize"); }));
  }
};

TEST_F(Border, EdgesAndCursorsAtTheBandsBoundaries) {
  // 400 x 300 at a 16 px rem: the band is 10 px.
  const orv_gui::Tiling untiled{}, left_tiled{false, true, false, false}, all{true, true, true, true};
  // The comparisons are strict on both sides: x = 9 is in the left band and 10 is not, while on
  // the right 390 is outside and 391 inside. A corner needs both of its bands, so with the left
  // edge tiled (5, 5) is plain "Top", and with all edges tiled it is content.
  struct Case {
    Point at;
    orv_gui::Tiling tiled;
    std::optional<const char*> edge;
    CursorStyle cursor;
  } cases[] = {
      {{9, 9}, untiled, "TopLeft", CursorStyle::ResizeUpLeftDownRight},
      {{200, 10}, untiled, std::nullopt, CursorStyle::Arrow},  // the top band ends before y = 10
      {{200, 9}, untiled, "Top", CursorStyle::ResizeUpDown},
      {{390, 5}, untiled, "Top", CursorStyle::ResizeUpDown},   // x > W - B is strict
      {{391, 5}, untiled, "TopRight", CursorStyle::ResizeUpRightDownLeft},
      {{5, 150}, untiled, "Left", CursorStyle::ResizeLeftRight},
      {{10, 150}, untiled, std::nullopt, CursorStyle::Arrow},
      {{395, 150}, untiled, "Right", CursorStyle::ResizeLeftRight},
      {{200, 290}, untiled, std::nullopt, CursorStyle::Arrow},
      {{200, 291}, untiled, "Bottom", CursorStyle::ResizeUpDown},
      {{9, 295}, untiled, "BottomLeft", CursorStyle::ResizeUpRightDownLeft},
      {{395, 295}, untiled, "BottomRight", CursorStyle::ResizeUpLeftDownRight},
      // A tiled edge has no band: what lies there is content.
      {{5, 150}, left_tiled, std::nullopt, CursorStyle::Arrow},
      {{5, 5}, left_tiled, "Top", CursorStyle::ResizeUpDown},
      {{395, 150}, left_tiled, "Right", CursorStyle::ResizeLeftRight},
      {{5, 5}, all, std::nullopt, CursorStyle::Arrow},
      {{395, 295}, all, std::nullopt, CursorStyle::Arrow},
  };
  for (const Case& c : cases) {
    client_drawn(c.tiled);
    EXPECT_EQ(cursor_at(c.at), c.cursor) << c.at.x << "," << c.at.y;
    // Cleared after the decorations and the move have settled, so only calls caused by the press
    // are looked at.
    calls().clear();
    ASSERT_TRUE(input->mouse_down(c.at));
    ASSERT_TRUE(input->mouse_up(c.at));
    settle();
    if (c.edge) {
      EXPECT_NE(std::find(calls().begin(), calls().end(), std::string("start_resize ") + *c.edge), calls().end())
          << c.at.x << "," << c.at.y;
      EXPECT_EQ(count_logged(std::string("window: resize from ") + *c.edge), 1u);
      // count_logged matches parts of lines, so a leftover "TopLeft" line would also count for
      // "Top", and the two "Top" cases would add up. Clearing after each resize keeps the expected
      // count at 1.
      lines.clear();
    } else {
      EXPECT_EQ(resizes(), 0u) << c.at.x << "," << c.at.y;
    }
  }
}

TEST_F(Border, OnlyALeftPressInTheBandStartsAResize) {
  calls().clear();
  // The right press lies in the left band, where a left press would resize; the left click that
  // follows lies in the middle of the content. Each fails just one of the two conditions.
  ASSERT_TRUE(input->mouse_down(Point{5, 150}, {orv_gui::MouseButton::Right}));
  ASSERT_TRUE(input->mouse_up(Point{5, 150}, {orv_gui::MouseButton::Right}));
  ASSERT_TRUE(input->click(Point{200, 150}));
  settle();
  EXPECT_EQ(resizes(), 0u);
  EXPECT_EQ(count_logged("window: resize from"), 0u);
}

TEST_F(Border, TheBandFollowsTheRem) {
  window->set_rem_size(20);
  settle();
  // The band is 10 px at a 16 px rem, which is 0.625 rem, so a 20 px rem makes it 12.5. The inset
  // reported to the window manager, the cursor's boundary and the content's left edge must all
  // agree on that value.
  EXPECT_NE(std::find(calls().begin(), calls().end(), "inset 12.5"), calls().end());
  EXPECT_EQ(cursor_at({12, 150}), CursorStyle::ResizeLeftRight);
  // Exactly 12.5 is already content, the same strict boundary as at the default rem.
  EXPECT_EQ(cursor_at({12.5f, 150}), CursorStyle::Arrow);
  const orv_gui::ElementRecord* content = frame().find("resize-border/content");
  ASSERT_NE(content, nullptr);
  EXPECT_FLOAT_EQ(content->bounds.left(), 12.5f);
  EXPECT_FLOAT_EQ(content->corner_radii.top_left, 10.0f) << "0.5 rem";
}

TEST_F(Border, TheFrameAroundTheContent) {
  // Each untiled edge takes 10 px: 400 - 20 = 380 wide when untiled, but 390 from x = 0 with the
  // left edge tiled. One tiled edge also removes the top border and the bottom right rounding,
  // though neither lies on that side. Transparency removes only the fill.
  struct Case {
    const char* what;
    orv_gui::Tiling tiled;
    bool transparent;
    orv_gui::Bounds bounds;
    bool framed, filled;
  } cases[] = {
      {"untiled", {}, false, {{10, 10}, {380, 280}}, true, true},
      {"left tiled", {false, true, false, false}, false, {{0, 10}, {390, 280}}, false, true},
      {"transparent", {}, true, {{10, 10}, {380, 280}}, true, false},
  };
  for (const Case& c : cases) {
    // Set before client_drawn(), whose settle() draws the content with it.
    transparent = c.transparent;
    client_drawn(c.tiled);
    const orv_gui::ElementRecord* r = frame().find("resize-border/content");
    ASSERT_NE(r, nullptr) << c.what;
    EXPECT_EQ(r->bounds, c.bounds) << c.what;
    EXPECT_FLOAT_EQ(r->border_widths.top, c.framed ? 1.0f : 0.0f) << c.what;
    EXPECT_FLOAT_EQ(r->corner_radii.bottom_right, c.framed ? 8.0f : 0.0f) << c.what;
    EXPECT_EQ(r->background.has_value(), c.filled) << c.what;
  }
}

TEST_F(Border, WindowSystemDecorationsLeaveAPlainContainer) {
  window->set_window_ops(nullptr);
  // With decorations left to the window system, no resize-border element may appear, and the page
  // gets the full 400 by 300 from the origin.
  window->simulate_decorations(orv_gui::Decorations{false, {}});
  settle();
  EXPECT_EQ(frame().find("resize-border"), nullptr);
  const orv_gui::ElementRecord* page = frame().find("page");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->bounds, (orv_gui::Bounds{{0, 0}, {400, 300}}));
  EXPECT_TRUE(calls().empty()) << "no inset";
  // (5, 5) would lie in the corner band if the client drew the border; here it shows the arrow and
  // a click starts no resize.
  EXPECT_EQ(cursor_at({5, 5}), CursorStyle::Arrow);
  ASSERT_TRUE(input->click(Point{5, 5}));
  EXPECT_EQ(resizes(), 0u);
}

}  // namespace
}  // namespace orv_tavu_component::shell::frame
