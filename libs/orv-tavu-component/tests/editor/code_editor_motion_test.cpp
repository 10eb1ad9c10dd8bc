// Cursor movement on the entity: by character, word, line and page, over folded regions, long
// lines, Chinese, emoji and combining marks; added cursors, the next occurrence and presses.
#include "editor_fixture.hpp"

namespace orv_tavu_component::editor::testing {
namespace {

// In the texts "|" marks a caret and "[...]" a selection. Only Motion::Page uses the amount in
// these cases, as a signed number of lines; the other motions pass 0.
struct MoveCase {
  const char* name;
  std::string before;
  Motion motion;
  std::int64_t amount;
  bool extend;
  std::string after;
  std::vector<std::uint64_t> fold = {};  // lines folded before moving
};

class Movement : public EditorTest, public ::testing::WithParamInterface<MoveCase> {};

// The folds are made one edit at a time before the move, so the motion sees the rows that are
// left. Comparing the marked text checks the text, the carets and the selections at once.
TEST_P(Movement, MovesEveryCursor) {
  const MoveCase& c = GetParam();
  open(c.before);
  for (std::uint64_t line : c.fold) edit([&](CodeEditor& e, Cx& cx2) { e.toggle_fold_at_line(line, cx2); });
  edit([&](CodeEditor& e, Cx& cx2) { e.move_cursors(c.motion, c.amount, c.extend, cx2); });
  EXPECT_EQ(shown(), c.after);
}

// Down from the start of these 300 characters must reach the next line and not a point further
// along the same one.
const std::string long_line(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    CodeEditor, Movement,
    ::testing::Values(
        MoveCase{"LeftAtTheStartStays", "|ab", Motion::Left, 0, false, "|ab"},
        MoveCase{"RightAtTheEndStays", "ab|", Motion::Right, 0, false, "ab|"},
        MoveCase{"LeftCollapsesToTheStart", "ab[cdefgh]ij", Motion::Left, 0, false, "ab|cdefghij"},
        MoveCase{"RightCollapsesToTheEnd", "ab[cdefgh]ij", Motion::Right, 0, false, "abcdefgh|ij"},
        MoveCase{"SelectLeftMovesTheHead", "ab[cdefgh]ij", Motion::Left, 0, true, "ab[cdefg]hij"},
        MoveCase{"RightOverAChineseCharacter", "|\xE4\xB8\xAD\xE6\x96\x87", Motion::Right, 0, false, "\xE4\xB8\xAD|\xE6\x96\x87"},
        MoveCase{"RightOverAnEmoji", "a|\xF0\x9F\x98\x80" "b", Motion::Right, 0, false, "a\xF0\x9F\x98\x80|b"},
        MoveCase{"LeftOverAnEmoji", "a\xF0\x9F\x98\x80|b", Motion::Left, 0, false, "a|\xF0\x9F\x98\x80" "b"},
        MoveCase{"CombiningMarkIsACharacterOfItsOwn", "|e\xCC\x81x", Motion::Right, 0, false, "e|\xCC\x81x"},
        MoveCase{"WordRightOverChinese", "|\xE4\xB8\xAD\xE6\x96\x87 ab", Motion::WordRight, 0, false,
                 "\xE4\xB8\xAD\xE6\x96\x87| ab"},
        MoveCase{"WordRightStopsAtPunctuation", "|foo.bar baz", Motion::WordRight, 0, false, "foo|.bar baz"},
        MoveCase{"WordLeftCrossesOneLineBreak", "ab\n|cd", Motion::WordLeft, 0, false, "ab|\ncd"},
        // A combining mark is neither a letter nor white space: it ends a word run.
        MoveCase{"WordRightStopsAtACombiningMark", "|e\xCC\x81t\xC3\xA9 x", Motion::WordRight, 0, false,
                 "e|\xCC\x81t\xC3\xA9 x"},
        MoveCase{"LineStartGoesToTheIndent", "    ab|", Motion::LineStart, 0, false, "    |ab"},
        MoveCase{"LineStartFromTheIndentGoesToColumnZero", "    |ab", Motion::LineStart, 0, false, "|    ab"},
        MoveCase{"LineEndStopsBeforeTheBreak", "|ab\ncd", Motion::LineEnd, 0, false, "ab|\ncd"},
        MoveCase{"UpFromTheFirstLineGoesToZero", "ab|c", Motion::Up, 0, false, "|abc"},
        MoveCase{"DownFromTheLastLineGoesToTheEnd", "a|bc", Motion::Down, 0, false, "abc|"},
        MoveCase{"DownKeepsCharacterColumnsOverChinese", "ab|c\n\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", Motion::Down, 0, false,
                 "abc\n\xE4\xB8\xAD\xE6\x96\x87|\xE5\xAD\x97"},
        MoveCase{"DownOverAnEmojiCountsOneColumn", "abc|\n\xF0\x9F\x98\x80xyz", Motion::Down, 0, false,
                 "abc\n\xF0\x9F\x98\x80xy|z"},
        MoveCase{"DownStepsOverAFold", "a\n  b|\n    c\n    d\n  e", Motion::Down, 0, false, "a\n  b\n    c\n    d\n  e|", {1}},
        MoveCase{"UpStepsOverAFold", "a\n    b\n    c\nd|", Motion::Up, 0, false, "a|\n    b\n    c\nd", {0}},
        MoveCase{"TwoCaretsRunIntoOneAtZero", "a|b|c", Motion::Up, 0, false, "|abc"},
        MoveCase{"ALongLineIsOneRow", "|" + long_line + "\nnext", Motion::Down, 0, false, long_line + "\n|next"},
        MoveCase{"PageDownPastTheEnd", "a|\nb\nc", Motion::Page, 20, false, "a\nb\nc|"},
        MoveCase{"PageUpBeforeTheStart", "a\nb\nc|", Motion::Page, -20, false, "|a\nb\nc"},
        MoveCase{"DocumentEndSelects", "a|bc", Motion::DocumentEnd, 0, true, "a[bc]"}),
    [](const auto& info) { return std::string(info.param.name); });

// The caret starts at column 12. The empty line holds it at 0 and "short" at 5, yet the last line
// gets it back at 12: each vertical move aims at the remembered goal and clamps only the position.
TEST_F(EditorTest, GoalColumnSurvivesAShortLine) {
  open("0123456789ab|\n\nshort\n0123456789abcdef");
  for (const char* expected : {"0123456789ab\n|\nshort\n0123456789abcdef", "0123456789ab\n\nshort|\n0123456789abcdef",
                               "0123456789ab\n\nshort\n0123456789ab|cdef"}) {
    edit([](CodeEditor& e, Cx& c) { e.move_cursors(Motion::Down, 0, false, c); });
    EXPECT_EQ(shown(), expected);
  }
  EXPECT_EQ(ed().primary().goal_column, 12u);
  // A sideways move gives the caret a new column, so a goal kept from earlier would send the next
  // Down to the wrong place.
  edit([](CodeEditor& e, Cx& c) { e.move_cursors(Motion::Left, 0, false, c); });
  EXPECT_FALSE(ed().primary().goal_column.has_value()) << "any other motion drops it";
}

TEST_F(EditorTest, LeftIntoAFoldUnfoldsIt) {
  open("a\n    b\n    c\n|d");
  edit([](CodeEditor& e, Cx& c) { e.toggle_fold_at_line(0, c); });
  ASSERT_TRUE(ed().folds().contains(0));
  edit([](CodeEditor& e, Cx& c) { e.move_cursors(Motion::Left, 0, false, c); });
  EXPECT_EQ(shown(), "a\n    b\n    c|\nd");
  EXPECT_TRUE(ed().folds().empty()) << "a cursor stored inside a folded body opens it";
}

// The first call copies column 2 to the line above. With no line above that, the second adds a
// caret at offset 0. The third can only produce offset 0 again, which is already taken, so the
// count stays at three.
TEST_F(EditorTest, AddedCursorsStopAtTheTextsEdges) {
  open("abc\nde|f");
  edit([](CodeEditor& e, Cx& c) { e.add_cursor_vertically(true, c); });
  EXPECT_EQ(shown(), "ab|c\nde|f");
  edit([](CodeEditor& e, Cx& c) { e.add_cursor_vertically(true, c); });
  EXPECT_EQ(shown(), "|ab|c\nde|f") << "above the first line: offset 0";
  edit([](CodeEditor& e, Cx& c) { e.add_cursor_vertically(true, c); });
  EXPECT_EQ(ed().cursors().size(), 3u) << "nothing further";
}

// From a caret the first call selects the word around it, bytes 8 to 11. The second takes the next
// match at 12, inside "foobar", since matches need not be whole words. The third wraps round to
// offset 0, and the fourth finds every occurrence taken and changes nothing.
TEST_F(EditorTest, SelectNextAddsOccurrencesAndWraps) {
  open("foo bar fo|o foobar");
  const char* steps[] = {"foo bar [foo] foobar", "foo bar [foo] [foo]bar", "[foo] bar [foo] [foo]bar", "[foo] bar [foo] [foo]bar"};
  for (const char* expected : steps) {
    edit([](CodeEditor& e, Cx& c) { e.select_next(c); });
    EXPECT_EQ(shown(), expected);
  }
}

// The x is in pixels from the left edge of the text, at 10 px a character. For example, 14.9 is
// 4.9 from the boundary at 10 and 5.1 from the one at 20, so it gives offset 1; 15.0 is a tie.
struct PressCase {
  const char* name;
  const char* before;
  std::uint64_t line;
  float x;
  std::uint32_t clicks;
  orv_gui::Modifiers modifiers;
  const char* after;
};

class Press : public EditorTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(Press, PlacesCursors) {
  const PressCase& c = GetParam();
  open(c.before);
  orv_gui::MouseDownEvent e;
  e.position = {c.x, 0};
  e.click_count = c.clicks;
  e.modifiers = c.modifiers;
  edit([&](CodeEditor& ed2, Cx& cx2) { ed2.on_line_press(c.line, e, *window, cx2); });
  EXPECT_EQ(shown(), c.after);
}

orv_gui::Modifiers shift() { return {.shift = true}; }
orv_gui::Modifiers alt() { return {.alt = true}; }

// 10 px a character; the text column's left edge at 0.
INSTANTIATE_TEST_SUITE_P(CodeEditor, Press,
                         ::testing::Values(PressCase{"NearestBoundary", "|abcd", 0, 14.9f, 1, {}, "a|bcd"},
                                           PressCase{"ATieTakesTheEarlier", "|abcd", 0, 15.0f, 1, {}, "a|bcd"},
                                           PressCase{"PastTheEndClampsToIt", "|ab\ncd", 0, 300, 1, {}, "ab|\ncd"},
                                           PressCase{"MissBelowTheText", "a|b", 4, 5, 1, {}, "a|b"},
                                           PressCase{"ShiftExtendsThePrimary", "a|bcd", 0, 30, 1, shift(), "a[bc]d"},
                                           PressCase{"AltAddsACaret", "a|bcd", 0, 30, 1, alt(), "a|bc|d"},
                                           PressCase{"DoubleSelectsTheWord", "|ab cd", 0, 42, 2, {}, "ab [cd]"},
                                           PressCase{"TripleTakesTheLineWithItsBreak", "|ab\ncd", 0, 5, 3, {}, "[ab\n]cd"},
                                           PressCase{"TripleOnTheLastLine", "|ab\ncd", 1, 5, 3, {}, "ab\n[cd]"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hint covers 20 to 50 px and takes no bytes of the text. Points on it or at either edge give
// offset 2, where it is attached; past it, its 30 px are taken off, so 60 gives 3 and 70 gives 4.
TEST_F(EditorTest, PressesSkipInsertedText) {
  open("|abcd");
  edit([](CodeEditor& e, Cx&) { e.inlay_hints = {{2, "xyz"}}; });
  struct Hit {
    float x;
    std::uint64_t offset;
  };
  // Display: a b x y z c d, each 10 px wide.
  for (Hit h : {Hit{20, 2}, Hit{35, 2}, Hit{50, 2}, Hit{60, 3}, Hit{70, 4}}) {
    const std::optional<std::uint64_t> at = edit([&](CodeEditor& e, Cx& c) { return e.hit_test_line(0, h.x, c); });
    EXPECT_EQ(at, h.offset) << "x " << h.x;
  }
}

// At 10 px a character x 40 is offset 4, the end of the selection 1 to 4, which still counts as
// touching it. At x 50 the press falls on offset 5, outside, and a caret replaces the selection.
TEST_F(EditorTest, SecondaryPressKeepsASelectionItTouches) {
  open("a[bcd]ef");
  edit([&](CodeEditor& e, Cx& c) { e.on_secondary_press(0, 40, *window, c); });
  EXPECT_EQ(shown(), "a[bcd]ef") << "at the selection's end";
  edit([&](CodeEditor& e, Cx& c) { e.on_secondary_press(0, 50, *window, c); });
  EXPECT_EQ(shown(), "abcde|f");
}

// The press at offset 1 sets the anchor and each drag moves the head, here to offset 4.
TEST_F(EditorTest, DraggingExtendsFromThePress) {
  open("|abcdef");
  orv_gui::MouseDownEvent down;
  down.position = {10, 0};
  edit([&](CodeEditor& e, Cx& c) { e.on_line_press(0, down, *window, c); });
  EXPECT_TRUE(ed().selecting());
  orv_gui::MouseMoveEvent move;
  move.position = {40, 0};
  move.pressed = orv_gui::MouseButton::Left;
  edit([&](CodeEditor& e, Cx& c) { e.on_line_drag(0, move, c); });
  EXPECT_EQ(shown(), "a[bcd]ef");
  edit([&](CodeEditor& e, Cx& c) { e.end_press(c); });
  // The event still reports the left button as pressed, so it is end_press that stops the drag and
  // not the button's state.
  move.position = {60, 0};
  edit([&](CodeEditor& e, Cx& c) { e.on_line_drag(0, move, c); });
  EXPECT_EQ(shown(), "a[bcd]ef") << "no drag after the release";
}

// The point's column counts characters: the two Chinese ones before the caret take six bytes but
// give column 2.
TEST_F(EditorTest, HostQueriesReadThePrimaryCursor) {
  open("ab\n\xE4\xB8\xAD\xE6\x96\x87|x\nz");
  EXPECT_EQ(ed().cursor_line(), 1u);
  EXPECT_EQ(ed().cursor_point(), (Point{1, 2}));
  // With nothing selected the replacement is an insertion, and the caret ends up after it.
  edit([](CodeEditor& e, Cx& c) { e.replace_selection("QQ", c); });
  EXPECT_EQ(shown(), "ab\n\xE4\xB8\xAD\xE6\x96\x87QQ|x\nz");
  edit([](CodeEditor& e, Cx& c) { e.go_to_line(9, c); });
  EXPECT_EQ(ed().cursor_line(), 1u) << "a line past the text does nothing";
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
