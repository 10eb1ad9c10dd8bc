// Motion: descriptors under the reduce-motion switch, the countdown step, change counters and the
// gliding marker's frames.
#include "../primitives/kit_window.hpp"

#include <orv_tavu_component/motion/changes.hpp>
#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/motion/slide.hpp>
#include <orv_tavu_component/primitives/built.hpp>

#include <chrono>

namespace orv_tavu_component::motion {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;

// The switch is read when a descriptor is made. A transition keeps its curve and drops from 200 ms
// to 1 ms, not to zero, while a loop gives no animation at all, so callers must handle an empty
// result.
TEST(Motion, ReducedMotionShortensTransitionsAndStillsLoops) {
  theme::Theme t;
  orv_gui::Animation a = transition(t, fade, ease_out_cubic);
  EXPECT_EQ(a.duration, 200ms);
  EXPECT_TRUE(a.one_shot);
  ASSERT_TRUE(a.easing);
  // Ease-out cubic is 1 - (1 - t)^3, so at 0.5 it gives 1 - 0.125 = 0.875, a value a float holds
  // exactly.
  EXPECT_EQ(a.easing(0.5f), 0.875f);
  auto l = loop(t, 1280ms, ease_in_out_cubic);
  ASSERT_TRUE(l);
  EXPECT_FALSE(l->one_shot);
  t.reduce_motion = true;
  orv_gui::Animation r = transition(t, fade, ease_out_cubic);
  EXPECT_EQ(r.duration, std::chrono::nanoseconds(1'000'000));
  EXPECT_EQ(r.easing(1.0f), 1.0f) << "the same curve and end state";
  EXPECT_FALSE(loop(t, 1280ms));
}

struct MotionWindow : testing::KitWindow {
  // Called on each build of the host's child, so a test may set or replace it after SetUp. While
  // it is unset, an empty element is drawn.
  std::function<AnyElement(orv_gui::ElementContext&)> body;
  void SetUp() override {
    KitWindow::SetUp();
    content = [this] {
      return AnyElement(orv_gui::div().id("host").child(primitives::built([this](orv_gui::ElementContext& ecx) {
        return body ? body(ecx) : AnyElement();
      })));
    };
  }
};

TEST_F(MotionWindow, TheCountdownBarShrinksFromWhereItWas) {
  body = [](orv_gui::ElementContext&) -> AnyElement {
    return orv_gui::div().id("track").with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(200); })
        .child(countdown_step(orv_gui::div().id("bar").with_style([](orv_gui::StyleRefinement& s) {
          s.height = orv_gui::px(2);
        }), 0.25f, 0.8f));
  };
  settle();
  // The two factors multiply: a quarter of the track is gone, and 0.8 of the rest is left, so 200
  // * 0.75 * 0.8 = 120 px.
  EXPECT_FLOAT_EQ(frame().find("bar")->bounds.size.width, 200 * 0.75f * 0.8f);
}

TEST_F(MotionWindow, ChangesCountsOnlyRealChanges) {
  bool value = false;
  std::vector<std::uint64_t> counts;
  body = [&](orv_gui::ElementContext& ecx) -> AnyElement {
    // The count is recorded on every draw, including those where the value stayed the same and the
    // count must not move.
    counts.push_back(Changes<bool>::track(ecx, "changes", value));
    return AnyElement();
  };
  settle();
  settle();
  value = true;
  settle();
  settle();
  value = false;
  settle();
  // One settle may draw more than once, so the exact list is not fixed. The ends and the order are
  // checked instead: the first value counts as no change, and false to true to false makes two.
  ASSERT_GE(counts.size(), 5u);
  EXPECT_EQ(counts.front(), 0u);
  EXPECT_EQ(counts.back(), 2u);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

struct SlideTest : MotionWindow {
  std::vector<orv_gui::ElementId> items{"a", "b", "c", "d"};
  orv_gui::ElementId marked = "b";
  // Off at first, so a test can draw a list whose items have no known places.
  bool measure = false;
  std::optional<SlideMarker> last;
  void SetUp() override {
    MotionWindow::SetUp();
    body = [this](orv_gui::ElementContext& ecx) -> AnyElement {
      // The marker is copied before this draw measures anything, so it can only rest on
      // measurements from an earlier draw. Item i is measured at 10 * i with length 8, which puts
      // "b" at 10 and "d" at 30.
      SlideFrame f = Slide::animate(ecx, "slide", items, marked);
      last = f.marker;
      if (measure)
        for (size_t i = 0; i < items.size(); ++i) Slide::measure(ecx, f.slide, i, Extent{10.0f * float(i), 8});
      return AnyElement();
    };
  }
};

TEST_F(SlideTest, TheMarkerAppearsWithoutAGlideThenGlidesOncePerMove) {
  settle();
  EXPECT_FALSE(last) << "nothing measured yet";
  measure = true;
  settle();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->to, (Extent{10, 8}));
  // Equal ends mean there is nothing to glide over on the first appearance, though it still counts
  // as generation 1.
  EXPECT_EQ(last->from, last->to);
  EXPECT_EQ(last->generation, 1u);
  marked = "d";
  settle();
  ASSERT_TRUE(last);
  // The glide starts at the old item's place, and the generation rises once for the move, not once
  // per draw.
  EXPECT_EQ(last->from, (Extent{10, 8}));
  EXPECT_EQ(last->to, (Extent{30, 8}));
  EXPECT_EQ(last->generation, 2u);
  settle();
  EXPECT_EQ(last->generation, 2u) << "drawing again continues the glide";
}

TEST_F(SlideTest, ANewItemCountForgetsTheMeasurements) {
  measure = true;
  settle();
  ASSERT_TRUE(last);
  // Measuring stops before the item is added, so a marker seen afterwards could only come from the
  // old measurements. "b" keeps its index, yet its place is forgotten too.
  measure = false;
  items.push_back("e");
  settle();
  EXPECT_FALSE(last);
}

TEST_F(SlideTest, AMarkNotAmongTheItemsIsLoggedEveryDraw) {
  marked = "z";
  settle();
  // A settle may draw several times, so the first count is only a lower bound. The strict rise
  // after a second settle shows that the message is not limited to its first occurrence.
  const size_t once = count_logged("slide slide: no item z among [\"a\", \"b\", \"c\", \"d\"]; nothing marked");
  EXPECT_GE(once, 1u);
  settle();
  EXPECT_GT(count_logged("no item z among"), once);
  EXPECT_FALSE(last);
}

}  // namespace
}  // namespace orv_tavu_component::motion
