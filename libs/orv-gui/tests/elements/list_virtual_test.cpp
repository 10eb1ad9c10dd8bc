// Virtual lists: only what is in view is built or measured (also with 100,000 rows), scrolling
// into view by strategy, splices that keep heights, the anchored scroll position; and the scroll
// handle of scroll containers.
#include <orv_gui/elements/list.hpp>
#include <orv_gui/elements/scroll.hpp>

#include <gtest/gtest.h>

#include <numeric>

namespace orv_gui {
namespace {

TEST(ListUniform, BuildsOnlyTheRowsInView) {
  UniformListScrollHandle h;
  auto l = layout_uniform_list(h, 100000, 20, 110);
  EXPECT_EQ(l.first, 0u);
  EXPECT_EQ(l.last, 6u);  // 5.5 rows show
  h.set_offset(-1000010);
  l = layout_uniform_list(h, 100000, 20, 110);
  EXPECT_EQ(l.first, 50000u);
  EXPECT_EQ(l.last, 50006u);
  EXPECT_EQ(l.row_bounds(50000, {0, 30}, 300), (Bounds{{0, 20}, {300, 20}}));
  // Past the end: clamped so the last row ends at the bottom.
  h.set_offset(-1e9f);
  l = layout_uniform_list(h, 100000, 20, 110);
  EXPECT_FLOAT_EQ(h.offset(), -(2000000.0f - 110));
  EXPECT_EQ(l.last, 100000u);
  EXPECT_EQ(h.viewport_height(), 110);
}

TEST(ListUniform, ScrollRowIntoViewByStrategy) {
  struct Case {
    float start_offset;
    size_t row;
    ScrollStrategy strategy;
    float want_offset;
  } cases[] = {
      {0, 50, ScrollStrategy::Top, -1000},
      {0, 50, ScrollStrategy::Center, -(1010 - 50)},
      {0, 50, ScrollStrategy::Bottom, -(1020 - 100)},
      {-1000, 52, ScrollStrategy::Top, -1000},     // already in view: stays
      {-1000, 52, ScrollStrategy::Bottom, -1000},
      {-1000, 52, ScrollStrategy::Pin, -1040},     // in view, still put at the top
      {0, 1999, ScrollStrategy::Pin, -(2000 * 20 - 100)},  // no further than the end allows
      {-1000, 2, ScrollStrategy::Bottom, -0},      // clamped at the top
      {0, 999999, ScrollStrategy::Top, -(2000 * 20 - 100)},  // a row past the end: the last one
  };
  for (const auto& c : cases) {
    UniformListScrollHandle h;
    h.set_offset(c.start_offset);
    h.scroll_to_item(c.row, c.strategy);
    layout_uniform_list(h, 2000, 20, 100);
    EXPECT_FLOAT_EQ(h.offset(), c.want_offset) << c.row << " " << int(c.strategy);
  }
}

struct Measured {
  std::vector<size_t> calls;
  std::function<float(size_t, float)> fn() {
    return [this](size_t i, float) {
      calls.push_back(i);
      return float(10 + i % 3 * 10);  // 10, 20, 30, …
    };
  }
};

TEST(ListVariable, MeasuresOnlyWhatIsInViewAndTheOverdraw) {
  ListState list(100000, /*overdraw=*/50, /*estimated_height=*/20);
  Measured m;
  Bounds viewport{{0, 0}, {200, 100}};
  const auto& placed = list.layout(viewport, m.fn());
  // Items 0.. cover 100 px plus 50 of overdraw: 10+20+30+10+20+30+10+20 = 150.
  EXPECT_EQ(m.calls.size(), 8u);
  EXPECT_EQ(list.measured_count(), 8u);
  ASSERT_EQ(placed.size(), 8u);
  EXPECT_EQ(placed[2].bounds, (Bounds{{0, 30}, {200, 30}}));
  // A second layout measures nothing again.
  list.layout(viewport, m.fn());
  EXPECT_EQ(m.calls.size(), 8u);
  // Far down: a handful more, never the rows in between.
  list.scroll_to({60000, 5});
  const auto& far = list.layout(viewport, m.fn());
  EXPECT_LT(m.calls.size(), 30u);
  EXPECT_EQ(list.logical_scroll_top(), (ListOffset{60000, 5}));
  ASSERT_FALSE(far.empty());
  auto b = list.item_bounds(60000);
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->top(), -5);
}

TEST(ListVariable, ScrollingByADistanceAndTheAnchor) {
  ListState list(10, 0, 20);
  Measured m;
  Bounds viewport{{0, 0}, {100, 50}};
  list.layout(viewport, m.fn());
  list.scroll_by(35);  // 10 + 20 = 30 in item 2 … heights known: 10, 20, 30
  EXPECT_EQ(list.logical_scroll_top(), (ListOffset{2, 5}));
  // Items above change height: the shown item stays where it is.
  list.remeasure(std::vector<size_t>{0});
  auto taller = [&](size_t i, float w) { return i == 0 ? 100.0f : m.fn()(i, w); };
  list.layout(viewport, taller);
  EXPECT_EQ(list.logical_scroll_top(), (ListOffset{2, 5}));
  EXPECT_FLOAT_EQ(list.item_bounds(2)->top(), -5);
  // Scrolling past the end stops with the last item at the bottom.
  list.scroll_by(1e6);
  list.layout(viewport, m.fn());
  auto last = list.item_bounds(9);
  ASSERT_TRUE(last);
  EXPECT_FLOAT_EQ(last->bottom(), 50);
  list.scroll_by(-1e6);
  EXPECT_EQ(list.logical_scroll_top(), (ListOffset{0, 0}));
}

// Heights with no exact float sum: the tree's sums and a prefix taken in another order differ in
// the last bits, and an item scrolled to must still be the one at the top, not the one above.
TEST(ListVariable, ScrollingToAnItemPutsThatItemAtTheTop) {
  ListState list(300, 0, 40);
  Bounds viewport{{0, 0}, {100, 480}};
  auto measure = [](size_t i, float) { return 24.3f + float(i % 7) * 1.7f; };
  for (size_t i = 0; i < 300; i += 20) {
    list.scroll_to({i, 0});
    list.layout(viewport, measure);
  }
  for (size_t i = 0; i < 280; ++i) {
    list.scroll_to({i, 0});
    EXPECT_EQ(list.logical_scroll_top(), (ListOffset{i, 0})) << i;
  }
}

// Items measured by the frame that draws them: the first layout sees the estimate, the next the
// real height. The end stays at the bottom through that, and through a splice, until a scroll.
TEST(ListVariable, TheEndHoldsWhileItsItemsAreMeasured) {
  ListState list(200, /*overdraw=*/0, /*estimated_height=*/20);
  Bounds viewport{{0, 0}, {100, 100}};
  std::vector<float> drawn(200, 0);  // 0: not drawn yet
  auto measure = [&](size_t i, float) { return drawn[i] > 0 ? drawn[i] : 20.0f; };
  // Draws what was placed and reports the heights that differ, as the document's items do.
  auto frame = [&] {
    const auto& placed = list.layout(viewport, measure);
    std::vector<size_t> changed;
    for (const auto& p : placed) {
      const float real = 30 + float(p.index % 4) * 5;
      if (p.bounds.size.height != real) {
        drawn[p.index] = real;
        changed.push_back(p.index);
      }
    }
    list.remeasure(changed);
    return !changed.empty();
  };
  frame();
  list.scroll_to_end();
  int frames = 0;
  while (frame() && frames < 10) ++frames;
  EXPECT_LT(frames, 10) << "the heights settle";
  frame();
  auto last = list.item_bounds(199);
  ASSERT_TRUE(last) << "the last item is placed";
  EXPECT_FLOAT_EQ(last->bottom(), 100);
  // Items spliced in at the end are still the end.
  list.splice(200, 200, 3);
  drawn.resize(203, 0);
  while (frame()) {}
  ASSERT_TRUE(list.item_bounds(202));
  EXPECT_FLOAT_EQ(list.item_bounds(202)->bottom(), 100);
  EXPECT_TRUE(list.held_at_end());
  // A scroll lets go: the items at the top stay put while the ones below change height.
  list.scroll_by(-10);
  EXPECT_FALSE(list.held_at_end());
  const ListOffset top = list.logical_scroll_top();
  drawn[202] = 80;
  list.remeasure(std::vector<size_t>{202});
  list.layout(viewport, measure);
  EXPECT_EQ(list.logical_scroll_top(), top);
}

TEST(ListVariable, SplicesKeepTheOtherHeights) {
  ListState list(6, 1000, 20);
  Measured m;
  Bounds viewport{{0, 0}, {100, 500}};
  list.layout(viewport, m.fn());
  ASSERT_EQ(m.calls.size(), 6u);
  float before = list.item_top(5);  // 10+20+30+10+20
  list.splice(1, 3, 1);             // items 1 and 2 (20 + 30) become one new item
  EXPECT_EQ(list.item_count(), 5u);
  EXPECT_EQ(list.measured_count(), 4u);
  m.calls.clear();
  list.layout(viewport, [&](size_t i, float) {
    m.calls.push_back(i);
    return 5.0f;
  });
  EXPECT_EQ(m.calls, (std::vector<size_t>{1}));  // only the new item is measured
  EXPECT_FLOAT_EQ(list.item_top(4), before - 50 + 5);
  // A new width measures everything again.
  m.calls.clear();
  list.layout(Bounds{{0, 0}, {90, 500}}, m.fn());
  EXPECT_EQ(m.calls.size(), 5u);
}

TEST(ListVariable, ShortAndEmptyLists) {
  ListState empty(0, 10);
  Measured m;
  EXPECT_TRUE(empty.layout(Bounds{{0, 0}, {10, 10}}, m.fn()).empty());
  empty.scroll_by(50);
  EXPECT_EQ(empty.logical_scroll_top(), (ListOffset{}));
  ListState shortl(2, 10, 20);
  shortl.scroll_by(100);  // nothing to scroll: top alignment keeps it at the top
  const auto& placed = shortl.layout(Bounds{{0, 0}, {10, 100}}, m.fn());
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_FLOAT_EQ(placed[0].bounds.top(), 0);
}

TEST(ListScroll, OffsetsPersistAndClampToTheOverflow) {
  ScrollHandle h;
  ScrollHandle shared = h;  // element state hands out copies of one state
  h.set_layout(Bounds{{0, 0}, {100, 100}}, Size{100, 400}, {}, ScrollAxes{});
  EXPECT_EQ(h.max_offset(), (Size{0, 300}));
  EXPECT_TRUE(h.scroll_by({0, 50}));
  EXPECT_EQ(shared.offset(), (Point{0, -50}));
  EXPECT_TRUE(h.scroll_by({30, 1000}));  // x does not scroll on this container
  EXPECT_EQ(h.offset(), (Point{0, -300}));
  EXPECT_FALSE(h.scroll_by({0, 10}));  // at the edge: an outer container may take it
  // Content shrinks: the offset comes back inside.
  h.set_layout(Bounds{{0, 0}, {100, 100}}, Size{100, 150}, {}, ScrollAxes{});
  EXPECT_EQ(h.offset(), (Point{0, -50}));
}

TEST(ListScroll, ScrollChildIntoView) {
  ScrollHandle h;
  // Tabs in a horizontal strip, 80 px each, the strip 200 px wide.
  std::vector<Bounds> tabs;
  for (int i = 0; i < 10; ++i) tabs.push_back(Bounds{{float(i * 80), 0}, {80, 30}});
  h.set_layout(Bounds{{0, 0}, {200, 30}}, Size{800, 30}, tabs, ScrollAxes{.x = true, .y = false});
  h.scroll_to_child(4);  // 320..400: its right edge at 200
  EXPECT_EQ(h.offset(), (Point{-200, 0}));
  h.scroll_to_child(4);  // already in view
  EXPECT_EQ(h.offset(), (Point{-200, 0}));
  h.scroll_to_child(0);
  EXPECT_EQ(h.offset(), (Point{0, 0}));
  EXPECT_FALSE(h.child_bounds(10));
}

}  // namespace
}  // namespace orv_gui
