// Toggle buttons, segmented controls, the disclosure chevron, the tooltip's entrance and the drag
// ghost on the virtual clock.
#include "controls_window.hpp"

#include <orv_tavu_component/buttons/group.hpp>
#include <orv_tavu_component/buttons/segmented.hpp>
#include <orv_tavu_component/primitives/disclosure.hpp>
#include <orv_tavu_component/primitives/ghost.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>

#include <chrono>
#include <numbers>

namespace orv_tavu_component::buttons {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;
using group::ToggleButton;
using segmented::Segment;
using segmented::SegmentedControl;

// Callbacks append to the two lists, so a test can check both how often a control reported and in
// which order the values came.
struct ChoiceTest : testing::ControlsWindow {
  std::vector<bool> toggled;
  std::vector<std::string> chosen;
  group::ToggleFn record_toggle() {
    return [this](bool v, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&) { toggled.push_back(v); };
  }
  segmented::SelectFn record_choice() {
    return [this](const std::string& k, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&) { chosen.push_back(k); };
  }
  // A failed assertion here leaves only this helper, not the test that called it; the test goes on
  // and its later checks may fail as well.
  void click(std::string_view id) {
    ASSERT_TRUE(input->click(std::string(id)));
    draw_now();
  }
  void hover(std::string_view id) {
    ASSERT_TRUE(input->hover(std::string(id)));
    draw_now();
  }
  const theme::Palette& palette() { return theme::Theme::global(cx.app()).colors.palette; }
};

// The toggle does not keep its own state: `on` belongs to the test, and a click only reports the
// opposite of what was last shown. The second click reports false because the test set `on` to
// true and showed the toggle again.
TEST_F(ChoiceTest, AToggleReportsTheFlippedStateAndShowsOnWithTheActiveBackground) {
  bool on = false;
  auto toggle = [&] {
    return AnyElement(ToggleButton("wrap", "wrap").icon(icons::IconName::Bold).on(on).on_change(record_toggle()));
  };
  show(toggle);
  click("wrap");
  EXPECT_EQ(toggled, (std::vector<bool>{true}));
  EXPECT_EQ(count_logged("toggle wrap: true"), 1u);
  on = true;
  show(toggle);
  // The expected colour comes from the current palette, so the check follows the theme instead of
  // a fixed value.
  EXPECT_EQ(record("wrap").background, theme::to_gui(palette().active));
  hover("wrap");
  EXPECT_EQ(record("wrap").background, theme::to_gui(palette().active)) << "no hover change while on";
  click("wrap");
  EXPECT_EQ(toggled, (std::vector<bool>{true, false}));
  EXPECT_FLOAT_EQ(record("wrap").bounds.size.width, 28) << "an icon toggle is a square";
}

// Toggle "b" is never disabled explicitly; lacking a change handler is enough to make it look and
// read as unavailable.
TEST_F(ChoiceTest, ADisabledToggleOrOneWithoutACallbackIsDimmedAndSilent) {
  show([&] {
    return AnyElement(orv_gui::div()
                          .child(ToggleButton("a", "a").label("Bold").disabled(true).on_change(record_toggle()))
                          .child(ToggleButton("b", "b").label("Italic").tooltip("Slanted")));
  });
  click("a");
  click("b");
  EXPECT_TRUE(toggled.empty());
  EXPECT_FLOAT_EQ(record("a").opacity, 0.45f);
  EXPECT_FLOAT_EQ(record("b").opacity, 0.45f);
  EXPECT_EQ(a11y("b").info.description, "Unavailable");
  hover("b");
  advance(primitives::tooltip::tooltip_delay);
  EXPECT_NE(frame().find("tooltip"), nullptr) << "the tooltip stays on an unavailable toggle";
}

// A toggle without a label or an icon would have nothing to draw, so building one must end the
// process with a message that names it.
TEST(ToggleDeathTest, AToggleWithNeitherLabelNorIconStops) {
  // This style runs the test binary again for the child process instead of only forking, which
  // matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The fixture cannot be created by itself while its test body is abstract; the empty override
  // makes it an ordinary object that the statement below can build.
  struct Window : testing::ControlsWindow {
    void TestBody() override {}
  };
  // The window is created inside the statement, so it lives only in the process that is expected
  // to die.
  EXPECT_DEATH(
      {
        Window w;
        w.SetUp();
        w.show([] { return AnyElement(ToggleButton("t", "nameless")); });
      },
      "toggle nameless needs a label or an icon");
}

// Three segments in the order key, label, icon. Tests find them by position as "segment:0" to
// "segment:2" while selections are reported by key, and some tests take the icon from the middle
// one.
std::vector<Segment> views() {
  return {{"edit", "Edit", icons::IconName::Pencil}, {"split", "Split view", icons::IconName::Columns2},
          {"preview", "Preview", icons::IconName::Eye}};
}

TEST_F(ChoiceTest, ASegmentClickSelectsOnlyAnotherSegment) {
  std::string selected = "edit";
  auto control = [&] { return AnyElement(SegmentedControl("view", views()).selected(selected).on_select(record_choice())); };
  show(control);
  draw_now();
  // This segment is already selected, so the click must neither call the handler nor write to the
  // log.
  click("segment:0");
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(count_logged("segmented control:"), 0u);
  click("segment:2");
  EXPECT_EQ(chosen, (std::vector<std::string>{"preview"}));
  EXPECT_EQ(count_logged("segmented control: preview"), 1u);
  EXPECT_EQ(a11y("segment:0").info.role, orv_gui::A11yRole::RadioButton);
  // The click on the third segment has been reported, but `selected` still says "edit"; the
  // control shows what it is given and does not move the choice itself.
  EXPECT_EQ(a11y("segment:0").info.checked, std::optional<bool>(true));
  EXPECT_EQ(a11y("segment:1").info.checked, std::optional<bool>(false));
}

TEST_F(ChoiceTest, TheThumbGlidesToTheNewSegmentOrJumpsWithReducedMotion) {
  std::string selected = "edit";
  auto control = [&] { return AnyElement(SegmentedControl("view", views()).selected(selected)); };
  auto thumb_left = [&] { return record("thumb").bounds.origin.x; };
  auto segment_left = [&](std::string_view id) { return record(id).bounds.origin.x; };
  show(control);
  draw_now();
  EXPECT_NEAR(thumb_left(), segment_left("segment:0"), 0.5f) << "it appears under the selected segment";

  selected = "preview";
  show(control);
  // Looks at the thumb in mid-flight: it must have left the first segment, and the bound of 20 px
  // past the target leaves room for the spring to run beyond it.
  advance(160ms);
  const float half = thumb_left();
  EXPECT_GT(half, segment_left("segment:0") + 1);
  EXPECT_LT(half, segment_left("segment:2") + 20);
  advance(200ms);
  EXPECT_NEAR(thumb_left(), segment_left("segment:2"), 0.5f);

  // With reduced motion the same change must be complete after 1 ms, where the glide above was
  // given 360 ms.
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  selected = "edit";
  show(control);
  advance(1ms);
  EXPECT_NEAR(thumb_left(), segment_left("segment:0"), 0.5f);
  // Halfway through its time the spring is already at about 1.028, that is 2.8 percent beyond its
  // end at 1, before it comes back.
  EXPECT_NEAR(segmented::spring(0.5f), 1.028f, 0.003f) << "the spring overshoots a little";
}

// The same segments are shown wide and narrow. Labels give way to icons only as a whole, since a
// segment without an icon would otherwise be left blank.
TEST_F(ChoiceTest, ANarrowStripShowsIconsOnlyWhenEverySegmentHasOne) {
  auto in_width = [&](float w, std::vector<Segment> segs) {
    // Width and segments are captured by value because the window draws from this function again,
    // on hover and as the clock moves, after `in_width` has returned.
    show([w, segs] {
      return AnyElement(orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(w); })
                            .child(SegmentedControl("view", segs).selected("edit")));
    });
    draw_now();
    return painted_texts();
  };
  EXPECT_EQ(in_width(380, views()), (std::vector<std::string>{"Edit", "Split view", "Preview"}));
  EXPECT_TRUE(in_width(120, views()).empty()) << "icons only";
  // With the labels gone, the tooltip is where the segment's label can still be read.
  hover("segment:1");
  advance(primitives::tooltip::tooltip_delay);
  const orv_gui::ElementRecord* tip = frame().find("tooltip");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->text.value_or(""), "Split view");
  std::vector<Segment> mixed = views();
  mixed[1].icon = icons::IconName::None;
  EXPECT_EQ(in_width(120, mixed).size(), 3u) << "labels stay when one segment has no icon";
}

// The strip's width follows from its content here, and its content depends on its width. Once it
// has changed to icons, the test makes sure that it neither keeps the old width nor swings back.
TEST_F(ChoiceTest, AStripSizedByItsSegmentsShrinksToItsIconsAndStaysSo) {
  // As in a status bar: the row gives the strip no width of its own, only what it asks for.
  show([this] {
    return AnyElement(orv_gui::div()
                          .with_style([](orv_gui::StyleRefinement& s) {
                            s.width = orv_gui::px(600);
                            s.flex_direction = orv_gui::FlexDirection::Row;
                            s.justify_content = orv_gui::JustifyContent::End;
                          })
                          .child(orv_gui::div().child(SegmentedControl("view", views()).selected("edit"))));
  });
  // Several frames are drawn without any change so that the strip can settle before it is
  // measured.
  for (int i = 0; i < 4; ++i) draw_now();
  EXPECT_TRUE(painted_texts().empty()) << "icons only";
  const float width = record("strip").bounds.size.width;
  // Three square icon segments and the strip's padding; with its labels it was about 290 px.
  EXPECT_LT(width, 150.0f) << "the strip keeps to its icons, not the width it had with its labels";
  // One more frame must give exactly the same width, which shows that the layout has come to rest.
  draw_now();
  EXPECT_FLOAT_EQ(record("strip").bounds.size.width, width);
}

// The middle segment has no icon, so the strip cannot fall back to icons; at 120 px the labels
// keep their size and the segments run past the edge.
TEST_F(ChoiceTest, AStripTooNarrowForItsLabelsScrollsThemInsteadOfCuttingThem) {
  std::vector<Segment> mixed = views();
  mixed[1].icon = icons::IconName::None;
  std::string selected = "edit";
  auto in_width = [&](float w) {
    // The width is copied because the parameter ends with this call, while `mixed` and `selected`
    // are references to the test's own variables, which live on and may change between frames.
    show([&, w] {
      return AnyElement(orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(w); })
                            .child(SegmentedControl("view", mixed).selected(selected).on_select(record_choice())));
    });
    draw_now();
  };
  auto right = [&](std::string_view id) { return record(id).bounds.right(); };

  in_width(380);
  EXPECT_NEAR(right("segment:2"), right("strip") - 3, 0.5f) << "a wide strip is filled by its segments";

  in_width(120);
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"Edit", "Split view", "Preview"}));
  for (const char* id : {"segment:0", "segment:1", "segment:2"})
    EXPECT_GT(record(id).bounds.size.width, 40.0f) << id << " keeps the width of its label";
  // Fatal on purpose: if nothing lay beyond the strip, the scrolling below would prove nothing.
  ASSERT_GT(right("segment:2"), right("strip")) << "the last segment lies beyond the strip";

  // Far more than the hidden part, so the offset has to stop at the end of the content; the next
  // check expects the last segment exactly at the strip's inner edge.
  ASSERT_TRUE(input->scroll(orv_gui::PointerAt("strip"), -2000, 0, false));
  draw_now();
  EXPECT_NEAR(right("segment:2"), right("strip") - 3, 0.5f) << "scrolled to its end";
  // The click goes to where the segment is after scrolling, so it also checks that hit testing
  // follows the scroll offset.
  click("segment:2");
  EXPECT_EQ(chosen, (std::vector<std::string>{"preview"}));
  selected = "preview";
  in_width(120);
  // Longer than the 360 ms after which the thumb was at rest in the glide test, so it is compared
  // in its final place.
  advance(400ms);
  EXPECT_NEAR(record("thumb").bounds.origin.x, record("segment:2").bounds.origin.x, 0.5f)
      << "the thumb scrolls with the segments";
}

}  // namespace
}  // namespace orv_tavu_component::buttons

namespace orv_tavu_component::primitives {
namespace {

using namespace std::chrono_literals;
using orv_gui::AnyElement;

// Compares painted pictures and records at chosen moments of the virtual clock. Pictures are
// loaded in the background, so `loaded` has to run before a test looks at an image.
struct MotionTest : testing::ControlsWindow {
  void loaded() {
    // Limited to 50 rounds, so work that never finishes leads to a failed check instead of a test
    // that hangs. The frame drawn afterwards is the one that can show the loaded picture.
    for (int i = 0; i < 50 && cx.background_in_flight() > 0; ++i) cx.drain_until_idle();
    draw_now();
  }
  const orv_gui::RgbaImage& chevron() {
    // Static, so the reference returned when no picture was painted stays valid after the call.
    static const orv_gui::RgbaImage none;
    auto images = painted<orv_gui::ImagePrim>();
    EXPECT_EQ(images.size(), 1u);
    return images.empty() ? none : *images[0]->image;
  }
  // The largest difference of alpha between the drawn chevron and the straight one turned by `radians`.
  int off_by(const orv_gui::RgbaImage& straight, float radians) {
    const orv_gui::RgbaImage expected = icon::rotate_image(straight, radians);
    const orv_gui::RgbaImage& drawn = chevron();
    // 255 is the largest difference that alpha can have, so a picture of another size fails every
    // bound used here, and the loop never reads outside the smaller one.
    if (drawn.width != expected.width || drawn.height != expected.height) return 255;
    int worst = 0;
    for (std::uint32_t y = 0; y < drawn.height; ++y)
      for (std::uint32_t x = 0; x < drawn.width; ++x) worst = std::max(worst, std::abs(int(drawn.at(x, y).a) - int(expected.at(x, y).a)));
    return worst;
  }
};

TEST_F(MotionTest, TheDisclosurePointsAtOnceWhenFirstShownAndTurnsOnEachChange) {
  const float quarter = std::numbers::pi_v<float> / 2;
  bool open = false;
  auto chevron_of = [&] { return AnyElement(disclosure::Disclosure("d", open)); };
  show(chevron_of);
  loaded();
  // Copied, so that later frames, which paint turned chevrons, can still be compared with the one
  // pointing right.
  const orv_gui::RgbaImage straight = chevron();

  open = true;
  show(chevron_of);  // turn 1 starts: still pointing right
  EXPECT_LE(off_by(straight, 0), 1);
  advance(60ms);
  // The curve gives 1 - (1 - 0.5)^3 = 0.875 at 60 of its 120 ms, so the chevron stands at 0.875 x
  // 90 = 78.75 degrees. A difference of 1 in alpha is allowed for rounding.
  EXPECT_LE(off_by(straight, 0.875f * quarter), 1) << "ease-out: seven eighths of the way at half time";
  advance(60ms);
  EXPECT_LE(off_by(straight, quarter), 1);

  open = false;
  show(chevron_of);  // turn 2 starts from down
  EXPECT_LE(off_by(straight, quarter), 1);
  advance(120ms);
  EXPECT_LE(off_by(straight, 0), 1);

  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  open = true;
  show(chevron_of);
  advance(1ms);
  EXPECT_LE(off_by(straight, quarter), 1) << "reduced motion turns in 1 ms";
}

TEST_F(MotionTest, ADisclosureFirstDrawnOpenPointsDownWithoutTurning) {
  // The straight picture comes from the plain icon, because a disclosure shown closed first would
  // already have a state to turn from.
  show([] { return AnyElement(icon::Icon(icons::IconName::ChevronRight)); });
  loaded();
  const orv_gui::RgbaImage straight = chevron();
  show([] { return AnyElement(disclosure::Disclosure("fresh", true)); });
  loaded();
  // The test does not advance the clock before this check, so an opening turn would still be
  // caught near its start.
  EXPECT_LE(off_by(straight, std::numbers::pi_v<float> / 2), 1);
}

TEST_F(MotionTest, TheTooltipFadesInWhileItRisesFourPixels) {
  auto tip = [&] { return tooltip::tooltip_element(theme::Theme::global(cx.app()), "A tip"); };
  show(tip);
  EXPECT_FLOAT_EQ(record("tooltip").opacity, 0);
  const float low = record("tooltip").bounds.origin.y;
  advance(60ms);
  // The same ease-out as the disclosure's turn: 0.875 after 60 of 120 ms.
  EXPECT_NEAR(record("tooltip").opacity, 0.875f, 1e-3);
  advance(60ms);
  EXPECT_FLOAT_EQ(record("tooltip").opacity, 1);
  EXPECT_NEAR(low - record("tooltip").bounds.origin.y, 4, 1e-3);
  // The tooltip ends at 58 px and, having risen 4 px, started at 62.
  EXPECT_NEAR(record("tooltip").bounds.origin.y, 40 + 18, 1e-3) << "18 px below the anchor";

  // An empty frame removes the tooltip, so that the next `show` is a first appearance again and
  // its entrance starts anew.
  content = [] { return AnyElement(orv_gui::div()); };
  draw_now();
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  show(tip);
  advance(1ms);
  EXPECT_FLOAT_EQ(record("tooltip").opacity, 1);
}

TEST_F(MotionTest, ALongTooltipWrapsAt16RemAndDarkModeDeepensTheShadows) {
  // Skips most of the entrance, so that size and shadows are read from a tooltip at rest after 1
  // ms.
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  std::string long_text;
  for (int i = 0; i < 12; ++i) long_text += "a long tooltip ";
  show([&] { return tooltip::tooltip_element(theme::Theme::global(cx.app()), long_text); });
  advance(1ms);
  // 16 rem at 16 px each is 256 px.
  EXPECT_FLOAT_EQ(record("tooltip").bounds.size.width, 256);
  // Passes with two or more recorded lines, or with one recorded line in a box higher than 30 px,
  // so either way of recording wrapped text counts.
  EXPECT_GT(record("tooltip").lines.size() + (record("tooltip").bounds.size.height > 30 ? 1 : 0), 1u);
  // Collects the blur of each painted shadow in paint order, so the expected lists depend on that
  // order too.
  auto blurs = [&] {
    std::vector<float> out;
    for (const orv_gui::Shadow* s : painted<orv_gui::Shadow>()) out.push_back(s->blur);
    return out;
  };
  EXPECT_EQ(blurs(), (std::vector<float>{2, 16}));
  theme::Theme::set_mode(cx.app(), theme::Mode::Dark);
  // The dark values are read from a drag ghost and the light ones from the tooltip, so the two
  // elements are expected to follow the same pair of shadows.
  show([&] { return ghost::ghost_element(cx.app(), "notes.md", icons::IconName::None); });
  EXPECT_EQ(blurs(), (std::vector<float>{4, 24}));
}

TEST_F(MotionTest, ADragGhostWithoutAnIconStartsWithItsLabel) {
  show([&] { return ghost::ghost_element(cx.app(), "notes.md", icons::IconName::None); });
  const float left = record("drag-ghost").bounds.origin.x;
  // Waiting comes first because an icon that is still loading would paint no image either, and the
  // check below would pass for the wrong reason.
  loaded();
  EXPECT_TRUE(painted<orv_gui::ImagePrim>().empty());
  ASSERT_EQ(painted<orv_gui::TextLinePrim>().size(), 1u);
  EXPECT_NEAR(painted<orv_gui::TextLinePrim>()[0]->origin.x, left + 1 + 8, 0.5f) << "no leading gap";
  show([&] { return ghost::ghost_element(cx.app(), "notes.md", icons::IconName::FileText); });
  loaded();
  EXPECT_EQ(painted<orv_gui::ImagePrim>().size(), 1u);
  // The label starts 29 px from the ghost's edge instead of 9; the icon and the gap after it take
  // the 14 + 6 = 20 px between.
  EXPECT_NEAR(painted<orv_gui::TextLinePrim>()[0]->origin.x, left + 1 + 8 + 14 + 6, 0.5f);
}

}  // namespace
}  // namespace orv_tavu_component::primitives
