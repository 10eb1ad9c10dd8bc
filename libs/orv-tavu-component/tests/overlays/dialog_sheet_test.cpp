// The dialog as a sheet: it covers the window below the title band, its header's close button
// and Escape close it and hand focus back, it has no scrim to press, it keeps an empty body area
// and leaves the footer bar out without buttons, and it slides 16 px into place.
#include "../fields/fields_window.hpp"

#include <orv_tavu_component/overlays/dialog.hpp>
#include <orv_tavu_component/primitives/focus.hpp>

#include <chrono>

namespace orv_tavu_component::overlays::dialog {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;

// Opens a dialog in its sheet form over a page with one focusable stop and checks its geometry,
// its ways of closing and its slide. The tests set the flags and call draw(), which builds the
// page from them; the close callback clears `open`, so the next frame leaves the sheet out. The
// expected numbers assume a window of 400 x 300.
struct SheetTest : forms::field_test::FieldsWindow {
  orv_gui::FocusHandle before = orv_gui::FocusHandle().tab_stop(true);
  orv_gui::FocusHandle root_scope;
  bool open = false, with_footer = false, with_body = false;
  int closed = 0;

  void draw() {
    show([this] {
      orv_gui::Div page = orv_gui::div().child(testing::field("before", before));
      if (open) {
        // Closing only counts and clears the flag; the sheet disappears when the page is next
        // built.
        Dialog d = Dialog("dlg", "Export", std::make_shared<Callback>([this](orv_gui::Window&, orv_gui::App&) {
                     ++closed;
                     open = false;
                   })).sheet();
        if (with_body) d = Dialog(std::move(d).child(testing::field("content", orv_gui::FocusHandle(), 100)));
        if (with_footer)
          d = Dialog(std::move(d).button([](const SharedCallback& close) {
            return buttons::Button("dlg-go", "Export").on_click(
                [close](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) { (*close)(w, a); });
          }));
        page = orv_gui::Div(std::move(page).child(std::move(d)));
      }
      return AnyElement(primitives::FocusScope(root_scope).root().child(AnyElement(std::move(page))));
    });
  }
  // Focuses the page's own stop, then opens the sheet.
  void open_over_focus() {
    // The page is drawn and its stop focused while the sheet is still closed, because the sheet
    // hands focus back to what had it on opening.
    draw();
    ASSERT_TRUE(input->focus("before"));
    draw_now();
    open = true;
    draw();
  }
};

TEST_F(SheetTest, TheSheetCoversTheWindowBelowTheBandAndItsBodyFillsWhatTheBarsLeave) {
  open = true;
  draw();
  advance(300ms);
  const orv_gui::Bounds b = record("dlg").bounds;
  EXPECT_FLOAT_EQ(b.left(), 0);
  EXPECT_FLOAT_EQ(b.top(), 38) << "2.375 rem below the top";
  EXPECT_FLOAT_EQ(b.size.width, 400);
  // The sheet reaches the window's bottom edge: 300 - 38 = 262 px high.
  EXPECT_FLOAT_EQ(b.size.height, 300 - 38);
  EXPECT_EQ(record("dlg").background, theme::to_gui(palette().bg));
  EXPECT_FALSE(shown("dlg/footer")) << "no buttons, no footer bar";
  EXPECT_EQ(a11y("dlg").info.role, orv_gui::A11yRole::Dialog);
  EXPECT_EQ(a11y("dlg/close").info.name, "Close");
  const orv_gui::Bounds x = record("dlg/close").bounds;
  EXPECT_FLOAT_EQ(x.top(), b.top() + 16) << "in the header bar, under its 1 rem padding";
  EXPECT_GT(x.left(), b.right() - 80) << "at the header's far end";

  // An empty body still takes the room between the bars, so the footer bar stays at the bottom.
  with_footer = true;
  draw();
  // The sheet ends at 300, so the footer row ends at 284, above 16 px of padding.
  EXPECT_FLOAT_EQ(record("dlg/footer").bounds.bottom(), b.bottom() - 16);
  EXPECT_FLOAT_EQ(record("dlg-go").bounds.right(), b.right() - 24) << "the footer row packs its buttons to the end";
  with_body = true;
  draw();
  // Under the close button come 16 px of header padding, the 1 px border and 24 px of body
  // padding, 41 px in all.
  EXPECT_FLOAT_EQ(record("content").bounds.top(), x.bottom() + 16 + 1 + 24) << "below the header's border and the body's padding";
  EXPECT_FLOAT_EQ(record("content").bounds.left(), 24);
  EXPECT_FLOAT_EQ(record("dlg/footer").bounds.bottom(), b.bottom() - 16);
}

TEST_F(SheetTest, TheCloseButtonAndEscapeCloseOnceAndGiveTheFocusBack) {
  struct Case {
    std::string how;
  };
  // Both ways run in one window. The callback of the first pass has cleared `open`, so the second
  // again starts without a sheet.
  for (const Case& c : {Case{"close"}, Case{"escape"}}) {
    closed = 0;
    open_over_focus();
    EXPECT_FALSE(window->input().is_focused(before)) << "the sheet took the focus";
    if (c.how == "close") click("dlg/close");
    else key("escape");
    draw_now();
    EXPECT_EQ(closed, 1) << c.how;
    EXPECT_FALSE(shown("dlg")) << c.how;
    EXPECT_TRUE(window->input().is_focused(before)) << c.how;
  }
  // The log is not reset between the passes as `closed` is, so it holds one line from each.
  EXPECT_EQ(count_logged("dialog dlg: closed"), 2u);
}

TEST_F(SheetTest, APressOnTheBandAboveTheSheetClosesNothing) {
  open = true;
  draw();
  advance(300ms);
  // At y = 10 the press lands in the 38 px band that the sheet leaves free.
  ASSERT_TRUE(input->click(orv_gui::Point{200, 10}));
  draw_now();
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(shown("dlg"));
}

TEST_F(SheetTest, TheSheetSlidesSixteenPixelsIntoPlaceAndWithReducedMotionAtOnce) {
  open = true;
  draw();
  EXPECT_FLOAT_EQ(record("dlg").bounds.top(), 38 + 16);
  advance(100ms);
  // Half of the 200 ms leaves (1 - 0.5)^3 = 0.125 of the way, 2 px, so the top is near 40.
  EXPECT_NEAR(record("dlg").bounds.top(), 38 + 16 * 0.125f, 0.05f) << "ease-out cubic at half time";
  advance(100ms);
  EXPECT_FLOAT_EQ(record("dlg").bounds.top(), 38);

  // A frame without the sheet is drawn first, so that opening it again starts a new motion instead
  // of continuing the finished one.
  open = false;
  draw();
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  open = true;
  draw();
  // At full length the slide would still be almost 16 px short of its place after 1 ms.
  advance(1ms);
  EXPECT_FLOAT_EQ(record("dlg").bounds.top(), 38) << "reopened, the motion plays again, here within 1 ms";
}

}  // namespace
}  // namespace orv_tavu_component::overlays::dialog
