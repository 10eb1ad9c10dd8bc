// One page with the things a PDF layout gets wrong most easily (a table, task boxes, a note, a
// list that starts at 3, a code block, a formula and a diagram) and the checks that its exported
// PDF shows them as the HTML page does.
#pragma once

#include "drawn_pdf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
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

// Struck, underlined and marked words, and Chinese beside them, as a PDF must draw and embed them.
inline constexpr std::string_view kFormatsDocument =
    "plain ~~gone~~ and <u>under</u> and <mark>marked</mark> end\n"
    "\n"
    "中文的文字 here\n";

// A table whose first column holds a word and whose second holds more than a line: set out as a
// browser's automatic table layout sets it, the first column as wide as its word.
inline constexpr std::string_view kTableDocument =
    "| Key | Meaning |\n"
    "|-----|---------|\n"
    "| first | Wrapping starts with these words and goes on for more of them than one line of the page "
    "holds, so that the cell wraps once and then again before it ends with finale |\n"
    "| second | brief |\n";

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

// Whether some pixel row between y0 and y1 is inked all the way from x0 to x1.
inline bool row_through(const DrawnPage& page, int x0, int x1, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) {
    bool through = true;
    for (int x = x0; x <= x1 && through; ++x) through = page.ink(x, y);
    if (through) return true;
  }
  return false;
}

// The characters of `word` on its line, or none.
inline std::optional<std::pair<PlacedChar, PlacedChar>> word_on(const std::vector<PlacedLine>& lines,
                                                                 std::string_view word) {
  for (const PlacedLine& l : lines) {
    size_t at = l.text.find(word);
    if (at == std::string::npos) continue;
    // Characters are whole code points in `text`; count them up to the byte offset.
    size_t first = 0, bytes = 0;
    while (first < l.chars.size() && bytes < at) bytes += l.chars[first++].c.size();
    size_t last = first, in = 0;
    while (last < l.chars.size() && in + l.chars[last].c.size() < word.size()) in += l.chars[last++].c.size();
    if (last >= l.chars.size()) return std::nullopt;
    return std::pair{l.chars[first], l.chars[last]};
  }
  return std::nullopt;
}


// The placed lines of a PDF's first page, its drawing at 144 dpi and its text, line by line.
struct FirstPage {
  std::vector<PlacedLine> lines;
  DrawnPage page;
  std::string all;
};

inline std::optional<FirstPage> first_page(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
  std::string error;
  auto lines = placed_lines(pdf, &error);
  auto page = lines ? draw_first_page(pdf, folder, 144, &error) : std::nullopt;
  if (!page) {
    ADD_FAILURE() << error;
    return std::nullopt;
  }
  FirstPage drawn{std::move(*lines), std::move(*page), {}};
  for (const PlacedLine& l : drawn.lines) drawn.all += l.text + "\n";
  return drawn;
}

// The pixel rows between y0 and y1 that hold a run of ink at least `length` long between x0 and x1.
inline std::vector<int> rows_with_ink_run(const DrawnPage& page, int y0, int y1, int x0, int x1, int length) {
  std::vector<int> rows;
  for (int y = y0; y < y1; ++y)
    if (longest_ink_run(page, y, x0, x1) >= length) rows.push_back(y);
  return rows;
}

// The rules down a row: runs of pixel columns between x0 and x1 inked from just below `top` to
// just above `bottom`.
inline std::vector<int> rules_down(const DrawnPage& page, int x0, int x1, int top, int bottom) {
  std::vector<int> columns;
  for (int x = x0; x < x1; ++x) {
    bool through = true;
    for (int y = top + 2; y <= bottom - 2 && through; ++y) through = page.ink(x, y);
    if (through) columns.push_back(x);
  }
  return runs(columns);
}

}  // namespace detail

// Every face a PDF uses is in it, and every stream is compressed: the raw bytes, no reader.
inline void expect_pdf_embeds_and_compresses(const std::string& pdf) {
  int descriptors = 0, embedded = 0;
  for (size_t at = pdf.find("/FontDescriptor"); at != std::string::npos; at = pdf.find("/FontDescriptor", at + 1)) {
    // A descriptor's own dictionary holds no dictionary inside it.
    const size_t open = pdf.rfind("<<", at), close = pdf.find(">>", at);
    const std::string_view dict(pdf.data() + open, close - open);
    if (dict.find("/Type/FontDescriptor") == std::string_view::npos &&
        dict.find("/Type /FontDescriptor") == std::string_view::npos)
      continue;
    ++descriptors;
    if (dict.find("/FontFile") != std::string_view::npos) ++embedded;
  }
  EXPECT_GT(descriptors, 0);
  EXPECT_EQ(embedded, descriptors) << "a face the reader must supply";
  int streams = 0, filtered = 0;
  for (size_t at = pdf.find("stream\n"); at != std::string::npos; at = pdf.find("stream\n", at + 1)) {
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
    ++streams;
    const size_t obj = pdf.rfind(" obj", at);
    if (pdf.find("/Filter", obj) < at) ++filtered;
  }
  EXPECT_GT(streams, 0);
  EXPECT_EQ(filtered, streams) << "streams written uncompressed";
}

// The drawn first page of a PDF of kFormatsDocument: a line through "gone", one under "under",
// yellow behind "marked", none of them on "plain"; and the Chinese drawn from an embedded subset.
inline void expect_pdf_draws_the_formats(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
  auto drawn = detail::first_page(pdf, folder);
  ASSERT_TRUE(drawn);
  const std::vector<PlacedLine>* lines = &drawn->lines;
  const DrawnPage* page = &drawn->page;
  const std::string& all = drawn->all;
  auto plain = detail::word_on(*lines, "plain"), gone = detail::word_on(*lines, "gone");
  auto under = detail::word_on(*lines, "under"), marked = detail::word_on(*lines, "marked");
  ASSERT_TRUE(plain && gone && under && marked && detail::word_on(*lines, "中文的文字")) << all;
  auto across = [&](const std::pair<PlacedChar, PlacedChar>& w, double from, double to) {
    return detail::row_through(*page, page->px(w.first.left + 1), page->px(w.second.right - 1),
                               page->px(w.first.baseline + from), page->px(w.first.baseline + to));
  };
  // The middle of the small letters, and just below the baseline.
  EXPECT_TRUE(across(*gone, -5, -2)) << "no line through the struck word";
  EXPECT_FALSE(across(*plain, -5, -2)) << "a line through plain text";
  EXPECT_TRUE(across(*under, 0.5, 3)) << "no line under the underlined word";
  EXPECT_FALSE(across(*plain, 0.5, 3)) << "a line under plain text";
  int yellow = 0, all_pixels = 0;
  for (int y = page->px(marked->first.baseline - 7); y < page->px(marked->first.baseline); ++y)
    for (int x = page->px(marked->first.left); x < page->px(marked->second.right); ++x, ++all_pixels)
      yellow += page->yellow(x, y) ? 1 : 0;
  EXPECT_GT(yellow, all_pixels / 2) << "the marked word stands on no highlight";
  for (int y = page->px(plain->first.baseline - 7); y < page->px(plain->first.baseline); ++y)
    for (int x = page->px(plain->first.left); x < page->px(plain->second.right); ++x)
      ASSERT_FALSE(page->yellow(x, y)) << "plain text on a highlight";
  auto bytes = orv::read_file(pdf);
  ASSERT_TRUE(bytes) << bytes.error().text();
  expect_pdf_embeds_and_compresses(*bytes);
}

// The drawn first page of a PDF of kLookDocument, checked by its pixels; `folder` takes the
// drawing.
inline void expect_pdf_shows_the_look_document(const std::filesystem::path& pdf, const std::filesystem::path& folder) {
  auto drawn = detail::first_page(pdf, folder);
  ASSERT_TRUE(drawn);
  const std::vector<PlacedLine>* lines = &drawn->lines;
  const DrawnPage* page = &drawn->page;
  const std::string& all = drawn->all;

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
  const std::vector<int> rule_rows =
      detail::rows_with_ink_run(*page, y0, y1, x0, x1, page->px(one->right() - alpha->left()));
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
    const std::vector<int> columns =
        detail::rules_down(*page, page->px(56), page->width - page->px(56), rules[r], rules[r + 1]);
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

// The drawn first page of a PDF of kTableDocument: each column as wide as its content asks, each
// cell's text off its rules by the cell's padding, and the rule between the columns running from
// the top of the wrapped row to its bottom.
inline void expect_pdf_sets_the_table_by_its_content(const std::filesystem::path& pdf,
                                                     const std::filesystem::path& folder) {
  auto drawn = detail::first_page(pdf, folder);
  ASSERT_TRUE(drawn);
  const std::vector<PlacedLine>* lines = &drawn->lines;
  const DrawnPage* page = &drawn->page;
  const std::string& all = drawn->all;
  const PlacedLine* key = line_with(*lines, "Key");
  const PlacedLine* first = line_with(*lines, "first");
  const PlacedLine* starts = line_with(*lines, "Wrapping");
  const PlacedLine* ends = line_with(*lines, "finale");
  const PlacedLine* brief = line_with(*lines, "brief");
  ASSERT_TRUE(key && first && starts && ends && brief) << all;
  ASSERT_NE(first, starts) << "the cells of a row share a line: " << all;
  ASSERT_GT(ends->baseline(), starts->baseline() + 20) << "the long cell wraps at least twice: " << all;

  // The rules across: long runs of ink in the table's rows.
  const int y0 = page->px(key->chars.front().top) - page->px(16);
  const int y1 = page->px(brief->chars.front().bottom) + page->px(16);
  const std::vector<int> rules =
      detail::runs(detail::rows_with_ink_run(*page, y0, y1, 0, page->width, page->px(300)));
  ASSERT_EQ(rules.size(), 4u) << "a rule above, below and between the three rows";
  EXPECT_LT(rules[1], page->px(starts->chars.front().top)) << "the wrapped row starts below its rule";
  EXPECT_GT(rules[2], page->px(ends->chars.front().bottom)) << "the wrapped row ends above its rule";

  // The rules down the wrapped row: inked from its top rule to its bottom one.
  const std::vector<int> columns = detail::rules_down(*page, 0, page->width, rules[1], rules[2]);
  ASSERT_EQ(columns.size(), 3u) << "a rule left, right and between the two columns, the row's full height";

  // The first column as wide as "second" and its padding (.6em a side), not half the table.
  const PlacedLine* second = line_with(*lines, "second");
  ASSERT_TRUE(second) << all;
  const double word = second->right() - second->left();
  EXPECT_LT(columns[1] - columns[0], page->px(word + 2 * 6.6 + 6)) << "the first column is wider than its content";
  EXPECT_GT(columns[1] - columns[0], page->px(word + 6.6)) << "the first column leaves its padding out";
  // Each cell's text .6em off the rule before it, and .3em below the rule above it.
  for (const auto& [line, rule] : {std::pair{first, columns[0]}, std::pair{starts, columns[1]},
                                   std::pair{ends, columns[1]}, std::pair{brief, columns[1]}}) {
    const int gap = page->px(line->left()) - rule;
    EXPECT_GE(gap, page->px(5.5)) << "text close to its rule: " << line->text;
    EXPECT_LE(gap, page->px(9.5)) << "text far from its rule: " << line->text;
  }
  EXPECT_GE(page->px(starts->chars.front().top) - rules[1], page->px(3)) << "text close to the rule above it";
}

}  // namespace orv_zivu::testing
