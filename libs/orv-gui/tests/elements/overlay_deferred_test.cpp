// Deferred elements in a window: drawn after the content that follows them in the tree, by
// priority, taking no room, and hit before the content under them.
#include "../support/element_fixture.hpp"

#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/elements/overlay_element.hpp>

namespace orv_gui {
namespace {

using testing::ElementFixture;

// Builds small element trees whose deferred panels overlap ordinary content, draws them through
// the fixture, and checks the recorded bounds, paint order and hits. Menus holds one tree with two
// deferred panels inside a button; its wrap flag decides whether the tree passes through
// layered_root. The popup test builds its own tree around an anchor point. The content closures
// read captured variables when a frame is built, so a test changes those first and draws
// afterwards.
AnyElement panel(ElementId id, float top, float w, float h) {
  return div().id(std::move(id)).with_style([=](StyleRefinement& s) {
    s.margin = Edges<std::optional<LengthPercent>>{px(top), std::nullopt, std::nullopt, std::nullopt};
    s.width = px(w);
    s.background = Hsla::white();  // something painted, so paint order shows
    s.height = px(h);
  });
}

struct Menus : ElementFixture {
  bool wrap = true;
  void SetUp() override {
    ElementFixture::SetUp();
    content = [&](Window&, App&) -> AnyElement {
      AnyElement tree = div()
                            .id("root")
                            .with_style([](StyleRefinement& s) { s.flex_direction = FlexDirection::Column; })
                            .child(div()
                                       .id("menu-button")
                                       .with_style([](StyleRefinement& s) {
                                         s.width = px(50);
                                         s.height = px(20);
                                       })
                                       .child(deferred(panel("menu-panel", 20, 120, 100), 2).layer("menus"))
                                       .child(deferred(panel("tooltip", 0, 30, 10), 1)))
                            .child(panel("content", 0, 400, 280));
      if (wrap) return layered_root(std::move(tree));
      return tree;
    };
  }
  // Returns the path of the front hit, the topmost element, or an empty string when nothing lies
  // under the point. It needs a draw() first, because it reads the hitboxes the window kept from
  // it.
  std::string top_hit(Point p) {
    auto* kept = window_elements(cx.app(), window->id());
    auto hits = hit_test(kept->hitboxes, p);
    return hits.empty() ? "" : hits.front()->path.debug();
  }
};

TEST_F(Menus, DrawnAfterTheContentAndHitFirst) {
  const Frame& f = draw();
  const ElementRecord* menu = f.find("menu-panel");
  const ElementRecord* content = f.find("content");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(menu->bounds, (Bounds{{0, 20}, {120, 100}}));
  EXPECT_EQ(content->bounds.origin.y, 20) << "the deferred children take no room";
  EXPECT_GT(menu->paint_order, content->paint_order);
  // (60, 50) lies both in the panel, which spans y 20 to 120, and in the content, which starts at
  // y 20; (200, 200) lies in the content alone.
  EXPECT_TRUE(top_hit({60, 50}).ends_with("menu-panel")) << top_hit({60, 50});
  EXPECT_TRUE(top_hit({200, 200}).ends_with("content"));
  // Priorities: the tooltip (1) paints before the menu panel (2); both after the content.
  const ElementRecord* tip = f.find("tooltip");
  ASSERT_NE(tip, nullptr);
  // Priority decides here and not tree order, since the tooltip is declared after the menu panel.
  EXPECT_LT(tip->paint_order, menu->paint_order);
  EXPECT_GT(tip->paint_order, content->paint_order);
  EXPECT_EQ(menu->path, scope() + "/root/menu-button/menu-panel") << "drawn under its own id path";
}

TEST_F(Menus, WithoutALayeredRootDrawnInPlace) {
  wrap = false;
  const Frame& f = draw();
  // The panel is now painted with its button, before the content, so the content covers it at (60,
  // 50) and takes the hit.
  EXPECT_LT(f.find("menu-panel")->paint_order, f.find("content")->paint_order);
  EXPECT_TRUE(top_hit({60, 50}).ends_with("content"));
}

TEST_F(ElementFixture, AnchoredPopupsStayInsideTheWindow) {
  Point at{380, 280};
  AnchorFit fit = AnchorFit::SwitchAnchor;
  content = [&](Window&, App&) -> AnyElement {
    return layered_root(div()
                            .id("root")
                            .with_style([](StyleRefinement& s) { s.padding = Edges<std::optional<Length>>::all(px(30)); })
                            .child(div().id("host").child(deferred(
                                anchored("popup-anchor", at, AnchorCorner::TopLeft,
                                         panel("popup", 0, 100, 60))
                                    .fit(fit),
                                1))));
  };
  draw();
  draw();  // the second frame knows the popup's size and its parent's place
  // From (380, 280) the popup would reach (480, 340), past the window, so both axes flip: 380 -
  // 100 = 280 and 280 - 60 = 220.
  EXPECT_EQ(window->last_frame().find("popup")->bounds, (Bounds{{280, 220}, {100, 60}})) << "opened above and left";
  at = {20, 20};
  draw();
  // There is room here, so the popup's corner sits on the anchor, which counts from the window's
  // corner and ignores the root's padding of 30.
  EXPECT_EQ(window->last_frame().find("popup")->bounds.origin, (Point{20, 20}));
  at = {390, 10};
  fit = AnchorFit::SnapToWindow;
  draw();
  // Snapping only shifts: x goes back from 390 to 300 so that the popup ends at 400, while y
  // already fits.
  EXPECT_EQ(window->last_frame().find("popup")->bounds.origin, (Point{300, 10}));
}

}  // namespace
}  // namespace orv_gui
