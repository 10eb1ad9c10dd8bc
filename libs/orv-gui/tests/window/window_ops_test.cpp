// Window-manager operations on a test window, through the demo's drawn chrome: a press in each
// resize band starts a resize from its edge under that edge's cursor, the title bar moves and
// zooms, the client inset never reaches a window with server decorations, tiling follows the
// mode, the should-close route decides desktop close requests, and the press that activates a
// window is flagged.
#include "../support/element_fixture.hpp"

#include "../support/demo_input.hpp"
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/window/window_ops.hpp>

namespace orv_gui {
namespace {

using Calls = std::vector<std::string>;

// A 400 × 300 window drawing the demo's title bar over a body, with the body's presses recorded.
struct ChromeTest : ::testing::Test {
  TestAppContext cx;
  Window* window = nullptr;
  std::shared_ptr<DemoTitleBarState> bar = std::make_shared<DemoTitleBarState>();
  std::vector<bool> body_presses;  // each press's first_activating flag

  Window* open(bool client_drawn, Size size = {400, 300}) {
    install_element_frames();
    cx.app().set_global(ElementText{testing::fake_text, testing::fake_lines});
    WindowOptions o;
    o.size = size;
    o.title = "ops";
    o.client_decorations = client_drawn;
    auto h = open_window(cx.app(), o, [this](Window& w, App& app) -> std::optional<AnyView> {
      w.set_dispatch_builder([this, &w](DispatchTree& d, WindowInput&, const Frame& f, App&) {
        dispatch_demo_resize_band(d, w, [&] {
          if (const ElementRecord* body = f.find("body")) {
            d.push("body-input");
            d.set_hitbox(InputHitbox{body->bounds});
            d.on_mouse_down([this](const MouseDownEvent& e, EventContext& ecx) {
              if (ecx.phase == Phase::Bubble) body_presses.push_back(e.first_activating);
            });
            d.pop();
          }
          dispatch_demo_title_bar(d, w, f, bar);
        });
      });
      return AnyView(app.new_entity<testing::Scripted>([](Context<testing::Scripted>&) {
        return testing::Scripted{[](Window& win, Context<testing::Scripted>&) -> AnyElement {
          return div()
              .id("root")
              .with_style([](StyleRefinement& s) {
                s.width = full();
                s.height = full();
                s.padding = {rem(kDemoTitleBarRem), px(0), px(0), px(0)};
              })
              .child(demo_title_bar(win.title()))
              .child(div().id("body").with_style([](StyleRefinement& s) {
                s.flex_grow = 1.0f;
                s.height = full();
              }));
        }};
      }));
    });
    EXPECT_TRUE(h.has_value());
    window = find_open_window(cx.app(), h->window_id());
    cx.drain_until_idle();
    return window;
  }

  Calls& calls() { return window->recorded_ops()->calls; }
  void move(Point p, std::optional<MouseButton> pressed = std::nullopt) {
    window->dispatch_mouse_move(MouseMoveEvent{p, {}, pressed});
    cx.drain_until_idle();
  }
  void press(Point p, MouseButton b = MouseButton::Left) {
    window->dispatch_mouse_down(MouseDownEvent{b, p, {}, 1, false});
  }
  void release(Point p, MouseButton b = MouseButton::Left) {
    window->dispatch_mouse_up(MouseUpEvent{b, p, {}, 1});
    cx.drain_until_idle();
  }
  void click(Point p) {
    press(p);
    release(p);
  }
  // Clicks further apart than the double-click time.
  void pause() { cx.advance_clock(std::chrono::seconds(1)); }
  Point centre_of(const char* id) {
    const ElementRecord* r = window->last_frame().find(id);
    EXPECT_NE(r, nullptr) << id;
    if (!r) return {};
    return Point{r->bounds.origin.x + r->bounds.size.width / 2, r->bounds.origin.y + r->bounds.size.height / 2};
  }
};

TEST(ResizeEdgeRule, StrictBandsCornersAndTiledEdges) {
  const Size s{400, 300};
  const Tiling none{}, left{false, true, false, false}, all{true, true, true, true};
  struct Case {
    Point at;
    float band;
    Tiling tiled;
    std::optional<ResizeEdge> want;
  };
  const Case cases[] = {
      {{3, 3}, 10, none, ResizeEdge::TopLeft},
      {{9, 9}, 10, none, ResizeEdge::TopLeft},  // B − 1, B − 1
      {{200, 10}, 10, none, std::nullopt},      // the top band ends before y = B
      {{10, 150}, 10, none, std::nullopt},      // nor is x = B the left band
      {{390, 150}, 10, none, std::nullopt},     // x = W − B
      {{391, 150}, 10, none, ResizeEdge::Right},
      {{391, 291}, 10, none, ResizeEdge::BottomRight},
      {{3, 297}, 10, none, ResizeEdge::BottomLeft},
      {{397, 3}, 10, none, ResizeEdge::TopRight},
      {{200, 297}, 10, none, ResizeEdge::Bottom},
      {{12, 150}, 12.5f, none, ResizeEdge::Left},  // a 20 px rem
      {{3, 150}, 10, left, std::nullopt},          // a tiled edge has no band
      {{3, 3}, 10, left, ResizeEdge::Top},
      {{397, 150}, 10, left, ResizeEdge::Right},
      {{3, 3}, 10, all, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resize_edge_at(c.at, s, c.band, c.tiled), c.want) << c.at.x << "," << c.at.y << " band " << c.band;
}

TEST_F(ChromeTest, APressInEachBandStartsAResizeFromItsEdgeUnderItsCursor) {
  open(true);
  struct Case {
    Point at;
    const char* call;  // null: nothing starts
    CursorStyle cursor;
  };
  const Case cases[] = {
      {{3, 3}, "start_resize TopLeft", CursorStyle::ResizeUpLeftDownRight},
      {{200, 3}, "start_resize Top", CursorStyle::ResizeUpDown},
      {{397, 3}, "start_resize TopRight", CursorStyle::ResizeUpRightDownLeft},
      {{397, 150}, "start_resize Right", CursorStyle::ResizeLeftRight},
      {{397, 297}, "start_resize BottomRight", CursorStyle::ResizeUpLeftDownRight},
      {{200, 297}, "start_resize Bottom", CursorStyle::ResizeUpDown},
      {{3, 297}, "start_resize BottomLeft", CursorStyle::ResizeUpRightDownLeft},
      {{3, 150}, "start_resize Left", CursorStyle::ResizeLeftRight},
      {{200, 150}, nullptr, CursorStyle::Arrow},
      {{380, 3}, "start_resize Top", CursorStyle::ResizeUpDown},  // the band lies over the close button
  };
  const WindowId id = window->id();
  for (const auto& c : cases) {
    calls().clear();
    move(c.at);
    EXPECT_EQ(window->input().cursor(), c.cursor) << c.at.x << "," << c.at.y;
    press(c.at);
    release(c.at);
    pause();
    ASSERT_NE(find_open_window(cx.app(), id), nullptr) << "the band's press clicked what lies below it";
    EXPECT_EQ(calls(), c.call ? Calls{c.call} : Calls{}) << c.at.x << "," << c.at.y;
  }
  // The band's press reaches nothing below it: the bar did not arm a move.
  calls().clear();
  press({200, 3});
  move({220, 20}, MouseButton::Left);
  EXPECT_EQ(calls(), Calls{"start_resize Top"});
  release({220, 20});
  pause();

  // Other buttons start nothing.
  calls().clear();
  move({397, 150});
  press({397, 150}, MouseButton::Right);
  release({397, 150}, MouseButton::Right);
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(ChromeTest, TiledEdgesAndServerDecorationsHaveNoBand) {
  open(true);
  window->simulate_place(WindowPlace{WindowMode::Maximized, 0, 0, 400, 300});
  cx.drain_until_idle();
  move({3, 150});
  EXPECT_EQ(window->input().cursor(), CursorStyle::Arrow);
  press({3, 150});
  release({3, 150});
  pause();
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(body_presses.size(), 1u) << "the press reached the content";

  // A window tiled on its left only keeps its other bands.
  window->simulate_place(WindowPlace{WindowMode::Windowed, 0, 0, 400, 300});
  window->simulate_decorations(Decorations{true, Tiling{false, true, false, false}});
  cx.drain_until_idle();
  for (Point p : {Point{3, 150}, Point{397, 150}}) {
    press(p);
    release(p);
    pause();
  }
  EXPECT_EQ(calls(), Calls{"start_resize Right"});

  window->simulate_decorations(Decorations{});
  cx.drain_until_idle();
  calls().clear();
  move({397, 150});
  EXPECT_EQ(window->input().cursor(), CursorStyle::Arrow);
  press({397, 150});
  release({397, 150});
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(ChromeTest, TheTitleBarMovesOnAPressAndAMoveAndZoomsOnADoubleClick) {
  open(true);
  const Point on_bar{100, 20};
  // Press, then move: one move starts; the next moves of the same drag start nothing more.
  press(on_bar);
  move({110, 25}, MouseButton::Left);
  move({130, 30}, MouseButton::Left);
  release({130, 30});
  pause();
  EXPECT_EQ(calls(), Calls{"start_move"});

  // A release without movement disarms: a later move starts nothing.
  calls().clear();
  click(on_bar);
  pause();
  move({120, 20});
  EXPECT_EQ(calls(), Calls{});

  // A release outside the bar disarms too.
  press(on_bar);
  release({200, 200});
  move({110, 20});
  pause();
  EXPECT_EQ(calls(), Calls{});

  // A press on a caption button, then a drag: the button claims the press.
  Point minimize = centre_of("caption-Minimize");
  press(minimize);
  move({minimize.x - 30, minimize.y}, MouseButton::Left);
  release({minimize.x - 30, minimize.y});
  pause();
  EXPECT_EQ(calls(), Calls{});

  // Only a double click zooms, and zoom toggles.
  click(on_bar);
  pause();
  EXPECT_FALSE(window->is_maximized());
  click(on_bar);
  click(on_bar);
  EXPECT_TRUE(window->is_maximized());
  click(on_bar);  // the third click of the run
  EXPECT_TRUE(window->is_maximized());
  pause();
  click(on_bar);
  click(on_bar);
  EXPECT_FALSE(window->is_maximized());
  EXPECT_EQ(calls(), (Calls{"zoom", "zoom"}));
}

TEST_F(ChromeTest, CaptionButtonsMinimiseZoomAndCloseThroughTheRoute) {
  open(true);
  int asked = 0;
  window->set_should_close([&](Window&, App&) {
    ++asked;
    return false;
  });
  for (const char* id : {"caption-Minimize", "caption-Maximize", "caption-Close"}) {
    click(centre_of(id));
    pause();
  }
  EXPECT_EQ(calls(), (Calls{"minimize", "zoom"}));
  EXPECT_EQ(asked, 1);
  WindowId id = window->id();
  EXPECT_NE(find_open_window(cx.app(), id), nullptr) << "a refusal keeps the window";
}

TEST_F(ChromeTest, TheClientInsetNeverReachesServerDecorations) {
  open(false);
  window->set_client_inset(10);
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(window->client_inset(), 0);

  open(true);
  window->set_client_inset(10);
  window->set_client_inset(10);  // every render sets it again; the window system hears a change
  window->set_client_inset(12.5f);
  EXPECT_EQ(calls(), (Calls{"inset 10", "inset 12.5"}));
  EXPECT_EQ(window->client_inset(), 12.5f);
}

TEST_F(ChromeTest, DecorationsAndTilingFollowTheMode) {
  struct Case {
    bool client;
    WindowMode mode;
    Decorations want;
  };
  const Tiling all{true, true, true, true};
  const Case cases[] = {
      {false, WindowMode::Windowed, Decorations{}},
      {false, WindowMode::Maximized, Decorations{}},
      {true, WindowMode::Windowed, Decorations{true, Tiling{}}},
      {true, WindowMode::Maximized, Decorations{true, all}},
      {true, WindowMode::Fullscreen, Decorations{true, all}},
  };
  for (const auto& c : cases) {
    open(c.client);
    window->simulate_place(WindowPlace{c.mode, 0, 0, 400, 300});
    EXPECT_EQ(window->decorations(), c.want) << c.client << " " << int(c.mode);
  }
  EXPECT_EQ(window->controls(), (WindowControls{true, true, true})) << "every control counts as offered";
  window->simulate_controls(WindowControls{false, true, false});
  EXPECT_EQ(window->controls(), (WindowControls{false, true, false}));
}

TEST_F(ChromeTest, OperationsAreRecordedInOrderAndAnotherFakeCanTakeThem) {
  open(true);
  window->activate();
  window->minimize();
  window->zoom();
  window->start_move();
  window->start_resize(ResizeEdge::BottomLeft);
  window->show_character_palette();
  EXPECT_EQ(calls(), (Calls{"activate", "minimize", "zoom", "start_move", "start_resize BottomLeft",
                            "character_palette"}));

  auto mine = std::make_unique<RecordingWindowOps>();
  RecordingWindowOps* raw = mine.get();
  window->set_window_ops(std::move(mine));
  window->zoom();
  EXPECT_EQ(raw->calls, Calls{"zoom"});
  window->set_window_ops(nullptr);
  ASSERT_NE(window->recorded_ops(), nullptr);
  EXPECT_TRUE(window->recorded_ops()->calls.empty()) << "a fresh recording fake";
}

TEST_F(ChromeTest, TheDesktopsCloseRequestAsksTheShouldCloseHook) {
  struct Case {
    const char* name;
    std::optional<bool> answer;  // none: no hook
    bool closed;
  };
  const Case cases[] = {{"no hook", std::nullopt, true}, {"refused", false, false}, {"allowed", true, true}};
  for (const auto& c : cases) {
    open(true);
    int asked = 0;
    if (c.answer) {
      window->set_should_close([&asked, a = *c.answer](Window&, App&) {
        ++asked;
        return a;
      });
    }
    WindowId id = window->id();
    EXPECT_EQ(window->simulate_close_request(), c.closed) << c.name;
    cx.drain_until_idle();
    EXPECT_EQ(find_open_window(cx.app(), id) == nullptr, c.closed) << c.name;
    EXPECT_EQ(asked, c.answer ? 1 : 0) << c.name;
  }
  // A refused window asks again at the next request, and a later yes closes it.
  open(true);
  bool allow = false;
  window->set_should_close([&](Window&, App&) { return allow; });
  EXPECT_FALSE(window->simulate_close_request());
  allow = true;
  WindowId id = window->id();
  EXPECT_TRUE(window->simulate_close_request());
  cx.drain_until_idle();
  EXPECT_EQ(find_open_window(cx.app(), id), nullptr);
}

TEST_F(ChromeTest, ThePressThatActivatesTheWindowIsFlagged) {
  open(true);
  const Point body{200, 150};
  struct Step {
    const char* name;
    std::function<void()> before;
    bool flagged;
  };
  const Step steps[] = {
      {"active all along", [] {}, false},
      {"inactive", [this] { window->simulate_active(false); }, true},
      {"still inactive", [] {}, true},
      {"activated in this turn", [this] { window->simulate_active(true); }, true},
      {"the press after it", [] {}, false},
      {"activated a turn ago",
       [this] {
         window->simulate_active(false);
         window->simulate_active(true);
         cx.drain_until_idle();
       },
       false},
  };
  for (const auto& s : steps) {
    body_presses.clear();
    s.before();
    press(body);
    release(body);
    pause();
    ASSERT_EQ(body_presses.size(), 1u) << s.name;
    EXPECT_EQ(body_presses[0], s.flagged) << s.name;
  }
}

}  // namespace
}  // namespace orv_gui
