// Anchored overlays kept inside the window, and deferred drawing: the order of layers, nested
// raised content, and their hitboxes coming last in paint order so that they are hit first.
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/elements/layer.hpp>
#include <orv_gui/elements/overlay.hpp>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

TEST(OverlayAnchored, PlacedByCornerAndKeptInside) {
  const Size window{400, 300};
  const Size popup{100, 80};
  struct Case {
    Point anchor;
    AnchorCorner corner;
    AnchorFit fit;
    Point want;
  } cases[] = {
      {{50, 50}, AnchorCorner::TopLeft, AnchorFit::None, {50, 50}},
      {{376, 276}, AnchorCorner::BottomRight, AnchorFit::None, {276, 196}},  // toasts: viewport - 24
      {{350, 250}, AnchorCorner::TopLeft, AnchorFit::None, {350, 250}},      // outside, as asked
      {{350, 250}, AnchorCorner::TopLeft, AnchorFit::SnapToWindow, {300, 220}},
      {{350, 250}, AnchorCorner::TopLeft, AnchorFit::SwitchAnchor, {250, 170}},  // opens above and left
      {{50, 250}, AnchorCorner::TopLeft, AnchorFit::SwitchAnchor, {50, 170}},    // below does not fit: above
      {{50, 40}, AnchorCorner::BottomLeft, AnchorFit::SwitchAnchor, {50, 40}},   // above does not fit: below
      {{-20, -20}, AnchorCorner::TopLeft, AnchorFit::SnapToWindow, {0, 0}},
      {{350, 250}, AnchorCorner::TopLeft, AnchorFit::SnapVertically, {350, 220}},  // only lifted
      {{-20, -20}, AnchorCorner::TopLeft, AnchorFit::SnapVertically, {-20, 0}},
  };
  for (const auto& c : cases) {
    Bounds b = anchored_bounds(c.anchor, c.corner, popup, window, c.fit);
    EXPECT_EQ(b.origin, c.want) << c.anchor.x << "," << c.anchor.y << " fit " << int(c.fit);
    EXPECT_EQ(b.size, popup);
  }
  // Margins, and a child larger than the window keeps its top-left inside.
  EXPECT_EQ(anchored_bounds({390, 10}, AnchorCorner::TopLeft, popup, window, AnchorFit::SnapToWindow, 8).origin,
            (Point{292, 10}));
  EXPECT_EQ(anchored_bounds({10, 10}, AnchorCorner::TopLeft, {500, 400}, window, AnchorFit::SnapToWindow).origin,
            (Point{0, 0}));
}

TEST(OverlayLayers, DrawnAfterTheContentByPriority) {
  DeferredQueue q;
  std::vector<std::string> drawn;
  auto draw = [&](const DeferredDraw& d) { drawn.push_back(d.owner); };
  q.defer({10, "palette", {}, "palette", draw});
  q.defer({5, "toasts", {}, "toast-1", draw});
  q.defer({5, "toasts", {}, "toast-2", draw});
  // A raised element inside a layer defers its own content, which follows in the same ordering.
  q.defer({5, "", {}, "menu", [&](const DeferredDraw& d) {
             drawn.push_back(d.owner);
             q.defer({6, "", {}, "submenu", draw});
           }});
  EXPECT_TRUE(q.has_layer("palette"));
  EXPECT_FALSE(q.has_layer("takeover"));
  auto facts = q.draw_all();
  EXPECT_EQ(drawn, (std::vector<std::string>{"toast-1", "toast-2", "menu", "submenu", "palette"}));
  ASSERT_EQ(facts.size(), 5u);
  EXPECT_EQ(facts[4].layer, "palette");
  EXPECT_EQ(facts[4].priority, 10u);
  EXPECT_EQ(facts[4].paint_order, 4u);
  EXPECT_EQ(q.size(), 0u);
}

TEST(OverlayLayers, OverlayHitboxesComeLastSoTheyAreHitFirst) {
  // The content's hitbox is built first; the menu panel over it is deferred while the content is
  // drawn, then drawn under its parent once the content is done.
  DispatchTree tree;
  NodeId root = tree.push("root");
  DeferredQueue q;
  NodeId panel = kNoNode;
  {
    NodeId button = tree.push("menu-button");
    tree.set_hitbox(InputHitbox{Bounds{{0, 0}, {50, 20}}});
    q.defer({1, "", {0, 20}, "menu-panel", [&](const DeferredDraw&) {
               panel = tree.push_under(button, "menu-panel");
               tree.set_hitbox(InputHitbox{Bounds{{0, 20}, {120, 200}}});
               tree.pop();
             }});
    tree.pop();
  }
  tree.push("content");
  tree.set_hitbox(InputHitbox{Bounds{{0, 0}, {400, 300}}});
  NodeId content = tree.current();
  tree.pop();
  q.draw_all();
  tree.pop();
  (void)root;
  const auto& order = tree.hitbox_nodes();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order.back(), panel);  // reverse paint order meets the panel before the content
  EXPECT_LT(std::find(order.begin(), order.end(), content) - order.begin(),
            std::find(order.begin(), order.end(), panel) - order.begin());
}

}  // namespace
}  // namespace orv_gui
