// The animation wrapper in a window: its step's values at virtual times, continuing across
// redraws, a restart under a new id, frames asked for only while it runs, and reduced motion.
#include "../support/element_fixture.hpp"

#include <orv_gui/elements/animation.hpp>

using namespace std::chrono_literals;

namespace orv_gui {
namespace {

using testing::ElementFixture;

struct Slide : ElementFixture {
  int turn = 1;
  Animation animation = Animation::once(100ms);
  void SetUp() override {
    ElementFixture::SetUp();
    content = [&](Window&, App&) -> AnyElement {
      return div().id("root").child(animated(ElementId("turn", turn), animation, [](float p) -> AnyElement {
        return div().id("panel").with_style([p](StyleRefinement& s) {
          s.width = px(100 * p);
          s.height = px(10);
        });
      }));
    };
  }
  float width() { return window->last_frame().find("panel")->bounds.size.width; }
};

TEST_F(Slide, StepsOnTheVirtualClock) {
  draw();
  EXPECT_FLOAT_EQ(width(), 0);
  // While it runs, the window draws animation frames as the clock moves.
  uint64_t before = window->last_frame().number;
  cx.advance_clock(30ms);
  cx.drain_until_idle();
  EXPECT_GT(window->last_frame().number, before) << "the running animation asked for frames";
  EXPECT_GT(width(), 0);
  // Values at given times: a frame drawn then.
  draw();
  EXPECT_NEAR(width(), 30, 0.01);
  cx.advance_clock(50ms);
  draw();
  EXPECT_NEAR(width(), 80, 0.01);
  cx.advance_clock(500ms);
  cx.drain_until_idle();
  draw();
  EXPECT_FLOAT_EQ(width(), 100);  // a finished one-shot holds its end
  uint64_t frames = window->last_frame().number;
  cx.advance_clock(100ms);
  cx.drain_until_idle();
  EXPECT_EQ(window->last_frame().number, frames) << "no frames once it has ended";
  // A new id starts over.
  turn = 2;
  draw();
  EXPECT_FLOAT_EQ(width(), 0);
}

TEST_F(Slide, EasingAndReducedMotion) {
  animation = Animation::once(100ms).with_easing([](float p) { return p * p; });
  draw();
  cx.advance_clock(50ms);
  draw();
  EXPECT_NEAR(width(), 25, 0.01);
  cx.app().set_reduce_motion(true);
  turn = 3;
  draw();
  EXPECT_FLOAT_EQ(width(), 100) << "reduced motion: a one-shot ends at once";
}

}  // namespace
}  // namespace orv_gui
