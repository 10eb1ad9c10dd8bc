// Finding a query in a text: literal and pattern queries, case, whole words, line anchors over
// every kind of line end, empty matches, Chinese and emoji, and patterns that do not compile.
#include <orv_tavu_component/documents/document/find.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_tavu_component::documents::document {
namespace {

// Runs queries over short texts and compares the byte ranges found, start included and end
// excluded. A query that cannot be compiled or matched gives an error with a message instead of
// ranges. The last test checks the line number of a byte, which counts line feeds alone.
struct MatchCase {
  std::string name;
  std::string text;
  std::string query;
  FindChoice choice;
  std::vector<FoundRange> found;
};

// The flags are positional: match case, whole words, pattern.
constexpr FindChoice kPlain{};
constexpr FindChoice kCase{true, false, false};
constexpr FindChoice kWord{false, true, false};
constexpr FindChoice kRegex{false, false, true};
constexpr FindChoice kRegexWord{false, true, true};

TEST(FindMatches, Table) {
  // Ranges are in bytes: "ärger" is 6 long because ä takes two. Whole words must apply to the
  // alternation as a group, or the dog in hotdog would match. In "a\r\nb" the end of the line is
  // at 1, before the carriage return, and not between the two. After an empty match the search
  // moves on by a whole character, from 0 to 3 past 中.
  const std::vector<MatchCase> cases = {
      {"an empty query", "abc", "", kPlain, {}},
      {"pattern characters stand for themselves", "a.b a+b (a)", "a+b", kPlain, {{4, 7}}},
      {"a dot is no wildcard", "axb a.b", ".", kPlain, {{5, 6}}},
      {"a backslash and E", "a\\Eb", "\\E", kPlain, {{1, 3}}},
      {"brackets and a dollar", "[x] $5", "[x] $", kPlain, {{0, 5}}},
      {"case is ignored", "Cat cat CAT", "cat", kPlain, {{0, 3}, {4, 7}, {8, 11}}},
      {"match case", "Cat cat CAT", "cat", kCase, {{4, 7}}},
      {"case beyond ASCII", "Ärger ärger", "ärger", kPlain, {{0, 6}, {7, 13}}},
      {"whole words", "cat catalog cat", "cat", kWord, {{0, 3}, {12, 15}}},
      {"whole words end at letters beyond ASCII", "café cafés", "café", kWord, {{0, 5}}},
      {"a whole-word pattern wraps the alternation", "cat dog hotdog", "cat|dog", kRegexWord, {{0, 3}, {4, 7}}},
      {"a pattern", "a1 b22", "\\d+", kRegex, {{1, 2}, {4, 6}}},
      {"matches do not overlap", "aaaa", "aa", kPlain, {{0, 2}, {2, 4}}},
      {"line starts", "one\ntwo\nthree", "^t", kRegex, {{4, 5}, {8, 9}}},
      {"line starts after CR", "one\rtwo", "^t", kRegex, {{4, 5}}},
      {"line ends before CR LF", "a\r\nb", "$", kRegex, {{1, 1}, {4, 4}}},
      {"empty matches step a character on", "aaa", "a*", kRegex, {{0, 3}, {3, 3}}},
      {"empty matches between wide characters", "中😀", "(?=.)", kRegex, {{0, 0}, {3, 3}}},
      {"chinese", "中文 中文字", "中文", kPlain, {{0, 6}, {7, 13}}},
      {"emoji", "a😀b😀", "😀", kPlain, {{1, 5}, {6, 10}}},
      {"a query across a line break", "one\ntwo", "e\nt", kPlain, {{2, 5}}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = find_matches(c.text, c.query, c.choice);
    // Must hold before the result is dereferenced below.
    ASSERT_TRUE(found.has_value()) << found.error().text();
    EXPECT_EQ(*found, c.found);
  }
}

TEST(FindMatches, PatternsThatDoNotCompileAnswerWhy) {
  // An unclosed group, a repeat whose bounds are reversed, and a character range that runs
  // backwards.
  for (std::string query : {"(", "a{2,1}", "[z-a]"}) {
    SCOPED_TRACE(query);
    auto found = find_matches("abc", query, kRegex);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().kind(), orv::ErrorKind::InvalidInput);
    EXPECT_FALSE(found.error().text().empty());
    // The same text found literally is no pattern at all.
    EXPECT_TRUE(find_matches("abc", query, kPlain).has_value());
  }
  EXPECT_EQ(find_matches("abc", "(", kRegex).error().text(), "missing closing parenthesis");
}

TEST(FindMatches, APatternThatGivesUpAnswersWhy) {
  // Nested repeats over a long run without a match backtrack past the library's limit.
  std::string text = std::string(40, 'a') + "!";
  // The "!" keeps $ from matching, so the ways of splitting 40 letters between the two repeats are
  // tried in turn, and they double with each letter.
  auto found = find_matches(text, "(a+)+$", kRegex);
  // Giving up must be an error, since an empty list would claim that there is no match.
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().text(), "match limit exceeded");
}

TEST(LineOf, CountsLineFeedsBefore) {
  const std::string text = "a\r\nb\rc\nd";
  const std::vector<std::pair<size_t, uint64_t>> cases = {{0, 0}, {2, 0}, {3, 1}, {6, 1}, {7, 2}, {8, 2}, {99, 2}};
  for (auto [byte, line] : cases) EXPECT_EQ(line_of(text, byte), line) << byte;
}

}  // namespace
}  // namespace orv_tavu_component::documents::document
