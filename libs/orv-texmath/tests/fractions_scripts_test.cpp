// Fractions, growing delimiters and scripts by TeX's rules with the font's values: a fraction's
// clearances follow its own style whatever the style inside its parts, delimiters centre on the
// axis, and a superscript and a subscript keep the least gap between them.
#include "ink.hpp"

#include <orv_texmath/font.hpp>

#include <string>
#include <vector>

namespace {

double constant(hb_ot_math_constant_t c) { return orv_texmath::MathFont::get().constant(c); }

struct Fraction {
  std::string tex;
  bool display;  // the fraction's own style
};

TEST(Fractions, ClearancesFollowTheStyleOfTheFraction) {
  const std::vector<Fraction> cases = {
      {"\\frac{a+b}{\\dfrac cd}", false}, {"\\frac{\\dfrac cd}{a+b}", false},
      {"\\frac{\\dfrac ab}{\\dfrac cd}", false}, {"\\dfrac{a+b}{\\tfrac cd}", true},
      {"\\frac{\\textstyle\\frac ab}{\\scriptstyle\\frac cd}", true}, {"\\frac{a}{\\displaystyle\\sum_i^n}", false},
  };
  for (const auto& c : cases) {
    auto box = ink::lay(c.tex, c.display);
    ASSERT_TRUE(box) << c.tex;
    // The fraction's own bar is drawn last; its parts lie above and below its middle.
    const ink::Extent bar = ink::of(box->pieces.back());
    const double middle = (bar.top + bar.bottom) / 2;
    double over = -INFINITY, under = INFINITY;
    for (std::size_t i = 0; i + 1 < box->pieces.size(); ++i) {
      const ink::Extent e = ink::of(box->pieces[i]);
      if (e.bottom < middle) over = std::max(over, e.bottom);
      else under = std::min(under, e.top);
    }
    const double num_gap = constant(c.display ? HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN
                                              : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN);
    const double den_gap = constant(c.display ? HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN
                                              : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN);
    EXPECT_GE(bar.top - over, num_gap - 1e-9) << c.tex;
    EXPECT_GE(under - bar.bottom, den_gap - 1e-9) << c.tex;
  }
}

TEST(Delimiters, GrowingPairsCentreOnTheAxis) {
  const double axis = constant(HB_OT_MATH_CONSTANT_AXIS_HEIGHT);
  for (bool display : {false, true})
    for (const char* tex : {"\\left(\\dfrac ab\\right)", "\\left[\\frac{\\frac ab}{c}\\right]", "\\left(x^{2^{2^2}}\\right)",
                            "\\left\\{\\dfrac{\\dfrac ab}{\\dfrac cd}\\right\\}", "\\left(x_{\\dfrac ab}\\right)"}) {
      auto box = ink::lay(tex, display);
      ASSERT_TRUE(box) << tex;
      // The opening delimiter is drawn first and the closing one last, each one glyph or the
      // parts of one assembly, which share their left edge.
      auto side = [&](double x) {
        ink::Extent e;
        for (const auto& p : box->pieces)
          if (std::abs(p.x - x) < 1e-9) {
            const auto q = ink::of(p);
            e.top = std::min(e.top, q.top);
            e.bottom = std::max(e.bottom, q.bottom);
          }
        return e;
      };
      const auto opening = side(box->pieces.front().x), closing = side(box->pieces.back().x);
      EXPECT_NEAR((opening.top + opening.bottom) / 2, -axis, 0.01) << tex << (display ? " shown" : " inline");
      EXPECT_NEAR((closing.top + closing.bottom) / 2, -axis, 0.01) << tex << (display ? " shown" : " inline");
    }
}

struct Scripted {
  std::string base, sup, sub;
};

TEST(Scripts, TallScriptsKeepTheLeastGapBetweenThem) {
  const double least = constant(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN);
  const std::vector<Scripted> cases = {
      {"a", "\\big|", "\\Big\\uparrow"}, {"x", "\\Big|", "\\bigg|"}, {"x", "\\frac ab", "\\frac cd"},
      {"\\int", "\\sqrt{\\frac ab}", "\\frac{c}{\\frac de}"}, {"(", "\\dfrac ab", "\\dfrac cd"},
      {"{a+b}", "\\left(x\\right)", "\\overbrace{ab}^{c}"},
  };
  for (bool display : {false, true})
    for (const auto& c : cases) {
      const std::string tex = c.base + "^{" + c.sup + "}_{" + c.sub + "}";
      auto base = ink::lay(c.base, display);
      auto with_sup = ink::lay(c.base + "^{" + c.sup + "}", display);
      auto box = ink::lay(tex, display);
      ASSERT_TRUE(base && with_sup && box) << tex;
      // The nucleus is drawn first, then the superscript, then the subscript.
      const std::size_t sup_from = base->pieces.size(), sub_from = with_sup->pieces.size();
      const auto sup = ink::of(*box, sup_from, sub_from), sub = ink::of(*box, sub_from, box->pieces.size());
      EXPECT_GE(sub.top - sup.bottom, least - 1e-9) << tex << (display ? " shown" : " inline");
    }
}

}  // namespace
