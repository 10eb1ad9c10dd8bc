// Editing through the drawn document: presses open blocks and table cells where they land, typed
// text goes back into the source on Escape, and the keys move between blocks and cells.
#include "visual_fixture.hpp"

namespace orv_tavu_component::documents::model::testing {
namespace {

TEST_F(VisualDocument, DrawsOneFramePerBlockAndTheTrailingArea) {
  // The two list items share one block, so the source gives a heading (0), a paragraph (1) and a
  // list (2), and block:2 is the last frame above the trailing area.
  make("# Title\n\nA paragraph.\n\n- one\n- two\n");
  for (std::string_view id : {"block:0", "render:0", "block:1", "block:2", "more"}) EXPECT_NE(frame().find(id), nullptr) << id;
  // Each frame has to end before the next one begins; the half pixel leaves room for rounding in
  // the layout.
  EXPECT_LE(frame().find("block:0")->bounds.bottom(), frame().find("block:1")->bounds.origin.y + 0.5f);
  EXPECT_LE(frame().find("block:2")->bounds.bottom(), frame().find("more")->bounds.origin.y + 0.5f);
}

TEST_F(VisualDocument, ALongTextInTheSourceModeIsReadOnceTheTypingPauses) {
  // The 12000 paragraphs come to 192890 bytes: twelve fixed characters each and 48890 digits. The
  // assertion below stops the test if the limit ever grows past that, since a text under the limit
  // would not have to wait for the pause.
  std::string text;
  for (int i = 0; i < 12000; ++i) text += fmt::format("Paragraph {}\n\n", i);
  ASSERT_GT(text.size(), kForegroundReadLimit);
  make(text, ViewMode::Source);
  cx.drain_until_idle();
  ASSERT_TRUE(d().reading_current(cx.app()));
  auto type_at_start = [&](std::string_view typed) {
    with_doc([&](MarkdownDocument& m, Cx& c) {
      // The caret returns to the very start before each insertion, so the second text lands in
      // front of the first: "A " and then "# " give "# A Paragraph 0", a heading titled "A
      // Paragraph 0".
      m.go_to_place(0, 0, c);
      m.insert_text(typed, c);
    });
    // This runs the work that is ready but does not move the clock, so a reading that waits for
    // the pause is still pending afterwards.
    cx.drain_until_idle();
  };
  type_at_start("A ");
  cx.advance_clock(std::chrono::milliseconds(100));
  EXPECT_FALSE(d().reading_current(cx.app())) << "no reading while the keys come";
  type_at_start("# ");
  // By now 200 ms have gone by since the first insertion but only 100 ms since the second, and the
  // pause counts from the latest one.
  cx.advance_clock(std::chrono::milliseconds(100));
  EXPECT_FALSE(d().reading_current(cx.app())) << "each key starts the pause again";
  cx.advance_clock(std::chrono::seconds(2));
  ASSERT_TRUE(d().reading_current(cx.app()));
  const auto& blocks = d().read->blocks;
  // Both insertions stay within the first paragraph's line, so the number of blocks is unchanged
  // and only the kind of the first one differs.
  ASSERT_EQ(blocks.size(), 12000u);
  EXPECT_EQ(blocks[0].kind, document::BlockKind::Heading);
  EXPECT_EQ(d().headings(cx.app()).size(), 1u);
  EXPECT_EQ(d().headings(cx.app())[0].title, "A Paragraph 0");
}

// One press, one typed text and the whole source expected once Escape has written the block back.
// The block index names the frame that must exist, and it gives the pressed point only when no
// painted line is named.
struct PressCase {
  std::string name;
  std::string text;
  size_t block;
  std::string line;  // pressed at the left end of the painted line that begins so; empty: right of the frame
  std::string typed;
  std::string after;
};

TEST_F(VisualDocument, APressOpensTheBlockWhereItLandsAndEscapeWritesItBack) {
  // The expected sources show how a painted position maps back to the source. Markers are not
  // painted, so pressing before "Title" puts the X after "# ", and pressing before "bold" puts it
  // after the two asterisks. An escape counts as one character: pressing before the painted
  // "*star" lands in front of the backslash, never between it and the star.
  const std::vector<PressCase> cases = {
      {"paragraph start", "one\n\nHello world\n", 1, "Hello", "X", "one\n\nXHello world\n"},
      {"beside the frame's text the block opens at its end", "one\n\nHello world\n", 1, "", "X", "one\n\nHello worldX\n"},
      {"heading past its marker", "# Title\n\npara\n", 0, "Title", "X", "# XTitle\n\npara\n"},
      {"list item past its bullet", "- one\n- two\n", 0, "two", "X", "- one\n- Xtwo\n"},
      {"strong text inside its marks", "**bold** tail\n", 0, "bold", "X", "**Xbold** tail\n"},
      {"an escape stands for its character", "\\*star\n", 0, "*star", "X", "X\\*star\n"},
      {"quote past its marker", "> quoted\n", 0, "quoted", "X", "> Xquoted\n"},
      {"a definition drawn as its source", "[a]: http://x\n", 0, "[a]", "X", "X[a]: http://x\n"},
      {"code inside its fence", "```\ncode\n```\n", 0, "code", "X", "```\nXcode\n```\n"},
      {"chinese", "中文字\n", 0, "", "好", "中文字好\n"},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.text);
    const std::string id = fmt::format("block:{}", c.block);
    const orv_gui::ElementRecord* r = frame().find(id);
    ASSERT_NE(r, nullptr);
    // Six pixels in from the frame's right edge lies beyond these short texts, so the caret goes
    // to the end of the text; a named line is pressed one pixel inside its left end instead.
    press(c.line.empty() ? inside(id, r->bounds.size.width - 6) : line_start(c.line));
    ASSERT_EQ(d().open.kind, OpenBlock::Block);
    type(c.typed);
    keys("escape");
    EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
    EXPECT_EQ(source_text(), c.after);
    // Closing the input must leave the focus on the document itself, so that the next key still
    // reaches it.
    EXPECT_TRUE(window->input().is_focused(d().focus_handle));
  }
}

// The last two numbers of a cell's id are its row and column, and the head is row 0, so cell-0-1-1
// is the second cell of the first body row.
struct CellCase {
  std::string name;
  std::string cell;  // the cell's own id
  std::string typed;
  std::string after;
};

TEST_F(VisualDocument, APressOnACellOpensThatCellAndItIsWrittenBackTidy) {
  const std::string table = "| a | b |\n| - | - |\n| 1 | 2 |\n";
  const std::vector<CellCase> cases = {
      {"a body cell", "cell-0-1-1", "34", "| a | b |\n| - | - |\n| 1 | 342 |\n"},
      {"a head cell", "cell-0-0-0", "x", "| xa | b |\n| - | - |\n| 1 | 2 |\n"},
      {"a pipe typed into a cell is escaped", "cell-0-1-0", "|", "| a | b |\n| - | - |\n| \\|1 | 2 |\n"},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(table);
    press(inside(c.cell, 4));
    ASSERT_EQ(d().open.kind, OpenBlock::Cell);
    // The caret is set to the start of the cell, so the result does not depend on which side of
    // the character the press fell: "34" typed before "2" gives "342".
    d().open.input->update(cx.app(), [](forms::text::TextInput& in, orv_gui::Context<forms::text::TextInput>& ic) {
      in.select_range({0, 0}, ic);
    });
    type(c.typed);
    keys("escape");
    EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
    // The typed pipe has to come back as "\|", as a bare one would split the cell and give the row
    // a third column.
    EXPECT_EQ(source_text(), c.after);
  }
}

// The keys are sent before the text is typed, so the text shows what the keys left at the caret.
// With "- one", Enter makes the line "- " and typing "two" completes it to "- two". A second Enter
// on a still empty item removes its bullet, and the text then starts a paragraph after a blank
// line.
struct KeyCase {
  std::string name;
  std::string text;
  std::string pressed;  // pressed at its right end, so that the caret stands at the end of the line
  std::string typed;    // typed after the keys
  std::string keys;
  std::string after;    // the source once Escape wrote the block back
};

TEST_F(VisualDocument, EnterAndTabInTheOpenBlockFollowItsLists) {
  const std::vector<KeyCase> cases = {
      {"a bullet goes on", "- one\n", "block:0", "two", "enter", "- one\n- two\n"},
      {"a number goes on", "1. one\n", "block:0", "two", "enter", "1. one\n2. two\n"},
      {"a task goes on with an empty box", "- [x] done\n", "block:0", "next", "enter", "- [x] done\n- [ ] next\n"},
      {"an empty item ends the list", "- one\n", "block:0", "after", "enter enter", "- one\n\nafter\n"},
      {"a paragraph takes a plain line break", "words\n", "block:0", "more", "enter", "words\nmore\n"},
      {"tab indents the item's line", "- one\n", "block:0", "", "tab", "    - one\n"},
      {"shift-tab outdents it again", "    - one\n", "block:0", "", "shift-tab", "- one\n"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.text);
    const orv_gui::ElementRecord* r = frame().find(c.pressed);
    ASSERT_NE(r, nullptr);
    press(inside(c.pressed, r->bounds.size.width - 6));
    ASSERT_EQ(d().open.kind, OpenBlock::Block);
    keys(c.keys);
    type(c.typed);
    keys("escape");
    EXPECT_EQ(source_text(), c.after);
  }
}

// The pressed cell is where the step begins; the place of the typed X in the expected table tells
// which cell the keys ended in.
struct CellStepCase {
  std::string name;
  std::string pressed;
  std::string keys;
  std::string typed;
  std::string after;
};

TEST_F(VisualDocument, TabAndShiftTabMoveBetweenCells) {
  const std::string table = "| a | b |\n| - | - |\n| 1 | 2 |\n";
  const std::vector<CellStepCase> cases = {
      {"tab goes to the next cell", "cell-0-0-0", "tab", "X", "| a | Xb |\n| - | - |\n| 1 | 2 |\n"},
      {"tab at a row's end goes to the next row", "cell-0-0-1", "tab", "X", "| a | b |\n| - | - |\n| X1 | 2 |\n"},
      {"shift-tab goes back", "cell-0-1-0", "shift-tab", "X", "| a | Xb |\n| - | - |\n| 1 | 2 |\n"},
      {"tab in the last cell stays", "cell-0-1-1", "tab", "X", "| a | b |\n| - | - |\n| 1 | X2 |\n"},
  };
  for (const CellStepCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(table);
    press(inside(c.pressed, 4));
    ASSERT_EQ(d().open.kind, OpenBlock::Cell);
    keys(c.keys);
    ASSERT_EQ(d().open.kind, OpenBlock::Cell);
    // The input read here belongs to the cell reached by the keys, not to the one pressed. Its
    // caret is moved to the start, so X always stands before that cell's own text.
    d().open.input->update(cx.app(), [](forms::text::TextInput& in, orv_gui::Context<forms::text::TextInput>& ic) {
      in.select_range({0, 0}, ic);
    });
    type(c.typed);
    keys("escape");
    EXPECT_EQ(source_text(), c.after);
  }
}

TEST_F(VisualDocument, AnInsertedTableOpensItsFirstHeadCellAndItsEmptyCellsAreALineTall) {
  make("Notes\n");
  press(inside("block:0", frame().find("block:0")->bounds.size.width - 6));
  ASSERT_EQ(d().open.kind, OpenBlock::Block);
  // The table is inserted while "Notes" is still open. The helper redraws before it hands the
  // result back, so the new cell's input is already in the frame when the checks run.
  EXPECT_EQ(with_doc([](MarkdownDocument& m, MarkdownDocument::Cx& c) { return m.insert_table(c); }), document::kDone);
  ASSERT_EQ(d().open.kind, OpenBlock::Cell);
  EXPECT_EQ(d().open.cell.row, 0u);
  EXPECT_EQ(d().open.cell.column, 0u);
  EXPECT_FALSE(logged("the text changed under the open block"));
  // A body cell with nothing in it stands as tall as a line of text and its padding.
  const orv_gui::ElementRecord* empty = frame().find("cell-0-1-0");
  ASSERT_NE(empty, nullptr);
  EXPECT_GT(empty->bounds.size.height, 12.0f + 16.0f);
  type("Name");
  keys("tab");
  type("Kind");
  keys("escape");
  // Each empty cell is written as six spaces. Typing goes in after the first of them and the
  // others stay, so "Name" leaves five spaces behind it; the columns are not lined up again.
  EXPECT_EQ(source_text(),
            "Notes\n\n| Name     | Kind     |      |\n| ---- | ---- | ---- |\n|      |      |      |\n|      |      |      |\n\n");
}

TEST_F(VisualDocument, ARightPressOnTheOpenBlockKeepsItOpen) {
  make("one\n\ntwo\n");
  std::vector<document::PointContext> pressed;
  // The callback writes into the local vector by reference, so the vector is declared first and
  // outlives the subscription.
  orv_gui::Subscription s = cx.app().subscribe<DocumentEvent>(doc, [&](orv_gui::Entity<MarkdownDocument>, const DocumentEvent& e, orv_gui::App&) {
    if (const auto* p = std::get_if<event::SecondaryPress>(&e)) pressed.push_back(p->context);
  });
  press(inside("block:1", 4));
  const size_t start = d().open.start;
  // Once open, the block is found under the id open-block. The reported offset is 5, the place of
  // "two" after "one" and two line breaks.
  press(inside("open-block", 8), orv_gui::MouseButton::Right);
  redraw();
  EXPECT_EQ(d().open.kind, OpenBlock::Block);
  EXPECT_EQ(d().open.start, start);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].offset, 5u);

  // On a closed block a right press puts the source caret there and asks for the menu.
  keys("escape");
  press(inside("block:0", 4), orv_gui::MouseButton::Right);
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  ASSERT_EQ(pressed.size(), 2u);
  EXPECT_EQ(pressed[1].offset, 0u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing
