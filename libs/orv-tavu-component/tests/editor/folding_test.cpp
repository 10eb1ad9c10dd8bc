#include <orv_tavu_component/editor/folding.hpp>

#include "captured_log.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using orv_tavu_component::editor::drop_folds_past;
using orv_tavu_component::editor::fold_at_primary_cursor;
using orv_tavu_component::editor::fold_regions;
using orv_tavu_component::editor::FoldRegion;
using orv_tavu_component::editor::FoldSet;
using orv_tavu_component::editor::Selection;
using orv_tavu_component::editor::TextBuffer;
using orv_tavu_component::editor::toggle_fold_at_line;
using orv_tavu_component::editor::unfold_around_cursors;
using orv_tavu_component::editor::unfold_at_primary_cursor;

// A text whose line i holds indents[i] spaces and a letter; -1 gives a blank line.
std::string indented(const std::vector<int>& indents) {
  std::string t;
  for (std::size_t i = 0; i < indents.size(); ++i) {
    if (i) t += '\n';
    if (indents[i] >= 0) t += std::string(static_cast<std::size_t>(indents[i]), ' ') + "x";
  }
  return t;
}

TEST(FoldRegions, FromIndentationAlone) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<FoldRegion> regions;
  };
  const std::vector<Case> cases = {
      {"same indent everywhere", indented({2, 2, 2}), {}},
      {"blank line inside the body", indented({0, 4, 4, -1, 4, 0}), {{0, 4}}},
      {"nested", indented({0, 2, 4, 2, 0}), {{0, 3}, {1, 2}}},
      {"deeper last line", indented({0, 0, 3}), {{1, 2}}},
      {"trailing blank lines stay outside", indented({0, 2, -1, -1}), {{0, 1}}},
      {"blank first line starts nothing", indented({-1, 2, 0}), {}},
      {"tabs and spaces count alike", "a\n\tb\n  c\n d", {{0, 3}, {1, 2}}},
      {"white-space-only line is blank", "a\n  b\n \xC2\xA0 \n  c\nd", {{0, 3}}},
      {"empty text", "", {}},
      {"CRLF lines", "a\r\n  b\r\nc", {{0, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_regions(TextBuffer(c.text)), c.regions) << c.name;
}

// The region walk as the editor describes it: from every non-blank line, on through the deeper
// lines until a line that is not deeper.
std::vector<FoldRegion> walked_regions(const TextBuffer& b) {
  std::vector<FoldRegion> out;
  for (std::uint64_t l = 0; l < b.line_count(); ++l) {
    if (b.is_blank_line(l)) continue;
    std::optional<std::uint64_t> end;
    for (std::uint64_t m = l + 1; m < b.line_count(); ++m) {
      if (b.is_blank_line(m)) continue;
      if (b.line_indent(m) <= b.line_indent(l)) break;
      end = m;
    }
    if (end) out.push_back({l, *end});
  }
  return out;
}

TEST(FoldRegions, AgreeWithTheLineWalkOnRandomTexts) {
  const std::vector<std::string> leads{"", " ", "  ", "\t", " \t", "    ", "\t\t\t"};
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    std::mt19937_64 rng(seed);
    std::string text;
    std::size_t n = rng() % 30;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) text += '\n';
      std::uint64_t kind = rng() % 10;
      text += leads[rng() % leads.size()];
      if (kind == 0) continue;  // blank
      if (kind <= 2) text += "\xC2\xA0";  // a no-break space is white space but no indentation
      if (kind != 1) text += "ab";
    }
    TextBuffer b(text);
    EXPECT_EQ(fold_regions(b), walked_regions(b)) << "seed " << seed;
  }
}

using Folding = orv_tavu_component::editor::testing::CapturedLog;

TEST_F(Folding, ToggleMovesCaretsOutOfTheBodyAndLogsTheSet) {
  // Regions (0, 3) and (1, 2); line starts 0, 2, 6, 12, 16.
  TextBuffer b(indented({0, 2, 4, 2, 0}));
  FoldSet folds;
  std::vector<Selection> cursors{Selection::caret(7), Selection::range(9, 17)};

  ASSERT_TRUE(toggle_fold_at_line(b, folds, cursors, 1));
  // The caret on line 2 went to the end of line 1; the selection whose head is past the body stays.
  EXPECT_EQ(cursors, (std::vector<Selection>{Selection::caret(5), Selection::range(9, 17)}));
  ASSERT_TRUE(toggle_fold_at_line(b, folds, cursors, 0));
  EXPECT_EQ(folds, (FoldSet{0, 1}));  // the inner fold stays in the set under the outer one
  ASSERT_TRUE(toggle_fold_at_line(b, folds, cursors, 1));
  EXPECT_EQ(folds, (FoldSet{0}));
  EXPECT_EQ(messages(), (std::vector<std::string>{"code editor: folded {1}", "code editor: folded {0, 1}",
                                                  "code editor: folded {0}"}));
  ASSERT_TRUE(toggle_fold_at_line(b, folds, cursors, 0));
  EXPECT_EQ(messages().back(), "code editor: folded {}");
}

TEST_F(Folding, ToggleOfALineWithoutRegionDoesNothing) {
  TextBuffer b(indented({0, 2, 0}));
  FoldSet folds;
  std::vector<Selection> cursors{Selection::caret(3)};
  EXPECT_FALSE(toggle_fold_at_line(b, folds, cursors, 2));
  EXPECT_FALSE(toggle_fold_at_line(b, folds, cursors, 9));
  EXPECT_TRUE(folds.empty());
  EXPECT_EQ(cursors, (std::vector<Selection>{Selection::caret(3)}));
  EXPECT_TRUE(lines.empty());
}

TEST_F(Folding, CaretsMovedOutMergeAndThePrimaryStaysLast) {
  TextBuffer b(indented({0, 2, 2}));  // line 0 "x" ends at 1
  FoldSet folds;
  std::vector<Selection> cursors{Selection::caret(5), Selection::caret(0), Selection::caret(8)};
  ASSERT_TRUE(toggle_fold_at_line(b, folds, cursors, 0));
  EXPECT_EQ(cursors, (std::vector<Selection>{Selection::caret(0), Selection::caret(1)}));
}

TEST(FoldUpkeep, CursorsInsideAHiddenBodyUnfoldIt) {
  TextBuffer b(indented({0, 2, 4, 2, 0}));
  FoldSet folds{0, 1};
  EXPECT_FALSE(unfold_around_cursors(b, folds, std::vector<Selection>{Selection::caret(1)}));
  EXPECT_EQ(folds, (FoldSet{0, 1}));
  // A head on line 2 lies in both bodies.
  EXPECT_TRUE(unfold_around_cursors(b, folds, std::vector<Selection>{Selection::caret(0), Selection::caret(8)}));
  EXPECT_TRUE(folds.empty());
  // Only the head counts: an anchor inside the body keeps the fold.
  folds = {1};
  EXPECT_FALSE(unfold_around_cursors(b, folds, std::vector<Selection>{Selection::range(8, 17)}));
  EXPECT_EQ(folds, (FoldSet{1}));
}

TEST(FoldUpkeep, EditsThatEndARegionDropItsFold) {
  TextBuffer b(indented({0, 2, 2, 0}));
  FoldSet folds{0};
  std::vector<Selection> cursors{Selection::caret(0)};
  // Deleting the deeper lines leaves line 0 without a region.
  b.replace(1, b.line_end(2), "");
  EXPECT_TRUE(unfold_around_cursors(b, folds, cursors));
  EXPECT_TRUE(folds.empty());
}

TEST(FoldUpkeep, InsertedLineAboveRenamesTheFold) {
  std::vector<Selection> cursors{Selection::caret(0)};
  // The line moving into the folded index starts a region of its own: shown folded.
  TextBuffer a(indented({0, 0, 2, 0}));
  FoldSet folds{2};
  a.replace(0, 0, "  y\n");  // now: "  y", "x", "x", "  x", "x"; line 2 starts (2, 3)
  EXPECT_FALSE(unfold_around_cursors(a, folds, cursors));
  EXPECT_EQ(folds, (FoldSet{2}));
  // The line moving into the folded index starts none: the fold is dropped.
  TextBuffer b(indented({0, 2, 0}));
  folds = {0};
  b.replace(0, 0, "y\n");  // now: "y", "x", "  x", "x"; line 0 starts nothing
  EXPECT_TRUE(unfold_around_cursors(b, folds, cursors));
  EXPECT_TRUE(folds.empty());
}

TEST(FoldUpkeep, FoldsPastTheLastLineAreDropped) {
  FoldSet folds{0, 3, 4, 9};
  drop_folds_past(folds, 4);
  EXPECT_EQ(folds, (FoldSet{0, 3}));
}

TEST_F(Folding, FoldAndUnfoldCommandsWorkFromThePrimaryCursor) {
  // Regions (0, 3) and (1, 2); line starts 0, 2, 6, 12, 16.
  TextBuffer b(indented({0, 2, 4, 2, 0}));
  FoldSet folds;
  std::vector<Selection> cursors{Selection::caret(8)};  // line 2: innermost region is (1, 2)
  ASSERT_TRUE(fold_at_primary_cursor(b, folds, cursors));
  EXPECT_EQ(folds, (FoldSet{1}));
  EXPECT_EQ(cursors, (std::vector<Selection>{Selection::caret(5)}));
  EXPECT_FALSE(fold_at_primary_cursor(b, folds, cursors));  // already folded
  EXPECT_EQ(folds, (FoldSet{1}));

  cursors = {Selection::caret(13)};  // line 3 lies in (0, 3) only
  folds = {0};
  EXPECT_FALSE(unfold_at_primary_cursor(b, folds, cursors));  // a body line does not unfold
  cursors = {Selection::caret(1)};
  EXPECT_TRUE(unfold_at_primary_cursor(b, folds, cursors));
  EXPECT_TRUE(folds.empty());

  TextBuffer flat(indented({0, 0}));
  EXPECT_FALSE(fold_at_primary_cursor(flat, folds, cursors));
  EXPECT_TRUE(folds.empty());
}

}  // namespace
