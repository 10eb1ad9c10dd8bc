// Table commands write the whole table tidy; cells keep their text, rows and columns move, and the
// cell write-back rule keeps pipes and borders apart.
#include "command_cases.hpp"

#include <orv_tavu_component/documents/document/tables.hpp>

namespace orv_tavu_component::documents::document::testing {
namespace {

// Runs table commands on marked texts, then checks the helpers for writing a table, escaping a
// typed cell, finding and stepping between cells, and measuring text. The command rows compare the
// whole rewritten table and the caret, or a refusal code. Column widths rest on display width
// rather than bytes, which ties the last test to the first.
TEST(TableCommands, TidyWidthsAndAlignments) {
  // A column is as wide as its widest cell, with a minimum of 4. "long cell" gives 9 dashes, and a
  // centred b gets one space of padding on the left and two on the right. 中文 already fills 4
  // cells, while 😀 takes 2 and gets 2 more. The caret mark is not counted. Quote prefixes and each
  // kind of line end are kept.
  run_command_cases({
      {"|a‸|b|\n|-|:-:|\n|long cell|x|", "table Tidy",
       "| a‸         |  b   |\n| --------- | :--: |\n| long cell |  x   |"},
      {"|a‸|b|c|\n|:-|-:|-|\n|1|2|3|", "table Tidy",
       "| a‸    |    b | c    |\n| :--- | ---: | ---- |\n| 1    |    2 | 3    |"},
      {"|中文‸|😀|\n|-|-|\n|x|y|", "table Tidy", "| 中文‸ | 😀   |\n| ---- | ---- |\n| x    | y    |"},
      {"|a‸|\n|-|\n|`x\\|y`|", "table Tidy", "| a‸      |\n| ------ |\n| `x\\|y` |"},
      {"\\|‸\n-|", "table Tidy", "| \\|‸   |\n| ---- |"},
      {"> |a‸|b|\n> |-|-|", "table Tidy", "> | a‸    | b    |\n> | ---- | ---- |"},
      {"|a‸|b|\r\n|-|-|\r\n|c|d|\r\n", "table Tidy",
       "| a‸    | b    |\r\n| ---- | ---- |\r\n| c    | d    |\r\n"},
      {"|a‸|b|\r|-|-|\r|c|d|", "table Tidy", "| a‸    | b    |\r| ---- | ---- |\r| c    | d    |"},
  });
}

TEST(TableCommands, RowsAndColumns) {
  const std::string t = "|h1|h2|\n|-|-|\n|a|b|\n|c|d|";
  auto at = [&](std::string_view cell) {
    std::string s = t;
    // Puts the caret just after the first occurrence of the cell's text, so that text must occur
    // in the table and nowhere earlier.
    s.insert(s.find(cell) + cell.size(), "‸");
    return s;
  };
  // RowAbove on the header adds the first body row, since the delimiter line has to follow the
  // header. Moving the first body row up swaps it with the header instead. Deleting the header row
  // or the only column is refused, as are moves past an edge and tables whose lines have different
  // prefixes. Deleting a table between paragraphs also takes the blank line after it.
  run_command_cases({
      {at("h1"), "table RowAbove",
       "| h1   | h2   |\n| ---- | ---- |\n| ‸     |      |\n| a    | b    |\n| c    | d    |"},
      {at("a"), "table RowBelow",
       "| h1   | h2   |\n| ---- | ---- |\n| a    | b    |\n| ‸     |      |\n| c    | d    |"},
      {at("b"), "table ColumnLeft",
       "| h1   |      | h2   |\n| ---- | ---- | ---- |\n| a    | ‸     | b    |\n| c    |      | d    |"},
      {at("b"), "table ColumnRight",
       "| h1   | h2   |      |\n| ---- | ---- | ---- |\n| a    | b    | ‸     |\n| c    | d    |      |"},
      {at("c"), "table DeleteRow", "| h1   | h2   |\n| ---- | ---- |\n| ‸a    | b    |"},
      {at("d"), "table DeleteColumn", "| h1   |\n| ---- |\n| a    |\n| ‸c    |"},
      {at("c"), "table MoveRowUp", "| h1   | h2   |\n| ---- | ---- |\n| c‸    | d    |\n| a    | b    |"},
      {at("a"), "table MoveRowUp", "| a‸    | b    |\n| ---- | ---- |\n| h1   | h2   |\n| c    | d    |"},
      {at("a"), "table MoveColumnRight", "| h2   | h1   |\n| ---- | ---- |\n| b    | a‸    |\n| d    | c    |"},
      {at("h1"), "table DeleteRow", "", code_of(Refusal::CellsKept)},
      {"|a‸|\n|-|\n|b|", "table DeleteColumn", "", code_of(Refusal::CellsKept)},
      {at("h1"), "table MoveRowUp", "", code_of(Refusal::CellsEdge)},
      {at("d"), "table MoveRowDown", "", code_of(Refusal::CellsEdge)},
      {at("h1"), "table MoveColumnLeft", "", code_of(Refusal::CellsEdge)},
      {at("b"), "table MoveColumnRight", "", code_of(Refusal::CellsEdge)},
      {"- |a‸|b|\n  |-|-|", "table Tidy", "", code_of(Refusal::CellsMixed)},
      {"> |a‸|b|\n|-|-|\n> |c|d|", "table Tidy", "", code_of(Refusal::CellsMixed)},
      {"> |a|b|\n|-‸|-|", "table RowBelow", "", code_of(Refusal::CellsMixed)},
      {"- |a‸|b|\n|-|-|", "table Tidy", "", code_of(Refusal::CellsMixed)},
      {"> para‸\nlazy", "table Tidy", "", code_of(Refusal::CellsOutside)},
      {"para‸\n\n|a|\n|-|", "table RowAbove", "", code_of(Refusal::CellsOutside)},
      {at("a"), "table Delete", "‸"},
      {"x\n\n|a‸|\n|-|\n\ny", "table Delete", "x\n\n‸y"},
      {"para‸", "table Delete", "", code_of(Refusal::CellsOutside)},
  });
}

TEST(TableCommands, WideCellsStayUnpadded) {
  std::string wide(70, 'w');
  // The 70-wide cell is past the 60 limit, so its column gets 60 dashes and the cell runs over,
  // while the short column keeps its width of 4.
  auto written = write_table({{wide, "b"}}, {tree::Alignment::None, tree::Alignment::None}, std::nullopt, "", "\n");
  EXPECT_EQ(written.text, "| " + wide + " | b    |\n| " + std::string(60, '-') + " | ---- |");
}

TEST(CellWriteBack, PipesAndBorders) {
  struct Case {
    std::string line;  // the cell's content between the marks
    std::string typed;
    std::string written;
  };
  // Emptying a cell at an open end writes a pipe: without it " | b" would read as a single cell,
  // its pipe taken for the border. A typed backslash is doubled only when a border follows
  // directly, as it would otherwise escape that border.
  const std::vector<Case> cases = {
      {"⟨a⟩ | b", "", "|"},
      {"a | ⟨b⟩", "", "|"},
      {"| ⟨a⟩ | b |", "x|y", "x\\|y"},
      {"| ⟨a⟩ | b |", "x\\|y", "x\\|y"},
      {"| ⟨a⟩| b |", "x\\", "x\\\\"},
      {"| ⟨a⟩ | b |", "x\\", "x\\"},
      {"| ⟨a⟩ | b |", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " <- " + c.typed);
    MarkedText m = parse_marked(c.line);
    CellLineFacts facts = cell_line_facts(m.text, m.start, m.end);
    EXPECT_EQ(written_cell_text(c.typed, facts), c.written);
    // The caret typed at the end lands at the end of the written text. An emptied cell that has a
    // pipe before it is the exception: the caret stays at 0, ahead of any pipe that was added.
    EXPECT_EQ(written_caret_offset(c.typed, c.typed.size(), facts), c.typed.empty() && !facts.no_pipe_before ? 0 : c.written.size());
  }
  // The added backslash moves the caret from 2 to 3.
  EXPECT_EQ(written_caret_offset("a|b", 2, {}), 3u);
  // Two backslashes pair off and leave the pipe bare, so it needs one of its own.
  EXPECT_EQ(escape_cell_pipes("\\\\|"), "\\\\\\|");
}

TEST(TableCells, FindAndStep) {
  const std::string text = "x\n\n|h1|h2|\n|-|-|\n|a||";
  size_t bs = text.find('|');
  size_t be = text.size();
  auto cell_text = [&](const FoundCell& f) { return text.substr(f.content_start, f.content_end - f.content_start); };
  auto first = find_table_cell(text, bs, be, FirstCell{});
  ASSERT_TRUE(first);
  EXPECT_EQ(cell_text(*first), "h1");
  EXPECT_EQ(first->caret, 2u);
  auto last = find_table_cell(text, bs, be, LastCell{});
  ASSERT_TRUE(last);
  // The delimiter line is not counted as a row, so the line after it is row 1.
  EXPECT_EQ(last->at, (CellIndex{0, 1, 1}));
  EXPECT_EQ(last->content_start, last->content_end);
  auto by_byte = find_table_cell(text, bs, be, CellByte{text.find("h2") + 1});
  ASSERT_TRUE(by_byte);
  EXPECT_EQ(by_byte->at, (CellIndex{0, 0, 1}));
  EXPECT_EQ(by_byte->caret, 1u);
  // Rows 0 and 1 exist, so asking for row 2 finds nothing.
  EXPECT_FALSE(find_table_cell(text, bs, be, CellIndex{0, 2, 0}));

  // Next goes from the end of a row to the start of the following one, and Previous does the
  // reverse. Steps off the table find nothing.
  EXPECT_EQ(step_cell(text, bs, be, {0, 0, 1}, CellStep::Next), (CellIndex{0, 1, 0}));
  EXPECT_EQ(step_cell(text, bs, be, {0, 1, 0}, CellStep::Previous), (CellIndex{0, 0, 1}));
  EXPECT_EQ(step_cell(text, bs, be, {0, 1, 1}, CellStep::Up), (CellIndex{0, 0, 1}));
  EXPECT_FALSE(step_cell(text, bs, be, {0, 1, 1}, CellStep::Down));
  EXPECT_FALSE(step_cell(text, bs, be, {0, 0, 0}, CellStep::Previous));
}

TEST(TableCells, DisplayWidth) {
  EXPECT_EQ(display_width("abc"), 3u);
  EXPECT_EQ(display_width("中文"), 4u);
  // The combining accent adds no width to its letter.
  EXPECT_EQ(display_width("e\xCC\x81"), 1u);
  EXPECT_EQ(display_width("😀"), 2u);
  EXPECT_EQ(display_width("\xEF\xBC\xA1"), 2u) << "a fullwidth letter";
  EXPECT_EQ(display_width("\xEF\xBD\xB1"), 1u) << "a halfwidth kana";
  EXPECT_EQ(display_width("\xEA\xB0\x80\xE1\x84\x80"), 4u) << "a Hangul syllable and a leading jamo";
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(display_width("a\xE2\x80\x8D" "b\xE2\x80\x8F"), 2u) << "a joiner and a direction mark take no cell";
  EXPECT_EQ(display_width("\xF0\xAF\xA0\x80"), 2u) << "a compatibility ideograph past the basic plane";
}

}  // namespace
}  // namespace orv_tavu_component::documents::document::testing
