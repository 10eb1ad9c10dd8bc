// Avatars (colour from the name, initials, the status dot), key caps, and the formula element:
// a placeholder first, the picture later, the fallback with the message for a formula that
// cannot be set.
#include "controls_window.hpp"

#include <orv_tavu_component/data_display/avatar.hpp>
#include <orv_tavu_component/primitives/held.hpp>
#include <orv_tavu_component/typography/fit.hpp>
#include <orv_tavu_component/typography/inline.hpp>
#include <orv_tavu_component/typography/latex.hpp>

namespace orv_tavu_component {
namespace {

using orv_gui::AnyElement;
using data_display::avatar::Avatar;

// One word gives one initial, words between the first and the last are skipped, and a name of
// spaces alone gives nothing. Upper-casing works on the whole letter, so "ßtraße ölm" starts with
// SS and gives three characters.
TEST(AvatarRules, InitialsComeFromTheFirstAndLastWordsUpperCasedWhole) {
  struct Case {
    std::string name, initials;
  };
  const std::vector<Case> cases = {
      {"Ada Lovelace", "AL"}, {"Ada King Lovelace", "AL"}, {"ada", "A"}, {"   ", ""}, {"", ""},
      {"ßtraße ölm", "SSÖ"},  {"  émile   zola ", "ÉZ"},
  };
  for (const Case& c : cases) EXPECT_EQ(data_display::avatar::avatar_initials(c.name), c.initials) << c.name;
}

TEST(AvatarRules, TheSameNameAlwaysTakesTheSameOfEightColours) {
  // An empty name leaves the hash at 0, so it takes the first colour.
  EXPECT_EQ(data_display::avatar::avatar_color_index(""), 0u);
  // h = 'a' = 97; 97 mod 8 = 1. "ab": 97 x 31 + 98 = 3105; mod 8 = 1.
  EXPECT_EQ(data_display::avatar::avatar_color_index("a"), 1u);
  EXPECT_EQ(data_display::avatar::avatar_color_index("ab"), 1u);
  // A long name wraps the 32-bit hash; it stays unsigned, so the index stays in range.
  const std::string long_name(200, '\xff');
  // The 200 bytes of 0xff are negative numbers where char is signed, so this also covers the step
  // from byte to hash.
  EXPECT_LT(data_display::avatar::avatar_color_index(long_name), 8u);
  EXPECT_EQ(data_display::avatar::avatar_color_index(long_name), data_display::avatar::avatar_color_index(long_name));
}

struct DisplayTest : testing::ControlsWindow {};

// The dot's 11.2 px is 40 x 0.28, which has no exact float form; hence the tolerance on its width
// while the avatar's 40 px is compared as a plain float.
TEST_F(DisplayTest, AnAvatarIsTintedByItsNameAndA40PxOneHasAnElevenPointTwoPxDot) {
  show([] { return AnyElement(Avatar("Ada Lovelace").size(3).status(0).id("ada")); });
  const theme::ThemeColors& colors = theme::Theme::global(cx.app()).colors;
  const theme::Hsla tint = colors.chart[data_display::avatar::avatar_color_index("Ada Lovelace")];
  EXPECT_FLOAT_EQ(record("ada").bounds.size.width, 40);
  // One chart colour serves twice: at 16 percent behind the initials here, and at full strength
  // for the letters below.
  EXPECT_EQ(record("ada").background, theme::to_gui(tint).opacity(0.16f));
  EXPECT_NEAR(record("status").bounds.size.width, 11.2f, 1e-3);
  EXPECT_EQ(record("status").background, theme::to_gui(colors.palette.success));
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"AL"}));
  EXPECT_EQ(painted<orv_gui::TextLinePrim>()[0]->color, theme::to_gui(tint));
}

// The same shortcut string is drawn in two ways. The style the window starts with spells the keys
// as words joined by plus signs; style 0 uses symbols without plus signs and puts shift before the
// secondary key.
TEST_F(DisplayTest, KeyCapsFollowTheKeyStyleWithPlusOnlyBetweenWords) {
  show([] { return AnyElement(typography::inline_text::KbdCombo("secondary-shift-s")); });
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"Ctrl", "+", "Shift", "+", "S"}));
  theme::Theme::global_mut(cx.app()).style = 0;
  show([] { return AnyElement(typography::inline_text::KbdCombo("secondary-shift-s")); });
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"⇧", "⌘", "S"}));
  // A space in the string separates two key strokes, so this makes one group with two caps and a
  // second group with one.
  show([] { return AnyElement(typography::inline_text::KbdCombo("secondary-k escape")); });
  EXPECT_EQ(painted_texts(), (std::vector<std::string>{"⌘", "K", "⎋"}));
  // Two groups, half a rem apart: the gap between the K cap and the escape cap.
  auto lines = painted<orv_gui::TextLinePrim>();
  // ASSERT stops the test here, because the next check indexes up to lines[2].
  ASSERT_EQ(lines.size(), 3u);
  // From the right edge of the K's text to the left edge of the escape symbol's. Half a rem is 8
  // px at 16 px per rem, and the text sits inside its cap, so the distance must exceed 8 rather
  // than equal it.
  EXPECT_GT(lines[2]->origin.x - (lines[1]->origin.x + lines[1]->bounds().size.width), 8.0f);
}

struct LatexTest : testing::ControlsWindow {
  // Runs the foreground until no background work is left, then draws the result. The limit of 200
  // rounds keeps a load that never ends from hanging the test; the checks after it fail instead.
  void loaded() {
    for (int i = 0; i < 200 && cx.background_in_flight() > 0; ++i) cx.drain_until_idle();
    draw_now();
  }
};

TEST_F(LatexTest, TheFirstFrameHoldsTheLinesHeightAndALaterOneShowsTheFormula) {
  // Sets the content directly instead of calling show(), which also drains the queues and could
  // let the typesetting finish before the first frame is looked at.
  content = [] { return AnyElement(typography::math::Latex("f", "\\frac{a}{b}").size(4)); };
  window->refresh();
  window->draw();
  ASSERT_NE(frame().find("latex-loading"), nullptr) << "the frame never waits for the typesetting";
  // Size step 4 is 16 px, and the placeholder already has that height before the formula is known.
  EXPECT_FLOAT_EQ(record("latex-loading").bounds.size.height, 16);
  loaded();
  ASSERT_NE(frame().find("formula"), nullptr);
  EXPECT_GT(record("formula").bounds.size.width, 0);
  EXPECT_EQ(painted<orv_gui::ImagePrim>().size(), 1u);
}

TEST_F(LatexTest, AFormulaThatCannotBeSetShowsTheMessageInDangerAndItsSource) {
  show([] { return AnyElement(typography::math::Latex("f", "\\nosuchcommand{x}")); });
  loaded();
  ASSERT_NE(frame().find("latex-error"), nullptr);
  const theme::Theme& t = theme::Theme::global(cx.app());
  EXPECT_EQ(record("latex-error").text_color, theme::to_gui(t.colors.palette.danger));
  // Looks only for " at " in the message, so the rest of the wording may change without breaking
  // this test.
  EXPECT_NE(record("latex-error").text.value_or("").find(" at "), std::string::npos) << record("latex-error").text.value_or("");
  // The source is shown exactly as given, in the code font, below the check of the message.
  EXPECT_EQ(record("latex-source").text.value_or(""), "\\nosuchcommand{x}");
  EXPECT_EQ(record("latex-source").font_family.value_or(""), t.code_font);
}

// Two counters are read here: live() is the number of renderings that exist now, loads() the
// number ever started. Comparing both tells a shared or dropped rendering from one that was made
// again.
TEST_F(LatexTest, SizesAndModesMakeRenderingsThatGoWhenNoElementShowsThem) {
  auto both = [] {
    return AnyElement(orv_gui::div()
                          .child(typography::math::Latex("a", "x^2").size(4))
                          .child(typography::math::Latex("b", "x^2").size(5))
                          .child(typography::math::Latex("c", "x^2").size(5)));
  };
  show(both);
  loaded();
  const orv_gui::AssetCache& cache = orv_gui::asset_cache(cx.app());
  EXPECT_EQ(cache.live<typography::math::TypesetLoader>(), 2u) << "16 px and 20 px; the two at 20 px share one";
  const float light_loads = float(cache.loads<typography::math::TypesetLoader>());
  // The text colour is part of a rendering's key, so changing the mode gives both sizes a new key:
  // two more loads, while the live count returns to two once the light ones are let go.
  theme::Theme::set_mode(cx.app(), theme::Mode::Dark);
  show(both);
  loaded();
  EXPECT_EQ(float(cache.loads<typography::math::TypesetLoader>()), light_loads + 2) << "a new colour renders again";
  EXPECT_EQ(cache.live<typography::math::TypesetLoader>(), 2u) << "the light renderings went with their frame";
  // With no formula in the frame nothing holds the two dark renderings, so the live count must
  // fall to zero.
  content = [] { return AnyElement(orv_gui::div()); };
  draw_now();
  EXPECT_EQ(cache.live<typography::math::TypesetLoader>(), 0u);
}

// The content reads shown by reference, so changing the number and drawing again is enough to add
// or remove elements.
TEST_F(LatexTest, EveryElementShowingARenderingHoldsItUntilItsLastFrame) {
  int shown = 3;
  show([&] {
    orv_gui::Div col = orv_gui::div();
    // Each element needs its own id, made here from "m" and the index. The column is moved into
    // child() and built anew from the result on each round.
    for (int i = 0; i < shown; ++i) col = orv_gui::Div(std::move(col).child(typography::math::Latex(orv_gui::ElementId("m", i), "y")));
    return AnyElement(std::move(col));
  });
  loaded();
  const theme::Theme& t = theme::Theme::global(cx.app());
  // This must be the very key the elements build for themselves: the same source, size 16 for a
  // Latex without a size call, and the theme's current text colour. With a differing input the
  // counts below would be 0.
  const std::string key = typography::math::formula_held_key(
      typography::math::formula_key(std::make_shared<const std::string>("y"), false, 16, 1, t.colors.palette.fg));
  // Three holders under one key: the elements share a single rendering, but each counts for
  // itself.
  EXPECT_EQ(primitives::held::Held::count(cx.app(), key), 3u);
  EXPECT_TRUE(primitives::held::Held::has_loaded(cx.app(), key));
  shown = 1;
  draw_now();
  EXPECT_EQ(primitives::held::Held::count(cx.app(), key), 1u);
  shown = 0;
  draw_now();
  EXPECT_EQ(primitives::held::Held::count(cx.app(), key), 0u);
}

TEST_F(DisplayTest, AnEllipsisFitsItsLineToTheRoomItGets) {
  // Draws the text in a box of the given width and returns its painted lines. The pointers lead
  // into the frame just drawn, so a result has to be read before the next call draws another.
  auto in_box = [&](float width, orv_gui::TextAlign align) {
    // Captures by value, because the window keeps this closure as its content after in_box has
    // returned.
    show([=] {
      return AnyElement(orv_gui::div()
                            .with_style([&](orv_gui::StyleRefinement& s) {
                              s.width = orv_gui::px(width);
                              // A column stretches the line's block to the whole room.
                              s.flex_direction = orv_gui::FlexDirection::Column;
                              s.text.font_family = std::string("DejaVu Sans");
                              s.text.font_size = orv_gui::px(13);
                              s.text.align = align;
                            })
                            .child(typography::fit::Ellipsis("A rather long file name.md")));
    });
    return painted<orv_gui::TextLinePrim>();
  };
  auto lines = in_box(90, orv_gui::TextAlign::Left);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::string(lines[0]->text()).ends_with("…")) << lines[0]->text();
  // Half a pixel of slack for rounding in the shaped width.
  EXPECT_LE(lines[0]->bounds().size.width, 90.5f);
  lines = in_box(400, orv_gui::TextAlign::Right);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->text(), "A rather long file name.md") << "room enough: the whole text, no ellipsis";
  // The page has 8 px of padding on the left, so the box ends at 8 + 400 = 408, and the line's
  // right edge must lie there within a pixel.
  EXPECT_NEAR(lines[0]->origin.x + lines[0]->bounds().size.width, 8 + 400, 1.0f) << "right-aligned";
  EXPECT_TRUE(in_box(4, orv_gui::TextAlign::Left).empty()) << "narrower than the ellipsis: nothing";
}

}  // namespace
}  // namespace orv_tavu_component
