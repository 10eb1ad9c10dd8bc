// Typed drags: a payload of one type is unseen by listeners of another, moves reach typed
// listeners anywhere before other listeners, drops land on the element under the pointer, and
// file drops.
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

Bounds box(float x, float y, float w, float h) { return Bounds{Point{x, y}, Size{w, h}}; }

// The payload type is what selects listeners. The move listener writes last through its reference,
// so the test can read the result from its own shared pointer.
struct PanelResize {
  float origin = 0;
  float last = 0;
};
struct DraggedTab {
  int index = 0;
};

TEST(Drag, TypedPayloadReachesOnlyItsListeners) {
  TestAppContext t;
  WindowInput w;
  auto resize = std::make_shared<PanelResize>();
  std::vector<std::string> log;
  int previews = 0;
  DispatchTree d;
  d.push("root");
  d.set_hitbox({box(0, 0, 400, 100)});
  d.on_mouse_move([&](const MouseMoveEvent&, EventContext& c) {
    // Logging in the bubble phase alone gives one entry per move, not one per phase.
    if (c.phase == Phase::Bubble) log.push_back("move");
  });
  d.on_drag_move<PanelResize>([&](const DragMoveEvent& e, PanelResize& p, EventContext&) {
    p.last = e.position.x;
    log.push_back("resize move");
  });
  d.on_drag_move<DraggedTab>([&](const DragMoveEvent&, DraggedTab&, EventContext&) { log.push_back("tab move"); });
  d.push("edge");
  // The drag source is 5 wide, x 100 to 105. The press at 101 lands on it, and the drag goes on
  // after the pointer has left it for 150 and 250.
  d.set_hitbox({box(100, 0, 5, 100)});
  // The callback runs when the drag starts, not on each move: previews is 1 after the move to 150.
  // The test checks the preview it returns only for being non-null.
  d.on_drag<PanelResize>(resize, [&](App&) {
    ++previews;
    return std::shared_ptr<void>(std::make_shared<int>(0));
  });
  d.pop();
  d.push("strip");
  d.set_hitbox({box(200, 0, 100, 100)});
  // Both drop listeners sit on the same element, so the payload type alone decides which one runs.
  d.on_drop<DraggedTab>([&](DraggedTab&, Point, EventContext&) { log.push_back("tab drop"); });
  d.on_drop<PanelResize>([&](PanelResize&, Point at, EventContext&) { log.push_back(fmt::format("resize drop {}", at.x)); });
  d.pop();
  d.pop();
  w.set_tree(std::move(d));

  EventContext c{&t.app(), nullptr};
  w.mouse_down(MouseDownEvent{MouseButton::Left, Point{101, 50}}, c);
  w.mouse_move(MouseMoveEvent{Point{102, 50}, {}, MouseButton::Left}, c);  // under the threshold
  EXPECT_FALSE(w.is_dragging());
  // This move is 49 from the press at 101. It starts the drag and is itself delivered as a drag
  // move, which is why the log has a "resize move" for it.
  w.mouse_move(MouseMoveEvent{Point{150, 50}, {}, MouseButton::Left}, c);
  EXPECT_TRUE(w.is_dragging<PanelResize>());
  EXPECT_FALSE(w.is_dragging<DraggedTab>());
  EXPECT_EQ(previews, 1);
  EXPECT_NE(w.drag_preview(), nullptr);
  w.mouse_move(MouseMoveEvent{Point{250, 50}, {}, MouseButton::Left}, c);
  w.mouse_up(MouseUpEvent{MouseButton::Left, Point{250, 50}}, c);
  // By event: 102 gives "move"; 150 and 250 each give "resize move" and then "move"; the release
  // at 250, inside the strip's 200 to 300, gives the drop.
  EXPECT_EQ(log, (std::vector<std::string>{"move", "resize move", "move", "resize move", "move", "resize drop 250"}));
  EXPECT_EQ(resize->last, 250) << "the payload is shared with the source";
  EXPECT_FALSE(w.is_dragging());
  EXPECT_EQ(w.drag_preview(), nullptr);
}

TEST(Drag, FileDropGoesToTheNearestTaker) {
  TestAppContext t;
  WindowInput w;
  std::vector<std::string> got;
  DispatchTree d;
  d.push("doc");
  d.set_hitbox({box(0, 0, 100, 100)});
  d.on_file_drop([&](const FileDropEvent& e, EventContext&) { got = e.paths; });
  d.push("para");
  // The element lies over the drop point (10, 10) but has no file listener, so the drop passes to
  // its parent.
  d.set_hitbox({box(0, 0, 50, 50)});
  d.pop();
  d.pop();
  w.set_tree(std::move(d));
  EventContext c{&t.app(), nullptr};
  w.file_drop(FileDropEvent{Point{10, 10}, {"/a.png", "/b.png", "/c.png"}}, c);
  EXPECT_EQ(got, (std::vector<std::string>{"/a.png", "/b.png", "/c.png"}));
  // Clearing first matters: leftover paths from the first drop would hide whether the second one
  // was delivered.
  got.clear();
  w.file_drop(FileDropEvent{Point{150, 10}, {"/x"}}, c);
  EXPECT_TRUE(got.empty()) << "outside every taker nothing happens";
}

}  // namespace
}  // namespace orv_gui
