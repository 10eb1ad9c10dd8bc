// The check box's colours and glyphs by state, and the switch in a test window on the virtual
// clock: its spring, the first draw that does not move, the slide and fill of a change, reduced
// motion, clicks the owner ignores, and an unavailable switch.
#include "../controls/controls_window.hpp"
#include "../layout/drawn_window.hpp"

#include <orv_tavu_component/forms/check.hpp>
#include <orv_tavu_component/forms/switch.hpp>
#include <orv_tavu_component/primitives/focus.hpp>
#include <orv_tavu_component/theme/color.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>

#include <chrono>
#include <optional>

namespace orv_tavu_component::forms {
namespace {

using namespace std::chrono_literals;
using check::CheckState;

// Tests the check box and the switch by drawing them in test windows and reading colours, sizes
// and positions from the frame. Boxes draws the check box straight from its fields, which a test
// sets before a draw. Switches plays the owner: the switch asks for a value through its change
// listener, and the thumb moves when the owner's `on` changes and is drawn again. Animations are
// sampled by moving the clock in steps and drawing after each. Theme colours are converted and
// compared channel by channel here, and a missing colour counts as different.
bool same(const std::optional<orv_gui::Hsla>& a, const theme::Hsla& b, float tol = 0.002f) {
  if (!a) return false;
  const orv_gui::Hsla g = theme::to_gui(b);
  // Hue is compared as a plain number with no wrap at the ends, so 0.999 and 0.001 are far apart
  // although both are red.
  auto near = [&](float x, float y) { return std::abs(x - y) <= tol; };
  return near(a->h, g.h) && near(a->s, g.s) && near(a->l, g.l) && near(a->a, g.a);
}

struct Boxes : testing::ControlsWindow {
  CheckState state = CheckState::Unchecked;
  bool focused = false, disabled = false;
  std::uint64_t generation = 0;
  void SetUp() override {
    ControlsWindow::SetUp();
    // The state is read on each draw, so a test sets the fields and then draws, with no need to
    // show the box again.
    show([this] { return orv_gui::AnyElement(orv_gui::div().id("owner").child(check::check_box_render(state, focused, disabled, generation, *window))); });
  }
  const theme::Palette& p() { return theme::Theme::global(cx.app()).colors.palette; }
  // The glyph's picture as painted: its width, or none.
  std::optional<float> glyph_width() {
    // Looks at what was painted rather than at the element records, and takes the first image
    // whose owner's name ends in "check-mark".
    for (const orv_gui::PaintItem& item : frame().scene.items())
      if (auto* i = std::get_if<orv_gui::ImagePrim>(&item.prim); i && item.owner.ends_with("check-mark")) return i->bounds.size.width;
    return std::nullopt;
  }
};

TEST_F(Boxes, ColoursAndGlyphByState) {
  struct Case {
    CheckState state;
    bool focused, disabled;
    // Pointers to palette members let a row name its colour before the theme is read; p().*c.fill
    // looks it up when the row runs.
    theme::Hsla theme::Palette::*fill;
    theme::Hsla theme::Palette::*border;
    bool glyph;
  } cases[] = {
      {CheckState::Unchecked, false, false, &theme::Palette::surface, &theme::Palette::border_strong, false},
      {CheckState::Unchecked, true, false, &theme::Palette::surface, &theme::Palette::focus, false},
      {CheckState::Checked, false, false, &theme::Palette::accent, &theme::Palette::accent, true},
      {CheckState::Indeterminate, false, true, &theme::Palette::accent, &theme::Palette::accent, true},
      {CheckState::Indeterminate, true, false, &theme::Palette::accent, &theme::Palette::focus, true},
  };
  // `generation` stays 0 for all rows, and one draw is enough to show each row's final colours.
  for (const Case& c : cases) {
    state = c.state;
    focused = c.focused;
    disabled = c.disabled;
    draw_now();
    const orv_gui::ElementRecord* box = frame().find("check-box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->bounds.size, (orv_gui::Size{16, 16}));
    EXPECT_TRUE(same(box->background, p().*c.fill)) << static_cast<int>(c.state);
    EXPECT_TRUE(same(box->border_color, p().*c.border)) << static_cast<int>(c.state) << c.focused;
    // Being disabled shows as half opacity; the fill and border colours in the table stay those of
    // the state.
    EXPECT_FLOAT_EQ(box->opacity, c.disabled ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(box->corner_radii.top_left, 4.0f);
    EXPECT_EQ(glyph_width().has_value(), c.glyph) << static_cast<int>(c.state);
  }
}

TEST_F(Boxes, ANewGenerationFadesTheFillAndGrowsTheGlyph) {
  state = CheckState::Checked;
  // The new state and the new generation go into the same draw, which starts the fade from the
  // unchecked fill.
  generation = 1;
  draw_now();
  const theme::Hsla half = theme::mix_hsla(p().surface, p().accent, 0.5f);
  // At 60 ms the change is half done, t = 0.5: the fill is the even mix of surface and accent, and
  // the glyph is 12 * (0.6 + 0.4 * 0.5) = 9.6 px wide.
  advance(60ms);
  ASSERT_NE(frame().find("check-box"), nullptr);
  EXPECT_TRUE(same(frame().find("check-box")->background, half, 0.01f));
  ASSERT_TRUE(glyph_width().has_value());
  EXPECT_NEAR(*glyph_width(), 12 * 0.8, 0.05) << "scale 0.6 + 0.4 t";
  // 160 ms in all, past the end, so the fill and the glyph have reached their final values.
  advance(100ms);
  EXPECT_TRUE(same(frame().find("check-box")->background, p().accent));
  EXPECT_NEAR(glyph_width().value_or(0), 12, 0.01);
}

struct Switches : testing::DrawnWindow {
  // `follow` decides whether the owner takes over the value the switch asks for.
  bool on = false, disabled = false, follow = true;
  std::string id = "wifi";
  orv_gui::FocusHandle root;
  std::vector<bool> asked;
  orv_gui::FocusHandle before = testing::stop(), after = testing::stop();

  void SetUp() override {
    DrawnWindow::SetUp();
    content = [this] {
      return orv_gui::AnyElement(
          primitives::FocusScope(root)
              .root()
              .id("scene")
              .child(testing::field("before", before))
              .child(switches::Switch(id)
                         .on(on)
                         .disabled(disabled)
                         .label("Wi-Fi")
                         .on_change([this](bool v, orv_gui::Window&, orv_gui::App&) {
                           // Recorded before `follow` is looked at, so a request the owner ignores
                           // is still counted.
                           asked.push_back(v);
                           if (follow) on = v;
                         }))
              .child(testing::field("after", after)));
    };
    settle();
  }
  // The thumb's offset from where it sits when off.
  float knob() {
    const orv_gui::ElementRecord* track = frame().find("switch-track");
    const orv_gui::ElementRecord* k = frame().find("switch-knob");
    EXPECT_TRUE(track && k) << window->dump_json();
    // The thumb rests 3 px inside the track when off, so taking 3 away gives 0 for off and 14 for
    // on. A missing element gives -1, which is neither.
    return track && k ? k->bounds.left() - track->bounds.left() - 3 : -1;
  }
  const theme::Palette& p() { return theme::Theme::global(cx.app()).colors.palette; }
};

TEST(SwitchSpring, OvershootsThenSettles) {
  EXPECT_FLOAT_EQ(switches::spring(0), 0.0f);
  EXPECT_FLOAT_EQ(switches::spring(1), 1.0f);
  // Input past 1 is held at the end value, so a late frame cannot push the thumb further.
  EXPECT_FLOAT_EQ(switches::spring(1.5f), 1.0f);
  float top = 0;
  // Samples 0.01 to 0.99; the highest has to lie more than 2 but less than 20 per cent past the
  // end.
  for (int i = 1; i < 100; ++i) top = std::max(top, switches::spring(i / 100.0f));
  EXPECT_GT(top, 1.02f);
  EXPECT_LT(top, 1.2f);
  EXPECT_NEAR(switches::spring(0.99f), 1.0f, 0.01f) << "no jump at the end";
}

TEST_F(Switches, AChangeSlidesOnASpringAndFillsLinearly) {
  EXPECT_FLOAT_EQ(knob(), 0.0f) << "off";
  EXPECT_TRUE(same(frame().find("switch-track")->background, p().border_strong));
  ASSERT_TRUE(input->click("wifi"));
  // This draw shows the new value while the clock stands still, so the slide is timed from here.
  settle();
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_EQ(count_logged("switch wifi: on"), 1u);
  float top = 0;
  // Twenty steps of 10 ms cover 200 ms. The peak has to be caught on the way, since the last frame
  // shows the thumb at rest on 14.
  for (int i = 0; i < 20; ++i) {
    cx.advance_clock(10ms);
    settle();
    top = std::max(top, knob());
    // The tenth step is 100 ms, half way. The fill is an even mix there, while the thumb follows
    // the spring.
    if (i == 9) {
      EXPECT_TRUE(same(frame().find("switch-track")->background, theme::mix_hsla(p().border_strong, p().accent, 0.5f), 0.01f));
    }
  }
  EXPECT_GT(top, 14.2f) << "the thumb passes its end";
  EXPECT_FLOAT_EQ(knob(), 14.0f);
  EXPECT_TRUE(same(frame().find("switch-track")->background, p().accent));
}

TEST_F(Switches, TheFirstDrawStandsStillAndReducedMotionIsImmediate) {
  // A switch drawn for the first time, already on, shows its end at once.
  id = "bluetooth";
  // The new id makes this a switch not drawn before. Turning "wifi" on instead would be a change,
  // and it would slide.
  on = true;
  settle();
  EXPECT_FLOAT_EQ(knob(), 14.0f);
  // Set before the value changes, so that the move back to off is the one that takes no time.
  cx.app().update([](orv_gui::App& a) { theme::Theme::global_mut(a).reduce_motion = true; });
  on = false;
  settle();
  cx.advance_clock(1ms);
  settle();
  EXPECT_FLOAT_EQ(knob(), 0.0f);
}

TEST_F(Switches, AnOwnerThatIgnoresTheChangeKeepsTheValue) {
  follow = false;
  ASSERT_TRUE(input->click("wifi"));
  settle();
  // Far longer than the 200 ms slide, so a thumb at 0 has not moved at all rather than just not
  // arrived yet.
  cx.advance_clock(1s);
  settle();
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_EQ(count_logged("switch wifi: on"), 1u) << "the requested value";
  EXPECT_FLOAT_EQ(knob(), 0.0f);
}

TEST_F(Switches, KeysToggleAndTheFocusRingShows) {
  // Starting on the stop before the switch makes one Tab land on the switch and the next one leave
  // it.
  ASSERT_TRUE(input->focus("before"));
  key("tab");
  EXPECT_TRUE(same(frame().find("switch-track")->border_color, p().focus));
  key("space");
  EXPECT_EQ(asked, std::vector<bool>{true});
  key("tab");
  // The border colour is still set without focus, but with alpha 0, so the ring is transparent
  // rather than absent.
  EXPECT_TRUE(frame().find("switch-track")->border_color->a == 0.0f) << "no ring once the focus left";
}

TEST_F(Switches, AnUnavailableSwitchIgnoresClicksAndTab) {
  disabled = true;
  settle();
  // The click has to reach the element; it is the switch that ignores it.
  ASSERT_TRUE(input->click("wifi"));
  settle();
  EXPECT_TRUE(asked.empty());
  // The shorter text matches a log line for either value.
  EXPECT_EQ(count_logged("switch "), 0u);
  EXPECT_FLOAT_EQ(frame().find("switch-track")->opacity, 0.5f);
  ASSERT_TRUE(input->focus("before"));
  key("tab");
  // The switch is left out of the tab order, so one Tab goes from the stop before it to the stop
  // after it.
  EXPECT_TRUE(window->input().is_focused(after)) << "Tab passes over it";
  const std::string dump = window->dump_json();
  EXPECT_NE(dump.find("\"Unavailable\""), std::string::npos);
  EXPECT_NE(dump.find("\"switch\""), std::string::npos);
}

}  // namespace
}  // namespace orv_tavu_component::forms
