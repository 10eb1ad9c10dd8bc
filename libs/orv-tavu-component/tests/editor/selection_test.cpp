/*
 * Checks the plain functions behind several cursors, without a view: tidying a cursor list,
 * turning cursors and a text into edits, applying a batch of edits, and finding the lines and
 * anchors that offsets stand for. The last cursor in a list is the primary one, and the others are
 * kept in text order. Edits and the carets they give keep the order of the list they came from, so
 * the results can be matched by index. Most tests are tables whose case name is printed on
 * failure; the last one checks that broken preconditions end the process.
 */
#include <orv_tavu_component/editor/selection.hpp>
#include <orv_tavu_component/editor/selection_edits.hpp>

#include "captured_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orv_tavu_component::editor::AnchorList;
using orv_tavu_component::editor::anchors_from_offsets;
using orv_tavu_component::editor::apply_edits;
using orv_tavu_component::editor::normalize_cursors;
using orv_tavu_component::editor::selected_lines;
using orv_tavu_component::editor::Selection;
using orv_tavu_component::editor::selection_edits;
using orv_tavu_component::editor::TextBuffer;
using orv_tavu_component::editor::TextEdit;

Selection caret(std::uint64_t at) { return Selection::caret(at); }
Selection sel(std::uint64_t anchor, std::uint64_t head) { return Selection::range(anchor, head); }

TEST(NormalizeCursors, SortsMergesAndKeepsThePrimaryLast) {
  struct Case {
    const char* name;
    std::vector<Selection> in;
    std::vector<Selection> out;
  };
  // Cursors merge when one starts before the previous one ends, or when both are the same caret;
  // touching is not enough. With equal starts the list order decides: caret 0 before 0..5 stays,
  // after it it is absorbed. A merge keeps the direction of the earlier one, so 8 to 4 with 6 to
  // 12 gives 12 to 4. If the primary is absorbed, the merged selection becomes the primary and
  // goes last.
  const std::vector<Case> cases = {
      {"caret inside a selection", {caret(3), sel(1, 5)}, {sel(1, 5)}},
      {"identical carets", {sel(5, 1), caret(7), caret(7)}, {sel(5, 1), caret(7)}},
      {"touching stays apart", {sel(0, 5), caret(5)}, {sel(0, 5), caret(5)}},
      {"caret first at a selection's start", {caret(0), sel(0, 5)}, {caret(0), sel(0, 5)}},
      {"selection first, caret at its start", {sel(0, 5), caret(0)}, {sel(0, 5)}},
      {"primary sorts first", {caret(10), caret(2)}, {caret(10), caret(2)}},
      {"already in order", {caret(2), caret(10)}, {caret(2), caret(10)}},
      {"primary taken out of its place", {caret(9), caret(2), caret(5)}, {caret(2), caret(9), caret(5)}},
      {"reversed absorbs and keeps direction", {sel(8, 4), sel(6, 12)}, {sel(12, 4)}},
      {"forward absorbs a reversed one", {sel(2, 6), sel(9, 4)}, {sel(2, 9)}},
      {"chain of three merges", {sel(0, 3), sel(2, 6), sel(5, 8), caret(20)}, {sel(0, 8), caret(20)}},
      {"primary absorbed mid-list", {caret(20), sel(0, 3), sel(2, 6), caret(30)}, {sel(0, 6), caret(20), caret(30)}},
      {"absorbed primary moves the merged one last", {sel(0, 6), caret(9), caret(3)}, {caret(9), sel(0, 6)}},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_cursors(c.in), c.out) << c.name;
}

TEST(NormalizeCursors, GoalColumnSurvivesOnlyWithoutAMerge) {
  // The goal column comes first in the braces, then anchor and head.
  Selection a{7, 4, 4};
  Selection b{9, 10, 10};
  auto out = normalize_cursors({a, b});
  EXPECT_EQ(out[0].goal_column, 7u);
  EXPECT_EQ(out[1].goal_column, 9u);
  auto merged = normalize_cursors({a, Selection{3, 4, 4}});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_FALSE(merged[0].goal_column);
}

TEST(ApplyEdits, CaretsLandAfterEachEditsText) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<TextEdit> edits;
    std::string after;
    std::vector<std::uint64_t> carets;
  };
  // Offsets refer to the text before the batch, whatever the list order. In the first case the
  // caret of 10..12 lands at 10 + 3 = 13, plus the 2 bytes put in at 0, which gives 15.
  const std::vector<Case> cases = {
      {"later edit counts the bytes before it", "0123456789abcdef", {{10, 12, "xyz"}, {0, 0, "pq"}},
       "pq0123456789xyzcdef", {15, 2}},
      {"touching edits", "abcdef", {{0, 3, ""}, {3, 5, "x"}}, "xf", {0, 1}},
      {"insertions at one offset keep list order", "ab", {{1, 1, "X"}, {1, 1, "YZ"}}, "aXYZb", {2, 4}},
      {"multi-byte text and line breaks", "a\nb", {{1, 2, "\xCE\xB1\r\n"}, {3, 3, "\n"}}, "a\xCE\xB1\r\nb\n", {5, 7}},
      {"empty batch", "abc", {}, "abc", {}},
  };
  for (const Case& c : cases) {
    TextBuffer b(c.text);
    auto carets = apply_edits(b, c.edits);
    EXPECT_EQ(b.text(), c.after) << c.name;
    std::vector<std::uint64_t> at;
    for (const Selection& s : carets) {
      EXPECT_TRUE(s.is_empty() && !s.goal_column) << c.name;
      at.push_back(s.head);
    }
    EXPECT_EQ(at, c.carets) << c.name;
    EXPECT_EQ(b.line_starts().size(), TextBuffer::line_starts_of(c.after).size()) << c.name;
  }
}

TEST(SelectedLines, EndAtALineStartDoesNotCount) {
  // Lines 0..4 start at 0, 2, 4, 6, 8.
  TextBuffer b("a\nb\nc\nd\ne");
  struct Case {
    const char* name;
    std::vector<Selection> cursors;
    std::vector<std::uint64_t> lines;
  };
  const std::vector<Case> cases = {
      {"start of line 2 to start of line 4", {sel(4, 8)}, {2, 3}},
      {"caret at the start of line 4", {caret(8)}, {4}},
      {"middle of line 2 to start of line 3", {sel(5, 6)}, {2}},
      {"reversed", {sel(6, 5)}, {2}},
      {"several, with repeats", {caret(9), sel(0, 3), caret(2)}, {0, 1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(selected_lines(b, c.cursors), c.lines) << c.name;
}

using Anchors = orv_tavu_component::editor::testing::CapturedLog;

TEST_F(Anchors, OffsetsOffTheTextBecomeAbsent) {
  TextBuffer b("\xC3\xA9");
  // The text is one letter of two bytes, so 0 and 2 are valid, 1 is inside it and 99 is past the
  // end. Bad offsets keep their place in the list as absent anchors.
  std::vector<std::uint64_t> offsets{0, 1, 99, 2};
  EXPECT_EQ(anchors_from_offsets(b, offsets), (AnchorList{0, std::nullopt, std::nullopt, 2}));
  EXPECT_EQ(messages(), (std::vector<std::string>{"code editor: anchor 1 splits a character",
                                                  "code editor: anchor 99 splits a character"}));
  EXPECT_NE(lines[0].find(" ERROR orv_tavu_component::editor] "), std::string::npos);
}

TEST(SelectionEdits, OneOwnEditPerCursorInListOrder) {
  struct Case {
    const char* name;
    std::vector<Selection> cursors;
    std::string text;
    std::vector<TextEdit> edits;
  };
  const std::vector<Case> cases = {
      {"caret", {caret(5)}, "x", {{5, 5, "x"}}},
      {"reversed anchor", {sel(9, 3)}, "y", {{3, 9, "y"}}},
      {"forward anchor", {sel(3, 9)}, "y", {{3, 9, "y"}}},
      {"list order, not text order", {caret(8), sel(4, 1), caret(0)}, "ab", {{8, 8, "ab"}, {1, 4, "ab"}, {0, 0, "ab"}}},
      {"empty text deletes", {sel(2, 0), caret(4)}, "", {{0, 2, ""}, {4, 4, ""}}},
      {"no cursors", {}, "x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(selection_edits(c.cursors, c.text), c.edits) << c.name;

  // Each edit owns its text: changing one edit, or the source string afterwards, must not show in
  // another.
  std::string text = "shared";
  auto edits = selection_edits(std::vector<Selection>{caret(0), caret(1)}, text);
  edits[0].text[0] = 'S';
  text[1] = 'H';
  EXPECT_EQ(edits[1].text, "shared");
  EXPECT_NE(edits[0].text.data(), edits[1].text.data());
}

TEST(CursorsDeathTest, BrokenRulesStop) {
  // In this style the death test runs the test program anew for each dying statement instead of
  // going on from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(normalize_cursors({}), "an editor keeps at least one cursor");
  EXPECT_DEATH(orv_tavu_component::editor::primary_cursor(std::vector<Selection>{}), "an editor keeps a cursor");
  EXPECT_DEATH(
      {
        TextBuffer b("abcdef");
        apply_edits(b, std::vector<TextEdit>{{2, 5, ""}, {4, 6, ""}});
      },
      "edits do not overlap");
  // The second letter takes bytes 1 and 2, so an edit ending at 2 would cut it in half.
  EXPECT_DEATH(
      {
        TextBuffer b("a\xC3\xA9");
        apply_edits(b, std::vector<TextEdit>{{0, 2, ""}});
      },
      "an edit covers whole characters inside the text: 0..2 of 3");
}

}  // namespace
