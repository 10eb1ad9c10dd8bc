// Commands whose drawing depends on where they stand: \dots by what follows, lengths by their
// unit, \vcenter by the axis, operator names by being words, lines broken inside braces, and the
// column pairs of alignedat; \mathscr by a face of its own.
#include "ink.hpp"

#include <orv_texmath/texmath.hpp>

#include <string>
#include <vector>

namespace {

orv_texmath::Settings commands_display() {
  orv_texmath::Settings s;
  s.display = true;
  return s;
}

TEST(Commands, DrawAsTheirEquivalents) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // \dots looks at what follows it, as amsmath does.
      {"a_1+\\dots+a_n", "a_1+\\cdots+a_n"},
      {"a\\dots=b", "a\\cdots=b"},
      {"\\dots\\int f", "\\cdots\\int f"},
      {"a\\dots\\times b", "a\\cdots\\times b"},
      {"a_1,\\dots,a_n", "a_1,\\ldots,a_n"},
      {"x\\dots", "x\\ldots"},
      {"(\\dots)", "(\\ldots)"},
      // "*" binds as a binary operator, and a symbol typed as itself as its command does.
      {"a*b", "a\\ast b"},
      {"a \u00D7 b \u2192 c", "a \\times b \\to c"},
      {"A \u2AC5 B \u2A74 C", "A \\subseteqq B \\mathrel{\u2A74} C"},
      // Math in text opened by \( as by $.
      {"\\text{a \\(x^2\\) b}", "\\text{a $x^2$ b}"},
      // \verb takes a space as its delimiter too.
      {"\\verb x y", "\\verb|x|y"},
  };
  for (const auto& [tex, as] : cases) {
    auto got = orv_texmath::typeset(tex, commands_display());
    auto want = orv_texmath::typeset(as, commands_display());
    ASSERT_TRUE(got) << tex << ": " << got.error().message;
    ASSERT_TRUE(want) << as << ": " << want.error().message;
    EXPECT_EQ(got->svg, want->svg) << tex;
  }
  // Not the same drawing as the other dots.
  EXPECT_NE(orv_texmath::typeset("a\\dots+b", commands_display())->svg,
            orv_texmath::typeset("a\\ldots+b", commands_display())->svg);
  for (const char* tex : {"\\text{\\vdots}", "x+{d+\\\\e}+f", "{a\\newline b}", "\\text{\\(\\frac ab\\)}"})
    EXPECT_TRUE(orv_texmath::typeset(tex, commands_display())) << tex;
}

TEST(Commands, LineBreaksInsideBracesBreakTheGroup) {
  auto broken = ink::lay("x+{d+\\\\e}+f", true);
  auto flat = ink::lay("x+{d+e}+f", true);
  ASSERT_TRUE(broken && flat);
  EXPECT_GT(broken->h + broken->d, flat->h + flat->d + 0.8) << "two lines are taller than one";
  EXPECT_LT(broken->w, flat->w);
}

TEST(Commands, LengthsKeepTheirUnitsInScripts) {
  const double script = orv_texmath::MathFont::get().constant(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN) / 100;
  struct Width {
    std::string tex;
    double em;
  };
  const std::vector<Width> cases = {
      {"\\kern1cm", 2.845},
      {"\\scriptstyle\\kern1cm", 2.845},
      {"\\scriptstyle\\kern1em", 1.0},
      {"\\scriptstyle\\hspace{2pt}", 0.2},
      {"\\scriptstyle\\quad", 1.0},
      {"\\scriptstyle\\mkern18mu", script},
      {"\\scriptstyle\\,", 3.0 / 18 * script},
      {"\\mkern18mu", 1.0},
  };
  for (const auto& c : cases) {
    auto box = ink::lay(c.tex, false);
    ASSERT_TRUE(box) << c.tex;
    EXPECT_NEAR(box->w, c.em, 1e-3) << c.tex;
  }
}

TEST(Commands, VcenterPutsTheMiddleOnTheAxis) {
  const double axis = orv_texmath::MathFont::get().constant(HB_OT_MATH_CONSTANT_AXIS_HEIGHT);
  for (const char* tex : {"\\vcenter{\\rule{1em}{1em}}", "\\vcenter{\\hbox{$y$}}", "\\vcenter{\\rule{1em}{2em}}"}) {
    auto box = ink::lay(tex, false);
    ASSERT_TRUE(box) << tex;
    EXPECT_NEAR((box->h - box->d) / 2, axis, 1e-6) << tex;
  }
}

TEST(Commands, OperatorNamesKeepTheirHyphens) {
  const auto& mf = orv_texmath::MathFont::get();
  const auto hyphen = mf.glyph('-'), minus = mf.glyph(0x2212), star = mf.glyph('*');
  ASSERT_TRUE(hyphen && minus && star);
  auto box = ink::lay("\\operatorname{Gam-ma*}", false);
  ASSERT_TRUE(box);
  int hyphens = 0, minuses = 0, stars = 0;
  for (const auto& p : box->pieces) {
    hyphens += p.glyph == *hyphen;
    minuses += p.glyph == *minus;
    stars += p.glyph == *star;
  }
  EXPECT_EQ(hyphens, 1);
  EXPECT_EQ(minuses, 0);
  EXPECT_EQ(stars, 1);
}

TEST(Commands, AlignedatSetsItsColumnPairsSideBySide) {
  auto at = ink::lay("\\begin{alignedat}{2}a&=b&c&=d\\end{alignedat}", true);
  auto spread = ink::lay("\\begin{aligned}a&=b&c&=d\\end{aligned}", true);
  ASSERT_TRUE(at && spread);
  // No room between the pairs, where aligned puts some.
  EXPECT_LT(at->w, spread->w - 0.5);
  EXPECT_TRUE(orv_texmath::typeset("\\begin{alignat}{2}a&=b&c&=d\\end{alignat}", commands_display()));
  for (const char* tex : {"\\begin{alignedat}{1}a&=b&c\\end{alignedat}", "\\begin{alignedat}{x}a\\end{alignedat}"}) {
    auto r = orv_texmath::typeset(tex, commands_display());
    EXPECT_FALSE(r) << tex;
  }
}

TEST(Commands, UnderbraceKeepsTheStyleItStandsIn) {
  auto braced = orv_texmath::typeset("\\underbrace{\\frac ab}_c", commands_display());
  auto plain = orv_texmath::typeset("\\frac ab", commands_display());
  auto inline_plain = orv_texmath::typeset("\\frac ab", orv_texmath::Settings{});
  ASSERT_TRUE(braced && plain && inline_plain);
  // The brace hangs below: above the baseline the fraction is as tall as a display's own.
  EXPECT_NEAR(braced->height, plain->height, 1e-6);
  EXPECT_GT(braced->height, inline_plain->height + 0.1);
  // Nor is its argument cramped: a superscript stands as high as without the brace, where the
  // brace above lowers it.
  for (const bool display : {true, false}) {
    auto under = ink::lay("\\underbrace{x^2}", display);
    auto over = ink::lay("\\overbrace{x^2}", display);
    auto bare = ink::lay("x^2", display);
    ASSERT_TRUE(under && over && bare);
    EXPECT_NEAR(under->h, bare->h, 1e-6);
    EXPECT_GT(ink::of(over->pieces[1]).top - ink::of(over->pieces[0]).top,
              ink::of(bare->pieces[1]).top - ink::of(bare->pieces[0]).top + 0.01);
  }
}

}  // namespace

namespace {

TEST(Commands, MathscrHasAScriptFaceOfItsOwn) {
  auto scr = ink::lay("\\mathscr{AL}", false);
  auto cal = ink::lay("\\mathcal{AL}", false);
  ASSERT_TRUE(scr && cal);
  ASSERT_EQ(scr->pieces.size(), 2u);
  for (const auto& p : scr->pieces) EXPECT_EQ(p.face, &orv_texmath::formal_script_face());
  for (const auto& p : cal->pieces) EXPECT_EQ(p.face, &orv_texmath::MathFont::get());
  // Its capitals stand as tall as the math font's script ones.
  EXPECT_NEAR(scr->h, cal->h, 0.12);
  // What the face has no letter for keeps the math font's script.
  EXPECT_TRUE(orv_texmath::typeset("\\mathscr{1}", orv_texmath::Settings{}));
}

}  // namespace
