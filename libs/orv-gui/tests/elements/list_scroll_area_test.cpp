// The scroll container in a window: children moved by the persisted offset, clamped to the
// content's overflow, and a child scrolled into view; the wheel over nested containers and lists,
// which stops at the innermost one whose content overflows on the wheel's axis.
#include "../support/element_fixture.hpp"

#include <orv_gui/elements/list_element.hpp>
#include <orv_gui/elements/scroll_element.hpp>

namespace orv_gui {
namespace {

using testing::ElementFixture;

// Ten tabs of 80 px make 800 px in a strip of 200, so 600 px overflow, on x only. Tab 4 spans 320
// to 400; bringing its right edge to 200 takes an offset of -200, which draws it at 320 - 200 =
// 120. Offsets are negative while scroll_by takes positive distances towards the end.
TEST_F(ElementFixture, ScrollAreaMovesItsChildrenByTheOffset) {
  ScrollHandle h;
  content = [&](Window&, App&) -> AnyElement {
    ScrollArea strip = scroll_area("tabs", ScrollAxes{.x = true, .y = false}).track_scroll(h).with_style([](StyleRefinement& s) {
      s.width = px(200);
      s.height = px(30);
    });
    // The result of child is dropped, so the loop relies on child adding to strip itself. Without
    // the zero shrink the tabs would be squeezed into the 200 px and nothing would overflow.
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
  // From -200 a further 1000 px is cut to the maximum of 600, so tab 9, at 720 to 800, ends at 800
  // - 600 = 200, the strip's right edge.
  EXPECT_TRUE(h.scroll_by({1000, 0}));
  draw();
  EXPECT_EQ(window->last_frame().find("tab:9")->bounds.right(), 200) << "clamped at the end";
}


// outer (200 x 100, both axes) > column of [inner (100 x 50, vertical) > a block of `inner_h`
// px, a 400 x 300 block]. Wheel lines are 20 px (16 px text, line height 1.25).
struct Nested {
  // The handles live here rather than in the elements because each draw builds the elements anew;
  // the offsets have to outlast them.
  ScrollHandle outer, inner;
  float inner_h = 200;
  // The returned function keeps a pointer to this object and reads inner_h at each draw, so the
  // object must stay in place for as long as the function may be called.
  std::function<AnyElement(Window&, App&)> content() {
    return [this](Window&, App&) -> AnyElement {
      auto block = [](const char* id, float w, float h) {
        return div().id(id).with_style([w, h](StyleRefinement& s) {
          s.width = px(w);
          s.height = px(h);
          // A block that could shrink would be fitted into its container, and the overflow that
          // the cases depend on would vanish.
          s.flex_shrink = 0;
        });
      };
      auto column = [](float w, float h) {
        return [w, h](StyleRefinement& s) {
          s.width = px(w);
          s.height = px(h);
          s.flex_direction = FlexDirection::Column;
          s.flex_shrink = 0;
        };
      };
      return div().id("root").child(scroll_area("outer", ScrollAxes{.x = true, .y = true})
                                        .track_scroll(outer)
                                        .with_style(column(200, 100))
                                        .child(scroll_area("inner")
                                                   .track_scroll(inner)
                                                   .with_style(column(100, 50))
                                                   .child(block("inner-block", 100, inner_h)))
                                        .child(block("outer-block", 400, 300)));
    };
  }
};

TEST_F(ElementFixture, TheWheelScrollsTheInnermostContainerThatOverflowsOnItsAxis) {
  // Both points lie inside the outer's 200 x 100, but x = 150 is past the inner's width of 100.
  const Point in_inner{50, 25}, beside_inner{150, 25};
  struct Case {
    const char* name;
    float inner_h;      // the inner content's height (50 fits)
    float inner_start;  // the offsets before the wheel
    float outer_start;
    Point at;
    ScrollEvent wheel;  // position filled from `at`
    Point want_inner, want_outer;
  };
  // The inner can scroll 200 - 50 = 150 px, so -150 is its end; one line up from there gives -130.
  // The outer holds 50 + 300 px in 100 and 400 px in 200, so it has room on both axes in each
  // case, and an outer that stays put shows that the inner kept the wheel. In the event, true
  // means lines and false pixels, followed by the x and y distances.
  const Case cases[] = {
      {"two lines down over an overflowing inner", 200, 0, 0, in_inner, {{}, {}, true, 0, -2}, {0, -40}, {0, 0}},
      {"pixels are taken as they are", 200, 0, 0, in_inner, {{}, {}, false, 0, -15}, {0, -15}, {0, 0}},
      {"an inner at its end keeps the wheel", 200, -150, 0, in_inner, {{}, {}, true, 0, -2}, {0, -150}, {0, 0}},
      {"an inner at its start keeps a wheel up", 200, 0, -10, {50, 15}, {{}, {}, true, 0, 1}, {0, 0}, {0, -10}},
      {"back up inside the inner", 200, -150, 0, in_inner, {{}, {}, true, 0, 1}, {0, -130}, {0, 0}},
      {"an inner whose content fits lets the outer scroll", 50, 0, 0, in_inner, {{}, {}, true, 0, -2}, {0, 0}, {0, -40}},
      {"sideways over a vertical inner goes to the outer", 200, 0, 0, in_inner, {{}, {}, true, -2, 0}, {0, 0}, {-40, 0}},
      {"beside the inner only the outer hears it", 200, 0, 0, beside_inner, {{}, {}, true, 0, -2}, {0, 0}, {0, -40}},
  };
  for (const Case& c : cases) {
    // New handles for each case, so that no offset carries over from the one before.
    Nested n;
    n.inner_h = c.inner_h;
    content = n.content();
    // The first draw lays out the new handles' containers; the second moves the content to the
    // starting offsets before the wheel arrives.
    draw();
    n.inner.set_offset({0, c.inner_start});
    n.outer.set_offset({0, c.outer_start});
    draw();
    ScrollEvent e = c.wheel;
    e.position = c.at;
    window->dispatch_scroll(e);
    // The offsets change during the dispatch itself, so they are checked before the redraw that
    // follows.
    EXPECT_EQ(n.inner.offset(), c.want_inner) << c.name;
    EXPECT_EQ(n.outer.offset(), c.want_outer) << c.name;
    cx.drain_until_idle();
    // The next frame shows the content where the offsets put it.
    const ElementRecord* block = window->last_frame().find("inner-block");
    ASSERT_NE(block, nullptr) << c.name;
    // The inner block is moved by both containers, so their offsets add up: an inner at 0 within
    // an outer at -10 puts it at -10.
    EXPECT_EQ(block->bounds.origin.y, c.want_inner.y + c.want_outer.y) << c.name;
  }
  // The function still points to the last case's Nested, which ended with the loop, so it is
  // dropped before anything can draw with it.
  content = nullptr;
}

// The list shows 200 / 20 = 10 rows. Five lines of 20 px move it by 100 px, which is five rows,
// giving 5 to 15. At the end the offset is limited to 2000 - 200 = 1800 px, giving 90 to 100.
TEST_F(ElementFixture, TheWheelOverAUniformListBuildsTheRowsNowInView) {
  std::vector<std::pair<size_t, size_t>> built;
  content = [&](Window&, App&) -> AnyElement {
    return div().id("root").child(
        uniform_list("rows", 100, 20,
                     [&](size_t first, size_t last) {
                       built.emplace_back(first, last);
                       std::vector<AnyElement> rows;
                       for (size_t i = first; i < last; ++i) rows.push_back(text("row").id(ElementId("row", int(i))));
                       return rows;
                     })
            .with_style([](StyleRefinement& s) {
              s.width = px(200);
              s.height = px(200);
            }));
  };
  draw();
  cx.drain_until_idle();
  ASSERT_FALSE(built.empty());
  // Only the latest range counts, since earlier frames may have asked for others before the list's
  // size was known.
  EXPECT_EQ(built.back(), (std::pair<size_t, size_t>{0, 10}));
  window->dispatch_scroll(ScrollEvent{Point{50, 50}, {}, true, 0, -5});  // 100 px
  cx.drain_until_idle();
  EXPECT_EQ(built.back(), (std::pair<size_t, size_t>{5, 15}));
  ASSERT_NE(window->last_frame().find("row:5"), nullptr);
  EXPECT_EQ(window->last_frame().find("row:5")->bounds.origin.y, 0);
  EXPECT_EQ(window->last_frame().find("row:4"), nullptr) << "rows out of view are not built";
  // Past the end the list stops at its last row.
  window->dispatch_scroll(ScrollEvent{Point{50, 50}, {}, false, 0, -10000});
  cx.drain_until_idle();
  EXPECT_EQ(built.back(), (std::pair<size_t, size_t>{90, 100}));
  content = nullptr;
}

TEST_F(ElementFixture, TheWheelOverAVariableListMovesItsFirstItem) {
  // With no overdraw, no item outside the view is built, which the check on the smallest built
  // index needs.
  auto state = std::make_shared<ListState>(50, 0.0f);
  std::vector<size_t> built;
  ScrollHandle outer;
  bool few = false;
  content = [&](Window&, App&) -> AnyElement {
    // Two items of 30 px take 60 of the list's 100 px, so nothing overflows. The captured state
    // itself is replaced, and later draws go on using the new one.
    if (few) state = std::make_shared<ListState>(2, 0.0f);
    auto list_el = list("items", state, [](size_t, float) { return 30.0f; },
                        [&](size_t i) -> AnyElement {
                          built.push_back(i);
                          return text("item").id(ElementId("item", int(i)));
                        })
                       .with_style([](StyleRefinement& s) {
                         s.width = px(200);
                         s.height = px(100);
                         s.flex_shrink = 0;
                       });
    return div().id("root").child(scroll_area("outer").track_scroll(outer).with_style([](StyleRefinement& s) {
      s.width = px(200);
      s.height = px(150);
      s.flex_direction = FlexDirection::Column;
    }).child(std::move(list_el)).child(div().id("below").with_style([](StyleRefinement& s) {
      s.height = px(300);
      s.flex_shrink = 0;
    })));
  };
  draw();
  cx.drain_until_idle();
  // Forgets the items built at the top, or the smallest index would be 0 whatever the wheel did.
  built.clear();
  window->dispatch_scroll(ScrollEvent{Point{50, 50}, {}, false, 0, -95});
  cx.drain_until_idle();
  // 95 px is three items of 30 and 5 px into the next, so item 3 is at the top and starts at -5.
  // The outer has 400 px of content in 150 and could have scrolled, yet stays at 0.
  EXPECT_EQ(state->logical_scroll_top(), (ListOffset{3, 5}));
  EXPECT_EQ(outer.offset(), (Point{0, 0})) << "the list's rows overflow it: the wheel stops there";
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(*std::min_element(built.begin(), built.end()), 3u);
  ASSERT_NE(window->last_frame().find("item:3"), nullptr);
  EXPECT_EQ(window->last_frame().find("item:3")->bounds.origin.y, -5);

  // Items that fit in the list leave the wheel to the container around it.
  few = true;
  draw();
  // Switched off after one draw, so that further redraws keep the short list's state instead of
  // making another.
  few = false;
  cx.drain_until_idle();
  window->dispatch_scroll(ScrollEvent{Point{50, 50}, {}, false, 0, -40});
  EXPECT_EQ(outer.offset(), (Point{0, -40}));
  content = nullptr;
}

}  // namespace
}  // namespace orv_gui
