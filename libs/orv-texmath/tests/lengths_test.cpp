// Lengths in math units: mu is 1/18 em wherever a length stands, in a rule as in a kern.
#include <orv_texmath/texmath.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Lengths, MuIsAnEighteenthOfAnEmEverywhere) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\rule{18mu}{9mu}", "\\rule{1em}{0.5em}"},
      {"x\\rule[-9mu]{36mu}{18mu}", "x\\rule[-0.5em]{2em}{1em}"},
      {"a\\mkern18mu b", "a\\kern1em b"},
      {"a\\kern-9mu b", "a\\kern-0.5em b"},
      {"a\\mskip{27mu}b", "a\\hskip{1.5em}b"},
      {"\\genfrac{}{}{1.8mu}{}{a}{b}", "\\genfrac{}{}{0.1em}{}{a}{b}"},
      {"\\overbracket[1.8mu][9mu]{a+b}", "\\overbracket[0.1em][0.5em]{a+b}"},
  };
  orv_texmath::Settings display;
  display.display = true;
  for (const auto& [tex, as] : cases) {
    auto got = orv_texmath::typeset(tex, display);
    auto want = orv_texmath::typeset(as, display);
    ASSERT_TRUE(got && want) << tex;
    EXPECT_EQ(got->svg, want->svg) << tex;
    EXPECT_DOUBLE_EQ(got->width, want->width) << tex;
  }
}

}  // namespace
