// Input declared on elements: each kind of listener on nested divs is heard in capture then
// bubble order, the key context and focus handle a div declares make the focus path and context
// stack that bindings match, clicks are matched by the element's id, drags carry their typed
// payload between elements, and what a listener captured is let go with its frame.
#include "../support/element_fixture.hpp"

#include <orv_gui/input/dispatch.hpp>

#include <fmt/format.h>

namespace orv_gui {
namespace {

using testing::ElementFixture;

// An action without data. Key bindings produce it and on_action<Ping> listeners receive it by its
// type.
ORV_GUI_ACTION(Ping, "element_listeners_test::Ping");

// The text must be a keystroke that parses, since the result is dereferenced unchecked. The typed
// part is what the key would enter, left empty for shortcuts and releases.
KeyEvent key(const char* text, std::string typed = "") { return KeyEvent{*Keystroke::parse(text), std::move(typed)}; }

// The tests press here so that they follow the layout of the last frame instead of fixed
// coordinates. A box of 80 x 30 at 200,0 gives 240,15.
Point centre(const ElementRecord& r) {
  return Point{r.bounds.origin.x + r.bounds.size.width / 2, r.bounds.origin.y + r.bounds.size.height / 2};
}

std::string phase_word(Phase p) { return p == Phase::Capture ? "capture" : "bubble"; }

// outer 0..300 x 0..200 > middle 0..200 x 0..100 > inner 0..100 x 0..50, each listening to
// every kind in both phases, the focus on inner.
struct ListenersTest : ElementFixture {
  std::vector<std::string> log;
  FocusHandle inner_focus;

  // Makes a listener that logs lines such as "inner capture down". The phase comes from the event
  // context at the time of the call, so the log shows the phase really dispatched, not the one
  // asked for. The strings are captured by value because the listener runs long after this call.
  template <typename E>
  Listener<E> note(std::string who, std::string kind) {
    return [this, who, kind](const E&, EventContext& c) { log.push_back(who + " " + phase_word(c.phase) + " " + kind); };
  }

  // Builds one box with listeners for every kind in both phases. The caller adds children and
  // focus tracking to the result, so the same function serves all three nested boxes.
  Div listening(const char* who, float w, float h) {
    Div d = div().id(who).with_style([w, h](StyleRefinement& s) {
      s.width = px(w);
      s.height = px(h);
    });
    for (Phase p : {Phase::Capture, Phase::Bubble}) {
      // A new value each round: assigning a div's own chained result to it would move it onto itself.
      d = Div(std::move(d)
              .on_mouse_down(note<MouseDownEvent>(who, "down"), MouseWhere::Over, p)
              .on_mouse_up(note<MouseUpEvent>(who, "up"), MouseWhere::Over, p)
              .on_mouse_move(note<MouseMoveEvent>(who, "move"), MouseWhere::Over, p)
              .on_scroll(note<ScrollEvent>(who, "wheel"), p)
              .on_key_down(note<KeyEvent>(who, "key-down"), p)
              .on_key_up(note<KeyEvent>(who, "key-up"), p)
              .on_action<Ping>(
                  [this, who = std::string(who)](const Ping&, EventContext& c) {
                    log.push_back(who + " " + phase_word(c.phase) + " Ping");
                    c.decline();  // let the action go on to every listener
                  },
                  p));
    }
    return d;
  }

  // The order matters: the content must be drawn once before the focus is set, so that a frame
  // exists in which inner tracks the handle. The binding has an empty context and so applies
  // wherever the focus is.
  void SetUp() override {
    ElementFixture::SetUp();
    bind_keys(cx.app(), {{"secondary-p", Ping{}, ""}});
    content = [this](Window&, App&) -> AnyElement {
      return listening("outer", 300, 200).child(listening("middle", 200, 100).child(listening("inner", 100, 50).track_focus(inner_focus)));
    };
    draw();
    window->input().focus(inner_focus);
  }
};

// Sends one event of each kind at inner and compares the whole log: capture runs outer, middle,
// inner, and bubble runs back. Pointer kinds find their path by position, key kinds and the action
// by the focus set in SetUp.
TEST_F(ListenersTest, EveryKindIsHeardRootToTargetThenBack) {
  // 50,25 is the middle of inner and so lies in all three boxes.
  Point in_inner{50, 25};
  struct Case {
    const char* kind;
    std::function<void(Window&)> send;
  };
  // Ping is sent as the bound key press, so this case also covers the way from keystroke through
  // binding to action.
  const Case cases[] = {
      {"down", [&](Window& w) { w.dispatch_mouse_down(MouseDownEvent{MouseButton::Left, in_inner}); }},
      {"up", [&](Window& w) { w.dispatch_mouse_up(MouseUpEvent{MouseButton::Left, in_inner}); }},
      {"move", [&](Window& w) { w.dispatch_mouse_move(MouseMoveEvent{in_inner}); }},
      {"wheel", [&](Window& w) { w.dispatch_scroll(ScrollEvent{in_inner, {}, true, 0, -1}); }},
      {"key-down", [&](Window& w) { w.dispatch_key_down(key("a", "a")); }},
      {"key-up", [&](Window& w) { w.dispatch_key_up(key("a")); }},
      {"Ping", [&](Window& w) { w.dispatch_key_down(key("secondary-p")); }},
  };
  for (const Case& c : cases) {
    log.clear();
    // Each case is dispatched against a newly drawn frame, with the log already emptied of the
    // case before.
    draw();
    c.send(*window);
    std::vector<std::string> want;
    // For "down" this gives "outer capture down" first and, after the second loop, "outer bubble
    // down" last: six lines, each box once in each phase.
    for (const char* who : {"outer", "middle", "inner"}) want.push_back(fmt::format("{} capture {}", who, c.kind));
    for (const char* who : {"inner", "middle", "outer"}) want.push_back(fmt::format("{} bubble {}", who, c.kind));
    // A key press also reaches the key-down listeners around the action; keep only this kind.
    std::erase_if(log, [&](const std::string& s) { return !s.ends_with(std::string(" ") + c.kind); });
    EXPECT_EQ(log, want) << c.kind;
  }
}

// Covers the pointer's position in two ways: by nesting, where a box not under the pointer is left
// off the path, and by the MouseWhere a single listener was declared with.
TEST_F(ListenersTest, PointerListenersHearOnlyWhereTheySay) {
  // The pointer over middle but not inner: inner's listeners stay silent.
  draw();
  // 150,75 is past inner's 100 x 50 but within middle's 200 x 100, so only two boxes hear it, each
  // in both phases.
  window->dispatch_mouse_down(MouseDownEvent{MouseButton::Left, Point{150, 75}});
  EXPECT_EQ(log, (std::vector<std::string>{"outer capture down", "middle capture down", "middle bubble down",
                                           "outer bubble down"}));

  struct Case {
    MouseWhere where;
    Point at;
    bool heard;
  };
  // Inner is 100 x 50 at the corner of a 300 x 200 outer. So 50,25 is over it, while 150,75 and
  // 250,150 are in outer only: Over hears the first point, Outside hears 150,75 and Anywhere hears
  // both points it is tried with.
  const Case cases[] = {
      {MouseWhere::Over, {50, 25}, true},      {MouseWhere::Over, {150, 75}, false},
      {MouseWhere::Outside, {50, 25}, false},  {MouseWhere::Outside, {150, 75}, true},
      {MouseWhere::Anywhere, {50, 25}, true},  {MouseWhere::Anywhere, {250, 150}, true},
  };
  for (const Case& c : cases) {
    int heard = 0;
    // The function reads c and heard by reference, so every round sets a new one and draws it
    // before sending the event.
    content = [&](Window&, App&) -> AnyElement {
      return div().id("outer").with_style([](StyleRefinement& s) {
        s.width = px(300);
        s.height = px(200);
      }).child(div().id("inner").with_style([](StyleRefinement& s) {
        s.width = px(100);
        s.height = px(50);
      }).on_mouse_up([&](const MouseUpEvent&, EventContext&) { ++heard; }, c.where, Phase::Capture));
    };
    draw();
    window->dispatch_mouse_up(MouseUpEvent{MouseButton::Left, c.at});
    EXPECT_EQ(heard, c.heard ? 1 : 0) << "where " << int(c.where) << " at " << c.at.x << "," << c.at.y;
  }
}

// pane ("Pane") > field (focusable); side (focusable) beside it.
struct FocusTest : ElementFixture {
  FocusHandle field, side;
  int pings = 0;
  // Read by the content function at each draw, so changing it has no effect until the next frame.
  bool show_field = true;
  // A colour that only the field's focus style sets, so finding it on the border shows that the
  // style was applied.
  const Hsla ring{0.6f, 1, 0.5f, 1};

  void SetUp() override {
    ElementFixture::SetUp();
    // The binding is limited to the "Pane" context, unlike one with an empty context: the key
    // fires only while the focus path includes the pane.
    bind_keys(cx.app(), {{"secondary-p", Ping{}, "Pane"}});
    content = [this](Window&, App&) -> AnyElement {
      auto box = [](StyleRefinement& s) {
        s.width = px(100);
        s.height = px(40);
      };
      // "Editor" is on the root and so covers both boxes, while "Pane" covers only the field. When
      // show_field is false the optional child is empty and the pane is drawn without the field,
      // leaving its handle tracked by no element.
      return div()
          .id("root")
          .key_context("Editor")
          .child(div()
                     .id("pane")
                     .key_context("Pane")
                     .on_action<Ping>([this](const Ping&, EventContext&) { ++pings; })
                     .child(show_field ? std::optional<AnyElement>(div().id("field").with_style(box).track_focus(field).focus(
                                             [this](StyleRefinement& s) { s.border_color = ring; }))
                                       : std::nullopt))
          .child(div().id("side").with_style(box).track_focus(side));
    };
    draw();
  }
};

// Moves the focus to each place in turn and checks three things that depend on it: the context
// stack, the key binding, and the action dispatched directly.
TEST_F(FocusTest, ABindingInADivsContextFiresOnlyWithTheFocusInside) {
  struct Case {
    const char* focus;
    std::vector<std::string> contexts;
    int pings;
  };
  // Contexts are listed from the root towards the focus. With no focus the stack is empty, so even
  // the root's "Editor" is absent.
  const Case cases[] = {
      {"field", {"Editor", "Pane"}, 1},
      {"side", {"Editor"}, 0},
      {"none", {}, 0},
  };
  for (const Case& c : cases) {
    pings = 0;
    if (std::string(c.focus) == "field") window->input().focus(field);
    else if (std::string(c.focus) == "side") window->input().focus(side);
    else window->input().blur();
    draw();
    std::vector<std::string> stack;
    // Every context in this tree is declared with a single name, so the first is enough to
    // identify it.
    for (const KeyContext& k : window->input().key_context()) stack.push_back(k.names.at(0));
    EXPECT_EQ(stack, c.contexts) << c.focus;
    window->dispatch_key_down(key("secondary-p"));
    EXPECT_EQ(pings, c.pings) << c.focus;
    // Dispatched from code, the action passes the pane only with the focus inside it.
    EventContext e{&cx.app(), window};
    // This skips the binding, so it shows that the action itself follows the focus path too: with
    // the focus on side, the pane's listener is not on that path.
    window->input().dispatch_action(Ping{}, e);
    // The counter is not reset between the key press and the direct dispatch: the field case goes
    // from 1 to 2, the others stay at 0.
    EXPECT_EQ(pings, 2 * c.pings) << c.focus;
  }
}

// Drawing again with the field present must not report a loss; the first frame that leaves the
// field out reports it once, and the context stack is empty afterwards.
TEST_F(FocusTest, TheFocusIsLostOnlyAfterAFrameWithoutItsElement) {
  int lost = 0;
  auto token = window->input().on_focus_lost([&](App&) { ++lost; });
  window->input().focus(field);
  draw();
  draw();
  EXPECT_EQ(lost, 0) << "the field tracks its handle in every frame";
  show_field = false;
  draw();
  EXPECT_EQ(lost, 1);
  EXPECT_TRUE(window->input().key_context().empty());
}

// The focus moves during the press itself, but the border belongs to a drawn frame, so each style
// check needs a draw() first while the focus checks do not.
TEST_F(FocusTest, APressFocusesTheTrackingElementAndItsFocusStyleFollows) {
  window->dispatch_mouse_down(MouseDownEvent{MouseButton::Left, centre(*window->last_frame().find("field"))});
  EXPECT_TRUE(window->input().is_focused(field));
  draw();
  EXPECT_EQ(window->last_frame().find("field")->border_color, ring);
  window->dispatch_mouse_down(MouseDownEvent{MouseButton::Left, centre(*window->last_frame().find("side"))});
  EXPECT_TRUE(window->input().is_focused(side));
  draw();
  EXPECT_NE(window->last_frame().find("field")->border_color, ring);
}

// A click needs the press and the release on the same element; a pair that starts on one button
// and ends on the other clicks neither. Enter on the focused button also counts and is marked as
// coming from the keyboard.
TEST_F(ElementFixture, AClickReachesTheElementPressedAndReleasedByItsId) {
  std::vector<std::string> clicks;
  FocusHandle send_focus;
  content = [&](Window&, App&) -> AnyElement {
    // The id is captured by value, since the listener runs after this lambda has returned; the
    // pointer stays good because the ids are string literals.
    auto button = [&](const char* id) {
      return div()
          .id(id)
          .with_style([](StyleRefinement& s) {
            s.width = px(80);
            s.height = px(30);
          })
          .on_click([&clicks, id](const ClickEvent& e, EventContext&) {
            clicks.push_back(fmt::format("{}{}", id, e.keyboard ? " keyboard" : ""));
          });
    };
    return div().id("bar").child(button("send").track_focus(send_focus)).child(button("cancel"));
  };
  draw();
  Point send = centre(*window->last_frame().find("send"));
  Point cancel = centre(*window->last_frame().find("cancel"));
  struct Case {
    const char* name;
    Point down, up;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"press and release on send", send, send, {"send"}},
      {"press on send, release on cancel", send, cancel, {}},
      {"press on cancel, release on send", cancel, send, {}},
      {"press and release on cancel", cancel, cancel, {"cancel"}},
  };
  // The positions were taken from the first frame. They hold for every case because the content
  // never changes its layout.
  for (const Case& c : cases) {
    clicks.clear();
    window->dispatch_mouse_down(MouseDownEvent{MouseButton::Left, c.down});
    window->dispatch_mouse_up(MouseUpEvent{MouseButton::Left, c.up});
    cx.drain_until_idle();
    EXPECT_EQ(clicks, c.want) << c.name;
  }
  clicks.clear();
  // Send tracks this handle; the frame drawn after the focus change is the one the key press goes
  // to.
  window->input().focus(send_focus);
  draw();
  window->dispatch_key_down(key("enter"));
  EXPECT_EQ(clicks, (std::vector<std::string>{"send keyboard"}));
}

// The change listener hears only the crossings of the edge: the three moves go in, stay in and go
// out, giving true and then false. The cursor follows the element under the pointer and returns to
// the arrow outside it.
TEST_F(ElementFixture, HoverChangesAndCursorsFollowThePointer) {
  std::vector<bool> changes;
  content = [&](Window&, App&) -> AnyElement {
    return div().id("root").child(div()
                                      .id("link")
                                      .with_style([](StyleRefinement& s) {
                                        s.width = px(80);
                                        s.height = px(30);
                                        s.cursor = CursorStyle::PointingHand;
                                      })
                                      .on_hover_change([&](bool on, EventContext&) { changes.push_back(on); }));
  };
  draw();
  // 10,10 is inside the 80 x 30 link at the window's corner; the last move, to 200,200, is well
  // outside.
  window->dispatch_mouse_move(MouseMoveEvent{Point{10, 10}});
  EXPECT_EQ(window->input().cursor(), CursorStyle::PointingHand);
  cx.drain_until_idle();
  window->dispatch_mouse_move(MouseMoveEvent{Point{20, 12}});  // still inside: no change
  cx.drain_until_idle();
  window->dispatch_mouse_move(MouseMoveEvent{Point{200, 200}});
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(window->input().cursor(), CursorStyle::Arrow);
}

// The payload type of the drag tests. Its index shows in the log that the very object given to
// on_drag reached the listeners.
struct ListenedTab {
  int index = 0;
};
// Never dragged: a listener for this type shows that drag listeners are picked by payload type.
struct OtherPayload {};

// An 80 x 30 box at the top of its parent, `x` px from the left.
auto tab_box(float x) {
  // x is captured by value because the style function is used after tab_box has returned.
  return [x](StyleRefinement& s) {
    s.position = Position::Absolute;
    // The edges go top, right, bottom, left. Leaving right and bottom unset lets the width and
    // height below decide the size.
    s.inset = Edges<std::optional<Length>>{px(0), std::nullopt, std::nullopt, px(x)};
    s.width = px(80);
    s.height = px(30);
  };
}

// Follows one drag from press to drop. The tab covers x from 0 to 80 and the strip from 200 to
// 280; the root hears the moves between them because it spans 400 px.
TEST_F(ElementFixture, ADragCarriesItsPayloadFromSourceToDrop) {
  auto tab = std::make_shared<ListenedTab>(ListenedTab{3});
  std::vector<std::string> log;
  content = [&](Window&, App&) -> AnyElement {
    return div()
        .id("root")
        .with_style([](StyleRefinement& s) {
          s.width = px(400);
          s.height = px(100);
        })
        .on_drag_move<ListenedTab>([&](const DragMoveEvent& e, ListenedTab& t, EventContext&) {
          log.push_back(fmt::format("move tab {} at {}", t.index, e.position.x));
        })
        .on_drag_move<OtherPayload>([&](const DragMoveEvent&, OtherPayload&, EventContext&) { log.push_back("other"); })
        .child(div().id("tab").with_style(tab_box(0)).on_drag(tab))
        .child(div().id("strip").with_style(tab_box(200)).on_drop<ListenedTab>([&](ListenedTab& t, Point at, EventContext&) {
          log.push_back(fmt::format("drop tab {} at {}", t.index, at.x));
        }));
  };
  draw();
  // The press alone starts no drag; it lands on the tab and marks it as the possible source.
  window->dispatch_mouse_down(MouseDownEvent{MouseButton::Left, Point{10, 10}});
  // Moving 40 px with the left button held starts the drag, and this same move is already reported
  // to the root as "move tab 3 at 50".
  window->dispatch_mouse_move(MouseMoveEvent{Point{50, 10}, {}, MouseButton::Left});
  cx.drain_until_idle();
  EXPECT_TRUE(window->input().is_dragging<ListenedTab>());
  // 220 is inside the strip, so the release at the same point is a drop on it.
  window->dispatch_mouse_move(MouseMoveEvent{Point{220, 10}, {}, MouseButton::Left});
  cx.drain_until_idle();
  window->dispatch_mouse_up(MouseUpEvent{MouseButton::Left, Point{220, 10}});
  // The log must match in full, so an "other" line from the listener of the wrong payload type
  // would fail here.
  EXPECT_EQ(log, (std::vector<std::string>{"move tab 3 at 50", "move tab 3 at 220", "drop tab 3 at 220"}));
  // The drop ends the drag, whatever the payload type asked about.
  EXPECT_FALSE(window->input().is_dragging());
}

// Checks the two styles that depend on input state: active while the button is down on the tab,
// drag_over while a ListenedTab is held over the strip. The release ends both.
TEST_F(ElementFixture, PressedAndDragOverStylesFollowTheInput) {
  const Hsla pressed{0.3f, 1, 0.5f, 1}, over{0.8f, 1, 0.5f, 1};
  auto tab = std::make_shared<ListenedTab>();
  content = [&](Window&, App&) -> AnyElement {
    return div()
        .id("root")
        .child(div().id("tab").with_style(tab_box(0)).on_drag(tab).active([&](StyleRefinement& s) { s.background = pressed; }))
        .child(div().id("strip").with_style(tab_box(200)).drag_over<ListenedTab>([&](StyleRefinement& s) { s.background = over; }));
  };
  draw();
  // Looks the element up in the last frame at each call, so it sees the frame drawn since the
  // previous check.
  auto background = [&](const char* id) { return window->last_frame().find(id)->background; };
  window->dispatch_mouse_down(MouseDownEvent{MouseButton::Left, Point{10, 10}});
  // There is no draw() here: the press itself asks for a new frame, and draining the app draws it.
  cx.drain_until_idle();
  EXPECT_EQ(background("tab"), pressed) << "the left button is down on it";
  EXPECT_NE(background("strip"), over);
  window->dispatch_mouse_move(MouseMoveEvent{Point{220, 10}, {}, MouseButton::Left});
  cx.drain_until_idle();
  EXPECT_EQ(background("strip"), over) << "a tab is dragged over it";
  window->dispatch_mouse_up(MouseUpEvent{MouseButton::Left, Point{220, 10}});
  cx.drain_until_idle();
  EXPECT_NE(background("tab"), pressed);
  EXPECT_NE(background("strip"), over);
  // The content function refers to locals of this test, so it is dropped before they go out of
  // scope.
  content = nullptr;
}

// Uses a weak pointer to see how long a listener's captures live: as long as the frame that
// declared the listener, and no longer once a frame without it is drawn.
TEST_F(ElementFixture, WhatAListenerCapturedGoesWithItsFrame) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  bool listen = true;
  content = [&](Window&, App&) -> AnyElement {
    Div d = div().id("root");
    // The listener copies the shared pointer, so it is an owner of its own; the content function
    // refers to the local held only by reference.
    if (listen) d = Div(std::move(d).on_key_down([held](const KeyEvent&, EventContext&) { ++*held; }));
    return d;
  };
  draw();
  // Now the drawn listener is the only owner left. Since held is empty from here on, listen has to
  // be false before the next draw, or the content would copy the empty pointer into a new
  // listener.
  held.reset();
  EXPECT_FALSE(watch.expired()) << "the frame's tree holds the listener";
  listen = false;
  draw();
  EXPECT_TRUE(watch.expired()) << "the next frame declared none";
}

// Looks into the dispatch tree itself to show that a node needs neither an id nor a hitbox:
// declaring a context, a focus handle or a role is enough.
TEST_F(ElementFixture, ElementsWithoutHitboxesStillGetNodesAndTheirAccessibility) {
  FocusHandle h;
  content = [&](Window&, App&) -> AnyElement {
    // Neither element has an id: no hitbox, but a node for the context, the focus and the role.
    return div().key_context("Outer").child(
        div().track_focus(h).a11y(A11yInfo{.role = A11yRole::Button, .name = "Send"}));
  };
  draw();
  const DispatchTree& t = window->input().tree();
  // With no id to search by, the inner element is found through the focus handle it tracks.
  NodeId n = t.node_for_focus(h);
  ASSERT_NE(n, kNoNode);
  ASSERT_TRUE(t.node(n).a11y);
  EXPECT_EQ(t.node(n).a11y->name, "Send");
  EXPECT_FALSE(t.node(n).hitbox);
  // The stack holds only the outer element's context, as the focused one declares none of its own.
  EXPECT_EQ(t.context_stack(n).size(), 1u);
  EXPECT_TRUE(t.context_stack(n).at(0).contains("Outer"));
}

}  // namespace
}  // namespace orv_gui
