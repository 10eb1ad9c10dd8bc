/*
 * Checks a UTF-8 text buffer through four views of the same bytes: lines, line-and-column points,
 * character boundaries, and words or matches. Offsets and ranges count bytes, ranges exclude their
 * end, and lines and columns count from zero. Most tests run a table of small texts through a
 * fresh buffer, with the failing text in the message. The later tests edit a buffer and check what
 * is derived from its text, then confirm that calls with broken preconditions end the process with
 * a message.
 */
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orv_tavu_component::editor::ByteRange;
using orv_tavu_component::editor::char_class;
using orv_tavu_component::editor::CharClass;
using orv_tavu_component::editor::Point;
using orv_tavu_component::editor::TextBuffer;

// Line starts are 0 plus the offset after every line feed, so a text ending in one has a last
// empty line and even the empty text has one line. In the last case the Greek letter takes bytes 0
// and 1 and the line feed byte 2, which puts the second start at 3.
TEST(TextBuffer, LinesOfTextsWithoutAndWithLineBreaks) {
  struct Case {
    std::string text;
    std::vector<std::uint64_t> starts;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {0}, {""}},
      {"a\n", {0, 2}, {"a", ""}},
      {"\n\n", {0, 1, 2}, {"", "", ""}},
      {"ab\r\ncd", {0, 4}, {"ab\r", "cd"}},  // the carriage return stays part of its line
      {"\xCE\xB1\n\xE4\xB8\xAD", {0, 3}, {"\xCE\xB1", "\xE4\xB8\xAD"}},
  };
  for (const Case& c : cases) {
    TextBuffer b(c.text);
    EXPECT_EQ(TextBuffer::line_starts_of(c.text), c.starts) << c.text;
    // This has to be an ASSERT: the loop below indexes c.lines by the buffer's own line count and
    // would read past the vector if the counts differed.
    ASSERT_EQ(b.line_count(), c.lines.size()) << c.text;
    for (std::uint64_t l = 0; l < b.line_count(); ++l) {
      EXPECT_EQ(b.line_text(l), c.lines[l]) << c.text << " line " << l;
      EXPECT_EQ(b.line_end(l) - b.line_start(l), c.lines[l].size());
    }
  }
}

TEST(TextBuffer, LineBreakBelongsToTheLineItEnds) {
  TextBuffer b("ab\r\ncd");
  EXPECT_EQ(b.line_end(0), 3u);
  EXPECT_EQ(b.line_of_offset(3), 0u);
  EXPECT_EQ(b.line_of_offset(4), 1u);
  EXPECT_EQ(b.line_of_offset(6), 1u);
  EXPECT_EQ(b.line_start_at(5), 4u);
}

TEST(TextBuffer, PointsAndOffsets) {
  struct ToPoint {
    std::string text;
    std::uint64_t offset;
    Point point;
  };
  const std::vector<ToPoint> to_point = {
      {"", 0, {0, 0}},
      {"a\n", 1, {0, 1}},
      {"a\n", 2, {1, 0}},
      {"\xCE\xB1\xCE\xB2\xCE\xB3", 4, {0, 2}},  // two-byte letters count one column each
      {"e\xCC\x81x", 3, {0, 2}},                // a combining accent is a column of its own
      {"\tx", 1, {0, 1}},
      {"x\n\xF0\x9F\x98\x80y", 6, {1, 1}},
  };
  for (const ToPoint& c : to_point) EXPECT_EQ(TextBuffer(c.text).offset_to_point(c.offset), c.point) << c.text;

  struct ToOffset {
    std::string text;
    std::uint64_t line, column, offset;
  };
  const std::vector<ToOffset> to_offset = {
      {"", 5, 5, 0},
      {"ab\ncd", 0, 99, 2},  // the column stops at the line's end, never the next line
      {"ab\ncd", 7, 1, 4},   // a line past the end means the last line
      {"\xCE\xB1\xCE\xB2\xCE\xB3", 0, 2, 4},
      {"e\xCC\x81x", 0, 1, 1},
      {"ab\r\ncd", 0, 9, 3},
  };
  for (const ToOffset& c : to_offset) {
    EXPECT_EQ(TextBuffer(c.text).point_to_offset(c.line, c.column), c.offset) << c.text << " " << c.line << "," << c.column;
  }
}

// Stepping stays put at either end of the text, and asking about an offset past the end answers
// false rather than stopping the process.
TEST(TextBuffer, CharacterBoundaries) {
  TextBuffer b("\xCE\xB1\xCE\xB2\xCE\xB3");
  EXPECT_EQ(b.next_boundary(2), 4u);
  EXPECT_EQ(b.prev_boundary(2), 0u);
  EXPECT_EQ(b.next_boundary(6), 6u);
  EXPECT_EQ(b.prev_boundary(0), 0u);
  EXPECT_FALSE(b.is_char_boundary(1));
  EXPECT_FALSE(b.is_char_boundary(7));
  TextBuffer emoji("a\xF0\x9F\x98\x80\n");
  EXPECT_EQ(emoji.next_boundary(1), 5u);
  EXPECT_EQ(emoji.prev_boundary(5), 1u);
  EXPECT_EQ(emoji.next_boundary(5), 6u);  // boundaries ignore lines
}

TEST(CharClass, UnicodePropertiesDecide) {
  struct Case {
    char32_t c;
    CharClass cls;
  };
  const std::vector<Case> cases = {
      {U'a', CharClass::Word},      {U'Z', CharClass::Word},      {U'7', CharClass::Word},
      {U'_', CharClass::Word},      {U'\u00E9', CharClass::Word}, {U'\u03A9', CharClass::Word},
      {U'\u4E2D', CharClass::Word}, {U'\u0663', CharClass::Word},  // Arabic-Indic digit
      {U'\u216B', CharClass::Word},                                // Roman numeral (letter number)
      {U'\u00BD', CharClass::Word},                                // vulgar fraction (other number)
      {U' ', CharClass::Blank},     {U'\t', CharClass::Blank},    {U'\r', CharClass::Blank},
      {U'\u0085', CharClass::Blank}, {U'\u00A0', CharClass::Blank}, {U'\u2028', CharClass::Blank},
      {U'\u3000', CharClass::Blank}, {U'.', CharClass::Other},    {U'+', CharClass::Other},
      {U'\u0301', CharClass::Other},  // a combining accent is not alphabetic
      {U'\U0001F600', CharClass::Other}, {U'\u200B', CharClass::Other},  // zero width space is no White_Space
      {U'\x01', CharClass::Other},
  };
  // The cast makes the failure message show the code point as a hexadecimal number.
  for (const Case& c : cases) EXPECT_EQ(char_class(c.c), c.cls) << std::hex << static_cast<unsigned>(c.c);
}

// Indent counts leading spaces and tabs, one for each character, so a tab and two spaces give 3.
// Blankness uses the wider white space class, which is why a line of no-break and ideographic
// spaces is blank with an indent of 0.
TEST(TextBuffer, IndentAndBlankLines) {
  struct Case {
    std::string line;
    std::uint64_t indent;
    bool blank;
  };
  const std::vector<Case> cases = {
      {"\t  x", 3, false},
      {"\xC2\xA0x", 0, false},  // a no-break space is not indentation
      {" \t \t", 4, true},
      {"", 0, true},
      {"\xC2\xA0\xE3\x80\x80", 0, true},
      {"\r", 0, true},
      {"  x  ", 2, false},
  };
  for (const Case& c : cases) {
    TextBuffer b("first\n" + c.line + "\nlast");
    EXPECT_EQ(b.line_indent(1), c.indent) << c.line;
    EXPECT_EQ(b.is_blank_line(1), c.blank) << c.line;
  }
}

TEST(TextBuffer, WordMovementStopsAtRunsOfOneClass) {
  TextBuffer b("foo.bar baz");
  std::vector<std::uint64_t> right;
  // The body advances the offset by feeding each result back in, so the loop ends only if every
  // step makes progress. From 7 the step skips the space and then takes "baz", giving 11; going
  // left, 8 skips the same space and gives 4.
  for (std::uint64_t at = 0; at < b.len();) right.push_back(at = b.word_end(at));
  EXPECT_EQ(right, (std::vector<std::uint64_t>{3, 4, 7, 11}));
  std::vector<std::uint64_t> left;
  for (std::uint64_t at = b.len(); at > 0;) left.push_back(at = b.word_start(at));
  EXPECT_EQ(left, (std::vector<std::uint64_t>{8, 4, 3, 0}));

  struct Case {
    std::string text;
    std::uint64_t from;
    std::uint64_t start, end;  // word_start and word_end from `from`
  };
  const std::vector<Case> cases = {
      {"", 0, 0, 0},
      {"a\n", 1, 0, 2},
      {"a\n", 2, 1, 2},
      {"word  ", 6, 0, 6},
      {"  (word", 0, 0, 3},
      {"ab\r\ncd", 2, 0, 3},  // the carriage return is white space up to the line's end
      {"ab\r\ncd", 4, 3, 6},  // from a line start one step crosses the line break only
      {"   \nx", 2, 0, 3},
      {"\xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80\xF0\x9F\x98\x80!", 5, 0, 14},
      {"cafe\xCC\x81s", 0, 0, 4},  // the combining accent is its own run
      {"cafe\xCC\x81s", 7, 6, 7},
  };
  for (const Case& c : cases) {
    TextBuffer t(c.text);
    EXPECT_EQ(t.word_start(c.from), c.start) << c.text << " from " << c.from;
    EXPECT_EQ(t.word_end(c.from), c.end) << c.text << " from " << c.from;
  }
}

// The range is the whole run around the offset, extended both ways: offset 2 in "a::b" is the
// second colon, yet the range starts at 1.
TEST(TextBuffer, WordRangeTakesTheClassAfterTheOffset) {
  struct Case {
    std::string text;
    std::uint64_t at;
    ByteRange range;
  };
  const std::vector<Case> cases = {
      {"", 0, {0, 0}},
      {"a\n\nb", 2, {2, 2}},           // empty line
      {"let foo_bar = 1", 6, {4, 11}},  // joined by an underscore
      {"x+=1", 1, {1, 3}},
      {"a::b", 2, {1, 3}},
      {"ab  cd", 2, {2, 4}},  // just before a space: the spaces
      {"ab cd", 5, {3, 5}},   // at the line's end: the character before decides
      {"\xCE\xB1\xCE\xB2.", 2, {0, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextBuffer(c.text).word_range_at(c.at), c.range) << c.text << " at " << c.at;
}

TEST(TextBuffer, OccurrencesOfANeedle) {
  struct Case {
    std::string text;
    std::string needle;
    // Lines to search, with the end line excluded; the ranges found are still offsets into the
    // whole text, not into a line.
    std::uint64_t first, end;
    std::vector<ByteRange> found;
  };
  const std::vector<Case> cases = {
      {"ab_ab ab", "ab", 0, 9, {{6, 8}}},                    // whole words only for a word needle
      {"xa-bx a-b", "a-b", 0, 1, {{1, 4}, {6, 9}}},          // any other needle matches anywhere
      {"---", "--", 0, 1, {{0, 2}}},                          // matches do not overlap
      {"abab ab", "ab", 0, 1, {{5, 7}}},                      // a rejected match still consumes bytes
      {"ab\nab\nab", "ab", 1, 99, {{3, 5}, {6, 8}}},          // line window, clamped
      {"ab\nab", "b\na", 0, 2, {}},                           // never across lines
      {"ab", "", 0, 1, {}},
      {"\xCE\xB1x \xCE\xB1", "\xCE\xB1", 0, 1, {{4, 6}}},     // a Greek letter is a word character
      {"Ab ab", "ab", 0, 1, {{3, 5}}},                        // case-sensitive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBuffer(c.text).find_occurrences(c.needle, c.first, c.end), c.found) << c.text << " / " << c.needle;
  }
}

// Versions grow across all buffers here, not per buffer: equal texts get different versions, and
// an edited buffer moves past its own old one.
TEST(TextBuffer, EveryContentTakesANewVersion) {
  TextBuffer a("same");
  TextBuffer b("same");
  EXPECT_NE(a.version(), b.version());
  EXPECT_GT(b.version(), a.version());
  std::uint64_t before = b.version();
  b.replace(0, 0, "x");
  EXPECT_GT(b.version(), before);
  EXPECT_NE(b.version(), a.version());
  EXPECT_EQ(b.text(), "xsame");
}

TEST(TextBuffer, ReplaceRebuildsLineStarts) {
  TextBuffer b("one\ntwo\nthree");
  // Bytes 2 to 8, "e\ntwo\nt", give way to a two-byte letter and two line feeds at 4 and 5, so
  // lines now start at 0, 5 and 6.
  b.replace(2, 9, "\xCE\xB1\n\n");
  EXPECT_EQ(b.text(), "on\xCE\xB1\n\nhree");
  EXPECT_EQ(std::vector<std::uint64_t>(b.line_starts().begin(), b.line_starts().end()),
            (std::vector<std::uint64_t>{0, 5, 6}));
  b.replace(0, b.len(), "");
  EXPECT_EQ(b.line_count(), 1u);
}

TEST(TextBufferDeathTest, BrokenPreconditionsStop) {
  // The threadsafe style runs the test binary afresh for each death check instead of continuing in
  // a bare fork, which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a regular expression searched for in the error output, so the dots match
  // any character. The three edits fail for different reasons: a start after its end, an end
  // inside a two-byte letter, and an end past the text.
  EXPECT_DEATH(TextBuffer("abcd").replace(3, 2, ""), "an edit covers whole characters inside the text: 3..2 of 4");
  EXPECT_DEATH(TextBuffer("a\xCE\xB1").replace(0, 2, "x"), "an edit covers whole characters inside the text: 0..2 of 3");
  EXPECT_DEATH(TextBuffer("ab").replace(1, 3, ""), "an edit covers whole characters inside the text: 1..3 of 2");
  EXPECT_DEATH(TextBuffer("ab").line_start(1), "a line lies inside the text: line 1 of 1");
  EXPECT_DEATH(TextBuffer("\xCE\xB1").offset_to_point(1), "an offset lies on a character boundary inside the text: 1 of 2");
  EXPECT_DEATH(TextBuffer("ab").line_of_offset(3), "an offset lies inside the text: 3 of 2");
  // The inserted text is checked apart from the range, which is valid here; the byte FF cannot
  // occur in UTF-8. The next check covers construction, with a lead byte that lacks its
  // continuation byte.
  EXPECT_DEATH(TextBuffer("a").replace(0, 0, "\xFF"), "an edit inserts valid UTF-8");
  EXPECT_DEATH(TextBuffer("\xC3"), "a text buffer holds valid UTF-8");
}

}  // namespace
