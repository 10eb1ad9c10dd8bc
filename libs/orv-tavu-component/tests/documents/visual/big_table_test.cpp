// Big tables in the visual mode: only the rows in view and the columns that fit are built, the
// columns keep the widths of the whole table, the table keeps its full height, and the cell
// being edited keeps its element and its keys wherever the view goes.
#include "visual_fixture.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <set>
#include <tuple>

namespace orv_tavu_component::documents::model::testing {
namespace {

// A table of `columns` columns and `rows` body rows, cell text "r{row}c{column}".
std::string big_table_text(size_t columns, size_t rows) {
  std::string out = "|";
  for (size_t c = 0; c < columns; ++c) out += fmt::format(" h{} |", c);
  out += "\n|";
  for (size_t c = 0; c < columns; ++c) out += " - |";
  out += "\n";
  for (size_t r = 1; r <= rows; ++r) {
    out += "|";
    for (size_t c = 0; c < columns; ++c) out += fmt::format(" r{}c{} |", r, c);
    out += "\n";
  }
  return out;
}

struct BigTable : VisualDocument {
  // The table rows whose cells the frame holds, and how many cells.
  std::pair<std::set<uint64_t>, size_t> built_cells() {
    std::set<uint64_t> rows;
    size_t cells = 0;
    for (const orv_gui::ElementRecord& e : frame().elements) {
      unsigned long long t = 0, r = 0, c = 0;
      if (std::sscanf(e.id.c_str(), "cell-%llu-%llu-%llu", &t, &r, &c) != 3) continue;
      rows.insert(r);
      ++cells;
    }
    return {rows, cells};
  }
  float table_height() { return d().block_list->item_top(1) - d().block_list->item_top(0); }
};

TEST_F(BigTable, BuildsTheRowsInViewWhereverTheViewIs) {
  make(big_table_text(3, 5000));
  auto [rows, cells] = built_cells();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(*rows.begin(), 0u) << "the head";
  EXPECT_TRUE(rows.contains(1));
  EXPECT_LT(rows.size(), 100u) << "only the rows about the view";
  EXPECT_EQ(cells, rows.size() * 3);
  const orv_gui::ElementRecord* first = frame().find("cell-0-1-0");
  ASSERT_NE(first, nullptr);
  const float row = frame().find("cell-0-2-0")->bounds.top() - first->bounds.top();
  ASSERT_GT(row, 10.0f);
  EXPECT_NEAR(table_height(), 5001 * row, 5001 * row * 0.02) << "the rows never built count as tall as the ones drawn";

  // Down into the middle: the rows there are built, at the places the whole table gives them.
  with_doc([&](MarkdownDocument& m, Cx&) { m.block_list->scroll_to({0, 2500 * row}); });
  std::tie(rows, cells) = built_cells();
  EXPECT_FALSE(rows.contains(1));
  EXPECT_TRUE(rows.contains(0)) << "the head is built, though out of view";
  EXPECT_TRUE(rows.contains(2502));
  EXPECT_LT(rows.size(), 100u);
  const orv_gui::ElementRecord* middle = frame().find("cell-0-2502-1");
  ASSERT_NE(middle, nullptr);
  EXPECT_GE(middle->bounds.top(), 0.0f) << "in the window";
  EXPECT_LE(middle->bounds.bottom(), frame().viewport.height);
  EXPECT_EQ(frame().find("cell-0-2502-1")->text, "r2502c1");

  with_doc([&](MarkdownDocument& m, Cx&) { m.block_list->scroll_to_end(); });
  std::tie(rows, cells) = built_cells();
  EXPECT_TRUE(rows.contains(5000)) << "the last row";
}

TEST_F(BigTable, ColumnsKeepTheWidthsOfTheWholeTable) {
  struct Case {
    const char* name;
    size_t columns;
    bool all_built;
  };
  // The window is 640 px wide: eight columns share the table's width, two hundred are 1.5 rem
  // each (their padding) and run past the table's right edge, which clips them.
  const Case cases[] = {{"columns that fit", 8, true}, {"columns past the edge", 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(big_table_text(c.columns, 400));
    const orv_gui::Bounds box = frame().find("render:0")->bounds;
    const float rem = frame().rem;
    // Inside the table's 1 px border.
    const float want = std::max((box.size.width - 2) / static_cast<float>(c.columns), 1.5f * rem);
    EXPECT_EQ(frame().find(fmt::format("cell-0-1-{}", c.columns - 1)) != nullptr, c.all_built);
    auto [rows, cells] = built_cells();
    if (c.all_built) EXPECT_EQ(cells, rows.size() * c.columns);
    else EXPECT_LE(cells, rows.size() * (640 / 24 + 2)) << "the columns that fit, and one cut by the edge";
    for (uint64_t r : {0, 1, 5}) {
      for (size_t col = 0; col < std::min<size_t>(c.columns, 6); ++col) {
        const orv_gui::ElementRecord* cell = frame().find(fmt::format("cell-0-{}-{}", r, col));
        ASSERT_NE(cell, nullptr) << r << " " << col;
        EXPECT_NEAR(cell->bounds.size.width, want, 0.5f) << r << " " << col;
        EXPECT_NEAR(cell->bounds.left(), box.left() + 1 + static_cast<float>(col) * want, 1.0f) << r << " " << col;
      }
    }
  }
}

TEST_F(BigTable, TheEditedCellKeepsItsKeysOutOfView) {
  const std::string text = big_table_text(3, 3000);
  make(text);
  press(inside("cell-0-2-1"));
  ASSERT_EQ(d().open.kind, OpenBlock::Cell);
  type("X");
  with_doc([&](MarkdownDocument& m, Cx&) { m.block_list->scroll_to({0, 40000}); });
  ASSERT_EQ(frame().find("cell-0-3-0"), nullptr) << "the rows about it are not built";
  ASSERT_NE(frame().find("open-cell"), nullptr) << "the open cell is";
  type("Y");
  keys("tab");
  type("Z");
  keys("escape");
  // The press put the caret at the cell text's end, and so did Tab in the next cell.
  std::string want = text;
  want.replace(want.find(" r2c1 "), 6, " r2c1XY ");
  want.replace(want.find(" r2c2 "), 6, " r2c2Z ");
  // The write-back may pad the cells again: compare them without their blanks.
  auto cells_of = [](std::string_view s) {
    std::string out;
    for (char ch : s)
      if (ch != ' ' && ch != '-') out += ch;
    return out;
  };
  const std::string got = cells_of(source_text());
  EXPECT_TRUE(got == cells_of(want)) << got.substr(0, 80);
}

TEST_F(BigTable, DownWalksPastTheRowsFirstBuilt) {
  make(big_table_text(2, 2000));
  press(inside("cell-0-1-0"));
  ASSERT_EQ(d().open.kind, OpenBlock::Cell);
  for (int i = 0; i < 40; ++i) keys("down");
  EXPECT_EQ(d().open.cell.row, 41u);
  const orv_gui::ElementRecord* open = frame().find("open-cell");
  ASSERT_NE(open, nullptr);
  EXPECT_GE(open->bounds.top(), 0.0f) << "the view followed the cell";
  EXPECT_LE(open->bounds.bottom(), frame().viewport.height);
  EXPECT_NE(frame().find("cell-0-41-1"), nullptr) << "its row is drawn";
}

// A table below other content of its item (here in a list item, after a paragraph) windows by
// its own place in the item.
TEST_F(BigTable, ATableInsideABlockFindsItsPlace) {
  std::string text = "- an item\n\n  ";
  for (int i = 0; i < 30; ++i) text += fmt::format("line {} of a long paragraph\n  ", i);
  text += "\n";
  const std::string table = big_table_text(2, 3000);
  for (size_t at = 0; at < table.size();) {
    const size_t end = table.find('\n', at);
    text += "  " + table.substr(at, end - at) + "\n";
    at = end + 1;
  }
  make(text);
  const orv_gui::ElementRecord* head = frame().find("cell-0-0-0");
  ASSERT_NE(head, nullptr);
  const float table_top = head->bounds.top() - frame().find("block:0")->bounds.top();
  ASSERT_GT(table_top, 300.0f) << "the paragraph stands above the table";
  EXPECT_EQ(frame().find("cell-0-1-0"), nullptr) << "the table's rows lie below the view";
  with_doc([&](MarkdownDocument& m, Cx&) { m.block_list->scroll_to({0, table_top}); });
  ASSERT_NE(frame().find("cell-0-1-0"), nullptr);
  ASSERT_NE(frame().find("cell-0-2-0"), nullptr);
  const float row = frame().find("cell-0-2-0")->bounds.top() - frame().find("cell-0-1-0")->bounds.top();
  with_doc([&](MarkdownDocument& m, Cx&) { m.block_list->scroll_to({0, table_top + 1500 * row}); });
  const orv_gui::ElementRecord* shown = frame().find("cell-0-1505-0");
  ASSERT_NE(shown, nullptr);
  EXPECT_GE(shown->bounds.top(), 0.0f);
  EXPECT_LE(shown->bounds.bottom(), frame().viewport.height);
  EXPECT_EQ(shown->text, "r1505c0");
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing
