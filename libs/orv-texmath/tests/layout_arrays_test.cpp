// Rows of arrays and of the aligned environments: a row is as tall as its struts or its tallest
// cell, and cells that outgrow the struts keep the row gap (at least TeX's line skip) from the
// next row's. The numbered displays number their lines.
#include "ink.hpp"

#include <orv_texmath/texmath.hpp>

#include <string>
#include <vector>

namespace {

struct Rows {
  std::string begin, end;
  double gap;  // the least room between two rows' ink, in ems
};

TEST(ArrayRows, TallCellsStayClearOfTheNextRow) {
  const std::vector<Rows> environments = {
      {"\\begin{array}{cc}", "\\end{array}", 0.1},
      {"\\begin{matrix}", "\\end{matrix}", 0.1},
      {"\\begin{smallmatrix}", "\\end{smallmatrix}", 0.07},  // the line skip in script size
      {"\\begin{aligned}", "\\end{aligned}", 0.3},
      {"\\begin{gathered}", "\\end{gathered}", 0.3},
  };
  const char* rows[] = {"\\xrightarrow[ab]{ABC} & x", "\\sum_{i=1}^n & \\frac12", "\\frac{\\frac12}{\\frac34} & y",
                        "\\int_0^1 & \\big|", "x & \\sqrt{\\frac{a}{b}}"};
  for (const auto& env : environments)
    for (const char* row : rows) {
      // Two equal rows: the first half of the pieces is the upper one.
      const std::string tex = env.begin + row + "\\\\" + row + env.end;
      auto box = ink::lay(tex, true);
      ASSERT_TRUE(box) << tex;
      const std::size_t half = box->pieces.size() / 2;
      const auto upper = ink::of(*box, 0, half), lower = ink::of(*box, half, box->pieces.size());
      EXPECT_GE(lower.top - upper.bottom, env.gap - 1e-9) << tex;
    }
}

// Rows whose cells fit their struts keep the struts' pitch, and \\[..] adds exactly its length.
TEST(ArrayRows, ShortRowsKeepTheStrutPitch) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"\\begin{array}{c}x\\\\x\\end{array}", 2.4},
      {"\\begin{array}{c}x\\\\[1em]x\\end{array}", 3.4},
      {"\\begin{matrix}a&b\\\\c&d\\\\e&f\\end{matrix}", 3.6},
      {"\\begin{aligned}x&=1\\\\y&=2\\end{aligned}", 2.7},
  };
  for (const auto& [tex, total] : cases) {
    auto box = ink::lay(tex, true);
    ASSERT_TRUE(box) << tex;
    EXPECT_NEAR(box->h + box->d, total, 1e-9) << tex;
  }
}

}  // namespace

namespace {

// A display's lines are numbered (1), (2), ... unless starred, \nonumber'd or \tag'ged: each case
// draws exactly as the same display with those tags written out.
TEST(EquationNumbers, NumberedEnvironmentsDrawTheirNumbers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\begin{equation}E=mc^2\\end{equation}", "\\begin{equation}E=mc^2\\tag{1}\\end{equation}"},
      {"\\begin{align}a&=b\\\\c&=d\\end{align}", "\\begin{align}a&=b\\tag{1}\\\\c&=d\\tag{2}\\end{align}"},
      {"\\begin{gather}a\\\\b\\\\\\end{gather}", "\\begin{gather}a\\tag{1}\\\\b\\tag{2}\\\\\\end{gather}"},
      {"\\begin{align}a\\nonumber\\\\b\\notag\\\\c\\end{align}", "\\begin{align}a\\notag\\\\b\\notag\\\\c\\tag{1}\\end{align}"},
      {"\\begin{gather}a\\tag{x}\\\\b\\end{gather}", "\\begin{gather}a\\tag{x}\\\\b\\tag{1}\\end{gather}"},
      {"\\begin{equation}\\begin{split}a&=b\\\\&=c\\end{split}\\end{equation}",
       "\\begin{equation}\\begin{split}a&=b\\\\&=c\\end{split}\\tag{1}\\end{equation}"},
      {"\\begin{multline}a\\\\b\\end{multline}", "\\begin{multline}a\\notag\\\\b\\tag{1}\\end{multline}"},
      // Starred forms number nothing.
      {"\\begin{equation*}x\\end{equation*}", "\\begin{equation}x\\notag\\end{equation}"},
      {"\\begin{align*}a\\\\b\\end{align*}", "\\begin{align}a\\notag\\\\b\\notag\\end{align}"},
      {"\\begin{gather*}a\\\\b\\end{gather*}", "\\begin{gather}a\\notag\\\\b\\notag\\end{gather}"},
  };
  orv_texmath::Settings display;
  display.display = true;
  for (const auto& [tex, as] : cases) {
    auto got = orv_texmath::typeset(tex, display);
    auto want = orv_texmath::typeset(as, display);
    ASSERT_TRUE(got) << tex << ": " << got.error().message;
    ASSERT_TRUE(want) << as << ": " << want.error().message;
    EXPECT_EQ(got->svg, want->svg) << tex;
  }
  // And the number is drawn: a numbered line is wider than the starred one.
  auto numbered = orv_texmath::typeset("\\begin{align}a\\end{align}", display);
  auto starred = orv_texmath::typeset("\\begin{align*}a\\end{align*}", display);
  ASSERT_TRUE(numbered && starred);
  EXPECT_GT(numbered->width, starred->width + 1.5);
}

}  // namespace
