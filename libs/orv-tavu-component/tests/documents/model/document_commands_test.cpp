// The command frame of the document: immediate answers (Preview, TooLong, Busy), the background
// job, the check that nothing changed meanwhile, and edits applied in the open input or the source.
#include "document_fixture.hpp"

namespace orv_tavu_component::documents::model::testing {
namespace {

using document::BlockCommand;
using document::BlockCommandKind;
using document::InlineFormat;
using document::Refusal;

// Commands answer with a plain uint8_t, kDone or the number of a refusal, so the enum is cast once
// here for the comparisons.
constexpr uint8_t code(Refusal r) { return static_cast<uint8_t>(r); }

class CommandTest : public DocumentTest {
 protected:
  // Sets the selection in the source editor directly, past the document's own methods. With a
  // equal to b it is a bare caret.
  void select_source(uint64_t a, uint64_t b) {
    with_doc([&](MarkdownDocument& m, Cx& x) {
      m.source.update(x, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.select_range({a, b}, c); });
    });
  }
  // Returns only the immediate answer. kDone means the command was taken on: its edits, or a later
  // refusal through an event, come once the test drains the queue.
  uint8_t format(InlineFormat f) {
    return with_doc([&](MarkdownDocument& m, Cx& x) { return m.format_command(f, x); });
  }
  uint8_t block(BlockCommandKind k, uint8_t level = 0) {
    return with_doc([&](MarkdownDocument& m, Cx& x) { return m.block_command(BlockCommand{k, level}, x); });
  }
  // Byte offsets of the last cursor in the source editor. Start and end are equal for a bare
  // caret.
  std::pair<uint64_t, uint64_t> source_selection() {
    const auto& s = d().source.read(cx.app()).cursors().back();
    return {s.start(), s.end()};
  }
};

// The lines are cleared after make, so what the opening itself logged cannot hide a line written
// by the refused command.
TEST_F(CommandTest, PreviewAnswersAtOnceAndLogsNothing) {
  make("word", ViewMode::Preview);
  lines.clear();
  EXPECT_EQ(format(InlineFormat::Strong), code(Refusal::Preview));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(with_doc([](MarkdownDocument& m, Cx& x) { return m.delete_image(0, x); }), code(Refusal::Preview));
}

// A second command is turned down rather than queued: after the drain only the bold marks are
// there, and Quote has to be asked for again. Busy is a return value and not an event, which is
// why refused is still empty at the end.
TEST_F(CommandTest, OneCommandRunsAtATime) {
  make("word", ViewMode::Source);
  select_source(1, 1);
  EXPECT_EQ(format(InlineFormat::Strong), document::kDone);
  EXPECT_EQ(block(BlockCommandKind::Quote), code(Refusal::Busy));
  EXPECT_TRUE(logged("markdown document: block Quote refused: one runs"));
  EXPECT_TRUE(logged("markdown document: format Strong reads 4 bytes apart"));
  // The job was only queued until here, because with_doc runs nothing but foreground work.
  cx.drain_until_idle();
  EXPECT_EQ(source_text(), "**word**");
  // The caret stood inside the word, so the whole word was wrapped. Its bytes 0..4 moved by the
  // two opening stars to 2..6 and are left selected.
  EXPECT_EQ(source_selection(), (std::pair<uint64_t, uint64_t>{2, 6}));
  EXPECT_EQ(block(BlockCommandKind::Quote), document::kDone);
  cx.drain_until_idle();
  EXPECT_EQ(source_text(), "> **word**");
  EXPECT_TRUE(refused.empty());
}

TEST_F(CommandTest, AChangeWhileTheJobRunsRefusesTheResult) {
  make("word", ViewMode::Source);
  select_source(1, 1);
  ASSERT_EQ(format(InlineFormat::Strong), document::kDone);
  // Runs foreground work only and leaves the job in the queue, so the next line falls between the
  // start of the command and its result. A drain here would apply the edits first.
  cx.run_ready_foreground();
  select_source(2, 2);  // the caret alone moving counts
  cx.drain_until_idle();
  EXPECT_EQ(source_text(), "word");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], Refusal::Changed);
  EXPECT_TRUE(logged("markdown document: format Strong refused: Changed"));
}

// The same check as for the source, made against the open input: the x typed at byte 2 of the word
// stays, and the computed marks are dropped.
TEST_F(CommandTest, TypingInTheOpenBlockWhileTheJobRunsRefusesTheResult) {
  make("word");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::Byte{2}, x); });
  ASSERT_EQ(format(InlineFormat::Strong), document::kDone);
  cx.run_ready_foreground();
  type("x");
  cx.drain_until_idle();
  EXPECT_EQ(d().open.input->read(cx.app()).text(), "woxrd");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], Refusal::Changed);
}

// The document's own write-back of the open block while the job runs leaves the same text and
// caret: the command's edits then go into the source, not refused.
TEST_F(CommandTest, TheOpenBlockWrittenBackWhileTheJobRunsKeepsTheResult) {
  make("a\n\nword\n\nb");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::Last{}, x); });
  type(" x");
  ASSERT_EQ(block(BlockCommandKind::Heading, 2), document::kDone);
  cx.run_ready_foreground();
  // Has to come before the drain. The typed " x" moves from the input into the source while the
  // job still holds the text it read.
  with_doc([](MarkdownDocument& m, Cx& x) { m.write_back(x); });
  cx.drain_until_idle();
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(source_text(), "a\n\n## word x\n\nb");
  // The caret was at the end of "word x", byte 9 of the whole text (3 + 6). The three bytes of "##
  // " in front of the block push it to 12.
  EXPECT_EQ(source_selection(), (std::pair<uint64_t, uint64_t>{12, 12}));
}

// Byte 5 lies between the c and the o of the fenced line. That this is code is found only by the
// job, so the command first answers kDone and the refusal follows as an event.
TEST_F(CommandTest, JobRefusalsArriveAsEvents) {
  make("```\ncode\n```", ViewMode::Source);
  select_source(5, 5);
  ASSERT_EQ(format(InlineFormat::Strong), document::kDone);
  cx.drain_until_idle();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], Refusal::Code);
}

// Byte 5 of the document is byte 2 of the open "word". The plan touches only this block, so it is
// applied to the input: the source keeps the old text until a write-back, while the document's
// text already shows the marks. The selection 2..6 counts from the start of the input, not of the
// document.
TEST_F(CommandTest, APlanInsideTheOpenBlockStaysInTheInput) {
  make("a\n\nword\n\nb");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::Byte{5}, x); });
  ASSERT_EQ(format(InlineFormat::Strong), document::kDone);
  cx.drain_until_idle();
  ASSERT_EQ(d().open.kind, OpenBlock::Block);
  const auto& in = d().open.input->read(cx.app());
  EXPECT_EQ(in.text(), "**word**");
  EXPECT_EQ(in.selected_range(), (std::pair<uint64_t, uint64_t>{2, 6}));
  EXPECT_EQ(source_text(), "a\n\nword\n\nb");
  EXPECT_EQ(doc_text(), "a\n\n**word**\n\nb");
}

// Deleting a block also takes the blank line beside it, which lies outside the open input. So
// "words" goes back into the source first, and the edits are then made there with no block open.
TEST_F(CommandTest, APlanReachingPastTheOpenBlockWritesItBackFirst) {
  make("a\n\nword\n\nb");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::Last{}, x); });
  type("s");
  ASSERT_EQ(block(BlockCommandKind::Delete), document::kDone);
  cx.drain_until_idle();
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(source_text(), "a\n\nb");
  EXPECT_TRUE(logged("markdown document: block Delete reaches past the open block"));
}

// The text given to a command joins the source and an appended block with exactly one blank line,
// however many line feeds the source ends in, and with none for an empty source. For "a" the block
// starts at 3 and the caret is at 4; for "" they are 0 and 1.
TEST_F(CommandTest, AnAppendedBlockIsSeenAfterItsSeparator) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\n", "a\n\nx"}, {"a", "a\n\nx"}, {"a\n\n", "a\n\nx"}, {"", "x"}};
  for (const auto& [source, seen] : cases) {
    SCOPED_TRACE(source);
    make(source);
    with_doc([](MarkdownDocument& m, Cx& x) {
      // An empty document in Visual mode may already have opened a block for typing, and that one
      // is then used.
      if (m.open.kind == OpenBlock::Nothing) m.open_block(false, 0, target::Last{}, x);
    });
    type("x");
    document::CommandText t = d().command_text(cx.app());
    EXPECT_EQ(t.text, seen);
    EXPECT_EQ(t.block_start, seen.size() - 1);
    EXPECT_EQ(t.selection_start, seen.size());
  }
}

// The limit itself is still allowed. The heading mark "# " adds two bytes to the 2097152, so the
// next command is refused at once, by its return value.
TEST_F(CommandTest, TheLengthLimit) {
  std::string text(kReadLimit, 'a');
  make(text, ViewMode::Source);
  EXPECT_EQ(block(BlockCommandKind::Heading, 1), document::kDone);
  cx.drain_until_idle();
  EXPECT_EQ(source_text().substr(0, 3), "# a");
  EXPECT_EQ(block(BlockCommandKind::Paragraph), code(Refusal::TooLong));
  EXPECT_TRUE(logged("markdown document: block Paragraph refused: 2097154 bytes"));
}

// The line already is a heading of level 1, so there is nothing to edit. That counts as success
// and raises no refusal.
TEST_F(CommandTest, AnEmptyPlanOnlyMovesTheSelection) {
  make("# x", ViewMode::Source);
  select_source(2, 2);
  ASSERT_EQ(block(BlockCommandKind::Heading, 1), document::kDone);
  cx.drain_until_idle();
  EXPECT_EQ(source_text(), "# x");
  EXPECT_TRUE(refused.empty());
}

// The picture covers bytes 2..13 and byte 5 is inside it. Both spaces around it stay, and the
// caret lands at 2, where it began. The second call's byte 3 is in the shortened text and meets no
// picture, which only the job notices.
TEST_F(CommandTest, DeletesThePictureUnderTheCaret) {
  make("a ![p](x.png) b", ViewMode::Source);
  EXPECT_EQ(with_doc([](MarkdownDocument& m, Cx& x) { return m.delete_image(5, x); }), document::kDone);
  cx.drain_until_idle();
  EXPECT_EQ(source_text(), "a  b");
  EXPECT_EQ(source_selection(), (std::pair<uint64_t, uint64_t>{2, 2}));
  EXPECT_EQ(with_doc([](MarkdownDocument& m, Cx& x) { return m.delete_image(3, x); }), document::kDone);
  cx.drain_until_idle();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], Refusal::NoImage);
}

TEST_F(CommandTest, InsertsAnEmptyTable) {
  const std::string t = "|      |      |      |\n| ---- | ---- | ---- |\n|      |      |      |\n|      |      |      |";
  // The caret is given and expected in source bytes: caret before the command, at after it.
  struct Case {
    std::string text;
    uint64_t caret;
    std::string after;
    uint64_t at;
  };
  // The table gets one blank line towards each neighbour, and blank lines already around the caret
  // are used up, even one holding spaces. The caret goes into the first header cell, two bytes
  // past the table's start: after "para\n\n" that is 6 + 2 = 8. With CRLF text the table's own
  // breaks are CRLF too, so the start is 5 and the caret 7.
  const std::vector<Case> cases = {
      {"para", 4, "para\n\n" + t, 8},
      {"", 0, t, 2},
      {"a\n\n\nb", 2, "a\n\n" + t + "\n\nb", 5},
      {"a\n   \n\nb", 3, "a\n\n" + t + "\n\nb", 5},
      {"x\r\n", 1, "x\r\n\r\n|      |      |      |\r\n| ---- | ---- | ---- |\r\n|      |      |      |\r\n|      |      |      |\r\n\r\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    make(c.text, ViewMode::Source);
    select_source(c.caret, c.caret);
    EXPECT_EQ(with_doc([](MarkdownDocument& m, Cx& x) { return m.insert_table(x); }), document::kDone);
    cx.drain_until_idle();
    EXPECT_EQ(source_text(), c.after);
    EXPECT_EQ(source_selection(), (std::pair<uint64_t, uint64_t>{c.at, c.at}));
  }
  make("x", ViewMode::Preview);
  EXPECT_EQ(with_doc([](MarkdownDocument& m, Cx& x) { return m.insert_table(x); }), code(Refusal::Preview));
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing
