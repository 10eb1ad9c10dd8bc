/*
 * Holds the built colour sets and the colour arithmetic to known figures. The tests build light
 * and dark sets, with the flag for high contrast off or on, and read colours by field, by name or
 * by index. Stored colours are compared as packed sRGB bytes, computed ones within a small
 * tolerance, and those that must come through untouched bit for bit. The tests share no state, so
 * they can run in any order.
 */
#include <orv_tavu_component/theme/color.hpp>
#include <orv_tavu_component/theme/palette.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace orv_tavu_component::theme;

// #rrggbbaa of a colour, each channel rounded to a byte.
std::uint32_t packed(const Hsla& c) {
  // A channel is expected in 0 to 1: an alpha of 0.2 gives 51, or 0x33. Nothing is clamped here,
  // so a value above 1 would spill into the next channel's byte.
  Rgba s = to_rgba(c);
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 255.0f)); };
  return byte(s.r) << 24 | byte(s.g) << 16 | byte(s.b) << 8 | byte(s.a);
}

// Stricter than comparing the floats: 0.0 and -0.0 differ here. It shows that a value was passed
// on and not computed again.
bool same_bits(const Hsla& a, const Hsla& b) { return std::memcmp(&a, &b, sizeof(Hsla)) == 0; }

// Hue is a fraction of a full turn, so blue is 2/3. The tolerance does not wrap around: a hue of
// 0.9999 does not pass for 0.
void expect_hsla(const Hsla& c, float h, float s, float l, float a, const std::string& what) {
  EXPECT_NEAR(c.h, h, 1e-4) << what;
  EXPECT_NEAR(c.s, s, 1e-4) << what;
  EXPECT_NEAR(c.l, l, 1e-4) << what;
  EXPECT_NEAR(c.a, a, 1e-4) << what;
}

TEST(ColorConversion, StoredValuesBecomeHsla) {
  ThemeColors light = build_light_palette(false);
  ThemeColors dark = build_dark_palette(false);
  expect_hsla(light.palette.bg, 0.1f, 0.4545f, 0.9784f, 1.0f, "light bg");
  expect_hsla(light.palette.surface, 0.0f, 0.0f, 1.0f, 1.0f, "white");
  // White has to be exact, beyond the tolerance of the line above.
  EXPECT_EQ(light.palette.surface.l, 1.0f);
  EXPECT_EQ(light.palette.surface.s, 0.0f);
  expect_hsla(dark.palette.bg, 0.0f, 0.0f, 0.1451f, 1.0f, "dark bg");
  // Red is largest and green below blue: the negative remainder gets 6 added.
  expect_hsla(light.syntax.property, 0.9667f, 0.3879f, 0.4549f, 1.0f, "light property");
  // The selection is the focus colour at one fifth alpha; only the alpha differs between the two.
  Hsla focus = light.palette.focus;
  expect_hsla(light.palette.selection, focus.h, focus.s, focus.l, 0.2f, "light selection");
  // Green and blue maxima take the other two branches of the hue rule.
  expect_hsla(hsla_from_rgb(0x00ff00), 1.0f / 3.0f, 1.0f, 0.5f, 1.0f, "green");
  expect_hsla(hsla_from_rgb(0x0000ff), 2.0f / 3.0f, 1.0f, 0.5f, 1.0f, "blue");
  // With red at the top the hue is (g - b) / range / 6, here (1 - 0) / 1 / 6 = 1/6.
  expect_hsla(hsla_from_rgb(0xffff00), 1.0f / 6.0f, 1.0f, 0.5f, 1.0f, "red and green tie: red decides");
}

TEST(ColorConversion, TableSpotChecksThroughSrgb) {
  struct Case {
    const char* name;
    std::uint32_t light, dark;  // #rrggbbaa
  };
  // The last byte is the alpha: selection ends in 0x33 in the light set, which is 51/255 = 0.2,
  // and in 0x4d in the dark one, about 0.3.
  const std::vector<Case> cases = {
      {"fg_muted", 0x605d5aff, 0xc4c2c0ff},      {"selection", 0x3772bb33, 0x69a1e84d},
      {"backdrop", 0x18161352, 0x00000080},      {"media_backdrop", 0x0e0d0bf8, 0x000000f8},
      {"shimmer", 0xffffffb3, 0xffffff10},       {"glass", 0xfcfaf7b8, 0x252525b8},
      {"tooltip_bg", 0x181613ff, 0x4a4a4aff},    {"paper", 0xffffffff, 0xf3f1f0ff},
      {"info_subtle", 0xebf4ffff, 0x19273aff},   {"shadow", 0x181613ff, 0x000000ff},
  };
  ThemeColors light = build_light_palette(false);
  ThemeColors dark = build_dark_palette(false);
  for (const Case& c : cases) {
    EXPECT_EQ(packed(light.palette.color(c.name)), c.light) << c.name;
    EXPECT_EQ(packed(dark.palette.color(c.name)), c.dark) << c.name;
  }
  // The terminal and chart colours have no names to look up, so they are sampled by index.
  EXPECT_EQ(packed(light.terminal[6]), 0x007c84ffu);
  EXPECT_EQ(packed(dark.terminal[15]), 0xf3f1f0ffu);
  EXPECT_EQ(packed(light.chart[7]), 0x138db1ffu);
  EXPECT_EQ(packed(dark.syntax.color("attribute")), 0xe1b671ffu);
  EXPECT_EQ(packed(light_alt_chart_hues()[0]), 0x0240b1ffu);
  EXPECT_EQ(packed(dark_alt_chart_hues()[6]), 0xffd93dffu);
}

TEST(Palettes, HighContrastChangesFiveNamedColoursOnly) {
  for (bool dark : {false, true}) {
    ThemeColors normal = dark ? build_dark_palette(false) : build_light_palette(false);
    ThemeColors high = dark ? build_dark_palette(true) : build_light_palette(true);
    std::vector<std::string> changed;
    // The names are walked in their listed order, so `changed` comes out in that order and the
    // expected list must keep to it.
    for (std::string_view name : palette_color_names()) {
      if (!same_bits(normal.palette.color(name), high.palette.color(name))) changed.emplace_back(name);
    }
    EXPECT_EQ(changed, (std::vector<std::string>{"border", "border_strong", "fg_muted", "fg_subtle", "glass"}));
    // High contrast gives up the translucent glass: it takes the background colour itself, alpha
    // included.
    EXPECT_TRUE(same_bits(high.palette.glass, high.palette.bg));
    EXPECT_EQ(normal.terminal, high.terminal);
    EXPECT_EQ(normal.chart, high.chart);
    EXPECT_EQ(normal.syntax, high.syntax);
  }
  EXPECT_EQ(packed(build_light_palette(true).palette.fg_muted), 0x44423fffu);
  EXPECT_EQ(packed(build_dark_palette(true).palette.border), 0x6a6966ffu);
}

TEST(Palettes, SharedAndPairedColours) {
  for (const ThemeColors& c : {build_light_palette(false), build_dark_palette(false)}) {
    EXPECT_EQ(c.syntax.property, c.syntax.tag);
    EXPECT_EQ(c.syntax.operator_, c.syntax.punctuation);
    // The field ends in an underscore because `operator` is a C++ keyword; the lookup name does
    // not.
    EXPECT_EQ(c.syntax.color("operator"), c.syntax.operator_);
  }
  EXPECT_EQ(build_light_palette(false).palette.ink, build_dark_palette(false).palette.ink);
  EXPECT_EQ(build_light_palette(false).palette.color("ink"), build_light_palette(false).palette.ink);
  // These counts guard the name lists that other tests loop over: a colour missing from the list
  // would go unchecked there without a failure.
  EXPECT_EQ(palette_color_names().size(), 36u);
  EXPECT_EQ(syntax_color_names().size(), 13u);
}

// Lookup is exact: neither another letter case nor the field's spelling with its underscore is
// accepted, and a miss ends the process. The threadsafe style runs the statement in a freshly
// started copy of the test program.
TEST(PalettesDeathTest, UnknownNamesStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ThemeColors c = build_light_palette(false);
  EXPECT_DEATH(c.palette.color("Ink"), "no Palette color Ink");
  EXPECT_DEATH(c.syntax.color("operator_"), "no Syntax color operator_");
}

TEST(ColorArithmetic, ContrastRatios) {
  Hsla white = hsla_from_rgb(0xffffff), black = hsla_from_rgb(0x000000);
  // (1 + 0.05) / (0 + 0.05) = 21, the largest ratio there is. The lighter colour goes on top
  // whichever argument it is, hence the same figure with the two swapped.
  EXPECT_FLOAT_EQ(contrast_ratio(white, black), 21.0f);
  EXPECT_FLOAT_EQ(contrast_ratio(black, white), 21.0f);
  EXPECT_FLOAT_EQ(contrast_ratio(hsla_from_rgb(0x3772bb), hsla_from_rgb(0x3772bb)), 1.0f);
  ThemeColors light = build_light_palette(false), dark = build_dark_palette(false);
  struct Case {
    const char* what;
    Hsla text, background;
    float ratio;
  };
  const std::vector<Case> cases = {
      {"light fg", light.palette.fg, light.palette.bg, 17.33f},
      {"light fg_muted", light.palette.fg_muted, light.palette.bg, 6.28f},
      {"light high-contrast fg_muted", build_light_palette(true).palette.fg_muted, light.palette.bg, 9.61f},
      {"dark fg", dark.palette.fg, dark.palette.bg, 13.61f},
      {"dark fg_muted", dark.palette.fg_muted, dark.palette.bg, 8.63f},
  };
  for (const Case& c : cases) EXPECT_NEAR(contrast_ratio(c.text, c.background), c.ratio, 0.01f) << c.what;
  // Alpha plays no part.
  EXPECT_FLOAT_EQ(contrast_ratio(light.palette.selection, white), contrast_ratio(light.palette.focus, white));
}

TEST(ColorArithmetic, CompositeOver) {
  ThemeColors light = build_light_palette(false);
  Rgba seen = to_rgba(composite_over(light.palette.backdrop, light.palette.bg));
  // The backdrop's alpha is 0x52, or 82/255 = 0.3216. Red is then 0.3216 * 24/255 + 0.6784 *
  // 252/255 = 0.7007, which is the byte 0xb3 below.
  EXPECT_NEAR(seen.r, 0.7007f, 1e-4);
  EXPECT_NEAR(seen.g, 0.6929f, 1e-4);
  EXPECT_NEAR(seen.b, 0.6811f, 1e-4);
  EXPECT_EQ(seen.a, 1.0f);
  EXPECT_EQ(packed(composite_over(light.palette.backdrop, light.palette.bg)), 0xb3b1aeffu);

  Hsla opaque = light.palette.focus;
  Hsla over = composite_over(opaque, light.palette.bg);
  expect_hsla(over, opaque.h, opaque.s, opaque.l, 1.0f, "opaque colour over anything");
  Hsla clear = hsla_from_rgba(0x12345600);
  // The glass is itself translucent, yet the result must have alpha 1: the background's own alpha
  // is not carried over.
  Hsla translucent_background = light.palette.glass;
  Hsla under = composite_over(clear, translucent_background);
  expect_hsla(under, translucent_background.h, translucent_background.s, translucent_background.l, 1.0f,
              "transparent colour shows the background, opaque");
}

TEST(ColorArithmetic, MixAndBlend) {
  Hsla black = hsla_from_rgb(0x000000), white = hsla_from_rgb(0xffffff);
  Hsla grey = mix_hsla(black, white, 0.5f);
  EXPECT_FLOAT_EQ(grey.l, 0.5f);
  EXPECT_FLOAT_EQ(grey.s, 0.0f);
  Hsla odd{0.3f, 0.7f, 0.2f, 0.4f};  // returned untouched, with no trip through sRGB
  // At fractions 0 and 1 the end colour has to come back bit for bit. A conversion there could
  // shift the last bits, and a fade would then stop just beside its target.
  EXPECT_TRUE(same_bits(mix_hsla(odd, white, 0.0f), odd));
  EXPECT_TRUE(same_bits(mix_hsla(black, odd, 1.0f), odd));
  // Alpha is mixed like the other channels: 0 * 0.75 + 1 * 0.25 = 0.25.
  EXPECT_NEAR(mix_hsla(hsla_from_rgba(0x00000000), black, 0.25f).a, 0.25f, 1e-6);

  ThemeColors light = build_light_palette(false), dark = build_dark_palette(false);
  ThemeColors half = blend_palettes(light, dark, 0.5f);
  Rgba bg = to_rgba(half.palette.bg);
  // The mix is made in sRGB: red goes from 252 to 37, and (252 + 37) / 2 / 255 = 0.5667.
  EXPECT_NEAR(bg.r, 0.5667f, 1e-4);
  EXPECT_NEAR(bg.g, 0.5627f, 1e-4);
  EXPECT_NEAR(bg.b, 0.5569f, 1e-4);
  // Every one of the 73 colours moves, the code colours and the unnamed ones included.
  EXPECT_EQ(half.terminal[0], mix_hsla(light.terminal[0], dark.terminal[0], 0.5f));
  EXPECT_EQ(half.chart[3], mix_hsla(light.chart[3], dark.chart[3], 0.5f));
  // Ink is the same in both sets, so mixing leaves it in place. Packed bytes are compared because
  // the trip through sRGB may move the last bits.
  EXPECT_EQ(packed(half.palette.ink), packed(light.palette.ink));
  EXPECT_EQ(half.syntax.variable, mix_hsla(light.syntax.variable, dark.syntax.variable, 0.5f));
  EXPECT_EQ(blend_syntax(light.syntax, dark.syntax, 0.5f), half.syntax);

  // Fractions outside 0 to 1 are held at the nearer end: -1 gives the light set and 2 the dark
  // one, with no bit changed.
  ThemeColors before = blend_palettes(light, dark, -1.0f);
  EXPECT_EQ(std::memcmp(&light, &before, sizeof light), 0);
  ThemeColors past = blend_palettes(light, dark, 2.0f);
  EXPECT_EQ(std::memcmp(&dark, &past, sizeof dark), 0);
}

// Equality is asked for after rounding to bytes, as the conversions may differ in the last float
// bits. The dark set is the high-contrast one, so its changed colours are covered too.
TEST(ColorConversion, EveryColourSurvivesTheTripThroughSrgb) {
  for (const ThemeColors& c : {build_light_palette(false), build_dark_palette(true)}) {
    for (std::string_view name : palette_color_names()) {
      Hsla h = c.palette.color(name);
      EXPECT_EQ(packed(to_hsla(to_rgba(h))), packed(h)) << name;
    }
    for (const Hsla& h : c.terminal) EXPECT_EQ(packed(to_hsla(to_rgba(h))), packed(h));
  }
}

}  // namespace
