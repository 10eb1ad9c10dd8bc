// Test windows on the virtual clock: when frames are drawn (coalesced refreshes, the inactive
// interval, animation frames once per clock value), first-frame and next-frame callbacks, the
// bounds, activation, appearance and closed-window observers, render-to-image and the dump.
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/closed_windows.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/testing/scoped_env.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>

namespace orv_gui {
namespace {

using namespace std::chrono_literals;

// Opens windows with no root view and gives them a frame source, a callback that fills the scene
// and the element records by hand, so what a frame holds is known beforehand. Most work waits in
// the loop or on the virtual clock: a test changes something, drains or advances the clock, then
// compares the number of frames, the records or the pixels. The last two tests stand outside the
// fixture and cover the renderer named by the environment and the repainting of an image kept
// between shots.
[[maybe_unused]] const bool offscreen = [] {
  // This runs during static initialisation, before any test opens a window. The last argument 0
  // keeps a platform that the environment already names.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}();

struct TestWindow : ::testing::Test {
  TestAppContext cx;
  Window* w = nullptr;
  int sourced = 0;
  // Read inside each frame: while it is true the frame asks for the next one. Clearing it does not
  // take back a request already made.
  bool animate = false;

  // There is no drain here, so the first frame is still to come when a test starts. Tests use that
  // to register callbacks or set the scale before it.
  void SetUp() override {
    WindowOptions o;
    o.size = {200, 100};
    o.title = "test";
    auto h = open_window(cx.app(), o, nullptr);
    ASSERT_TRUE(h.has_value());
    w = find_open_window(cx.app(), h->window_id());
    ASSERT_NE(w, nullptr);
    w->set_frame_source([this](Window& win, App&, Frame& f) {
      ++sourced;
      // The bar keeps 10 px free on both sides, so it follows the viewport: 180 px wide in a
      // window of 200. The record below repeats the same bounds, because a quad put in the scene
      // by hand brings no element record with it.
      f.scene.insert(Quad{.bounds = {{10, 10}, {f.viewport.width - 20, 20}}, .background = Hsla{0, 1, 0.5f, 1}});
      f.elements.push_back(ElementRecord{.id = "bar", .path = "bar", .bounds = {{10, 10}, {f.viewport.width - 20, 20}}});
      if (animate) win.request_animation_frame();
    });
  }
};

// A frame that measures what it drew asks for another at once; an animation's frame waits for
// its tick. The first paint shows the measured frame, and never runs an animation ahead.
TEST_F(TestWindow, TheFirstPaintDrawsAgainWhatItsFirstFrameMeasured) {
  struct Case {
    const char* name;
    int refreshes;  // frames that ask for another from inside, as a size probe does
    bool animated;
    // All draws of the first paint, the first one included: a single refresh gives 2, and ten
    // refreshes are cut off at 3.
    uint64_t drawn;
  } cases[] = {
      {"settled at once", 0, false, 1},
      {"one measurement", 1, false, 2},
      {"measurements that never settle stop at the bound", 10, false, 3},
      {"an animation's frame waits", 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowOptions o;
    o.size = {200, 100};
    o.title = "first paint";
    auto h = open_window(cx.app(), o, nullptr);
    ASSERT_TRUE(h.has_value());
    Window* win = find_open_window(cx.app(), h->window_id());
    ASSERT_NE(win, nullptr);
    int asked = 0;
    win->set_frame_source([&](Window& self, App&, Frame&) {
      // The counter lets a case settle. With one refresh, the first draw asks again and the second
      // does not, which makes two draws.
      if (asked < c.refreshes) ++asked, self.refresh();
      // The clock does not move in this test, so the frame asked for here stays waiting and the
      // count remains 1.
      if (c.animated) self.request_animation_frame();
    });
    EXPECT_TRUE(win->draw_for_first_paint());
    // Nothing is drained between the two calls, so the repeated draws must have happened inside
    // draw_for_first_paint.
    EXPECT_EQ(win->frames_drawn(), c.drawn);
    // The frame source holds references to locals of this turn of the loop, so the window has to
    // go before they do.
    win->remove();
    cx.drain_until_idle();
  }
}

TEST_F(TestWindow, RefreshesCoalesceIntoOneFrameAndFirstFrameRunsOnce) {
  int first = 0, next = 0;
  w->on_first_frame([&](Window&, App&) { ++first; });
  cx.drain_until_idle();
  EXPECT_EQ(w->frames_drawn(), 1u);
  EXPECT_EQ(first, 1);
  w->refresh();
  w->refresh();
  // The callback joins the frame that the two refreshes already asked for: 1 + 1 = 2 frames in
  // all.
  w->on_next_frame([&](Window&, App&) { ++next; });
  cx.drain_until_idle();
  EXPECT_EQ(w->frames_drawn(), 2u);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(next, 1);
  int late = 0;
  w->on_first_frame([&](Window&, App&) { ++late; });
  EXPECT_EQ(late, 1) << "after the first frame it runs at once";
  cx.drain_until_idle();
  EXPECT_EQ(w->frames_drawn(), 2u) << "nothing dirty, nothing drawn";
}

TEST_F(TestWindow, InactiveWindowWaitsOutItsFrameInterval) {
  cx.drain_until_idle();
  w->simulate_active(false);
  cx.drain_until_idle();  // the deactivation itself redraws, within the interval: it waits
  uint64_t before = w->frames_drawn();
  w->refresh();
  cx.drain_until_idle();
  EXPECT_EQ(w->frames_drawn(), before);
  cx.advance_clock(249ms);
  EXPECT_EQ(w->frames_drawn(), before);
  cx.advance_clock(1ms);
  // The clock has stood still since the last frame, so 249 ms falls one short of the 250 ms
  // interval and the next millisecond completes it. The redraw for the deactivation and the
  // refresh share this one frame.
  EXPECT_EQ(w->frames_drawn(), before + 1);
  w->simulate_active(true);
  // The clock is not advanced here: becoming active ends the wait by itself.
  cx.drain_until_idle();
  EXPECT_EQ(w->frames_drawn(), before + 2) << "an active window draws at once";
}

TEST_F(TestWindow, AnimationFramesComeOncePerClockValue) {
  animate = true;
  cx.drain_until_idle();
  // The first frame has already asked for another, but that request waits for the clock to move.
  // If it ran in the same drain, the drain would not end.
  EXPECT_EQ(w->frames_drawn(), 1u) << "parked: the drain ends";
  cx.advance_clock(16ms);
  EXPECT_EQ(w->frames_drawn(), 2u);
  // The second frame made its request while this was still true, so the next tick draws a third
  // frame. That one asks for nothing, and the tick after it draws none.
  animate = false;
  cx.advance_clock(16ms);
  EXPECT_EQ(w->frames_drawn(), 3u);
  cx.advance_clock(16ms);
  EXPECT_EQ(w->frames_drawn(), 3u) << "the animation stopped asking";
}

TEST_F(TestWindow, ObserversSeePlacementActivationAndAppearance) {
  std::vector<WindowPlace> places;
  int activations = 0;
  std::vector<Appearance> looks;
  // The subscriptions must be kept in variables: an observer lasts only as long as its
  // subscription.
  auto s1 = w->observe_bounds([&](const WindowPlace& p, Window&, App&) { places.push_back(p); });
  auto s2 = w->observe_activation([&](Window&, App&) { ++activations; });
  auto s3 = w->observe_appearance([&](Appearance a, Window&, App&) { looks.push_back(a); });
  cx.drain_until_idle();
  ASSERT_EQ(places.size(), 1u) << "the first placement";
  EXPECT_EQ(places[0].width, 200);
  w->simulate_resize({300, 150});
  w->zoom();
  // Resize and zoom report at once, without a drain: the first placement plus these two makes 3.
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[1].width, 300);
  EXPECT_EQ(places[2].mode, WindowMode::Maximized);
  EXPECT_TRUE(w->is_maximized());
  w->simulate_active(false);
  w->simulate_active(true);
  EXPECT_EQ(activations, 1);
  w->simulate_appearance(Appearance::Dark);
  EXPECT_EQ(looks, std::vector<Appearance>{Appearance::Dark});
  // Assigning an empty subscription destroys the one held before, which ends the bounds observer
  // and leaves the other two alone.
  s1 = Subscription();
  w->simulate_resize({310, 150});
  EXPECT_EQ(places.size(), 3u) << "a dropped subscription ends the observer";
  cx.drain_until_idle();
  EXPECT_EQ(w->last_frame().viewport.width, 310) << "the frame follows the new size";
}

TEST_F(TestWindow, ImageAndDumpOfTheLastFrame) {
  // Scale and rem size are set before the first drain, so the first frame is already drawn with
  // them.
  w->simulate_scale(2);
  w->set_rem_size(20);
  cx.drain_until_idle();
  auto img = w->render_image();
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 400u);
  // Pixels count at scale 2: the bar's corner (10, 10) lands on pixel (20, 20), so (30, 30) is
  // inside the bar and (10, 10) is still background.
  EXPECT_EQ(img->at(30, 30), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(img->at(10, 10), (Rgba8{255, 255, 255, 255}));
  // The scale given here replaces the window's own scale of 2, so the 180 px bar gives 180 pixels
  // and not 360.
  auto part = w->render_image(1.0f, w->last_frame().find("bar")->bounds);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->width, 180u);
  auto j = nlohmann::json::parse(w->dump_json());
  EXPECT_EQ(j["renderer"], "raster");
  EXPECT_EQ(j["test_window"], true);
  EXPECT_EQ(j["scale"], 2.0);
  EXPECT_EQ(j["rem"], 20.0);
  EXPECT_EQ(j["elements"][0]["id"], "bar");
  EXPECT_EQ(j["elements"][0]["bounds"], nlohmann::json::parse("[10,10,180,20]"));
}

TEST_F(TestWindow, NotifyRedrawsAndRemovedWindowIsGone) {
  struct Counter {
    int n = 0;
  };
  cx.drain_until_idle();
  auto e = cx.app().new_entity<Counter>([](auto&) { return Counter{}; });
  // The frame source never reads this entity, yet its notify is expected to draw a frame.
  e.update(cx.app(), [](Counter& c, auto& ecx) {
    ++c.n;
    ecx.notify();
  });
  cx.drain_until_idle();
  EXPECT_EQ(w->frames_drawn(), 2u);
  // Copied first, because the window can no longer be asked for its id once it is gone.
  WindowId id = w->id();
  w->remove();
  cx.drain_until_idle();
  EXPECT_EQ(find_open_window(cx.app(), id), nullptr);
  EXPECT_TRUE(open_windows(cx.app()).empty());
}

TEST_F(TestWindow, HandleReachesTheOpenWindowUntilItCloses) {
  cx.drain_until_idle();
  // The handle looks the window up at each update, so it may be held longer than the window; after
  // the close it gives an error instead of the callback's value.
  AnyWindowHandle h = w->handle();
  auto title = h.update(cx.app(), [](Window& win, App&) { return win.title(); });
  ASSERT_TRUE(title.has_value()) << title.error().text();
  EXPECT_EQ(*title, "test");
  auto done = h.update(cx.app(), [](Window& win, App&) { win.set_title("renamed"); });
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(w->title(), "renamed");
  w->remove();
  cx.drain_until_idle();
  auto gone = h.update(cx.app(), [](Window&, App&) { return 1; });
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().text(), "window not found");
}

// The closed-window observers hear each window that went, once it is gone, and nothing of a
// close the window's own hook refused; a dropped subscription hears nothing more.
TEST_F(TestWindow, ClosedWindowObserversHearEachCloseOnceItIsDone) {
  std::vector<WindowId> heard, detached;
  std::vector<bool> still_open;
  auto kept = observe_closed_windows(cx.app(), [&](WindowId id, App& c) {
    heard.push_back(id);
    // Looked up while the observer runs, as a lookup after the drain could not tell whether the
    // window was already gone at the time of the call.
    still_open.push_back(find_open_window(c, id) != nullptr);
  });
  // Detaching lets this observer live on with no subscription held, unlike the one in the block
  // below, which ends with its scope.
  observe_closed_windows(cx.app(), [&](WindowId id, App&) { detached.push_back(id); }).detach();
  int dropped = 0;
  { auto gone = observe_closed_windows(cx.app(), [&](WindowId, App&) { ++dropped; }); }

  auto second = open_window(cx.app(), WindowOptions{}, nullptr);
  ASSERT_TRUE(second.has_value());
  Window* other = find_open_window(cx.app(), second->window_id());
  ASSERT_NE(other, nullptr);
  other->set_should_close([](Window&, App&) { return false; });
  EXPECT_FALSE(other->request_close());
  cx.drain_until_idle();
  EXPECT_TRUE(heard.empty()) << "a refused close closes nothing";

  other->set_should_close([](Window&, App&) { return true; });
  EXPECT_TRUE(other->request_close());
  EXPECT_TRUE(heard.empty()) << "the observers run after the update that closed the window";
  cx.drain_until_idle();
  EXPECT_EQ(heard, std::vector<WindowId>{second->window_id()});
  EXPECT_EQ(still_open, std::vector<bool>{false});

  const WindowId first = w->id();
  // remove() closes without asking the should-close hook, and the observers must hear of it all
  // the same.
  w->remove();
  cx.drain_until_idle();
  EXPECT_EQ(heard, (std::vector<WindowId>{second->window_id(), first}));
  EXPECT_EQ(detached, heard);
  EXPECT_EQ(dropped, 0);
}

// A null value stands for an unset variable. Unset and "auto" both succeed with an empty choice,
// which is different from the error that an unknown name gives.
TEST(WindowRenderer, EnvironmentChoices) {
  struct Case {
    const char* value;
    std::optional<Renderer> want;
    bool ok;
  } cases[] = {{nullptr, std::nullopt, true}, {"auto", std::nullopt, true}, {"gl", Renderer::OpenGL, true},
               {"raster", Renderer::Raster, true}, {"vulkan", std::nullopt, false}};
  for (const auto& c : cases) {
    orv::testing::ScopedEnv renderer("ORV_GUI_RENDERER", c.value ? std::optional<std::string>(c.value) : std::nullopt);
    auto r = renderer_from_env();
    ASSERT_EQ(r.has_value(), c.ok) << (c.value ? c.value : "unset");
    if (c.ok) {
      EXPECT_EQ(*r, c.want);
    }
  }
}

// The window keeps its image between shots and repaints the rows its frames changed since the
// last one; what it returns is the full render of the last frame all the same.
TEST(WindowDamage, ShotsRepaintTheChangedRowsAndMatchAFullRender) {
  TestAppContext cx;
  WindowOptions o;
  o.size = {160, 120};
  auto h = open_window(cx.app(), o, nullptr);
  ASSERT_TRUE(h.has_value());
  Window* w = find_open_window(cx.app(), h->window_id());
  // The frame source captures position and colour by reference, so a test changes the picture by
  // assigning to them and drawing again.
  float y = 10;
  Hsla fill{0, 1, 0.5f, 1};
  w->set_frame_source([&](Window&, App&, Frame& f) {
    f.scene.insert(Shadow{.bounds = {{20, 30}, {100, 40}}, .offset = {0, 2}, .blur = 8, .color = Hsla{0, 0, 0, 0.3f}});
    f.scene.insert(Quad{.bounds = {{20, 30}, {100, 40}}, .background = Hsla{0.6f, 0.5f, 0.8f, 1}, .radii = Corners<float>::all(5)});
    // The fractions make edges end inside a pixel: at y = 40 the quad reaches down to 47.5, so the
    // changed rows have to include the partly covered one.
    f.scene.insert(Quad{.bounds = {{30.5f, y}, {50, 7.5f}}, .background = fill, .radii = Corners<float>::all(2)});
  });
  // The reference picture: the last frame's scene rendered from nothing, with the same size, scale
  // and image atlas as the window uses.
  auto full = [&] {
    RenderOptions r{.size = w->last_frame().viewport, .scale = w->last_frame().scale, .atlas = &w->image_atlas()};
    return render_scene(w->last_frame().scene, r)->pixels;
  };
  cx.drain_until_idle();
  EXPECT_TRUE(w->frame_damage().all()) << "the first frame";
  ASSERT_TRUE(w->render_image());
  // Two images of 160 x 120 pixels at 4 bytes each, 153600 bytes together.
  EXPECT_EQ(w->kept_image_bytes(), 2u * 160 * 120 * 4) << "the painted image and its straight-alpha copy";

  w->draw();
  EXPECT_TRUE(w->frame_damage().empty()) << "the same scene again";
  // Two frames between shots, the second under the shadow's blur.
  for (float to : {40.0f, 66.5f}) {
    // The quad goes from 10 to 40 to 66.5 with no shot in between. The kept image still shows it
    // at 10, so the next shot must repaint the rows changed by both frames; the rows of the last
    // frame alone would leave the old quad standing.
    y = to;
    w->draw();
    ASSERT_FALSE(w->frame_damage().all());
    EXPECT_FALSE(w->frame_damage().empty());
  }
  auto shot = w->render_image();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(shot->pixels == full());

  // The new colour makes the old pixels wrong, so a shot that reused them would not match the full
  // render.
  fill = Hsla{0.3f, 1, 0.4f, 1};
  w->simulate_appearance(Appearance::Dark);
  cx.drain_until_idle();
  EXPECT_TRUE(w->frame_damage().all()) << "an appearance change";
  // No shot is taken since the colour changed, so the next one has to deal with the new appearance
  // and the new width together.
  w->simulate_resize({170, 120});
  cx.drain_until_idle();
  EXPECT_TRUE(w->frame_damage().all()) << "a resize";
  shot = w->render_image();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 170u);
  EXPECT_TRUE(shot->pixels == full());
}

}  // namespace
}  // namespace orv_gui
