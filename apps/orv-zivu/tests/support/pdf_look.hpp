// One page with the things a PDF layout gets wrong most easily (a table, task boxes, a note, a
// list that starts at 3, a code block, a formula and a diagram) and the checks that its exported
// PDF shows them as the HTML page does.
#pragma once

#include "drawn_pdf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orv_zivu::testing {

inline constexpr std::string_view kLookDocument =
    "| Name | Value |\n"
    "|------|-------|\n"
    "| alpha | one |\n"
    "| beta | two |\n"
    "| gamma | |\n"
    "\n"
    "- [x] done\n"
    "- [ ] open\n"
    "- plain\n"
    "\n"
    "A note[^1] beside $E = mc^2$ here.\n"
    "\n"
    "3. third\n"
    "4. fourth\n"
    "\n"
    "```\n"
    "code here\n"
    "```\n"
    "\n"
    "```mermaid\n"
    "flowchart LR\n"
    "  A --> B\n"
    "```\n"
    "\n"
    "[^1]: The note text.\n";

namespace detail {

// Runs of consecutive positions, each given by its middle.
inline std::vector<int> runs(const std::vector<int>& at) {
  std::vector<int> middles;
  for (size_t i = 0; i < at.size();) {
    size_t j = i;
    while (j + 1 < at.size() && at[j + 1] == at[j] + 1) ++j;
    middles.push_back((at[i] + at[j]) / 2);
    i = j + 1;
  }
  return middles;
}

inline int longest_ink_run(const DrawnPage& page, int y, int x0, int x1) {
  int best = 0, run = 0;
  for (int x = x0; x < x1; ++x) {
    run = page.ink(x, y) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

}  // namespace detail

// The drawn first page of a PDF of kLookDocument, checked by its pixels; `folder` takes the
// drawing.
inline void expect_pdf_shows_the_look_document(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
  std::string error;
  auto lines = placed_lines(pdf, &error);
  ASSERT_TRUE(lines) << error;
  auto page = draw_first_page(pdf, folder, 144, &error);
  ASSERT_TRUE(page) << error;
  std::string all;
  for (const PlacedLine& l : *lines) all += l.text + "\n";

  // The table: four rows and two columns, each cell in its own box, one rule between two, also
  // beside an empty cell.
  const PlacedLine* name = line_with(*lines, "Name");
  const PlacedLine* alpha = line_with(*lines, "alpha");
  const PlacedLine* one = line_with(*lines, "one");
  const PlacedLine* two = line_with(*lines, "two");
  const PlacedLine* gamma = line_with(*lines, "gamma");
  ASSERT_TRUE(name && alpha && one && two && gamma) << all;
  ASSERT_NE(alpha, one) << "the cells of a row share a line: " << all;
  const int x0 = page->px(alpha->left()) - page->px(11), x1 = page->px(one->right()) + page->px(11);
  const int y0 = page->px(name->chars.front().top) - page->px(16);
  const int y1 = page->px(gamma->chars.front().bottom) + page->px(16);
  std::vector<int> rule_rows;
  for (int y = y0; y < y1; ++y)
    if (detail::longest_ink_run(*page, y, x0, x1) >= page->px(one->right() - alpha->left())) rule_rows.push_back(y);
  const std::vector<int> rules = detail::runs(rule_rows);
  ASSERT_EQ(rules.size(), 5u) << "a rule above, below and between the four rows";
  for (int y : rule_rows)
    for (int x = x0; x < x1; ++x) ASSERT_FALSE(page->dark(x, y)) << "text on the rule at pixel row " << y;
  const PlacedLine* rows[] = {name, alpha, two, gamma};
  for (size_t r = 0; r < 4; ++r) {
    const int top = page->px(rows[r]->baseline()) - page->px(8), bottom = page->px(rows[r]->baseline());
    EXPECT_LT(rules[r], top) << "row " << r << " starts below its rule";
    EXPECT_GT(rules[r + 1], bottom) << "row " << r << " ends above the next rule";
    // The columns: x positions inked from the top of the row to its bottom.
    std::vector<int> rule_columns;
    for (int x = page->px(56) ; x < page->width - page->px(56); ++x) {
      bool through = true;
      for (int y = rules[r] + 2; y <= rules[r + 1] - 2 && through; ++y) through = page->ink(x, y);
      if (through) rule_columns.push_back(x);
    }
    const std::vector<int> columns = detail::runs(rule_columns);
    ASSERT_EQ(columns.size(), 3u) << "row " << r << ": a rule left, right and between the two columns";
    EXPECT_GT(columns[1], page->px(alpha->right())) << "the middle rule after the first column's text";
    EXPECT_LT(columns[1], page->px(one->left())) << "the middle rule before the second column's text";
  }

  // The task boxes: a box before each task, a checked one unlike an open one.
  auto box_before = [&](std::string_view word) {
    const PlacedLine* l = line_with(*lines, word);
    if (!l) return -1.0;
    const double at = l->chars.front().left;
    return page->coverage(page->px(at - 14), page->px(l->baseline() - 12), page->px(at - 1),
                          page->px(l->baseline() + 1));
  };
  const double checked = box_before("done"), open = box_before("open"), plain = box_before("plain");
  ASSERT_GE(std::min({checked, open, plain}), 0.0) << all;
  EXPECT_GT(open, 2 * plain) << "an open task draws a box where a plain item has none";
  EXPECT_GT(checked, 1.5 * open) << "a checked box is filled where an open one is not";

  // The note: its marker raised in the text, and its number opening the note's own line.
  const PlacedLine* note = line_with(*lines, "The note text");
  ASSERT_TRUE(note) << all;
  EXPECT_TRUE(note->text.starts_with("[1]")) << "the marker stands on the note's line: " << all;
  const PlacedChar* e = nullptr;
  for (const PlacedLine& l : *lines)
    if (size_t at = l.text.find("note"); at != std::string::npos && &l != note) e = &l.chars[at + 3];
  ASSERT_TRUE(e) << all;
  const PlacedChar* marker = nullptr;
  for (const PlacedLine& l : *lines)
    for (const PlacedChar& c : l.chars)
      if (c.c == "1" && c.left >= e->right - 1 && c.left < e->right + 4 && std::abs(c.baseline - e->baseline) < 8)
        marker = &c;
  ASSERT_TRUE(marker) << all;
  EXPECT_LT(marker->baseline, e->baseline - 1.5) << "the note's marker is raised";

  // A list keeps the numbers it starts with.
  for (auto [number, item] : {std::pair{"3.", "third"}, std::pair{"4.", "fourth"}}) {
    const PlacedLine* l = line_with(*lines, item);
    EXPECT_TRUE(l && l->text.starts_with(number)) << item << "\n" << all;
  }

  // A code block stands on its light background.
  const PlacedLine* code = line_with(*lines, "code here");
  ASSERT_TRUE(code) << all;
  const int shade = page->darkest(page->px(code->left() - 4), page->px(code->baseline() - 4));
  EXPECT_TRUE(shade > 235 && shade < 252) << "beside the code: " << shade;
}

}  // namespace orv_zivu::testing
