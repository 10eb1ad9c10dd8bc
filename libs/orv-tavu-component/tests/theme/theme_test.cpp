// The theme on the virtual clock: the fade's eased fractions tick by tick, the generation rule
// between overlapping changes, set_mode against the fading setters, the target colours (custom,
// high contrast, alternative chart hues), the log lines, and the redraw of open windows.
#include <orv_tavu_component/theme/easing.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace orv_tavu_component::theme;
using namespace std::chrono_literals;
using orv_gui::TestAppContext;

// Compares the raw bytes, so a single changed bit in one colour counts. This works because
// ThemeColors is nothing but Hsla values, which the size check in expect_near upholds.
bool same_colors(const ThemeColors& a, const ThemeColors& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compares two colour sets through sRGB, all 73 colours, to a tolerance.
void expect_near(const ThemeColors& got, const ThemeColors& want, const std::string& what) {
  // Both sets are read as a flat run of colours, so a failure names a colour by its position in
  // the struct. The size check below stops the build when a colour is added or removed, and the
  // loop's bound must then change with it.
  const auto* g = reinterpret_cast<const Hsla*>(&got);
  const auto* w = reinterpret_cast<const Hsla*>(&want);
  static_assert(sizeof(ThemeColors) == 73 * sizeof(Hsla));
  for (int i = 0; i < 73; ++i) {
    // Compared in sRGB and not as Hsla, since the hue of a nearly grey colour can swing widely
    // while the colour itself hardly changes.
    Rgba a = to_rgba(g[i]), b = to_rgba(w[i]);
    EXPECT_NEAR(a.r, b.r, 2e-4) << what << ", colour " << i;
    EXPECT_NEAR(a.g, b.g, 2e-4) << what << ", colour " << i;
    EXPECT_NEAR(a.b, b.b, 2e-4) << what << ", colour " << i;
    EXPECT_NEAR(a.a, b.a, 2e-4) << what << ", colour " << i;
  }
}

// The figures follow from the cubics. At t = 0.2 ease-in-out is 4 * 0.2^3 = 0.032 and ease-out is
// 1 - 0.8^3 = 0.488; at t = 0.8 ease-in-out is 1 - 4 * 0.2^3 = 0.968.
TEST(Easing, CurvesAtTheirFigures) {
  struct Case {
    float t, in_out, out;
  };
  const std::vector<Case> cases = {
      {0.0f, 0.0f, 0.0f},     {0.2f, 0.032f, 0.488f}, {0.4f, 0.256f, 0.784f}, {0.5f, 0.5f, 0.875f},
      {0.6f, 0.744f, 0.936f}, {0.8f, 0.968f, 0.992f}, {1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ease_in_out_cubic(c.t), c.in_out, 1e-6) << c.t;
    EXPECT_NEAR(ease_out_cubic(c.t), c.out, 1e-6) << c.t;
  }
  EXPECT_EQ(ease_in_out_cubic(1.0f), 1.0f) << "the fade's last tick must land on its target exactly";
}

// A test context with the default theme, a test window that records the background colour of
// every frame it draws, and the log lines.
struct ThemeTest : ::testing::Test {
  TestAppContext cx;
  // Looked up by id in SetUp and not owned here.
  orv_gui::Window* window = nullptr;
  std::vector<Hsla> frames;  // the theme's bg as each frame saw it
  // Log lines as the sink received them, from whatever target; theme_messages() picks out the
  // theme's own.
  std::vector<std::string> lines;
  const ThemeColors light = build_light_palette(false);
  const ThemeColors dark = build_dark_palette(false);

  void SetUp() override {
    // Clears a logger that an earlier test may have left, so that the lines reach this fixture's
    // sink.
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
    // The theme has to be in place before a window draws, because the frame source below reads the
    // global theme and that lookup ends the process when none is set.
    Theme::init(cx);
    orv_gui::WindowOptions o;
    o.size = {120, 80};
    auto h = orv_gui::open_window(cx.app(), o, nullptr);
    ASSERT_TRUE(h.has_value());
    window = orv_gui::find_open_window(cx.app(), h->window_id());
    ASSERT_NE(window, nullptr);
    window->set_frame_source([this](orv_gui::Window&, orv_gui::App& app, orv_gui::Frame&) {
      frames.push_back(Theme::global(app).colors.palette.bg);
    });
    // Lets the opening frame be drawn and then forgets it, so the tests count only the redraws
    // they cause themselves.
    cx.drain_until_idle();
    frames.clear();
  }
  // The sink holds a pointer to this fixture and must be gone before the fixture is.
  void TearDown() override { orv::reset_logger_for_tests(); }

  const Theme& theme() { return Theme::global(cx.app()); }

  // The messages logged at info level under the theme's target.
  std::vector<std::string> theme_messages() const {
    std::vector<std::string> out;
    // A line is kept when it holds this level and target; what follows the bracket is the message,
    // returned without its line end. Messages at other levels or from other targets are left out.
    const std::string tag = std::string("INFO  ") + std::string(log_target) + "] ";
    for (const std::string& l : lines) {
      auto at = l.find(tag);
      if (at == std::string::npos) continue;
      std::string m = l.substr(at + tag.size());
      if (!m.empty() && m.back() == '\n') m.pop_back();
      out.push_back(m);
    }
    return out;
  }
};

TEST_F(ThemeTest, InitInstallsTheDefaults) {
  const Theme& t = theme();
  EXPECT_EQ(t.mode, Mode::Light);
  EXPECT_EQ(t.generation, 0u);
  EXPECT_TRUE(same_colors(t.colors, light));
  // Index 0 holds the light mode's own palette and index 1 the dark one's.
  EXPECT_FALSE(t.custom_palettes[0] || t.custom_palettes[1]);
  EXPECT_EQ(t.ui_font, "Inter");
  EXPECT_EQ(t.code_font, "JetBrains Mono");
  EXPECT_EQ(t.radius_scale, 1.0f);
  EXPECT_EQ(t.text_scale, 1.0f);
  EXPECT_EQ(t.variant, 0);
  EXPECT_FALSE(t.alt_chart);
  EXPECT_FALSE(t.reduce_motion);
  EXPECT_EQ(t.density, 1);
  EXPECT_EQ(t.style, 2);
}

// A fade lasts 280 ms in steps of 8 ms, which makes 35 ticks and so 35 frames. The mode and the
// generation change at the call itself; only the colours wait for the ticks.
TEST_F(ThemeTest, FadeTicksEvery8msAlongTheEasedCurve) {
  Theme::select_mode(cx, Mode::Dark);
  EXPECT_EQ(theme().generation, 1u);
  EXPECT_EQ(theme().mode, Mode::Dark);
  cx.advance_clock(7ms);
  EXPECT_TRUE(same_colors(theme().colors, light)) << "nothing is written before the first tick";
  EXPECT_TRUE(frames.empty());

  // Eased fractions at some of the 35 ticks (t = elapsed / 280 ms).
  struct Row {
    int ms;
    float eased;
  };
  // At 8 ms t is 8 / 280 = 0.02857, and 4 * t^3 = 9.3294e-5. At 56 ms t is 0.2, which gives 0.032.
  const std::vector<Row> rows = {{8, 9.3294e-5f}, {56, 0.032f},  {112, 0.256f},    {136, 0.4583557f},
                                 {168, 0.744f},   {224, 0.968f}, {272, 0.9999067f}};
  size_t next = 0;
  cx.advance_clock(1ms);
  // The clock already stands at 8 ms here. A pass checks first and then moves on by 8 ms, so the
  // last one checks 272 ms and leaves the clock at 280, where the final tick has run.
  for (int ms = 8; ms < 280; ms += 8) {
    EXPECT_EQ(frames.size(), size_t(ms / 8)) << "one redraw per tick, at " << ms << " ms";
    if (next < rows.size() && rows[next].ms == ms) {
      expect_near(theme().colors, blend_palettes(light, dark, rows[next].eased), fmt::format("at {} ms", ms));
      ++next;
    }
    cx.advance_clock(8ms);
  }
  // Rows are taken strictly in order, so one whose time is not a multiple of 8 would block those
  // after it. This shows that all of them were reached.
  EXPECT_EQ(next, rows.size());
  EXPECT_TRUE(same_colors(theme().colors, dark)) << "the last tick lands on the target bit for bit";
  EXPECT_EQ(frames.size(), 35u);
  // The fade is over: no more ticks, no more redraws.
  cx.advance_clock(100ms);
  EXPECT_EQ(frames.size(), 35u);
  EXPECT_TRUE(same_colors(theme().colors, dark));
  EXPECT_EQ(frames.back(), dark.palette.bg);
  EXPECT_EQ(theme_messages(), std::vector<std::string>{"theme: mode -> Dark"});
}

// With reduced motion the colours still wait for the tick at 8 ms, but that tick writes the target
// and ends the fade: one frame instead of 35.
TEST_F(ThemeTest, ReducedMotionWritesTheTargetAtTheFirstTick) {
  Theme::global_mut(cx).reduce_motion = true;
  Theme::select_mode(cx, Mode::Dark);
  cx.advance_clock(7ms);
  EXPECT_TRUE(same_colors(theme().colors, light));
  cx.advance_clock(1ms);
  EXPECT_TRUE(same_colors(theme().colors, dark));
  EXPECT_EQ(frames.size(), 1u);
  cx.advance_clock(50ms);
  EXPECT_EQ(frames.size(), 1u) << "the fade ended with its one step";
}

TEST_F(ThemeTest, ANewerFadeStartsFromTheHalfBlendAndTheOlderOneStops) {
  Theme::select_mode(cx, Mode::Dark);
  cx.advance_clock(136ms);
  const ThemeColors half = theme().colors;
  expect_near(half, blend_palettes(light, dark, 0.4583557f), "near half way");
  // Moves to 140 ms, between two ticks, so the two fades tick at different times: the older one is
  // due at 144 ms, the newer one first at 148 ms.
  cx.advance_clock(4ms);
  Theme::select_mode(cx, Mode::Light);
  EXPECT_EQ(theme().generation, 2u);
  // Frames drawn by the older fade so far; the counts below are relative to it.
  const size_t drawn = frames.size();

  cx.advance_clock(4ms);  // the first fade's tick: it ends without writing
  EXPECT_TRUE(same_colors(theme().colors, half));
  EXPECT_EQ(frames.size(), drawn);

  cx.advance_clock(4ms);  // the second fade's first tick, 8 ms after it began
  // The newer fade starts from the half-blended colours that were on show and not from the dark
  // set, so the screen does not jump when the mode is switched back midway.
  expect_near(theme().colors, blend_palettes(half, light, 9.3294e-5f), "second fade, first tick");
  EXPECT_EQ(frames.size(), drawn + 1);
  // 8 ms of the second fade have passed, and 272 more bring it to its full 280.
  cx.advance_clock(272ms);
  EXPECT_TRUE(same_colors(theme().colors, light));
  EXPECT_EQ(frames.size(), drawn + 35) << "only the newer fade redraws";
}

TEST_F(ThemeTest, SetModeWritesAtOnceWhereSelectModeFades) {
  Theme::set_mode(cx, Mode::Dark);
  EXPECT_TRUE(same_colors(theme().colors, dark)) << "no tick needed";
  EXPECT_EQ(theme().generation, 1u);
  // set_mode has written the colours already, but the frame that shows them is drawn only when the
  // waiting foreground work runs.
  cx.run_ready_foreground();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], dark.palette.bg);
  cx.advance_clock(300ms);
  EXPECT_EQ(frames.size(), 1u) << "no fade runs";

  Theme::select_mode(cx, Mode::Light);
  cx.run_ready_foreground();
  EXPECT_TRUE(same_colors(theme().colors, dark)) << "a fade writes at its first tick, not before";
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_EQ(theme_messages(), (std::vector<std::string>{"theme: mode -> Dark, at once", "theme: mode -> Light"}));
}

// set_mode raises the generation from 1 to 2, and the running fade, which began under 1, must then
// write nothing more. Otherwise its next tick would bring dark tones back over the light set.
TEST_F(ThemeTest, SetModeDuringAFadeEndsIt) {
  Theme::select_mode(cx, Mode::Dark);
  cx.advance_clock(40ms);
  Theme::set_mode(cx, Mode::Light);
  EXPECT_TRUE(same_colors(theme().colors, light));
  EXPECT_EQ(theme().generation, 2u);
  cx.run_ready_foreground();
  const size_t drawn = frames.size();
  EXPECT_EQ(frames.back(), light.palette.bg);
  cx.advance_clock(300ms);
  EXPECT_TRUE(same_colors(theme().colors, light)) << "the superseded fade wrote nothing";
  EXPECT_EQ(frames.size(), drawn);
}

// Changing the palette of a mode that is not on show still starts a fade. It runs from the light
// colours to the same light colours, so all 35 redraws happen and every frame looks alike.
TEST_F(ThemeTest, PalettesOfTheOtherModeFadeWithNoVisibleChange) {
  ThemeColors own = dark;
  own.palette.bg = hsla_from_rgb(0x102030);
  Theme::set_palette(cx, Mode::Dark, own);
  EXPECT_EQ(theme().generation, 1u);
  ASSERT_TRUE(theme().custom_palettes[1]);
  EXPECT_TRUE(same_colors(*theme().custom_palettes[1], own));
  cx.advance_clock(280ms);
  EXPECT_TRUE(same_colors(theme().colors, light)) << "old and new colours were equal";
  EXPECT_EQ(frames.size(), 35u);
  for (const Hsla& bg : frames) EXPECT_EQ(bg, light.palette.bg);

  // An empty palette removes the custom one. That too counts as a change and raises the
  // generation.
  Theme::set_palette(cx, Mode::Dark, std::nullopt);
  EXPECT_FALSE(theme().custom_palettes[1]);
  EXPECT_EQ(theme().generation, 2u);
  EXPECT_EQ(theme_messages(),
            (std::vector<std::string>{"theme: Dark palette -> the owner's", "theme: Dark palette -> Orv's"}));
}

// Builds the colours each setting should lead to and checks that they are reached exactly. The
// alternative hues replace the chart colours alone, so the wanted sets are the plain ones with
// `chart` swapped.
TEST_F(ThemeTest, TargetColoursOfEachSetting) {
  ThemeColors own = light;
  own.palette.accent = hsla_from_rgb(0xff0000);
  own.chart[0] = hsla_from_rgb(0x00ff00);
  ThemeColors dark_alt = dark;
  dark_alt.chart = dark_alt_chart_hues();
  ThemeColors light_alt = light;
  light_alt.chart = light_alt_chart_hues();

  struct Case {
    const char* what;
    Mode mode;
    std::uint8_t variant;
    bool alt_chart;
    bool custom_light;
    ThemeColors want;
  };
  // The custom row also asks for variant 1 and the alternative hues, and still wants `own` with
  // its green first chart colour: a custom set overrides both settings. The last row shows that it
  // does so for its own mode only.
  const std::vector<Case> cases = {
      {"dark", Mode::Dark, 0, false, false, dark},
      {"high contrast light", Mode::Light, 1, false, false, build_light_palette(true)},
      {"high contrast dark", Mode::Dark, 2, false, false, build_dark_palette(true)},
      {"alternative chart hues, dark", Mode::Dark, 0, true, false, dark_alt},
      {"alternative chart hues, light", Mode::Light, 0, true, false, light_alt},
      {"custom colours are used unchanged", Mode::Light, 1, true, true, own},
      {"a custom light set leaves dark built", Mode::Dark, 0, false, true, dark},
  };
  for (const Case& c : cases) {
    // Each case installs a fresh Theme, so no setting carries over from the case before.
    Theme t;
    t.variant = c.variant;
    t.alt_chart = c.alt_chart;
    if (c.custom_light) t.custom_palettes[0] = own;
    Theme::install(cx, t);
    // set_mode computes and writes the target at once, so the clock need not move before the
    // comparison.
    Theme::set_mode(cx, c.mode);
    EXPECT_TRUE(same_colors(theme().colors, c.want)) << c.what;
  }
}

TEST(ThemeDeathTest, LookupBeforeInitStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The context is made inside the statement, so it lives in the child process that is meant to
  // die. The pattern's .* allows for whatever qualifies the type name in the message.
  EXPECT_DEATH(
      {
        TestAppContext cx;
        (void)Theme::global(cx.app());
      },
      "the global .*Theme is not set");
}

}  // namespace
