// Pointer routing: capture and bubble order over hitboxes, occlusion by later content and the
// hitbox that lets hits through, hover groups, pressed state, click counts, cursors, the wheel and
// focus on press.
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

Bounds hover_box(float x, float y, float w, float h) { return Bounds{Point{x, y}, Size{w, h}}; }

// root 0..200 > panel 0..100 (group "resize") > button 10..40; a band 0..5 that lets hits through;
// an overlay 50..150 drawn later (deferred, under root).
struct HoverFixture {
  TestAppContext t;
  WindowInput w;
  std::vector<std::string> log;
  FocusHandle button_focus;
  int clicks = 0;
  uint32_t last_count = 0;
  // build() reads this flag when it adds listeners, so a change takes effect only at the next
  // build().
  bool prevent_on_button = false;
  // Each event gets a context of its own, so a stopped propagation or a prevented default does not
  // reach the next event.
  EventContext ecx() { return EventContext{&t.app(), nullptr}; }

  void listen(DispatchTree& d, const std::string& who) {
    // who is copied into the listener because it refers to a temporary string that is gone when
    // the event arrives. The captured this means that the fixture must outlive the tree.
    d.on_mouse_down([this, who](const MouseDownEvent&, EventContext& c) {
      log.push_back(who + (c.phase == Phase::Capture ? " capture" : " bubble"));
    });
  }
  void build() {
    DispatchTree d;
    // The id is kept because the overlay is attached to root after root has been popped.
    NodeId root = d.push("root");
    d.set_hitbox({hover_box(0, 0, 200, 200)});
    listen(d, "root");
    d.push("panel");
    d.set_hitbox({hover_box(0, 0, 100, 100)});
    d.set_group("resize");
    listen(d, "panel");
    d.push("button");
    // The second value says whether the hitbox blocks what lies below it: true here, false for the
    // band. The third is the cursor shown over it.
    d.set_hitbox({hover_box(10, 10, 30, 30), true, CursorStyle::PointingHand});
    // The tracked handle is what a press on the button focuses. It lives in the fixture, so it is
    // the same in every build.
    d.track_focus(button_focus);
    listen(d, "button");
    d.on_click([this](const ClickEvent& e, EventContext&) {
      ++clicks;
      last_count = e.click_count;
    });
    if (prevent_on_button)
      d.on_mouse_down([](const MouseDownEvent&, EventContext& c) { c.prevent_default(); });
    d.pop();
    d.push("band");
    // The band covers y 0 to 5 and the button starts at y 10, so the two never compete for a
    // point.
    d.set_hitbox({hover_box(0, 0, 200, 5), false, CursorStyle::ResizeUpDown});
    d.pop();
    d.pop();
    d.pop();
    // The overlay is a child of root added after panel, so it lies over the panel where they
    // overlap, from 50 to 100 on both axes.
    d.push_under(root, "overlay");
    d.set_hitbox({hover_box(50, 50, 100, 100)});
    listen(d, "overlay");
    d.pop();
    w.set_tree(std::move(d));
  }
  void down(float x, float y) {
    auto c = ecx();
    w.mouse_down(MouseDownEvent{MouseButton::Left, Point{x, y}}, c);
  }
  void up(float x, float y) {
    auto c = ecx();
    w.mouse_up(MouseUpEvent{MouseButton::Left, Point{x, y}}, c);
  }
  void move(float x, float y) {
    auto c = ecx();
    w.mouse_move(MouseMoveEvent{Point{x, y}}, c);
  }
  // The node is looked up by key on each call, since build() replaces the tree and an id from the
  // old one should not be reused.
  NodeId node(const char* key) const { return w.tree().find_key(key); }
};

TEST(Mouse, CaptureRootToTargetThenBubbleBack) {
  HoverFixture f;
  f.build();
  // The point lies in root, panel and button but outside the band and the overlay. Each of the
  // three listeners runs twice, inward in the capture phase and outward in the bubble phase.
  f.down(20, 20);
  EXPECT_EQ(f.log, (std::vector<std::string>{"root capture", "panel capture", "button capture", "button bubble",
                                             "panel bubble", "root bubble"}));
}

TEST(Mouse, DeferredContentOccludesWhatLiesUnder) {
  HoverFixture f;
  f.build();
  f.down(60, 60);  // inside the panel, but the overlay lies over it
  EXPECT_EQ(f.log, (std::vector<std::string>{"root capture", "overlay capture", "overlay bubble", "root bubble"}));
  EXPECT_FALSE(f.w.is_hovered(f.node("panel")));
  EXPECT_TRUE(f.w.is_hovered(f.node("root"))) << "an ancestor is not occluded by its own deferred child";
}

TEST(Mouse, HoverGroupsPressedStateAndCursors) {
  HoverFixture f;
  f.build();
  f.move(20, 20);
  // The question is asked from the button, but the group is set on its ancestor panel.
  EXPECT_TRUE(f.w.is_group_hovered(f.node("button"), "resize"));
  EXPECT_EQ(f.w.cursor(), CursorStyle::PointingHand);
  f.move(20, 2);  // in the band, which lies over the panel
  EXPECT_EQ(f.w.cursor(), CursorStyle::ResizeUpDown);
  EXPECT_TRUE(f.w.is_hovered(f.node("panel"))) << "a band that does not block leaves hits below";
  // This point is below the overlay, which ends at y 150, so only root is hit. Root sets no
  // cursor, which leaves the arrow.
  f.move(150, 180);
  EXPECT_FALSE(f.w.is_group_hovered(f.node("button"), "resize"));
  EXPECT_EQ(f.w.cursor(), CursorStyle::Arrow);
  EXPECT_EQ(f.w.record().cursors,
            (std::vector<CursorStyle>{CursorStyle::PointingHand, CursorStyle::ResizeUpDown, CursorStyle::Arrow}));
  f.down(20, 20);
  EXPECT_TRUE(f.w.is_active(f.node("button")));
  f.build();  // a new frame: pressed state follows the element
  EXPECT_TRUE(f.w.is_active(f.node("button")));
  f.up(20, 20);
  EXPECT_FALSE(f.w.is_active(f.node("button")));
}

TEST(Mouse, ClickCountsWithinTimeAndDistance) {
  HoverFixture f;
  f.build();
  struct Step {
    float x;
    int wait_ms;
    uint32_t count;
  };
  // The count grows while clicks are close in time and place: x 20, 21, 22, 22 at 100 ms apart
  // give 1 to 4. A wait of 600 ms starts again at 1, and so does the jump of 13 from 22 to 35.
  // Every x stays within the button's 10 to 40, so each pair is a click.
  const Step steps[] = {{20, 0, 1}, {21, 100, 2}, {22, 100, 3}, {22, 100, 4}, {22, 600, 1}, {35, 100, 1}};
  for (const auto& s : steps) {
    // The test clock is moved by hand, so the intervals are exact and the test does not sleep.
    f.t.advance_clock(std::chrono::milliseconds(s.wait_ms));
    f.down(s.x, 20);
    f.up(s.x, 20);
    EXPECT_EQ(f.last_count, s.count) << "at x " << s.x << " after " << s.wait_ms << " ms";
  }
  EXPECT_EQ(f.clicks, 6);
  // The press is on the button and the release over root alone, so the pair makes no click.
  f.down(20, 20);
  f.up(150, 180);  // released elsewhere: no click
  EXPECT_EQ(f.clicks, 6);
}

TEST(Mouse, PressFocusesUnlessPreventedAndWheelStops) {
  HoverFixture f;
  f.build();
  f.down(20, 20);
  EXPECT_TRUE(f.w.is_focused(f.button_focus));
  // The focus is cleared first, otherwise the focus from the earlier press would remain and the
  // check below could not tell the cases apart.
  f.w.blur();
  f.prevent_on_button = true;
  f.build();
  f.down(20, 20);
  EXPECT_FALSE(f.w.focused().has_value()) << "a press marked prevent-default keeps focus where it was";

  DispatchTree d;
  std::vector<std::string> seen;
  d.push("outer");
  d.set_hitbox({hover_box(0, 0, 100, 100)});
  d.on_scroll([&](const ScrollEvent&, EventContext& c) {
    if (c.phase == Phase::Bubble) seen.push_back("outer");
  });
  d.push("inner");
  d.set_hitbox({hover_box(0, 0, 50, 50)});
  d.on_scroll([&](const ScrollEvent& e, EventContext& c) {
    // Returning early in the capture phase keeps the log to one entry per event and leaves the
    // stop to the bubble phase, where it cuts the path before outer's turn.
    if (c.phase != Phase::Bubble) return;
    seen.push_back(e.in_lines ? "inner lines" : "inner pixels");
    c.stop_propagation();  // contained: the outer area does not scroll
  });
  d.pop();
  d.pop();
  f.w.set_tree(std::move(d));
  auto c = f.ecx();
  // The first event at (10, 10) lies in both areas and ends at inner. The second at (80, 80) is
  // outside inner's 0 to 50, so outer receives it.
  f.w.scroll(ScrollEvent{Point{10, 10}, {}, true, 0, 3}, c);
  f.w.scroll(ScrollEvent{Point{80, 80}, {}, false, 0, 12}, c);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner lines", "outer"}));
}

}  // namespace
}  // namespace orv_gui
