// A window's own input: keys dispatched through the window reach the actions bound in the focused
// context (and the application's handlers), a waiting key sequence times out on the window's
// clock, the element tree's hitboxes become the frame's dispatch nodes nested as the elements
// are, and the pointer moved through the window hovers elements and clicks the program's nodes.
#include "../support/element_fixture.hpp"

#include <orv_gui/input/dispatch.hpp>

namespace orv_gui {
namespace {

using testing::ElementFixture;

// Sends keys and pointer events through a window and watches which handlers they reach. The
// fixture binds three actions to keys, draws two plain elements, and installs a dispatch builder
// that adds the test's own nodes: a pane that takes the focus and, inside it, a click target laid
// over the button. Drawing a frame builds the dispatch tree, so a test drains before it sends
// events to new content, and drains after them when it reads the effect from a later frame.
ORV_GUI_ACTION(Ping, "window_input_test::Ping");
ORV_GUI_ACTION(Everywhere, "window_input_test::Everywhere");
ORV_GUI_ACTION(Chord, "window_input_test::Chord");

const Hsla kPlain{0.1f, 0.1f, 0.9f, 1};
const Hsla kHot{0, 1, 0.5f, 1};

// The text must be a valid keystroke, because the parsed result is used without a check.
KeyEvent key(const char* text) { return KeyEvent{*Keystroke::parse(text), ""}; }

Point centre(const ElementRecord& r) {
  return Point{r.bounds.origin.x + r.bounds.size.width / 2, r.bounds.origin.y + r.bounds.size.height / 2};
}

AnyElement sized(const char* id, float w, float h) {
  return div().id(id).with_style([w, h](StyleRefinement& s) {
    s.width = px(w);
    s.height = px(h);
  });
}

struct WindowInputTest : ElementFixture {
  // The builder ties this handle to the pane node, so focusing it puts the "Pane" key context on
  // the focus path.
  FocusHandle pane;
  int pings = 0, everywhere = 0, chords = 0, clicks = 0;

  void SetUp() override {
    ElementFixture::SetUp();
    // Each binding names its keys, its action and the context it needs. An empty context applies
    // wherever the focus is, and a space between keystrokes makes a sequence.
    bind_keys(cx.app(), {{"secondary-p", Ping{}, "Pane"},
                         {"secondary-e", Everywhere{}, ""},
                         {"secondary-k secondary-s", Chord{}, "Pane"}});
    // Registered with the application and not on a node, so it is reached even when nothing has
    // the focus.
    on_app_action<Everywhere>(cx.app(), [this](const Everywhere&, App&) { ++everywhere; });
    content = [](Window&, App&) -> AnyElement {
      return div().id("root").child(sized("button", 80, 30)).child(sized("other", 80, 30));
    };
    window->set_dispatch_builder([this](DispatchTree& d, WindowInput&, const Frame& f, App&) {
      // Each push needs its pop: the calls in between apply to the node opened last, and the
      // button's node becomes a child of the pane.
      d.push("pane");
      d.set_key_context("Pane");
      d.track_focus(pane);
      d.on_action<Ping>([this](const Ping&, EventContext&) { ++pings; });
      d.on_action<Chord>([this](const Chord&, EventContext&) { ++chords; });
      if (const ElementRecord* b = f.find("button")) {
        d.push("button-input");
        // The bounds come from the record in the frame, so the click target lies where the layout
        // put the button.
        d.set_hitbox(InputHitbox{b->bounds});
        d.on_click([this](const ClickEvent&, EventContext&) { ++clicks; });
        d.pop();
      }
      d.pop();
    });
    cx.drain_until_idle();
  }
};

TEST_F(WindowInputTest, KeysReachTheActionsBoundWhereTheFocusIs) {
  struct Case {
    const char* keys;
    bool focused;
    bool taken;
    int pings, everywhere;
  };
  const Case cases[] = {
      {"secondary-p", true, true, 1, 0},
      {"secondary-p", false, false, 0, 0},  // bound in a context the focus is not in
      {"secondary-e", false, true, 0, 1},   // the application's handler, focus or not
      {"secondary-e", true, true, 0, 1},
      {"secondary-x", true, false, 0, 0},
  };
  for (const auto& c : cases) {
    // The counters start from zero in each case, so the table holds the effect of one key press
    // and not a running sum.
    pings = everywhere = 0;
    // All cases share one window, so the focus is set or cleared each time and does not carry over
    // from the case before.
    if (c.focused) window->input().focus(pane);
    else window->input().blur();
    EXPECT_EQ(window->dispatch_key_down(key(c.keys)), c.taken) << c.keys << " focused " << c.focused;
    cx.drain_until_idle();
    EXPECT_EQ(pings, c.pings) << c.keys << " focused " << c.focused;
    EXPECT_EQ(everywhere, c.everywhere) << c.keys << " focused " << c.focused;
  }
}

TEST_F(WindowInputTest, AKeySequenceCompletesOrTimesOutOnTheWindowsClock) {
  window->input().focus(pane);
  // This keystroke only begins the bound sequence, so it is held until the next key or the
  // time-out.
  window->dispatch_key_down(key("secondary-k"));
  EXPECT_TRUE(window->input().has_pending_keys());
  window->dispatch_key_down(key("secondary-s"));
  EXPECT_EQ(chords, 1);
  EXPECT_FALSE(window->input().has_pending_keys());

  window->dispatch_key_down(key("secondary-k"));
  // One millisecond past the time-out on the virtual clock, so the test does not really wait.
  cx.advance_clock(kKeySequenceTimeout + std::chrono::milliseconds(1));
  cx.drain_until_idle();
  EXPECT_FALSE(window->input().has_pending_keys());
  // With the first half forgotten, the second keystroke alone matches no binding and the count
  // stays at 1.
  window->dispatch_key_down(key("secondary-s"));
  EXPECT_EQ(chords, 1);
}

// A key release nobody listens to changes nothing and draws nothing; one heard along the focus
// path draws, as the listener may have changed what the elements show.
TEST_F(WindowInputTest, AKeyReleaseDrawsAFrameOnlyWhenSomethingHearsIt) {
  int releases = 0;
  for (bool listening : {false, true}) {
    // The flag is captured by value because the builder stays in the window after this turn of the
    // loop has ended.
    window->set_dispatch_builder([&, listening](DispatchTree& d, WindowInput&, const Frame&, App&) {
      d.push("pane");
      d.track_focus(pane);
      // Only the bubble phase is counted, so one release adds 1 even if the listener is also
      // called in another phase.
      if (listening) d.on_key_up([&](const KeyEvent&, EventContext& e) { releases += e.phase == Phase::Bubble; });
      d.pop();
    });
    // A new builder takes effect when a frame is drawn, so one is asked for before any key is
    // sent.
    window->refresh();
    cx.drain_until_idle();
    window->input().focus(pane);
    uint64_t frames = window->frames_drawn();
    window->dispatch_key_down(key("a"));
    cx.drain_until_idle();
    EXPECT_EQ(window->frames_drawn(), frames + 1) << "the press draws, listening " << listening;
    window->dispatch_key_up(key("a"));
    cx.drain_until_idle();
    // One frame for the press, and a second only if the release was heard.
    EXPECT_EQ(window->frames_drawn(), frames + (listening ? 2 : 1)) << "listening " << listening;
  }
  EXPECT_EQ(releases, 1);
}

TEST_F(WindowInputTest, ElementHitboxesNestInTheDispatchTreeAndTheProgramsNodesTakeClicks) {
  const DispatchTree& t = window->input().tree();
  NodeId root = kNoNode, button = kNoNode;
  for (NodeId n : t.hitbox_nodes()) {
    // Keys are matched by their ending, as they begin with the path of the enclosing scopes. The
    // test's own node is named button-input, so it cannot be taken for the element.
    if (t.node(n).key.ends_with("/root")) root = n;
    if (t.node(n).key.ends_with("/button")) button = n;
  }
  ASSERT_NE(root, kNoNode);
  ASSERT_NE(button, kNoNode);
  EXPECT_EQ(t.node(button).parent, root);

  const ElementRecord* b = window->last_frame().find("button");
  ASSERT_NE(b, nullptr);
  Point at = centre(*b);
  window->dispatch_mouse_move(MouseMoveEvent{at, {}, std::nullopt});
  window->dispatch_mouse_down(MouseDownEvent{MouseButton::Left, at, {}, 1, false});
  window->dispatch_mouse_up(MouseUpEvent{MouseButton::Left, at, {}, 1});
  cx.drain_until_idle();
  EXPECT_EQ(clicks, 1);

  const ElementRecord* o = window->last_frame().find("other");
  ASSERT_NE(o, nullptr);
  Point elsewhere = centre(*o);
  // The same gesture inside the same pane but outside the button's hitbox: the count must not
  // move.
  window->dispatch_mouse_move(MouseMoveEvent{elsewhere, {}, std::nullopt});
  window->dispatch_mouse_down(MouseDownEvent{MouseButton::Left, elsewhere, {}, 1, false});
  window->dispatch_mouse_up(MouseUpEvent{MouseButton::Left, elsewhere, {}, 1});
  cx.drain_until_idle();
  EXPECT_EQ(clicks, 1);
}

TEST_F(ElementFixture, ThePointerMovedThroughTheWindowHoversElements) {
  content = [](Window&, App&) -> AnyElement {
    return div().id("root").child(div()
                                      .id("box")
                                      .with_style([](StyleRefinement& s) {
                                        s.width = px(100);
                                        s.height = px(40);
                                        s.background = kPlain;
                                      })
                                      .hover([](StyleRefinement& s) { s.background = kHot; }));
  };
  cx.drain_until_idle();
  const ElementRecord* r = window->last_frame().find("box");
  ASSERT_NE(r, nullptr);
  Point inside = centre(*r);
  // 50 px below the box's lower edge, at the same x. Both points are copied out here, so the steps
  // do not depend on the first frame's record.
  Point outside{inside.x, r->bounds.origin.y + r->bounds.size.height + 50};
  struct Step {
    Point at;
    Hsla want;
  };
  // Entering a second time shows that the hover style returns after it has been dropped.
  const Step steps[] = {{inside, kHot}, {outside, kPlain}, {inside, kHot}};
  for (const auto& s : steps) {
    window->dispatch_mouse_move(MouseMoveEvent{s.at, {}, std::nullopt});
    cx.drain_until_idle();
    // The hover changes the style of the next frame, so the record is looked up again after each
    // drain.
    const ElementRecord* now = window->last_frame().find("box");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->background, s.want) << s.at.x << "," << s.at.y;
  }
}

}  // namespace
}  // namespace orv_gui
