// The progress bar and the spinner on the virtual clock: segments and the buffer, the glide of a
// new value, the sweep and its still form under reduced motion; the spinner's pictures painted
// into a scene, and its arcs' segment counts.
#include "../controls/controls_window.hpp"

#include <orv_tavu_component/motion/progress.hpp>
#include <orv_tavu_component/motion/spinner.hpp>

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <numbers>

namespace orv_tavu_component::motion {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;
using progress::ProgressBar;
using spinner::SpinnerKind;

// Tests change these fields and then call show_bar again. The bar keeps the id "bar", so the new
// value is taken as a change to the same bar and not as a fresh one.
struct ProgressTest : testing::ControlsWindow {
  float value = 0.4f;
  std::optional<float> buffer;
  std::uint64_t segments = 1;
  void show_bar() {
    show([this] {
      return AnyElement(orv_gui::div().with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(300); }).child([&] {
        ProgressBar bar("bar", value);
        // Without a buffer the setter is not called at all, so the bar is built as one that was
        // never given a buffer.
        if (buffer) bar = std::move(bar).buffer(*buffer);
        return std::move(bar).segments(segments);
      }()));
    });
  }
  // Each segment's fill as a fraction of its segment's width.
  std::vector<float> fills(std::string_view which = "fill") {
    std::vector<float> out;
    // The loop runs over the fixture's segment count, so show_bar must have been called since that
    // field last changed.
    for (std::uint64_t i = 0; i < segments; ++i) {
      const orv_gui::ElementRecord* seg = frame().find(fmt::format("segment:{}", i));
      // The lookup goes through the segment's own path, because the fills of all segments share
      // one name.
      const orv_gui::ElementRecord* f = frame().find_path(seg ? seg->path + "/" + std::string(which) : "");
      // A missing segment, a missing fill or a zero width gives -1, so it cannot pass for an empty
      // fill of 0.
      out.push_back(seg && f && seg->bounds.size.width > 0 ? f->bounds.size.width / seg->bounds.size.width : -1);
    }
    return out;
  }
};

MATCHER_P(Near, expected, "") {
  // The sizes are compared first, so the loop cannot read past the end of the expected values.
  if (arg.size() != expected.size()) return false;
  for (std::size_t i = 0; i < arg.size(); ++i)
    if (std::abs(arg[i] - expected[i]) > 0.002f) return false;
  return true;
}

TEST_F(ProgressTest, SegmentsFillInTurnUnderALighterBuffer) {
  segments = 4;
  value = 0.6f;
  show_bar();
  // Each of four segments holds 0.25 of the range, and 0.6 / 0.25 = 2.4, so two are full, the
  // third is at 0.4 and the last is empty.
  EXPECT_THAT(fills(), Near(std::vector<float>{1, 1, 0.4f, 0}));
  segments = 1;
  value = 0.3f;
  buffer = 0.9f;
  show_bar();
  EXPECT_THAT(fills(), Near(std::vector<float>{0.3f}));
  EXPECT_THAT(fills("buffer"), Near(std::vector<float>{0.9f}));
}

TEST_F(ProgressTest, AFirstValueShowsAtOnceAndANewOneGlidesFastAtFirst) {
  show_bar();
  EXPECT_THAT(fills(), Near(std::vector<float>{0.4f}));
  value = 0.8f;
  show_bar();
  EXPECT_THAT(fills(), Near(std::vector<float>{0.4f})) << "the glide starts from the old value";
  // Half of the 200 ms glide has passed, so the fill stands at 0.4 + 0.35 = 0.75.
  advance(100ms);
  // ease-out: half the time covers seven eighths of the way.
  EXPECT_THAT(fills(), Near(std::vector<float>{0.4f + 0.4f * 0.875f}));
  advance(100ms);
  EXPECT_THAT(fills(), Near(std::vector<float>{0.8f}));
  advance(500ms);
  EXPECT_THAT(fills(), Near(std::vector<float>{0.8f})) << "redraws without a change rest at the value";
}

TEST_F(ProgressTest, ReducedMotionMakesTheGlideOneMillisecondAndStillsTheSweep) {
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  show_bar();
  value = 0.8f;
  show_bar();
  // A single millisecond is the whole glide under reduced motion, so the new value is already
  // reached.
  advance(1ms);
  EXPECT_THAT(fills(), Near(std::vector<float>{0.8f}));

  show([] { return AnyElement(orv_gui::div().with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(300); })
                                   .child(ProgressBar("busy"))); });
  // A bar made without a value shows a sweeping piece instead of a fill.
  const orv_gui::ElementRecord& piece = record("piece");
  // The bar starts 8 px into the window, which is taken off first. The still piece is centred: 105
  // px before it, 90 px of piece and 105 px after it make up the 300.
  EXPECT_NEAR(piece.bounds.origin.x - 8, 0.35f * 300, 0.01f);
  EXPECT_NEAR(piece.bounds.size.width, 0.3f * 300, 0.01f);
  advance(400ms);
  EXPECT_NEAR(record("piece").bounds.origin.x - 8, 0.35f * 300, 0.01f) << "nothing moves";
}

TEST_F(ProgressTest, TheSweepEntersAndLeavesHidden) {
  // The piece is 0.3 of the bar wide, so at -0.3 its right edge just touches the start, and at 1.0
  // its left edge is at the end. It is out of sight at both, which hides the jump when the loop
  // starts over.
  EXPECT_FLOAT_EQ(progress::sweep_left(0), -0.3f);
  EXPECT_FLOAT_EQ(progress::sweep_left(1), 1.0f);
  show([] { return AnyElement(orv_gui::div().with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(300); })
                                   .child(ProgressBar("busy"))); });
  // The position is copied as a number, since advancing the clock brings new frames with their own
  // records.
  const float start = record("piece").bounds.origin.x;
  advance(640ms);
  EXPECT_GT(record("piece").bounds.origin.x, start) << "the piece moves while it loops";
}

TEST(ProgressDeathTest, AValueOutsideZeroToOneStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ProgressBar("bar", 1.5f), "progress 1.5 is not 0..=1");
  // NaN needs its own case: it compares false with everything, so a check for below 0 or above 1
  // would let it through.
  EXPECT_DEATH(ProgressBar("bar", NAN), "progress nan is not 0..=1");
}

// The points of a scene's stroked paths.
std::vector<std::vector<orv_gui::Point>> arcs(const orv_gui::Scene& scene) {
  // Only path items are kept, and only the end point of each of their verbs. The starting move
  // counts as a point, so an arc of n segments gives n + 1 points; colours and widths are lost.
  std::vector<std::vector<orv_gui::Point>> out;
  for (const orv_gui::PaintItem& item : scene.items())
    if (auto* p = std::get_if<orv_gui::Path>(&item.prim)) {
      out.emplace_back();
      for (const auto& v : p->verbs) out.back().push_back(v.to);
    }
  return out;
}

TEST(SpinnerPicture, TheRingsArcStartsAtTheTopAndBreathesBetweenAFifthAndAHalf) {
  const theme::Hsla color{0.5f, 0.5f, 0.5f, 1};
  const orv_gui::Bounds b{{0, 0}, {32, 32}};
  orv_gui::Scene at0, at_half;
  spinner::paint_spinner(at0, 0, color, SpinnerKind::Ring, b);
  spinner::paint_spinner(at_half, 0.5f, color, SpinnerKind::Ring, b);
  auto a0 = arcs(at0), a5 = arcs(at_half);
  ASSERT_EQ(a0.size(), 2u) << "the track and the arc";
  // The radius is 16 - 4 = 12 around the centre (16, 16), so the arc's first point is at (16, 4).
  const float r = 0.5f * 32 - 0.125f * 32;
  EXPECT_NEAR(a0[1].front().x, 16, 1e-3);
  EXPECT_NEAR(a0[1].front().y, 16 - r, 1e-3);
  // A fifth of a turn is 6.4 of the 32 segments, rounded up to 7, which makes 8 points. Half a
  // turn below is 16 segments and 17 points.
  EXPECT_EQ(a0[1].size(), spinner::arc_segments(2 * std::numbers::pi_v<float> * 0.2f) + 1);
  EXPECT_EQ(a5[1].size(), 16u + 1) << "half a turn at half the loop";
}

TEST(SpinnerPicture, EveryKindStaysWithinFivePrimitives) {
  // Kinds are reached by casting 0 to 5, so a kind added to the enum is tested only if this bound
  // is raised too.
  for (int k = 0; k <= 5; ++k) {
    orv_gui::Scene scene;
    spinner::paint_spinner(scene, 0.3f, {0, 0, 0, 1}, SpinnerKind(k), {{0, 0}, {20, 20}});
    EXPECT_GE(scene.size(), 2u) << k;
    EXPECT_LE(scene.size(), 5u) << k;
  }
}

TEST(SpinnerPicture, ArcsUseThirtyTwoSegmentsATurnAndNeverFewerThanTwo) {
  const float turn = 2 * std::numbers::pi_v<float>;
  // A tenth of a turn would be 3.2 segments, and the part counts as a whole one. The tiny angle
  // below would round up to 1, so there the minimum of 2 decides.
  EXPECT_EQ(spinner::arc_segments(turn / 10), 4u);
  EXPECT_EQ(spinner::arc_segments(1e-6f), 2u);
  EXPECT_EQ(spinner::arc_segments(turn), 32u);
}

struct SpinnerTest : testing::ControlsWindow {};

TEST_F(SpinnerTest, ASpinnerIsOneRemSquareAtStepTwoAndStillUnderReducedMotion) {
  auto shown = [&] {
    show([] { return AnyElement(orv_gui::div().id("box").child(spinner::Spinner("spin").size(spinner::SpinnerSize::Medium))); });
  };
  shown();
  EXPECT_FLOAT_EQ(record("box").bounds.size.width, 16);
  EXPECT_FLOAT_EQ(record("box").bounds.size.height, 16);
  // The points are copied out of the frame, so they can still be compared after later frames have
  // replaced it.
  auto first = arcs(frame().scene);
  advance(200ms);
  EXPECT_NE(arcs(frame().scene), first) << "it turns";

  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  shown();
  auto still = arcs(frame().scene);
  advance(200ms);
  EXPECT_EQ(arcs(frame().scene), still);
  // The still picture is painted again by hand and its points compared exactly, so the bounds must
  // match the spinner's place in the window, (8, 40) and 16 px square. The colour has no part in
  // the comparison, as arcs drops it.
  orv_gui::Scene expected;
  spinner::paint_spinner(expected, 0.3f, theme::Theme::global(cx.app()).colors.palette.fg_muted, SpinnerKind::Ring,
                         {{8, 40}, {16, 16}});
  EXPECT_EQ(arcs(expected), still) << "the picture at phase 0.3";
}

}  // namespace
}  // namespace orv_tavu_component::motion
