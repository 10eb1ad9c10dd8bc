// Animations on the virtual clock: values at given times, continuing and restarting by id, loops,
// easing, frame requests and reduced motion.
#include <orv_gui/elements/animation.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orv_gui {
namespace {

struct Fixture {
  TestAppContext t;
  AnimationClock clock;
  // One frame drawing `id`; the eased progress.
  AnimationFrame frame(const std::string& id, const Animation& a, bool* more = nullptr) {
    clock.begin_frame(t.now(), t.app().reduce_motion());
    AnimationFrame f = clock.step(id, a);
    bool running = clock.end_frame();
    if (more) *more = running;
    return f;
  }
};

TEST(AnimationClock, ValuesAtVirtualTimes) {
  struct Case {
    Animation animation;
    std::vector<std::pair<Duration, float>> at;  // clock advance, then expected progress
  } cases[] = {
      {Animation::once(200ms), {{0ms, 0}, {50ms, 0.25f}, {100ms, 0.75f}, {50ms, 1}, {1s, 1}}},
      {Animation::looping(100ms), {{0ms, 0}, {25ms, 0.25f}, {75ms, 0}, {130ms, 0.3f}}},
      {Animation::once(100ms).with_easing([](float p) { return p * p; }), {{0ms, 0}, {50ms, 0.25f}, {50ms, 1}}},
  };
  for (auto& c : cases) {
    Fixture f;
    int step = 0;
    for (auto [advance, want] : c.at) {
      f.t.advance_clock(advance);
      EXPECT_NEAR(f.frame("spin", c.animation).progress, want, 1e-5) << "step " << step;
      ++step;
    }
  }
}

TEST(AnimationClock, TheSameIdContinuesANewIdStartsOver) {
  Fixture f;
  auto a = Animation::once(100ms);
  f.frame("turn-1", a);
  f.t.advance_clock(60ms);
  EXPECT_NEAR(f.frame("turn-1", a).progress, 0.6f, 1e-5);
  // A new key: from 0, although time went on.
  EXPECT_NEAR(f.frame("turn-2", a).progress, 0, 1e-5);
  // An id not drawn for a frame is forgotten and starts over when drawn again.
  f.t.advance_clock(20ms);
  EXPECT_NEAR(f.frame("turn-1", a).progress, 0, 1e-5);
  EXPECT_EQ(f.clock.tracked(), 1u);
}

TEST(AnimationClock, FramesAreAskedForWhileItRuns) {
  Fixture f;
  bool more = false;
  f.frame("fade", Animation::once(100ms), &more);
  EXPECT_TRUE(more);
  f.t.advance_clock(100ms);
  AnimationFrame end = f.frame("fade", Animation::once(100ms), &more);
  EXPECT_FALSE(more);  // a finished one-shot holds its end state without frames
  EXPECT_EQ(end.progress, 1);
  f.frame("spinner", Animation::looping(1s), &more);
  EXPECT_TRUE(more);
}

TEST(AnimationClock, ReducedMotion) {
  Fixture f;
  f.t.app().set_reduce_motion(true);
  bool more = true;
  EXPECT_EQ(f.frame("fade", Animation::once(300ms), &more).progress, 1);
  EXPECT_FALSE(more);
  f.t.advance_clock(250ms);
  EXPECT_EQ(f.frame("spinner", Animation::looping(1s), &more).progress, 0);  // drawn still
  EXPECT_FALSE(more);
}

}  // namespace
}  // namespace orv_gui
