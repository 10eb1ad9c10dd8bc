// Scripted editing on the code editor entity: typing with its pairs at several carets, new lines
// with indentation, line commands, deletions, the clipboard, host batches, stored positions and
// the read-only mode.
#include "editor_fixture.hpp"

#include <algorithm>

namespace orv_tavu_component::editor::testing {
namespace {

using namespace std::chrono_literals;

// In before and after, a bar marks a caret and is not part of the text. A selection is written in
// square brackets, as in "[abc]", while other brackets, as in "a[|]", are plain text.
struct TypingCase {
  const char* name;
  const char* before;
  const char* typed;
  const char* after;
  bool changes;  // whether the text changed (and Changed was emitted)
};

class Typing : public EditorTest, public ::testing::WithParamInterface<TypingCase> {};

// However many carets there are, one typed string makes a single Changed event and a single undo
// step. Stepping over a closer only moves the carets and leaves neither.
TEST_P(Typing, PairsAndStepsAtEveryCaret) {
  const TypingCase& c = GetParam();
  open(c.before);
  // The marked string in the table still holds the caret marks, so the comparison needs the text
  // as the editor has it after open().
  const std::string text_before = ed().text();
  type(c.typed);
  EXPECT_EQ(shown(), c.after);
  EXPECT_EQ(ed().text() != text_before, c.changes);
  EXPECT_EQ(std::count(events.begin(), events.end(), "Changed"), c.changes ? 1 : 0);
  EXPECT_EQ(ed().history().undo_stack().size(), c.changes ? 1u : 0u);
}

// Pairing and stepping over are decided for all carets together. In "|\n|x" the second caret
// stands before a letter, so neither opener is closed. In "f(|)\ng(|x" only the first caret stands
// before a closer, so both insert one and the first line becomes "f())". With mixed followers a
// quote neither steps over nor pairs, and one goes in at each caret.
INSTANTIATE_TEST_SUITE_P(
    CodeEditor, Typing,
    ::testing::Values(
        TypingCase{"OpenerBeforeALetterStaysAlone", "|x", "(", "(|x", true},
        TypingCase{"OpenerBeforeASpaceCloses", "| x", "(", "(|) x", true},
        TypingCase{"OpenerBeforeALineBreakCloses", "a|\nb", "[", "a[|]\nb", true},
        TypingCase{"OpenerBeforeACloserCloses", "f(|)", "{", "f({|})", true},
        TypingCase{"OpenerAtTheEndCloses", "a|", "(", "a(|)", true},
        TypingCase{"QuoteAfterAWordClosesToo", "word|", "\"", "word\"|\"", true},
        TypingCase{"AllCaretsClosedOrNone", "|\n|x", "(", "(|\n(|x", true},
        TypingCase{"AllCaretsPassCloseAtEach", "| a\n| b", "'", "'|' a\n'|' b", true},
        TypingCase{"CloserStepsOverAtEveryCaret", "f(|)\ng(|)", ")", "f()|\ng()|", false},
        TypingCase{"CloserInsertedWhenOneCaretIsNotBeforeIt", "f(|)\ng(|x", ")", "f()|)\ng()|x", true},
        TypingCase{"QuoteStepsOverWhenEveryCaretIsBeforeOne", "\"a|\"", "\"", "\"a\"|", false},
        TypingCase{"QuoteWithMixedFollowersInsertsOneQuoteEach", "|\"\n| ", "\"", "\"|\"\n\"| ", true},
        TypingCase{"OpenerOverASelectionReplacesIt", "[abc]", "[", "[|", true},
        TypingCase{"TwoCharactersGoInUnpaired", "|", "()", "()|", true},
        TypingCase{"ChineseGoesInAtEveryCaret", "|a|", "\xE4\xB8\xAD", "\xE4\xB8\xAD|a\xE4\xB8\xAD|", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct NewlineCase {
  const char* name;
  const char* before;
  const char* after;
};

class Newline : public EditorTest, public ::testing::WithParamInterface<NewlineCase> {};

// One newline() call serves every caret, and a selection is replaced by the line break.
TEST_P(Newline, KeepsIndentationAndSplitsPairs) {
  open(GetParam().before);
  edit([](CodeEditor& e, Cx& c) { e.newline(c); });
  EXPECT_EQ(shown(), GetParam().after);
}

// A new line copies the indentation of the line it leaves, tabs included, and an opener or colon
// before the caret adds four spaces. Between braces indented by four, the caret lands at column 8
// and the closing brace goes to a third line at column 4.
INSTANTIATE_TEST_SUITE_P(CodeEditor, Newline,
                         ::testing::Values(NewlineCase{"BetweenBraces", "    f {|}", "    f {\n        |\n    }"},
                                           NewlineCase{"AfterAColon", "  if x:|", "  if x:\n      |"},
                                           NewlineCase{"AfterAWord", "\tword|", "\tword\n\t|"},
                                           NewlineCase{"TwoCarets", "{|}\n(|)", "{\n    |\n}\n(\n    |\n)"},
                                           NewlineCase{"OverASelection", "a[bc]d", "a\n|d"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The command is a pointer to a member function, so one test body runs indent, outdent and
// toggle_comment alike; a command with another signature does not fit the table.
struct LineCommandCase {
  const char* name;
  const char* before;
  void (CodeEditor::*command)(CodeEditor::Cx&);
  const char* after;
};

class LineCommand : public EditorTest, public ::testing::WithParamInterface<LineCommandCase> {};

TEST_P(LineCommand, KeepsTheSelections) {
  open(GetParam().before);
  // The outer parentheses are required, because a call binds tighter than the member pointer
  // operator. GetParam() is static, which lets a lambda without captures use it.
  edit([](CodeEditor& e, Cx& c) { (e.*GetParam().command)(c); });
  EXPECT_EQ(shown(), GetParam().after);
}

// Tab fills up to the next multiple of four: two spaces at column 2, three at column 5 and a full
// four at column 4. Comment marks line up at the smallest indentation of the selected lines, here
// 2, so the deeper line keeps its two extra spaces behind the mark. A no-break space is not
// indentation, so the slashes after it do not make the line a comment and a new mark goes in
// front.
INSTANTIATE_TEST_SUITE_P(
    CodeEditor, LineCommand,
    ::testing::Values(LineCommandCase{"TabToTheNextStop", "ab|cde", &CodeEditor::indent, "ab  |cde"},
                      LineCommandCase{"TabAtColumnFive", "abcde|", &CodeEditor::indent, "abcde   |"},
                      LineCommandCase{"TabAtAStop", "abcd|", &CodeEditor::indent, "abcd    |"},
                      LineCommandCase{"IndentLinesSkipsBlankOnes", "[a\n\n b]", &CodeEditor::indent, "[    a\n\n     b]"},
                      LineCommandCase{"OutdentTakesAtMostOneUnit", "      [a\n\tb\nc]", &CodeEditor::outdent, "  [a\nb\nc]"},
                      LineCommandCase{"CommentAtTheSmallestIndent", "  [a\n    b]", &CodeEditor::toggle_comment,
                                      "  [// a\n  //   b]"},
                      LineCommandCase{"UncommentRestores", "  // [a\n  //   b]", &CodeEditor::toggle_comment, "  [a\n    b]"},
                      LineCommandCase{"UncommentWithoutSpace", "//x|", &CodeEditor::toggle_comment, "x|"},
                      LineCommandCase{"NoBreakSpaceIsNoIndent", "\xC2\xA0//a|", &CodeEditor::toggle_comment,
                                      "// \xC2\xA0//a|"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeleteCase {
  const char* name;
  const char* before;
  DeleteRule rule;
  const char* after;
};

class Deletion : public EditorTest, public ::testing::WithParamInterface<DeleteCase> {};

// The expected number of undo steps follows from comparing the texts, so a new row needs no flag
// for deletions that do nothing.
TEST_P(Deletion, RemovesItsRangeOrNothing) {
  open(GetParam().before);
  const std::string text_before = ed().text();
  edit([](CodeEditor& e, Cx& c) { e.delete_ranges(GetParam().rule, c); });
  EXPECT_EQ(shown(), GetParam().after);
  EXPECT_EQ(ed().history().undo_stack().size(), ed().text() == text_before ? 0u : 1u) << "a no-op leaves no undo step";
}

INSTANTIATE_TEST_SUITE_P(
    CodeEditor, Deletion,
    ::testing::Values(DeleteCase{"BackspaceAWholeCharacter", "a\xF0\x9F\x98\x80|b", DeleteRule::Backspace, "a|b"},
                      DeleteCase{"BackspaceAtTheStart", "|ab", DeleteRule::Backspace, "|ab"},
                      DeleteCase{"DeleteAtTheEnd", "ab|", DeleteRule::Delete, "ab|"},
                      DeleteCase{"DeleteTakesOneScalarOfACombiningPair", "|e\xCC\x81x", DeleteRule::Delete, "|\xCC\x81x"},
                      DeleteCase{"WordLeft", "foo.bar  |", DeleteRule::WordLeft, "foo.|"},
                      DeleteCase{"LineLeftNeverJoinsLines", "ab\n|cd", DeleteRule::LineLeft, "ab\n|cd"},
                      DeleteCase{"LineLeft", "ab\ncd|e", DeleteRule::LineLeft, "ab\n|e"},
                      DeleteCase{"SelectionsGoWholeAndCaretsMerge", "[ab]c|d", DeleteRule::Backspace, "|d"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each caret copies "one\n", "two\n" or "last", and a line break joins the pieces, which is where
// the doubled breaks in the expected text come from.
TEST_F(EditorTest, CopyCutAndPasteSpreadPiecesOverCarets) {
  open("one|\ntwo|\nlast|");
  edit([](CodeEditor& e, Cx& c) { e.copy(c); });
  ASSERT_FALSE(clipboard->writes.empty());
  EXPECT_EQ(clipboard->writes.back().text, "one\n\ntwo\n\nlast") << "a caret copies its line with its line break";

  // Offsets 1 and 2 both lie in "one", so the two carets share a line.
  edit([](CodeEditor& e, Cx& c) { e.set_cursors({Selection::caret(1), Selection::caret(2)}, c); });
  edit([](CodeEditor& e, Cx& c) { e.cut(c); });
  EXPECT_EQ(clipboard->writes.back().text, "one\n\none\n") << "two carets on a line copy it twice";
  EXPECT_EQ(ed().text(), "two\nlast") << "and cut it once";

  edit([](CodeEditor& e, Cx& c) { e.set_cursors({Selection::caret(0), Selection::caret(4)}, c); });
  edit([](CodeEditor& e, Cx& c) { e.paste("x\ny", c); });
  EXPECT_EQ(shown(), "x|two\ny|last") << "one piece per caret, in text order";
  edit([](CodeEditor& e, Cx& c) { e.paste("x\ny\nz", c); });
  EXPECT_EQ(ed().text(), "xx\ny\nztwo\nyx\ny\nzlast") << "three pieces for two carets: the whole text at each";
  // The text now starts with "xx". "p\n" splits into "p" and an empty piece, so "p" goes in at
  // offset 0 and nothing at offset 1.
  edit([](CodeEditor& e, Cx& c) { e.set_cursors({Selection::caret(0), Selection::caret(1)}, c); });
  edit([](CodeEditor& e, Cx& c) { e.paste("p\n", c); });
  EXPECT_EQ(ed().text().substr(0, 4), "pxx\n") << "a trailing line break gives the last caret an empty piece";
}

TEST_F(EditorTest, HostBatchIsWholeOrNothing) {
  open("0123456789");
  // The ranges share 4..5, so the whole batch is refused, the part that would fit included. The
  // logged message lists them by start, not in the order they were handed over.
  EXPECT_FALSE(edit([](CodeEditor& e, Cx& c) { return e.apply_edit_batch({{4, 6, "x"}, {2, 5, "y"}}, c); }));
  EXPECT_EQ(ed().text(), "0123456789");
  EXPECT_TRUE(events.empty());
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), "code editor: edits [2..5, 4..6] do not fit 10 bytes; none made");

  struct Refused {
    std::vector<TextEdit> edits;
  };
  // The first range ends before it starts, and the second runs past the ten bytes.
  for (const Refused& r : {Refused{{{3, 2, ""}}}, Refused{{{9, 11, ""}}}}) {
    EXPECT_FALSE(edit([&](CodeEditor& e, Cx& c) { return e.apply_edit_batch(r.edits, c); }));
  }
  // Ranges that only touch, here at 5, are accepted in either order, and the two edits together
  // emit one Changed.
  EXPECT_TRUE(edit([](CodeEditor& e, Cx& c) { return e.apply_edit_batch({{5, 6, "b"}, {2, 5, "a"}}, c); }));
  EXPECT_EQ(ed().text(), "01ab6789");
  EXPECT_EQ(events, std::vector<std::string>{"Changed"});
}

TEST_F(EditorTest, HostBatchRefusesASplitCharacter) {
  open("a\xC3\xA9z");
  // The accented letter fills bytes 1 and 2, so offset 2 falls inside it. The range lies within
  // the four bytes, yet it is refused with the same message as one that is out of bounds.
  EXPECT_FALSE(edit([](CodeEditor& e, Cx& c) { return e.apply_edit({2, 3, ""}, c); }));
  EXPECT_EQ(messages().back(), "code editor: edits [2..3] do not fit 4 bytes; none made");
}

TEST_F(EditorTest, StoredPositionsFollowAnEdit) {
  open("abcdef");
  edit([](CodeEditor& e, Cx& c) {
    e.set_backgrounds({{2, 3, {}}}, c);
    e.diagnostics = {{"inside", 1, 4, 3}, {"after", 5, 6, 0}};
    e.inlay_hints = {{2, "hint"}};
    const std::vector<std::uint64_t> offsets{2, 3, 6};
    e.set_anchors(offsets);
    // Both edits count offsets in the text before the batch, so 3..5 removes "de" although "XY"
    // goes in ahead of it. Later positions first move on by two and then back by two, which is why
    // offset 6 stays 6.
    e.apply_edit_batch({{2, 2, "XY"}, {3, 5, ""}}, c);
  });
  EXPECT_EQ(ed().text(), "abXYcf");
  ASSERT_EQ(ed().backgrounds().size(), 1u);
  EXPECT_EQ(ed().backgrounds()[0].start, 2u) << "a start at the insertion point stays before the new text";
  EXPECT_EQ(ed().backgrounds()[0].end, 5u);
  ASSERT_EQ(ed().diagnostics.size(), 1u) << "a diagnostic with an end strictly inside a replaced range goes";
  EXPECT_EQ(ed().diagnostics[0].message, "after");
  EXPECT_EQ(ed().diagnostics[0].start, 5u) << "an offset at the end of a replaced range moves to the end of its replacement";
  EXPECT_EQ(ed().diagnostics[0].end, 6u);
  EXPECT_EQ(ed().inlay_hints[0].offset, 2u);
  // The same offset 2 became 4 as an anchor but stayed 2 as a background start and as a hint. A
  // lost anchor leaves an empty entry, so the others keep their index in the list handed to
  // set_anchors().
  EXPECT_EQ(ed().anchors(), (AnchorList{4, std::nullopt, 6})) << "anchors move behind an insertion; one at a replaced start goes";
}

TEST_F(EditorTest, GhostTextIsTakenByTab) {
  open("ab|c|d");
  // The 1 is the offset where the suggestion goes in, not the index of a caret: the carets stand
  // at 2 and 3, and "XY" lands between "a" and "b". indent() takes the suggestion instead of
  // adding spaces.
  edit([](CodeEditor& e, Cx&) { e.ghost_text = GhostText{std::make_shared<const std::string>("XY"), 1}; });
  edit([](CodeEditor& e, Cx& c) { e.indent(c); });
  EXPECT_EQ(shown(), "aXY|bcd") << "one caret after the suggestion, the others gone";
  EXPECT_FALSE(ed().ghost_text.has_value());
  const auto m = messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "code editor: ghost text taken"), m.end());
}

// Setting an equal text still puts the caret at the start and drops the backgrounds, but it emits
// no event and records no undo step. Only a different text does both.
TEST_F(EditorTest, SetTextWithTheSameTextResetsWithoutAStep) {
  open("ab|c");
  edit([](CodeEditor& e, Cx& c) {
    e.set_backgrounds({{0, 1, {}}}, c);
    e.toggle_fold_at_line(0, c);
    e.set_text("abc", c);
  });
  EXPECT_EQ(shown(), "|abc");
  EXPECT_TRUE(ed().backgrounds().empty());
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(ed().history().undo_stack().empty());
  edit([](CodeEditor& e, Cx& c) { e.set_text("new", c); });
  EXPECT_EQ(events, std::vector<std::string>{"Changed"});
  edit([](CodeEditor& e, Cx& c) { e.undo(c); });
  EXPECT_EQ(ed().text(), "abc") << "undo brings the whole old text back";
}

TEST_F(EditorTest, ReadOnlyDropsEditsButCopies) {
  open("ab|c");
  edit([](CodeEditor& e, Cx& c) { e.set_read_only(true, c); });
  EXPECT_EQ(messages().back(), "code editor: read only true");
  EXPECT_EQ(events, std::vector<std::string>{"ReadOnlyChanged"});
  // Clearing the events and noting the log size gives a baseline, so the checks below see only
  // what the refused actions cause.
  events.clear();
  const std::size_t logged = messages().size();
  type("x");
  edit([](CodeEditor& e, Cx& c) {
    e.newline(c);
    e.delete_ranges(DeleteRule::Backspace, c);
    e.cut(c);
    e.paste("p", c);
    e.undo(c);
  });
  EXPECT_EQ(shown(), "ab|c");
  EXPECT_EQ(messages().size(), logged) << "the action entries refuse without a word";
  // The host's entry, unlike the user's actions, reports its refusal both by returning false and
  // by logging a line.
  EXPECT_FALSE(edit([](CodeEditor& e, Cx& c) { return e.apply_edit({0, 0, "x"}, c); }));
  EXPECT_EQ(messages().back(), "code editor: read only, edit dropped");
  EXPECT_EQ(messages().size(), logged + 1);
  edit([](CodeEditor& e, Cx& c) { e.copy(c); });
  EXPECT_EQ(clipboard->writes.back().text, "abc");
  EXPECT_TRUE(events.empty());
  edit([](CodeEditor& e, Cx& c) { e.set_read_only(true, c); });
  EXPECT_EQ(events, std::vector<std::string>{"ReadOnlyChanged"}) << "announced even when unchanged";
}

TEST_F(EditorTest, SelectionsOfInvalidRangesAreRefused) {
  open("a\xC3\xA9|");
  edit([](CodeEditor& e, Cx& c) { e.select_range({2, 3}, c); });
  // Offset 2 splits the accented letter in bytes 1 and 2, so the request is logged and the caret
  // stays where it was.
  EXPECT_EQ(messages().back(), "code editor: no selection 2..3 in 3 bytes");
  EXPECT_EQ(shown(), "a\xC3\xA9|");
  // Unlike an edit batch, a list of backgrounds is not refused as a whole: 0..2 ends inside the
  // letter and is dropped, while 0..1 is kept.
  edit([](CodeEditor& e, Cx& c) { e.set_backgrounds({{0, 2, {}}, {0, 1, {}}}, c); });
  EXPECT_EQ(messages().back(), "code editor: a background lies off the text; dropped");
  EXPECT_EQ(ed().backgrounds().size(), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
