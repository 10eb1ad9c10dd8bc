// Showing a match and replacing matches through the document: a match in a paragraph, in a table
// cell, reaching out of a cell or over two blocks, in each mode, while the blocks are read again
// (the waiting match carried out or lapsing); replacements all or none as one undo step.
#include "../lists/marked_document.hpp"

#include <orv_tavu_component/documents/document/drive.hpp>

namespace orv_tavu_component::documents::model::testing {
namespace {

using document::BlockEdit;
using document::MarkedText;
using document::parse_marked;
using document::render_marked;
using forms::text::TextInput;

// Calls go to the document inside an update, and background work runs when a test drains the
// context. That leaves room to look at the state between a request and the reading that lets it be
// carried out.
class FindTest : public MarkedDocumentTest {
 protected:
  // The offsets are bytes of the whole document's text, with what is typed in an open block
  // counted in; they are not offsets in a block.
  void reveal(size_t start, size_t end) {
    with_doc([&](MarkdownDocument& m, Cx& c) { m.reveal_range(start, end, c); });
  }
  // The ranges of the edits refer to the text before the call; none is shifted for the edits ahead
  // of it.
  bool replace(std::vector<BlockEdit> edits) {
    return with_doc([&](MarkdownDocument& m, Cx& c) { return m.replace_ranges(std::move(edits), c); });
  }
  // A text that is read on a background job, with a block to find after it.
  static std::string long_text() { return std::string(kForegroundReadLimit, 'x') + "\n\nfind me"; }
};

// `opened` picks which field counts: `input` is compared when a block or cell opens, `line` when
// nothing does.
struct RevealCase {
  std::string name;
  std::string text;  // the match marked as a selection
  OpenBlock opened;
  std::string input;  // the open input with the match selected
  uint64_t line = 0;  // where the source caret goes when nothing opens
};

// A match that lies in one block or one cell opens it, and the range is rebased to that input. In
// the CR LF case the match is at bytes 9 to 11 of the text and the block starts at 5, so the input
// selects 4 to 6. A match that fits in no single input opens nothing and moves the source caret to
// the line it starts on, counted from 0.
TEST_F(FindTest, RevealInVisualMode) {
  const std::vector<RevealCase> cases = {
      {"a paragraph", "one\n\ntw⟨o th⟩ree", OpenBlock::Block, "tw⟨o th⟩ree"},
      {"a list item in CR LF", "a\r\n\r\n- it⟨em⟩\r\n", OpenBlock::Block, "- it⟨em⟩"},
      {"chinese and emoji", "中文\n\n😀⟨字⟩", OpenBlock::Block, "😀⟨字⟩"},
      {"a table cell", "x\n\n| a | b⟨c⟩d |\n| - | - |", OpenBlock::Cell, "b⟨c⟩d"},
      {"a cell of the body row", "| a | b |\n| - | - |\n| ⟨c⟩ | d |", OpenBlock::Cell, "⟨c⟩"},
      {"reaching out of its cell", "x\n\n| a | b⟨c | d⟩ |\n| - | - | - |", OpenBlock::Nothing, "", 2},
      {"over two paragraphs", "one\n\ntw⟨o\n\nth⟩ree", OpenBlock::Nothing, "", 2},
      {"before the first block", "⟨\n⟩\npara", OpenBlock::Nothing, "", 0},
  };
  for (const RevealCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedText m = parse_marked(c.text);
    make(m.text);
    reveal(m.start, m.end);
    // A wrong kind ends the test here, because the checks below read either the open input or the
    // caret, as the expected kind tells.
    ASSERT_EQ(d().open.kind, c.opened);
    if (c.opened != OpenBlock::Nothing) {
      EXPECT_EQ(marked_input(), c.input);
      // Opening a block to show a match must leave the text as it was, line ends included.
      EXPECT_EQ(doc_text(), m.text);
    } else {
      EXPECT_EQ(d().caret_place(cx.app()).line, c.line);
    }
    // The blocks were already read for this text, so the match is dealt with at once and nothing
    // is left waiting.
    EXPECT_FALSE(d().waiting_match.has_value());
  }
}

TEST_F(FindTest, RevealScrollsTheListToTheOpenedBlock) {
  MarkedText m = parse_marked("one\n\ntwo\n\n| a | ⟨b⟩ |\n| - | - |");
  make(m.text);
  ASSERT_TRUE(d().block_list);
  reveal(m.start, m.end);
  ASSERT_EQ(d().open.kind, OpenBlock::Cell);
  // The table is the third block, so the list's top item is index 2, with no offset into it.
  EXPECT_EQ(d().block_list->logical_scroll_top(), (orv_gui::ListOffset{2, 0}));
}

// The match's offsets count the two typed bytes: "three" is at 11 to 16 in the text with the open
// block, but at 9 to 14 in the source before the write-back. Looking the match up in the old
// source would miss it by two bytes.
TEST_F(FindTest, RevealWritesTheOpenBlockBackFirst) {
  make("one\n\ntwo three");
  with_doc([](MarkdownDocument& m, Cx& c) { m.open_block(true, 0, target::Last{}, c); });
  type("!!");
  // The window finds in the text with the open block in it.
  MarkedText m = parse_marked("one!!\n\ntwo ⟨three⟩");
  ASSERT_EQ(doc_text(), m.text);
  reveal(m.start, m.end);
  EXPECT_EQ(source_text(), m.text);
  ASSERT_EQ(d().open.kind, OpenBlock::Block);
  EXPECT_EQ(marked_input(), "two ⟨three⟩");
}

// Source and split mode select the match in the source itself, so it may cross a cell's edge,
// which in visual mode opens nothing. Preview just puts a caret at the start of the match's line:
// the match begins at byte 11, the caret stands at 7.
TEST_F(FindTest, RevealInTheOtherModes) {
  for (ViewMode mode : {ViewMode::Source, ViewMode::Split}) {
    SCOPED_TRACE(view_mode_name(mode));
    MarkedText m = parse_marked("one\n\n| a | ⟨b | c⟩ |\n| - | - |");
    make(m.text, mode);
    reveal(m.start, m.end);
    EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
    EXPECT_EQ(marked_source(), render_marked(m));
  }
  MarkedText m = parse_marked("one\r\n\r\ntwo ⟨three⟩\r\n");
  make(m.text, ViewMode::Preview);
  reveal(m.start, m.end);
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(marked_source(), "one\r\n\r\n‸two three\r\n");
}

TEST_F(FindTest, AMatchWaitsForTheReadingAndIsShownOnceItLands) {
  make(long_text());
  std::string text = long_text() + "!";
  with_doc([&](MarkdownDocument& m, Cx& c) { m.replace_text(text, c); });
  // The new text is over the foreground limit, so the blocks known here are not yet those of this
  // text, and opening one by them could show the wrong place.
  ASSERT_FALSE(d().reading_current(cx.app()));
  size_t at = text.find("me");
  reveal(at, at + 2);
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  ASSERT_TRUE(d().waiting_match.has_value());
  // A frame before the reading lands keeps the match waiting.
  with_doc([](MarkdownDocument& m, Cx& c) { m.carry_out_waiting_match(c); });
  EXPECT_TRUE(d().waiting_match.has_value());
  // Draining lets the background job finish. No frame is drawn in this test, so it calls the step
  // that shows the match itself.
  cx.drain_until_idle();
  ASSERT_TRUE(d().reading_current(cx.app()));
  with_doc([](MarkdownDocument& m, Cx& c) { m.carry_out_waiting_match(c); });
  EXPECT_FALSE(d().waiting_match.has_value());
  ASSERT_EQ(d().open.kind, OpenBlock::Block);
  EXPECT_EQ(marked_input(), "find ⟨me⟩!");
}

// The waiting byte range holds just for the text it was found in. After the drain the reading is
// current again, so it is the changed text, not a late reading, that drops the match.
TEST_F(FindTest, AWaitingMatchLapsesWhenTheTextChanges) {
  make(long_text());
  std::string text = long_text() + "!";
  with_doc([&](MarkdownDocument& m, Cx& c) { m.replace_text(text, c); });
  size_t at = text.find("me");
  reveal(at, at + 2);
  ASSERT_TRUE(d().waiting_match.has_value());
  // Typing before the reading lands.
  with_doc([](MarkdownDocument& m, Cx& c) { m.insert_text("?", c); });
  cx.drain_until_idle();
  ASSERT_TRUE(d().reading_current(cx.app()));
  with_doc([](MarkdownDocument& m, Cx& c) { m.carry_out_waiting_match(c); });
  EXPECT_FALSE(d().waiting_match.has_value());
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_TRUE(logged("markdown document: a waiting match lapsed with its text"));
}

// In source mode a match is selected straight in the editor and needs no reading, so the second
// one is shown at once. It must also take the older one away, or the range 0 to 1 could be shown
// later over the newer choice.
TEST_F(FindTest, ALaterRevealReplacesTheWaitingMatch) {
  make(long_text());
  with_doc([&](MarkdownDocument& m, Cx& c) { m.replace_text(long_text() + "!", c); });
  reveal(0, 1);
  ASSERT_TRUE(d().waiting_match.has_value());
  with_doc([](MarkdownDocument& m, Cx& c) { m.set_mode(ViewMode::Source, c); });
  reveal(2, 3);
  EXPECT_FALSE(d().waiting_match.has_value());
  EXPECT_EQ(d().source.read(cx.app()).cursors().back().start(), 2u);
}

// `taken` is the call's answer, and `logged` tells whether a line with "replaced" is written. The
// two can differ: a refused call is logged too, and a call that changes nothing is taken without a
// line.
struct ReplaceCase {
  std::string name;
  std::string text;
  std::vector<BlockEdit> edits;
  bool taken;
  std::string after;
  bool logged;
};

TEST_F(FindTest, ReplaceAllOrNoneAsOneUndoStep) {
  // The ranges are byte offsets in the original text. In the second case "a cat" and two CR LF
  // take 9 bytes and "| " two more, so the cell's word is 11 to 14. A call is refused whole when
  // ranges overlap (0 to 5 and 3 to 8), end past the text, or cut a character, as 1 does in a
  // first character that is 3 bytes long.
  const std::vector<ReplaceCase> cases = {
      {"two hits", "cat and cat", {{0, 3, "dog"}, {8, 11, "dog"}}, true, "dog and dog", true},
      {"hits in two blocks and a cell", "a cat\r\n\r\n| cat | b |\r\n| - | - |",
       {{2, 5, "dog"}, {11, 14, "cow"}}, true, "a dog\r\n\r\n| cow | b |\r\n| - | - |", true},
      {"wide characters", "中文 😀 中文", {{0, 6, "字"}, {12, 18, ""}}, true, "字 😀 ", true},
      {"texts equal to what they replace", "cat and cat", {{0, 3, "cat"}, {8, 11, "cat"}}, true, "cat and cat", false},
      {"no replacements", "cat", {}, true, "cat", false},
      {"overlapping ranges", "cat and cat", {{0, 5, "x"}, {3, 8, "y"}}, false, "cat and cat", true},
      {"a range past the end", "cat", {{0, 9, "x"}}, false, "cat", true},
      {"a range inside a character", "中文", {{1, 3, "x"}}, false, "中文", true},
  };
  for (ViewMode mode : {ViewMode::Visual, ViewMode::Source}) {
    for (const ReplaceCase& c : cases) {
      SCOPED_TRACE(c.name + " in " + std::string(view_mode_name(mode)));
      make(c.text, mode);
      // Drops the lines of the case before, or its "replaced" line would count for this one.
      lines.clear();
      EXPECT_EQ(replace(c.edits), c.taken);
      cx.drain_until_idle();
      EXPECT_EQ(source_text(), c.after);
      EXPECT_EQ(logged_containing("replaced"), c.logged);
      // The document counts only what the editor took as its own write.
      EXPECT_EQ(d().echoes, 0u);
      // A single undo must bring back the whole text, also where two places changed. Cases that
      // change nothing are left out, as there is nothing of theirs to take back.
      if (c.after != c.text) {
        undo_in_source();
        EXPECT_EQ(source_text(), c.text);
      }
    }
  }
}

// The ranges fit the text with the open block in it: "one!" is 0 to 4 and "two" is 6 to 9. The
// source before the write-back is 8 bytes long, so checked against that, the second range would
// run past the end.
TEST_F(FindTest, ReplaceWritesTheOpenBlockBackFirst) {
  make("one\n\ntwo");
  with_doc([](MarkdownDocument& m, Cx& c) { m.open_block(true, 0, target::Last{}, c); });
  type("!");
  ASSERT_EQ(doc_text(), "one!\n\ntwo");
  EXPECT_TRUE(replace({{0, 4, "ONE"}, {6, 9, "TWO"}}));
  cx.drain_until_idle();
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(source_text(), "ONE\n\nTWO");
  EXPECT_TRUE(logged("markdown document: 2 replaced"));
}

// Preview refuses without a log line, unlike a bad range in visual or source mode.
TEST_F(FindTest, PreviewTakesNoReplacement) {
  make("cat", ViewMode::Preview);
  EXPECT_FALSE(replace({{0, 3, "dog"}}));
  EXPECT_EQ(source_text(), "cat");
  EXPECT_FALSE(logged_containing("replaced"));
}

// Lines count from 0, and columns count characters, not bytes: column 5 of the second line is
// after its first Chinese character, which ends at byte 7 of the line. A column past the end stops
// before the line break. A line past the end becomes the last one with the column kept, so 7, 2
// lands inside "three".
TEST_F(FindTest, PlacesForTheOutline) {
  make("one\r\ntwo 中文\nthree", ViewMode::Source);
  with_doc([](MarkdownDocument& m, Cx& c) { m.move_caret_to(1, 5, c); });
  EXPECT_EQ(marked_source(), "one\r\ntwo 中‸文\nthree");
  with_doc([](MarkdownDocument& m, Cx& c) { m.move_caret_to(1, 99, c); });
  EXPECT_EQ(marked_source(), "one\r\ntwo 中文‸\nthree");
  with_doc([](MarkdownDocument& m, Cx& c) { m.move_caret_to(7, 2, c); });
  EXPECT_EQ(marked_source(), "one\r\ntwo 中文\nth‸ree");
  EXPECT_TRUE(d().is_read(cx.app()));
  with_doc([](MarkdownDocument& m, Cx& c) { m.set_top_line(2, c); });
  ASSERT_TRUE(d().place_sync.has_value());
  EXPECT_EQ(d().place_sync->row, 2u);
}

TEST_F(FindTest, AResetTextKeepsThePlaceAndLeavesNoUndo) {
  make("one\ntwo three\n", ViewMode::Source);
  with_doc([](MarkdownDocument& m, Cx& c) { m.move_caret_to(1, 3, c); });
  // Taken before the reset, so that a greater number afterwards tells a new request to the view
  // from an older one.
  uint64_t generation = d().sync_generation;
  with_doc([](MarkdownDocument& m, Cx& c) { m.reset_text("ONE\nTWO THREE\nfour\n", c); });
  cx.drain_until_idle();
  EXPECT_EQ(marked_source(), "ONE\nTWO‸ THREE\nfour\n");
  // The view is asked to show the top line it showed (the first: this editor was never drawn).
  ASSERT_TRUE(d().place_sync.has_value());
  EXPECT_GT(d().place_sync->generation, generation);
  EXPECT_EQ(d().place_sync->row, 0u);
  // The reset is no step of the history, so this undo must not bring the old text back.
  undo_in_source();
  EXPECT_EQ(source_text(), "ONE\nTWO THREE\nfour\n");
  EXPECT_TRUE(d().reading_current(cx.app()));
  // An open block closes first.
  with_doc([](MarkdownDocument& m, Cx& c) { m.set_mode(ViewMode::Visual, c); });
  with_doc([](MarkdownDocument& m, Cx& c) { m.open_block(true, 0, target::Last{}, c); });
  type("!");
  // The input still holds the old block with "!" typed in it. It must be gone after the reset, or
  // a later write-back would put old text into the new one.
  with_doc([](MarkdownDocument& m, Cx& c) { m.reset_text("new", c); });
  cx.drain_until_idle();
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(source_text(), "new");
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing
