// Omarchy theme files with odd quoting, comments, fallback keys and missing names, the mode rule,
// and the palette built from them: what stands in for missing colours and which pair refuses a
// theme that cannot be made legible.
#include "../startup/log_capture.hpp"

#include <orv_ui/theme/omarchy/colors.hpp>
#include <orv_ui/theme/omarchy/palette.hpp>

#include <orv_tavu_component/theme/palette.hpp>

namespace orv_ui::test {
namespace {

using namespace orv_ui::theme::omarchy;
namespace kit = orv_tavu_component::theme;

kit::Hsla rgb(std::uint32_t v) { return kit::hsla_from_rgb(v); }

class OmarchyColorsFile : public StartupFixture {};

TEST_F(OmarchyColorsFile, QuotingCommentsAndFallbackKeys) {
  struct Case {
    const char* text;
    std::uint32_t background;
  } cases[] = {
      {"background = \"#102030\"\nforeground = \"#e0e0e0\"\n", 0x102030},
      {"background = '#102030' # the night sky\nforeground='#e0e0e0'\n", 0x102030},
      {"background = #102030\r\nforeground = #e0e0e0\r\n", 0x102030},
      {"\"background\" = \"#102030\"\nforeground = \"#e0e0e0\"\n", 0x102030},
      // A quoted value runs to the next quote of either kind.
      {"background = \"#102030'junk\"\nforeground = \"#e0e0e0\"\n", 0x102030},
      {"# a comment line\n\ncolor0 = \"#0a0b0c\"\ncolor7 = \"#e0e0e0\"\n", 0x0a0b0c},
      // An empty quoted value counts as absent: the next key decides.
      {"bg = \"\"\ncolor0 = \"#0a0b0c\"\nfg = \"#e0e0e0\"\n", 0x0a0b0c},
      // A later line with the same key wins.
      {"background = \"#000000\"\nbackground = \"#102030\"\nforeground = \"#e0e0e0\"\n", 0x102030},
      // A table header is skipped with a warning; the rest reads.
      {"[colors]\nbackground = \"#102030\"\nforeground = \"#e0e0e0\"\n", 0x102030},
  };
  for (const auto& c : cases) {
    auto parsed = parse_omarchy_colors(c.text, false);
    ASSERT_TRUE(parsed) << c.text << parsed.error().text();
    EXPECT_EQ(parsed->background, rgb(c.background)) << c.text;
    EXPECT_EQ(parsed->foreground, rgb(0xe0e0e0)) << c.text;
  }
  EXPECT_EQ(count("theme: omarchy colors skip '[colors]', its name has unsupported characters"), 1u);
  EXPECT_EQ(count("theme: omarchy colors skip"), 1u);
}

TEST_F(OmarchyColorsFile, RefusedThemesSayWhy) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"foreground = \"#e0e0e0\"\n", "'background' is missing"},
      {"Background = \"#102030\"\nforeground = \"#e0e0e0\"\n", "'background' is missing"},
      {"background = \"#102030\"\n", "'foreground' is missing"},
      // Without quotes the comment stays in the value.
      {"background = #102030 # night\nforeground = #e0e0e0\n", "key 'background': '#102030 # night' is not #rrggbb"},
      {"background = \"#102030\"\nforeground = \"#e0e0e0\"\naccent = \"#abc\"\n", "key 'accent': '#abc' is not #rrggbb"},
      {"background = \"#102030\"\nforeground = \"#e0e0e0\"\nmode = \"Dark\"\n", "mode is 'Dark', not dark or light"},
      {"background = \"#102030\"\nforeground = \"#e0e0e0\"\nred = \"#12345g\"\n", "key 'red': '#12345g' is not #rrggbb"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_omarchy_colors(c.text, false);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().text(), c.error) << c.text;
  }
  // A value with a character outside the allowed set is left out, with its own warning.
  auto skipped = parse_omarchy_colors("background = \"#102030\"\nforeground = \"#e0e0e0\"\nred = \"#ff0000;\"\n", false);
  ASSERT_TRUE(skipped);
  EXPECT_FALSE(skipped->red.has_value());
  EXPECT_EQ(count("theme: omarchy colors skip 'red', its value has unsupported characters"), 1u);
}

TEST_F(OmarchyColorsFile, ModeFromTheKeysTheMarkerOrTheBackground) {
  struct Case {
    const char* extra;
    std::uint32_t background;
    bool marker;
    bool dark;
  } cases[] = {
      {"", 0x808080, false, false},  // 128 x 3 = 384
      {"", 0x7f7f7f, false, true},   // 127 x 3 = 381
      {"", 0x7f7f7f, true, false},
      {"mode = \"dark\"\n", 0xffffff, true, true},
      {"mode = \"\"\ntheme_type = \"light\"\n", 0x000000, false, false},
      {"theme_type = \"dark\"\n", 0xffffff, false, true},
  };
  for (const auto& c : cases) {
    std::string text = fmt::format("background = \"#{:06x}\"\nforeground = \"#101010\"\n{}", c.background, c.extra);
    auto parsed = parse_omarchy_colors(text, c.marker);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->dark, c.dark) << text;
  }
}

TEST_F(OmarchyColorsFile, DefaultsOfTheOptionalColours) {
  auto parsed = parse_omarchy_colors("background = \"#102030\"\nforeground = \"#e0e0e0\"\nred = \"#cc0000\"\n"
                                     "yellow = \"#c0a000\"\npurple = \"#8040a0\"\n",
                                     false);
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(parsed->bright_red && parsed->red);
  kit::Rgba r = kit::to_rgba(*parsed->bright_red);
  EXPECT_NEAR(r.r, 0.8f + 0.2f * 0.2f, 1e-3);  // a fifth of the way to white
  EXPECT_NEAR(r.g, 0.2f, 1e-3);
  EXPECT_FALSE(parsed->green.has_value());
  EXPECT_FALSE(parsed->bright_green.has_value());
  EXPECT_EQ(parsed->orange, parsed->yellow);
  EXPECT_EQ(parsed->magenta, rgb(0x8040a0));
  EXPECT_EQ(parsed->selection, parsed->background);
  EXPECT_EQ(parsed->bright_foreground, parsed->foreground);
}

OmarchyColors dark_theme() {
  auto parsed = parse_omarchy_colors(
      "background = \"#1a1b26\"\nforeground = \"#c0caf5\"\nred = \"#f7768e\"\ngreen = \"#9ece6a\"\n"
      "yellow = \"#e0af68\"\nblue = \"#7aa2f7\"\nmagenta = \"#bb9af7\"\ncyan = \"#7dcfff\"\naccent = \"#7aa2f7\"\n",
      false);
  EXPECT_TRUE(parsed);
  return *parsed;
}

TEST(OmarchyPalette, AFullDarkThemeKeepsItsColours) {
  OmarchyColors colors = dark_theme();
  auto built = build_omarchy_palette(colors);
  ASSERT_TRUE(built) << built.error().text();
  EXPECT_TRUE(built->lacking.empty());
  const kit::Palette& p = built->colors.palette;
  EXPECT_EQ(p.bg, colors.background);
  // The foreground already reads at 4.5:1 on every surface, so it stays as given.
  EXPECT_EQ(p.fg, colors.foreground);
  EXPECT_EQ(p.accent, *colors.accent);
  EXPECT_EQ(built->colors.terminal[0], colors.background);
  EXPECT_EQ(built->colors.terminal[7], p.fg);
  for (const auto& hue : built->colors.chart) EXPECT_GE(kit::contrast_ratio(hue, p.bg), 3.0f);
}

TEST(OmarchyPalette, MissingColoursAreListedInOrder) {
  OmarchyColors colors = dark_theme();
  colors.blue.reset();
  colors.accent.reset();
  colors.cyan.reset();
  auto built = build_omarchy_palette(colors);
  ASSERT_TRUE(built) << built.error().text();
  EXPECT_EQ(built->lacking, (std::vector<std::string>{"blue", "cyan", "accent"}));
  const kit::ThemeColors own = kit::build_dark_palette(false);
  EXPECT_EQ(built->colors.palette.accent, own.palette.accent);
  // With an accent but no blue, only blue is missing and the accent is the theme's.
  colors = dark_theme();
  colors.blue.reset();
  built = build_omarchy_palette(colors);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->lacking, (std::vector<std::string>{"blue"}));
  EXPECT_EQ(built->colors.palette.accent, *colors.accent);
}

TEST(OmarchyPalette, ALowContrastThemeIsRefusedWithThePair) {
  // A mid-grey background under white text: black reads too little on the background and white too
  // little on the lighter surfaces, so no text colour reaches 4.5:1 on all of them.
  auto grey = parse_omarchy_colors("background = \"#707070\"\nforeground = \"#ffffff\"\n", false);
  ASSERT_TRUE(grey);
  auto built = build_omarchy_palette(*grey);
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().text().starts_with("fg on bg reads 4.2")) << built.error().text();
  EXPECT_NE(built.error().text().find(":1, needs 4.5:1"), std::string::npos) << built.error().text();
  // The ratio is written with two decimals.
  std::string text = built.error().text();
  auto reads = text.find(" reads ");
  ASSERT_NE(reads, std::string::npos);
  auto colon = text.find(":1", reads);
  std::string ratio = text.substr(reads + 7, colon - reads - 7);
  EXPECT_EQ(ratio.size(), 4u) << ratio;
  EXPECT_EQ(ratio[1], '.');
}

TEST(OmarchyPalette, AVeryLightAccentTakesBlackText) {
  OmarchyColors colors = dark_theme();
  colors.accent = rgb(0xf0f0a0);
  auto built = build_omarchy_palette(colors);
  ASSERT_TRUE(built) << built.error().text();
  EXPECT_EQ(built->colors.palette.on_accent, (kit::Hsla{0, 0, 0, 1}));
  EXPECT_EQ(built->colors.palette.accent_hover, kit::mix_hsla(*colors.accent, built->colors.palette.fg, 0.12f));
}

}  // namespace
}  // namespace orv_ui::test
