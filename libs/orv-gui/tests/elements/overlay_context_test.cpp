// Deferred content keeps the key contexts, focus scopes and action listeners of the elements it
// was drawn from, although it is painted (and hit) after everything else.
#include "../support/element_fixture.hpp"

#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/input/synthetic_input.hpp>

namespace orv_gui {
namespace {

using testing::ElementFixture;

// No key is bound to this action; the test dispatches it directly to see which listeners it
// reaches, and in what order.
ORV_GUI_ACTION(OverlayPing, "overlay_test::Ping");

// The style function takes w and h by value, so it does not depend on the arguments still being
// there when it runs.
AnyElement sized_box(ElementId id, float w, float h) {
  return div().id(std::move(id)).with_style([=](StyleRefinement& s) {
    s.width = px(w);
    s.height = px(h);
    s.background = Hsla::white();
  });
}

// The menu is drawn from anchor, inside document, while content is document's sibling. Out of flow
// the menu adds no height, so document is 0 px high and the 400 x 200 content starts at y = 0,
// right under the 120 x 80 menu. The tests rely on this overlap.
struct RaisedFrom : ElementFixture {
  FocusHandle field = FocusHandle().tab_stop(true);
  // Both document and window can take focus, so a press that skipped document would show up as
  // focus on the window.
  FocusHandle document_focus, window_focus;
  std::vector<std::string> heard;
  // Read at each draw, so a test can change it and draw again to get the other layout.
  bool in_flow = false;

  void SetUp() override {
    ElementFixture::SetUp();
    content = [&](Window&, App&) -> AnyElement {
      Deferred menu = deferred(div()
                                   .id("menu")
                                   .key_context("Menu")
                                   .with_style([](StyleRefinement& s) {
                                     s.width = px(120);
                                     s.height = px(80);
                                     s.background = Hsla::white();
                                   })
                                   .child(div().id("menu-field").track_focus(field).with_style([](StyleRefinement& s) {
                                     s.width = px(50);
                                     s.height = px(20);
                                   })),
                               1);
      if (in_flow) menu = std::move(menu).in_flow();
      return layered_root(
          div()
              .id("window")
              .key_context("Window")
              .track_focus(window_focus)
              .on_action<OverlayPing>([&](const OverlayPing&, EventContext&) { heard.push_back("window"); })
              .with_style([](StyleRefinement& s) { s.flex_direction = FlexDirection::Column; })
              .child(div()
                         .id("document")
                         .key_context("Document")
                         .track_focus(document_focus)
                         .on_action<OverlayPing>([&](const OverlayPing&, EventContext& e) {
                           heard.push_back("document");
                           // Without this the action would end at document and the window's
                           // listener would hear nothing.
                           e.decline();
                         })
                         .with_style([](StyleRefinement& s) { s.width = px(200); })
                         .child(div().id("anchor").child(std::move(menu))))
              .child(sized_box("content", 400, 200)));
    };
  }
  // Flattens the contexts on the focus path into one list of names, outermost element first. An
  // element without a key context, such as menu-field, adds nothing.
  std::vector<std::string> contexts() {
    std::vector<std::string> out;
    for (const KeyContext& c : window->input().key_context())
      for (const auto& n : c.names) out.push_back(n);
    return out;
  }
};

TEST_F(RaisedFrom, TheFocusPathRunsThroughTheElementsItWasDrawnFrom) {
  draw();
  // The field is focused after a draw has put it in the window, and the next draw shows the path
  // with that focus.
  window->input().focus(field);
  draw();
  EXPECT_EQ(contexts(), (std::vector<std::string>{"Window", "Document", "Menu"}));
  EXPECT_TRUE(window->input().contains_focused(field));
  // An action from inside the menu bubbles through the document (which lets it go on) to the
  // window, as from any other descendant.
  SyntheticInput in(*window);
  EXPECT_TRUE(in.dispatch_action(OverlayPing{}));
  EXPECT_EQ(heard, (std::vector<std::string>{"document", "window"}));
}

TEST_F(RaisedFrom, ItIsStillHitBeforeTheContentUnderIt) {
  draw();
  SyntheticInput in(*window);
  // The point (60, 60) is inside both the menu and the content, so only the order of painting
  // decides which of them is hovered.
  ASSERT_TRUE(in.hover(Point{60, 60}));
  draw();
  // Looked up after the second draw, so that both records belong to the current frame; their paths
  // then lead to the input tree's nodes.
  const ElementRecord* menu = window->last_frame().find("menu");
  const ElementRecord* content = window->last_frame().find("content");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(content, nullptr);
  EXPECT_GT(menu->paint_order, content->paint_order);
  NodeId menu_node = window->input().tree().find_key(menu->path);
  NodeId content_node = window->input().tree().find_key(content->path);
  EXPECT_TRUE(window->input().is_hovered(menu_node));
  EXPECT_FALSE(window->input().is_hovered(content_node)) << "the menu occludes the content under it";
}

TEST_F(RaisedFrom, APressFocusesTheNearestFocusableElementItWasDrawnFrom) {
  draw();
  SyntheticInput in(*window);
  // The point (100, 60) is on the menu but outside its 50 x 20 field, so the press finds nothing
  // focusable in the menu and goes on to document.
  ASSERT_TRUE(in.click(Point{100, 60}));
  draw();
  EXPECT_TRUE(window->input().is_focused(document_focus)) << "not the window it is painted under";
}

TEST_F(RaisedFrom, InFlowItKeepsItsSlot) {
  draw();
  EXPECT_EQ(window->last_frame().find("content")->bounds.origin.y, 0) << "out of flow it takes no room";
  in_flow = true;
  draw();
  // In flow the menu's 80 px height gives document its height, which pushes content down from 0 to
  // 80.
  EXPECT_EQ(window->last_frame().find("content")->bounds.origin.y, 80);
  EXPECT_GT(window->last_frame().find("menu")->paint_order, window->last_frame().find("content")->paint_order)
      << "drawn later all the same";
}

}  // namespace
}  // namespace orv_gui
