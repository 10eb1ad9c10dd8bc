// Text inside formulas: quotes and dashes typed as TeX writes them become the typographic
// characters, as TeX's text fonts join them; typewriter text and math keep what was typed. Text
// is set in the text faces its commands choose, with their ligatures.
#include <orv_texmath/texmath.hpp>

#include "ink.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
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

namespace {

// Which embedded text face draws each glyph of a formula: family, bold, italic.
struct TextFaceCase {
  std::string tex;
  std::vector<std::tuple<int, bool, bool>> faces;  // one a glyph, in drawing order
};

TEST(TextMode, TextCommandsChooseTextFacesAndJoinLigatures) {
  const std::vector<TextFaceCase> cases = {
      // Text italic, not math italic letters, and "fi" as the face's one ligature glyph.
      {"\\textit{ab1 fi}", {{0, false, true}, {0, false, true}, {0, false, true}, {0, false, true}}},
      {"\\text{fi}", {{0, false, false}}},
      // A group between the letters keeps them apart.
      {"\\text{f{}i}", {{0, false, false}, {0, false, false}}},
      // Typewriter text has no ligatures.
      {"\\texttt{fi}", {{2, false, false}, {2, false, false}}},
      // Series and shape change inside a family, and add up.
      {"\\textsf{A \\textbf{B} \\textit{C}}", {{1, false, false}, {1, true, false}, {1, false, true}}},
      {"\\textbf{\\textit{xy}}", {{0, true, true}, {0, true, true}}},
      {"\\textit{a\\emph{b}}", {{0, false, true}, {0, false, false}}},
      {"\\textbf{a\\textnormal{b}\\textmd{c}}", {{0, true, false}, {0, false, false}, {0, false, false}}},
      {"\\text{a {\\bf b} {\\it c}}", {{0, false, false}, {0, true, false}, {0, false, true}}},
      {"\\textbf{$\\text{x}$}", {{0, true, false}}},
  };
  for (const auto& c : cases) {
    auto box = ink::lay(c.tex, false);
    ASSERT_TRUE(box) << c.tex;
    std::vector<std::tuple<int, bool, bool>> got;
    for (const auto& p : box->pieces) {
      ASSERT_EQ(p.kind, orv_texmath::Piece::Glyph) << c.tex;
      bool found = false;
      for (int family = 0; family < 3 && !found; ++family)
        for (int f = 0; f < 4 && !found; ++f)
          if (p.face == &orv_texmath::text_face(family, f & 2, f & 1)) {
            got.emplace_back(family, (f & 2) != 0, (f & 1) != 0);
            found = true;
          }
      if (!found) got.emplace_back(-1, false, false);  // a math or installed face
    }
    EXPECT_EQ(got, c.faces) << c.tex;
  }
}

}  // namespace
