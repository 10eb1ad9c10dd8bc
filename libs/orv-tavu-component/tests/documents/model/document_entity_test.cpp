// The document entity: readings at once, in the background and not at all, the open block written
// back into its byte range, and the text and selection it answers.
#include "document_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace orv_tavu_component::documents::model::testing {
namespace {

// The heading's title comes without its mark, and the level is the number of # signs.
TEST_F(DocumentTest, ReadsAtOnceInVisualMode) {
  make("# Title\n\npara\n");
  ASSERT_TRUE(d().reading_current(cx.app()));
  EXPECT_EQ(d().read->blocks.size(), 2u);
  auto heads = d().headings(cx.app());
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].title, "Title");
  EXPECT_EQ(heads[0].level, 1);
}

// with_doc leaves background work queued, so after two insertions the reading is behind the text.
// Once the queue is drained, the reading that stands must belong to the last text and not to the
// one after "b".
TEST_F(DocumentTest, SplitModeReadsInTheBackgroundAndOldReadingsLapse) {
  make("a\n", ViewMode::Split);
  with_doc([](MarkdownDocument& m, Cx& c) { m.insert_text("b", c); });
  with_doc([](MarkdownDocument& m, Cx& c) { m.insert_text("c", c); });
  EXPECT_FALSE(d().reading_current(cx.app()));
  cx.drain_until_idle();
  EXPECT_TRUE(d().reading_current(cx.app()));
}

// A text of exactly the limit is still read, as one paragraph. The single byte inserted next takes
// it over, and from then on the reading has no blocks.
TEST_F(DocumentTest, TooLongTextsHaveNoBlocks) {
  std::string text(kReadLimit, 'a');
  make(text);
  EXPECT_EQ(d().read->blocks.size(), 1u);
  with_doc([](MarkdownDocument& m, Cx& c) {
    // Puts the caret at a known place, since insert_text writes at the selection.
    m.source.update(c, [](editor::CodeEditor& e, editor::CodeEditor::Cx& ec) { e.select_range({0, 0}, ec); });
    m.insert_text("b", c);
  });
  cx.drain_until_idle();
  EXPECT_TRUE(d().read->blocks.empty());
  EXPECT_TRUE(logged("markdown document: 2097153 bytes, too long to read"));
  // Its reading keeps no copy of the text and still stands for it, key after key.
  EXPECT_TRUE(d().read->source.empty());
  EXPECT_TRUE(d().reading_current(cx.app()));
  with_doc([](MarkdownDocument& m, Cx& c) { m.insert_text("c", c); });
  cx.drain_until_idle();
  EXPECT_TRUE(d().reading_current(cx.app()));
  // Cut back under the limit, it is read again from the whole text.
  with_doc([](MarkdownDocument& m, Cx& c) {
    m.source.update(c, [](editor::CodeEditor& e, editor::CodeEditor::Cx& ec) { e.set_text("# Title\n\nwords\n", ec); });
  });
  cx.drain_until_idle();
  EXPECT_TRUE(d().reading_current(cx.app()));
  EXPECT_FALSE(d().read->blocks.empty());
}

// One row of the write-back table: by_index and index go to open_block as they are, and by_index
// is false in the rows that append a new block.
struct WriteBackCase {
  std::string name;
  std::string text;
  bool by_index;
  size_t index;
  std::string typed;  // typed at the end of the block
  std::string after;  // the source after the write-back
};

// The document's text must show the typing before the write-back, and the source must hold the
// same bytes after it. An edit is returned only when something changed, so a block appended and
// left empty adds neither text nor a separator.
TEST_F(DocumentTest, WriteBackTable) {
  // The typed text goes in front of the block's closing line break, whichever kind that is. In the
  // crlf row block 0 spans two lines, and the mark lands after "two", before its \r\n. In the cr
  // row a lone \r ends a line, so \r\r parts two blocks.
  const std::vector<WriteBackCase> cases = {
      {"last block without a line break", "a\n\nlast", true, 1, "!", "a\n\nlast!"},
      {"last block with a line break", "a\n\nlast\n", true, 1, "!", "a\n\nlast!\n"},
      {"crlf", "one\r\ntwo\r\n\r\nthree\r\n", true, 0, "!", "one\r\ntwo!\r\n\r\nthree\r\n"},
      {"cr", "one\r\rtwo\r", true, 1, "!", "one\r\rtwo!\r"},
      {"chinese and emoji", "中文\n\n😀", true, 1, "字", "中文\n\n😀字"},
      {"appended into an empty text", "", false, 0, "new", "new"},
      {"appended after one line feed", "a\n", false, 0, "new", "a\n\nnew"},
      {"appended after a paragraph", "a", false, 0, "new", "a\n\nnew"},
      {"appended after two line feeds", "a\n\n", false, 0, "new", "a\n\nnew"},
      {"appended and left empty", "a", false, 0, "", "a"},
  };
  for (const WriteBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.text);
    with_doc([&](MarkdownDocument& m, Cx& x) {
      // The empty text may have a block open already. It is dropped so that each row opens its
      // block the same way.
      if (m.open.kind != OpenBlock::Nothing) m.discard_open_block(x);
      m.open_block(c.by_index, c.index, target::Last{}, x);
    });
    ASSERT_NE(d().open.kind, OpenBlock::Nothing);
    type(c.typed);
    EXPECT_EQ(doc_text(), c.after);
    std::optional<Edit> edit = with_doc([](MarkdownDocument& m, Cx& x) { return m.write_back(x); });
    EXPECT_EQ(edit.has_value(), c.after != c.text);
    cx.drain_until_idle();
    EXPECT_EQ(source_text(), c.after);
    // The write-back changes the source too, but as the document's own doing: the count must be
    // back at zero after the drain, and the change must not be taken for one from elsewhere.
    EXPECT_EQ(d().echoes, 0u);
    EXPECT_FALSE(logged_containing("changed under the open block"));
  }
}

// Opening a block and writing it back untouched must give no edit at all, for each block of each
// text, entered from either end. The samples mix line endings, escaped pipes in cells, link
// definitions, front matter and blank text, where rebuilding a block from its parsed form could
// easily alter a byte.
TEST_F(DocumentTest, OpeningAndClosingLeavesTheTextByteForByte) {
  std::vector<std::string> texts = {
      "# T\n\npara\n\n- a\n- b\n\n> q\n\n|a|b|\n|-|-|\n|c|d|\n\n```\ncode\n```\n",
      "x\r\n\r\n## h\r\n\r\n|a|\r\n|-|\r\n|\\|b|\r\n", "a\rb\r\r> c\r", "中文\n\n😀 **b**", "", "\n\n\n",
      "[a]: /b\n\n[toc]\n\n---\nt: 1\n---\n"};
  for (const auto& entry : std::filesystem::directory_iterator(ORV_KIT_MD_CORPUS)) {
    // Binary mode keeps the line endings as they are on disk, which a byte for byte comparison
    // needs.
    std::ifstream in(entry.path(), std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    make(text);
    // Counted once, before the loops: as no pass may change the text, the indexes stay good
    // throughout.
    size_t blocks = d().read->blocks.size();
    for (size_t i = 0; i < blocks; ++i) {
      for (OpenTarget where : {OpenTarget{target::First{}}, OpenTarget{target::Last{}}}) {
        with_doc([&](MarkdownDocument& m, Cx& x) { m.open_block(true, i, where, x); });
        EXPECT_EQ(doc_text(), text);
        std::optional<Edit> edit = with_doc([](MarkdownDocument& m, Cx& x) { return m.write_back(x); });
        EXPECT_FALSE(edit.has_value());
        cx.drain_until_idle();
        EXPECT_EQ(source_text(), text);
      }
    }
  }
}

// Pipes typed into a cell are written as \|, inside the code span as well, because a bare one
// would end the cell and add a column. The input shows the cell's own text, and the escapes appear
// in the document's text before the write-back.
TEST_F(DocumentTest, OpensTableCellsAndWritesThemBack) {
  make("x\n\n|a|b|\n|-|-|\n|c|d|\n");
  // Table 0, row 1, column 0. The header is row 0 and the dashes are not counted, so this is the
  // cell with c, byte 16 of the source.
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::Cell{document::CellIndex{0, 1, 0}}, x); });
  ASSERT_EQ(d().open.kind, OpenBlock::Cell) << ::testing::PrintToString(messages());
  EXPECT_EQ(d().open.input->read(cx.app()).text(), "c");
  type("|`x|y`");
  EXPECT_EQ(doc_text(), "x\n\n|a|b|\n|-|-|\n|c\\|`x\\|y`|d|\n");
  with_doc([](MarkdownDocument& m, Cx& x) { m.write_back(x); });
  cx.drain_until_idle();
  EXPECT_EQ(source_text(), "x\n\n|a|b|\n|-|-|\n|c\\|`x\\|y`|d|\n");
  EXPECT_TRUE(logged("markdown document: cell CellAt { table: 0, row: 1, column: 0 } at 16..17 opens"));
}

// The text has blocks 0 and 1, so index 2 names none. Byte 3 is the start of "b" and lies outside
// block 0. Both openings are logged and leave nothing open.
TEST_F(DocumentTest, RefusedOpenings) {
  make("a\n\nb");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 2, target::First{}, x); });
  EXPECT_TRUE(logged("markdown document: a press on a block read away"));
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::Byte{3}, x); });
  EXPECT_TRUE(logged("markdown document: the pressed byte left its block"));
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
}

// The edit is at byte 4, behind the other block and away from the open one, and still the open
// block goes. What was typed into it is lost, not merged: the source ends up with the foreign
// change alone.
TEST_F(DocumentTest, AForeignChangeDiscardsTheOpenBlock) {
  make("a\n\nb");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::Last{}, x); });
  type("typed");
  with_doc([](MarkdownDocument& m, Cx& x) {
    m.source.update(x, [](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.apply_edit({4, 4, "!"}, c); });
  });
  cx.drain_until_idle();
  EXPECT_TRUE(logged("markdown document: the text changed under the open block"));
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(source_text(), "a\n\nb!");
}

// Block 1 started at byte 3 when it was pressed. Writing back "aaa" first moves it by two, so it
// must open at 5, and this move must not pass for a foreign change that would close it again.
TEST_F(DocumentTest, OpeningAnotherBlockWritesTheFirstBackAndKeepsTheSecond) {
  make("a\n\nb");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::Last{}, x); });
  type("aa");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::First{}, x); });
  cx.drain_until_idle();
  EXPECT_EQ(d().open.kind, OpenBlock::Block);
  EXPECT_EQ(d().open.start, 5u);
  EXPECT_EQ(source_text(), "aaa\n\nb");
  EXPECT_FALSE(logged_containing("changed under the open block"));
}

// The source editor keeps its selection in Visual mode, but the document reports none there. After
// the switch to Source the same selection is answered again.
TEST_F(DocumentTest, AnswersTextAndSelection) {
  make("ab cd", ViewMode::Visual);
  with_doc([](MarkdownDocument& m, Cx& x) {
    m.source.update(x, [](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.select_range({0, 2}, c); });
  });
  EXPECT_EQ(d().selected_text(cx.app()), "");
  with_doc([](MarkdownDocument& m, Cx& x) { m.set_mode(ViewMode::Source, x); });
  EXPECT_EQ(d().selected_text(cx.app()), "ab");
  with_doc([](MarkdownDocument& m, Cx& x) { m.set_mode(ViewMode::Preview, x); });
  // In Preview the insertion is refused and says so by returning false.
  EXPECT_FALSE(with_doc([](MarkdownDocument& m, Cx& x) { return m.insert_text("z", x); }));
  EXPECT_TRUE(logged("markdown document: Source to Preview"));
  with_doc([](MarkdownDocument& m, Cx& x) { m.set_look(DocumentLook{true, false, 40.0f, "Serif", 1.25f}, x); });
  // The logged line is compared as a whole, so the spelling of each value counts, down to
  // Some(...) around those that may be absent.
  EXPECT_TRUE(logged("markdown document: look DocumentLook { focus: true, typewriter: false, measure: Some(40.0), font: Some(\"Serif\"), scale: 1.25 }"));
}

// No press is needed: switching an empty text to Visual opens a block by itself, marked as
// appended because no block is there to be opened by index.
TEST_F(DocumentTest, AnEmptyDocumentOpensForTyping) {
  make("", ViewMode::Source);
  with_doc([](MarkdownDocument& m, Cx& x) { m.set_mode(ViewMode::Visual, x); });
  EXPECT_EQ(d().open.kind, OpenBlock::Block);
  EXPECT_TRUE(d().open.appended);
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing

namespace orv_tavu_component::documents::model::testing {
namespace {

// Places are a line and a column counted from zero, and columns count characters, not bytes: byte
// 12 is seven bytes into its line but column 3, after two Chinese characters and a space.
TEST_F(DocumentTest, CaretPlacesAndGoingToPlaces) {
  make("# A\n\n中文 text\n\n## B\n");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::Byte{12}, x); });
  EXPECT_EQ(d().caret_place(cx.app()), (document::Place{2, 3}));
  with_doc([](MarkdownDocument& m, Cx& x) { m.go_to_place(9, 9, x); });
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(d().caret_place(cx.app()), (document::Place{5, 0}));
  with_doc([](MarkdownDocument& m, Cx& x) { m.go_to_place(0, 9, x); });
  EXPECT_EQ(d().caret_place(cx.app()), (document::Place{0, 3}));
}

TEST_F(DocumentTest, GoesToHeadingsThroughTheirAnchors) {
  make("# A\n\ntext\n\n## B\n", ViewMode::Source);
  // The start, 11, is how the heading is named later on. It is not brought up to date after the
  // edit, when byte 11 lies inside "text" and the heading begins at 16.
  size_t b = d().headings(cx.app()).at(1).start;
  // Lines above the heading change: the anchor follows it to its new line.
  with_doc([](MarkdownDocument& m, Cx& x) {
    m.source.update(x, [](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.apply_edit({5, 5, "more\n"}, c); });
  });
  with_doc([&](MarkdownDocument& m, Cx& x) { m.go_to_heading(b, x); });
  EXPECT_EQ(d().caret_place(cx.app()), (document::Place{5, 0}));
  // A heading that is no longer there moves nothing and changes nothing.
  with_doc([](MarkdownDocument& m, Cx& x) { m.go_to_place(3, 2, x); });
  with_doc([](MarkdownDocument& m, Cx& x) { m.go_to_heading(999, x); });
  EXPECT_EQ(d().caret_place(cx.app()), (document::Place{3, 2}));
  EXPECT_EQ(source_text(), "# A\n\nmore\ntext\n\n## B\n");
  EXPECT_TRUE(logged("markdown document: a heading read away"));
}

// The edit replaces bytes 4..10, the blank line and the whole of "## B". A different heading now
// stands there, so the press is logged and given up instead of landing on "## C".
TEST_F(DocumentTest, AHeadingRetypedIsNoLongerFound) {
  make("# A\n\n## B\n", ViewMode::Source);
  size_t b = d().headings(cx.app()).at(1).start;
  cx.drain_until_idle();
  with_doc([](MarkdownDocument& m, Cx& x) {
    m.source.update(x, [](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.apply_edit({4, 10, "## C\n"}, c); });
  });
  with_doc([&](MarkdownDocument& m, Cx& x) { m.go_to_heading(b, x); });
  EXPECT_TRUE(logged("markdown document: the pressed heading changed as one wrote"));
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing

namespace orv_tavu_component::documents::model::testing {
namespace {

// Over 128 KiB a write-back is read in the background, and the next opening waits for it.
TEST_F(DocumentTest, AnOpeningWaitsForTheBackgroundReading) {
  // The tail alone is as long as the foreground limit, so with the short blocks in front the text
  // is over it.
  std::string tail(kForegroundReadLimit, 'x');
  make("a\n\nb\n\n" + tail);
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::Last{}, x); });
  type("aa");
  // Byte 4 is the end of "b" in the text before the write-back. The two typed letters move the
  // block from 3 to 5, and the waiting press already holds the new start.
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::Byte{4}, x); });
  EXPECT_TRUE(logged("markdown document: a block opens once its text is read"));
  ASSERT_TRUE(d().waiting_press.has_value());
  EXPECT_EQ(d().waiting_press->start, 5u);
  cx.drain_until_idle();
  // The test carries the press out itself, once the drain has finished the reading it waited for.
  // The caret keeps its place within the block: byte 4 less the old start 3 is 1, the end of "b".
  with_doc([](MarkdownDocument& m, Cx& x) { m.carry_out_waiting_press(x); });
  ASSERT_EQ(d().open.kind, OpenBlock::Block);
  EXPECT_EQ(d().open.start, 5u);
  EXPECT_EQ(d().open.input->read(cx.app()).selected_range(), (std::pair<uint64_t, uint64_t>{1, 1}));
}

// The reading the press waited for is finished, but one more edit comes in before the press is
// carried out. The place it kept belongs to an older text, so nothing opens.
TEST_F(DocumentTest, AWaitingPressLapsesWhenAnotherChangeCameIn) {
  std::string tail(kForegroundReadLimit, 'x');
  make("a\n\nb\n\n" + tail);
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::Last{}, x); });
  type("aa");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::First{}, x); });
  cx.drain_until_idle();
  with_doc([](MarkdownDocument& m, Cx& x) {
    m.source.update(x, [](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.apply_edit({0, 0, "z"}, c); });
  });
  cx.drain_until_idle();
  with_doc([](MarkdownDocument& m, Cx& x) { m.carry_out_waiting_press(x); });
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_TRUE(logged("markdown document: a waiting block lapsed with its text"));
}

TEST_F(DocumentTest, ReloadingKeepsTheCaretsPlace) {
  make("one\ntwo\nthree", ViewMode::Source);
  with_doc([](MarkdownDocument& m, Cx& x) { m.go_to_place(1, 2, x); });
  with_doc([](MarkdownDocument& m, Cx& x) { m.reload_text("ONE\nTWO\nTHREE", x); });
  cx.drain_until_idle();
  EXPECT_EQ(source_text(), "ONE\nTWO\nTHREE");
  EXPECT_EQ(d().caret_place(cx.app()), (document::Place{1, 2}));
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing

namespace orv_tavu_component::documents::model::testing {
namespace {

// Three presses: on x at byte 4 in the table, on the code block without a byte, and on a block
// that does not exist. The last raises no event but is still counted, so the press count is 3
// while only two are heard. For code the event carries the text between the fences.
TEST_F(DocumentTest, SecondaryPressesPutTheCaretAndReportThePoint) {
  make("a\n\n|x|y|\n|-|-|\n\n```\ncode\n```");
  std::vector<document::PointContext> heard;
  orv_gui::Subscription s = cx.app().subscribe<DocumentEvent>(doc, [&](orv_gui::Entity<MarkdownDocument>, const DocumentEvent& e, orv_gui::App&) {
    if (const auto* p = std::get_if<event::SecondaryPress>(&e)) heard.push_back(p->context);
  });
  with_doc([](MarkdownDocument& m, Cx& x) { m.secondary_press_block(true, 1, 4, PressFacts{}, false, x); });
  // A press on an unfocused document keeps an empty one from opening for typing once.
  EXPECT_TRUE(d().skip_auto_open);
  with_doc([](MarkdownDocument& m, Cx& x) { m.secondary_press_block(true, 2, std::nullopt, PressFacts{}, true, x); });
  EXPECT_FALSE(d().skip_auto_open);
  with_doc([](MarkdownDocument& m, Cx& x) { m.secondary_press_block(true, 9, std::nullopt, PressFacts{}, true, x); });
  cx.drain_until_idle();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(heard[0].in_table);
  EXPECT_EQ(heard[0].offset, 4u);
  EXPECT_EQ(heard[1].code, std::optional<std::string>("code"));
  EXPECT_EQ(heard[1].block_kind, static_cast<uint8_t>(document::BlockKind::Code));
  EXPECT_TRUE(logged("markdown document: a press on a block read away"));
  EXPECT_EQ(d().press_count, 3u);
}

// The press names byte 3 in the text as it was read before "c" was typed. Writing the block back
// changes the very block pressed, so that byte can no longer be relied on, and the press is
// dropped whole.
TEST_F(DocumentTest, ASecondaryPressAfterAnEditOfThePressedBlockIsRefused) {
  make("a\n\nb");
  std::size_t heard = 0;
  orv_gui::Subscription s = cx.app().subscribe<DocumentEvent>(doc, [&](orv_gui::Entity<MarkdownDocument>, const DocumentEvent& e, orv_gui::App&) {
    if (std::holds_alternative<event::SecondaryPress>(e)) ++heard;
  });
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::Last{}, x); });
  type("c");
  const document::Place before = d().caret_place(cx.app());
  EXPECT_EQ(before, (document::Place{2, 2}));
  with_doc([](MarkdownDocument& m, Cx& x) { m.secondary_press_block(true, 1, 3, PressFacts{}, true, x); });
  cx.drain_until_idle();
  // The typing is kept, the caret stays where it was typed and nobody hears of a press.
  EXPECT_EQ(doc_text(), "a\n\nbc");
  EXPECT_EQ(d().caret_place(cx.app()), before);
  EXPECT_EQ(heard, 0u);
  EXPECT_TRUE(logged("markdown document: the write-back changed the pressed block"));
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing

namespace orv_tavu_component::documents::model::testing {
namespace {

TEST_F(DocumentTest, SecondaryPressesInTheOpenBlockAreReadInTheBackground) {
  make("see [a](/u) and more");
  std::vector<document::PointContext> heard;
  orv_gui::Subscription s = cx.app().subscribe<DocumentEvent>(doc, [&](orv_gui::Entity<MarkdownDocument>, const DocumentEvent& e, orv_gui::App&) {
    if (const auto* p = std::get_if<event::SecondaryPress>(&e)) heard.push_back(p->context);
  });
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::First{}, x); });
  with_doc([](MarkdownDocument& m, Cx& x) { m.secondary_press_open(13, x); });
  // Comes while the press at 13 is still queued. Only the newer one is reported: byte 5 is the a
  // between the brackets, so its event carries the link's target.
  with_doc([](MarkdownDocument& m, Cx& x) { m.secondary_press_open(5, x); });
  cx.drain_until_idle();
  EXPECT_TRUE(logged("markdown document: a newer press came first"));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].link, std::optional<std::string>("/u"));
  EXPECT_EQ(heard[0].offset, 5u);
  with_doc([](MarkdownDocument& m, Cx& x) { m.secondary_press_open(1, x); });
  // Leaves the reading for this press in the background queue, so the typing below changes the
  // block before the answer is there. The press then raises no event and the count stays at one.
  cx.run_ready_foreground();
  type("!");
  cx.drain_until_idle();
  EXPECT_TRUE(logged("markdown document: the pressed block changed first"));
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing
