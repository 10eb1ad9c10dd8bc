// Break chances in the PDF's page: zero-width spaces go inside long runs of text only, every few
// characters of them, and never into a tag, an entity, a character's bytes or a picture.
#include <orv_zivu/output/breaks.hpp>

#include <gtest/gtest.h>

#include <string>

namespace orv_zivu::output {
namespace {

// U+200B in UTF-8: one character, three bytes.
const std::string kZw = "\xE2\x80\x8B";

std::string run_of(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(BreakLongRuns, PutsBreakChancesOnlyIntoLongRuns) {
  // The counts written out below, such as 20 + 4 letters before a break, hold only while kRunPiece
  // is 24.
  const std::string a24 = std::string(kRunPiece, 'a');
  // A break goes after each full piece that has more text behind it. With tags ignored, 20 a's and
  // 30 b's are one run of 50, broken after 24 and 48 characters, which leaves "bb". Two blocks of
  // 30 stay whole, though 60 together would be cut. An entity or a two-byte é counts as one
  // character, so 24 of each get a single break between them.
  struct Case {
    const char* name;
    std::string html, want;
  } cases[] = {
      {"short words stay", "<p>" + std::string(kLongRun, 'a') + " b</p>", "<p>" + std::string(kLongRun, 'a') + " b</p>"},
      {"a long run is cut into pieces", "<p>" + run_of(a24, 3) + "a</p>",
       "<p>" + a24 + kZw + a24 + kZw + a24 + kZw + "a</p>"},
      {"inline tags belong to the run", "<p>" + std::string(20, 'a') + "<strong>" + std::string(30, 'b') + "</strong></p>",
       "<p>" + std::string(20, 'a') + "<strong>bbbb" + kZw + std::string(24, 'b') + kZw + "bb</strong></p>"},
      {"blocks end the run", "<p>" + std::string(30, 'a') + "</p><p>" + std::string(30, 'b') + "</p>",
       "<p>" + std::string(30, 'a') + "</p><p>" + std::string(30, 'b') + "</p>"},
      {"a line break ends the run", std::string(30, 'a') + "<br>" + std::string(30, 'b'),
       std::string(30, 'a') + "<br>" + std::string(30, 'b')},
      {"entities and characters stay whole", run_of("&amp;", 24) + run_of("é", 24),
       run_of("&amp;", 24) + kZw + run_of("é", 24)},
      {"a break chance already there counts", std::string(30, 'a') + kZw + std::string(30, 'b'),
       std::string(30, 'a') + kZw + std::string(30, 'b')},
      {"addresses and pictures are kept",
       "<a href=\"" + std::string(100, 'u') + "\">x</a><svg viewBox=\"0 0 1 1\"><path d=\"" + std::string(100, 'M') +
           "\"/><svg><text>" + std::string(100, 't') + "</text></svg></svg>",
       "<a href=\"" + std::string(100, 'u') + "\">x</a><svg viewBox=\"0 0 1 1\"><path d=\"" + std::string(100, 'M') +
           "\"/><svg><text>" + std::string(100, 't') + "</text></svg></svg>"},
  };
  for (const Case& c : cases) EXPECT_EQ(break_long_runs(c.html), c.want) << c.name;
}

// Only zero-width spaces are added, however long the run.
TEST(BreakLongRuns, AMegabyteRunKeepsEveryCharacter) {
  const std::string word(1u << 20, 'x');
  const std::string broken = break_long_runs("<p>" + word + "</p>");
  std::string back;
  // The input has no zero-width space of its own, so each one skipped here was added.
  for (size_t at = 0; at < broken.size();) {
    if (broken.compare(at, kZw.size(), kZw) == 0) {
      at += kZw.size();
      continue;
    }
    back += broken[at++];
  }
  // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both megabyte strings.
  EXPECT_TRUE(back == "<p>" + word + "</p>");
  // The 1 is taken off because no break follows the last character, even when the run is an exact
  // multiple of the piece. Here 1048575 / 24 gives 43690 breaks of three bytes each.
  EXPECT_EQ(broken.size() - back.size(), kZw.size() * ((word.size() - 1) / kRunPiece));
}

}  // namespace
}  // namespace orv_zivu::output
