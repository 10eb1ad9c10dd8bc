// The scroll container in a window: children moved by the persisted offset, clamped to the
// content's overflow, and a child scrolled into view.
#include "element_fixture.hpp"

#include <orv_gui/scroll_element.hpp>

namespace orv_gui {
namespace {

using testing::ElementFixture;

TEST_F(ElementFixture, ScrollAreaMovesItsChildrenByTheOffset) {
  ScrollHandle h;
  content = [&](Window&, App&) -> AnyElement {
    ScrollArea strip = scroll_area("tabs", ScrollAxes{.x = true, .y = false}).track_scroll(h).with_style([](StyleRefinement& s) {
      s.width = px(200);
      s.height = px(30);
    });
    for (int i = 0; i < 10; ++i)
      (void)std::move(strip).child(div().id(ElementId("tab", i)).with_style([](StyleRefinement& s) {
        s.width = px(80);
        s.height = px(30);
        s.flex_shrink = 0;
      }));
    return div().id("root").child(std::move(strip));
  };
  draw();
  EXPECT_EQ(h.max_offset(), (Size{600, 0}));
  EXPECT_EQ(window->last_frame().find("tab:1")->bounds.origin.x, 80);
  h.scroll_to_child(4);
  draw();
  EXPECT_EQ(h.offset(), (Point{-200, 0}));
  EXPECT_EQ(window->last_frame().find("tab:4")->bounds.origin.x, 120);
  EXPECT_FALSE(h.scroll_by({0, 50})) << "no vertical scrolling here";
  EXPECT_TRUE(h.scroll_by({1000, 0}));
  draw();
  EXPECT_EQ(window->last_frame().find("tab:9")->bounds.right(), 200) << "clamped at the end";
}

}  // namespace
}  // namespace orv_gui
