// Formula keys, SVG re-rooting and read-back, and the formula load without the framework.
#include <orv_tavu_component/typography/math.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv_tavu_component::typography::math;
using orv_tavu_component::theme::Hsla;

// A new string is allocated on each call, so keys built from equal text hold different pointers.
// The equality checks below therefore pass only if keys compare and hash the text itself.
std::shared_ptr<const std::string> tex(const char* s) { return std::make_shared<const std::string>(s); }

TEST(FormulaKey, RoundsSizesAndScalesToHundredthsHalfAwayFromZero) {
  struct Case {
    float size, scale;
    std::uint32_t want_size, want_scale;
  };
  // Scales 0.125 and 0.375 are exact in binary, so they give true ties: 12.5 becomes 13 and 37.5
  // becomes 38. Rounding half to even would give 12 for the first. 20.004 gives 2000.4 and drops
  // to 2000.
  const std::vector<Case> cases = {
      {16.0f, 1.0f, 1600, 100}, {12.5f, 1.25f, 1250, 125}, {20.004f, 2.0f, 2000, 200},
      {16.0f, 0.125f, 1600, 13}, {16.0f, 0.375f, 1600, 38}, {0.0f, 0.0f, 0, 0},
  };
  for (const auto& c : cases) {
    const FormulaKey k = formula_key(tex("x"), false, c.size, c.scale, Hsla{0, 0, 0, 1});
    EXPECT_EQ(k.size, c.want_size) << c.size;
    EXPECT_EQ(k.scale, c.want_scale) << c.scale;
  }
}

TEST(FormulaKey, PacksTheColourCutTowardZero) {
  struct Case {
    Hsla fg;
    std::uint32_t want;
  };
  // Half lightness is 127.5 of 255 and must become 0x7F, where rounding would give 0x80. The
  // half-transparent red shows the byte order: red on top, alpha lowest.
  const std::vector<Case> cases = {
      {{0, 0, 0, 1}, 0x000000FF}, {{0, 0, 1, 1}, 0xFFFFFFFF},
      {{0, 0, 0.5f, 1}, 0x7F7F7FFF}, {{0, 1, 0.5f, 0.5f}, 0xFF00007F},
  };
  for (const auto& c : cases) EXPECT_EQ(formula_key(tex("x"), true, 16, 1, c.fg).color, c.want);
}

TEST(FormulaKey, EqualKeysShareOneRendering) {
  const FormulaKey a = formula_key(tex("x^2"), false, 16, 1, Hsla{});
  // 16.0001 times 100 is 1600.01, which rounds to the same 1600 as size 16, so a tiny size
  // difference does not split the key.
  const FormulaKey b = formula_key(tex("x^2"), false, 16.0001f, 1, Hsla{});
  EXPECT_EQ(a, b);
  EXPECT_EQ(FormulaKeyHash()(a), FormulaKeyHash()(b));
  // Each key from here on changes one input of a: size, flag, colour, then text. Hashes are not
  // compared, since unequal keys may collide.
  EXPECT_FALSE(a == formula_key(tex("x^2"), false, 20, 1, Hsla{}));
  EXPECT_FALSE(a == formula_key(tex("x^2"), true, 16, 1, Hsla{}));
  EXPECT_FALSE(a == formula_key(tex("x^2"), false, 16, 1, Hsla{0, 0, 1, 1}));
  EXPECT_FALSE(a == formula_key(tex("x^3"), false, 16, 1, Hsla{}));
}

TEST(WrapSvg, ReRootsTheContentWithTheViewBox) {
  // The old width 3 and height 4 must vanish with the old tag, and the view box supplies the new
  // ones. Fractions are written without trailing zeros.
  auto r = wrap_svg("<svg width=\"3\" height=\"4\"><rect x=\"0\"/></svg>", ViewBox{0, -1.5, 12.25, 20});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 -1.5 12.25 20\" width=\"12.25\" "
                "height=\"20\"><rect x=\"0\"/></svg>");
  auto no_tag = wrap_svg("no svg here", ViewBox{});
  ASSERT_FALSE(no_tag);
  EXPECT_EQ(no_tag.error().message, "the formula engine wrote no svg tag");
  auto open = wrap_svg("<svg><rect/>", ViewBox{});
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().message, "the formula engine left the svg open");
}

TEST(FormulaSvg, ViewBoxCoversTheDrawingAndTheFormulaBox) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ViewBox drawn;
    ViewBox want;
  };
  // The wanted box is the union of both boxes. In the second row the left edge is min(0, -2) = -2
  // and the right edge max(10, -2 + 5) = 10, so the width is 12; vertically -3 to 8 gives 11.
  const std::vector<Case> cases = {
      {{1, 1, 5, 5}, {0, 0, 10, 8}},       // inside: the formula box
      {{-2, -3, 5, 5}, {-2, -3, 12, 11}},  // negative top and left are kept
      {{0, 0, 14, 9}, {0, 0, 14, 9}},      // sticking out right and below
      {{nan, nan, nan, nan}, {0, 0, 10, 8}},
  };
  for (const auto& c : cases) {
    // This measurer ignores the svg it is handed and returns the case's box, so the test covers
    // the union alone.
    auto r = formula_svg("<svg><path d=\"M0 0\"/></svg>", 10, 8,
                         [&](std::string_view) -> FormulaOutcome<ViewBox> { return c.drawn; });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->box.x, c.want.x);
    EXPECT_EQ(r->box.y, c.want.y);
    EXPECT_EQ(r->box.w, c.want.w);
    EXPECT_EQ(r->box.h, c.want.h);
  }
  auto bad = formula_svg("<svg></svg>", 1, 1, [](std::string_view) -> FormulaOutcome<ViewBox> {
    return tl::unexpected(FormulaFailure{"unreadable svg", std::nullopt});
  });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "unreadable svg");
}

TEST(Typesetter, LoadKeepsInkAboveTheFormulaBox) {
  // A smashed radical reports no height, yet its sign and rule are drawn above the baseline.
  auto smashed = Typesetter::load(formula_key(tex("\\smash{\\sqrt{x}}"), false, 20, 1, Hsla{}));
  auto plain = Typesetter::load(formula_key(tex("\\sqrt{x}"), false, 20, 1, Hsla{}));
  ASSERT_TRUE(smashed && plain);
  EXPECT_NE(smashed->svg.find("viewBox=\"0 -"), std::string::npos) << smashed->svg.substr(0, 140);
  EXPECT_NEAR(smashed->height, plain->height, 1.0);  // the plain box adds the extra ascender
  EXPECT_GT(plain->width, 0);
  EXPECT_EQ(plain->svg.find("viewBox=\"0 0 "), 0u + plain->svg.find("viewBox"));
}

TEST(Typesetter, FailureTextNamesThePosition) {
  // Positions count from zero: a, space, plus and space take 0 to 3, so the backslash stands at 4.
  auto r = Typesetter::load(formula_key(tex("a + \\foo"), true, 16, 1, Hsla{}));
  ASSERT_FALSE(r);
  EXPECT_EQ(failure_text(r.error()), "unknown command \\foo at 4");
  EXPECT_EQ(failure_text(FormulaFailure{"the formula engine left the svg open", std::nullopt}),
            "the formula engine left the svg open");
}

}  // namespace
