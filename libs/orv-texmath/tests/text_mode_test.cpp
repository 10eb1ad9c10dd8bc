// Text inside formulas: quotes and dashes typed as TeX writes them become the typographic
// characters, as TeX's text fonts join them; typewriter text and math keep what was typed.
#include <orv_texmath/texmath.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextMode, QuotesAndDashesJoinAsInTeX) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\text{``a'' -- b --- c}", "\\text{\u201Ca\u201D \u2013 b \u2014 c}"},
      {"\\text{`a' don't}", "\\text{\u2018a\u2019 don\u2019t}"},
      {"\\text{----}", "\\text{\u2014-}"},
      {"\\text{'''}", "\\text{\u201D\u2019}"},
      {"\\textbf{1--2}", "\\textbf{1\u20132}"},
      {"\\mbox{a--b}", "\\mbox{a\u2013b}"},
      // A group between the characters keeps them apart, as it stops TeX's ligatures.
      {"\\text{-{}-}", "\\text{-}\\text{-}"},
      {"\\text{`{}`}", "\\text{\u2018\u2018}"},
      // Typewriter text shows what was typed.
      {"\\texttt{--``}", "\\texttt{-}\\texttt{-}\\texttt{`}\\texttt{`}"},
      // Math in text is math again.
      {"\\text{$x--y$}", "{x--y}"},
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
}

}  // namespace
