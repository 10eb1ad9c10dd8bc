// Scripts played into a text field in the framework's test mode (the driver behind
// orv-input-drive), each checked against the transcript a reader expects: the text with its
// marks, the events and the field's log lines.
#include <orv_tavu_component/forms/text/input_script.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_tavu_component::forms::text {
namespace {

// One script and the whole transcript it must give. The suites below fill it by position, so the
// order of the members matters. In RoomForOneCharacter, max-length 5 adds no line, set abcd adds
// one Change, paste xyz has room for one more character and adds a second Change, and show adds
// "text: abcdx|".
struct Case {
  // Becomes the last part of the test's name through name_of, so it has to be letters and digits
  // only and unique within its suite; GoogleTest refuses a duplicate or a name with spaces.
  const char* name;
  // Steps are separated by real line feeds, while a doubled backslash in the literal reaches the
  // script as an escape inside a step's text. So "paste x\\r\\ny\nshow" is two steps, and the
  // pasted text holds a CR and an LF. A script that has no field line plays into a single-line
  // field. Only the pointer is kept here, so it must point at something that outlives the test
  // run, as a string literal does.
  const char* script;
  // The expected lines in order; a step that reports nothing has no line here. In a text line, |
  // is the caret, [ ] the selection and { } the composition, and a line feed is written as \n. In
  // a state line, edits counts neither set nor undo: AnEditAfterUndoDropsRedo types a and b,
  // undoes both and types c, which gives four Change events but edits 3.
  std::vector<std::string> transcript;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Case. Without it the struct would be printed as raw bytes, which tells a
// reader of a failure nothing.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds no state: a case hands nothing to the next, and all that a test needs is in its parameter.
// The suites below refer to this class by name, and their own names come before it in the full
// test name.
class InputScript : public ::testing::TestWithParam<Case> {};

// Runs once for each Case of each suite instantiated below, so new behaviour is covered by adding
// a Case to the suite it belongs to, with no new test body.
TEST_P(InputScript, Transcript) {
  // Plays the whole script in one call and gives either the full transcript or an error. A step
  // that is well formed but that the field refuses is not an error here: "select 2 1" leaves an
  // ERROR log line in the transcript and the script goes on to show. Words the script cannot read
  // make the call fail, as InputScriptErrors checks.
  auto got = run_input_script(GetParam().script);
  // Has to stop the test on failure, because the comparison after it dereferences got, which holds
  // no transcript then. The error's text is printed to say what went wrong in the script.
  ASSERT_TRUE(got.has_value()) << got.error().text();
  // The lists are compared whole, so an extra, missing or reordered line fails as much as a wrong
  // one. That is how silence is tested: in NothingLeftOverACaretIsSilent the one Change comes from
  // set ab, and a second one from paste xyz into the full field would fail the case.
  EXPECT_EQ(*got, GetParam().transcript);
}

// Passed as the last argument of each suite, in place of GoogleTest's default of numbering the
// cases. A case can then be picked by name, as in
// Newlines/InputScript.Transcript/SingleLineEnterSubmits, and keeps its name when others are put
// before it.
std::string name_of(const ::testing::TestParamInfo<Case>& i) { return i.param.name; }

// Line breaks: a single-line field makes each CR and LF a space and submits on Enter; a
// multi-line field folds CRLF into one LF and inserts it on Enter and Shift-Enter.
INSTANTIATE_TEST_SUITE_P(Newlines, InputScript, ::testing::Values(
    Case{"SingleLinePasteSpacesEachBreak", "paste x\\r\\ny\nshow", {"event: Change", "text: x  y|"}},
    Case{"MultiLinePasteFoldsCrLf", "field multi 1 4\npaste x\\r\\ny\\rz\nshow", {"event: Change", "text: x\\ny\\rz|"}},
    Case{"SingleLineEnterSubmits", "set abc\nkey enter\nkey shift-enter\nshow\nstate",
         {"event: Change", "log: INFO text input: submitted", "event: Submit", "text: abc|", "state: undo 0, redo 0, edits 0"}},
    Case{"MultiLineEnterInsertsOverTheSelection", "field multi 1 4\nset abcd\nselect 1 3\nkey enter\nkey shift-enter\nshow",
         {"event: Change", "event: Change", "event: Change", "text: a\\n\\n|d"}},
    Case{"SubmitKeyInEveryField", "field multi 1 4\nkey ctrl-enter\nshow",
         {"log: INFO text input: submitted", "event: Submit", "text: |"}},
    Case{"CommitWithABreakInASingleLineField", "ime-mark a\nime-commit a\\nb\nshow", {"event: Change", "text: a b|"}}),
    name_of);

// The filter and the length limit apply to pastes; the limit counts characters, not bytes, and
// the spaces a single-line field makes of line breaks count towards it.
INSTANTIATE_TEST_SUITE_P(PasteLimits, InputScript, ::testing::Values(
    Case{"RoomForOneCharacter", "max-length 5\nset abcd\npaste xyz\nshow", {"event: Change", "event: Change", "text: abcdx|"}},
    Case{"ReplacedTextGivesRoom", "max-length 5\nset abcd\nselect 2 4\npaste xyz\nshow",
         {"event: Change", "event: Change", "text: abxyz|"}},
    Case{"FullFieldKeepsASelectionDeletion", "max-length 3\nset abc\nselect 1 2\npaste \nshow\npaste zz\nshow",
         {"event: Change", "event: Change", "text: a|c", "event: Change", "text: az|c"}},
    Case{"NothingLeftOverACaretIsSilent", "max-length 2\nset ab\npaste xyz\nshow\nstate",
         {"event: Change", "text: ab|", "state: undo 0, redo 0, edits 0"}},
    Case{"LimitCountsCharacters", "max-length 3\npaste 你好世界\nshow", {"event: Change", "text: 你好世|"}},
    Case{"DigitsOnly", "filter digits\npaste 12a3\nshow", {"event: Change", "text: 123|"}},
    Case{"BreaksCountAsSpaces", "max-length 4\npaste a\\nbcd\nshow", {"event: Change", "text: a bc|"}},
    Case{"SetTextCutsWithoutAnUndoStep", "max-length 3\nset abcdef\nshow\nstate",
         {"event: Change", "text: abc|", "state: undo 0, redo 0, edits 0"}}),
    name_of);

// Typed text joins the step before it within 0.9 s of the virtual clock; deletions, pastes and
// Enter are steps of their own and end the typing before them.
INSTANTIATE_TEST_SUITE_P(UndoCoalescing, InputScript, ::testing::Values(
    Case{"TypingWithinTheWindowIsOneStep", "type a\nadvance 300\ntype b\nadvance 300\ntype c\nstate\nkey ctrl-z\nshow\nstate",
         {"event: Change", "event: Change", "event: Change", "state: undo 1, redo 0, edits 3", "event: Change", "text: |",
          "state: undo 0, redo 1, edits 3"}},
    Case{"APauseStartsAStep", "type a\nadvance 1000\ntype b\nstate\nkey ctrl-z\nshow",
         {"event: Change", "event: Change", "state: undo 2, redo 0, edits 2", "event: Change", "text: a|"}},
    Case{"TheWindowIsExclusive", "type a\nadvance 900\ntype b\nstate", {"event: Change", "event: Change", "state: undo 2, redo 0, edits 2"}},
    Case{"ADeletionBreaksTheTyping", "type ab\nkey backspace\ntype c\nstate\nkey ctrl-z\nshow\nkey ctrl-z\nshow",
         {"event: Change", "event: Change", "event: Change", "event: Change", "state: undo 3, redo 0, edits 4",
          "event: Change", "text: a|", "event: Change", "text: ab|"}},
    Case{"RedoReturnsTextAndSelection", "set hello\nselect 1 4\ntype X\nkey ctrl-z\nshow\nkey ctrl-shift-z\nshow\nkey ctrl-z\nkey ctrl-y\nshow",
         {"event: Change", "event: Change", "event: Change", "text: h[ell|]o", "event: Change", "text: hX|o",
          "event: Change", "event: Change", "text: hX|o"}},
    Case{"AnEditAfterUndoDropsRedo", "type ab\nkey ctrl-z\ntype c\nstate\nkey ctrl-shift-z\nshow",
         {"event: Change", "event: Change", "event: Change", "event: Change", "state: undo 1, redo 0, edits 3", "text: c|"}},
    Case{"SameTextIsNoStep", "set abc\nselect 1 2\ntype b\nshow\nstate", {"event: Change", "text: ab|c", "state: undo 0, redo 0, edits 1"}}),
    name_of);

// Character steps take whole grapheme clusters (combining marks, flags, joined emoji); word
// steps take UAX #29 word segments, Chinese words included, and punctuation counts as a word.
INSTANTIATE_TEST_SUITE_P(Motion, InputScript, ::testing::Values(
    Case{"CombiningMarkIsOneStep", "set e\\u{301}x\nkey left\nshow\nkey left\nshow\nkey shift-right\nshow",
         {"event: Change", "text: e\u0301|x", "text: |e\u0301x", "text: [e\u0301|]x"}},
    Case{"BackspaceTakesAFlag", "set a\\u{1F1EB}\\u{1F1F7}\nkey backspace\nshow", {"event: Change", "event: Change", "text: a|"}},
    Case{"DeleteTakesAJoinedFamily", "set \\u{1F469}\\u{200D}\\u{1F469}\\u{200D}\\u{1F467}b\nselect 0 0\nkey delete\nshow",
         {"event: Change", "event: Change", "text: |b"}},
    Case{"BackspaceTakesAnAccentedLetter", "set ae\\u{301}\nkey backspace\nshow", {"event: Change", "event: Change", "text: a|"}},
    Case{"WordsOfLatinText", "set foo bar\nkey ctrl-left\nshow\nkey ctrl-left\nshow\nkey ctrl-left\nshow\nkey ctrl-right\nshow\nkey ctrl-right\nshow",
         {"event: Change", "text: foo |bar", "text: |foo bar", "text: |foo bar", "text: foo| bar", "text: foo bar|"}},
    Case{"SelectWordLeftTwice", "set foo bar\nkey ctrl-shift-left\nshow\nkey ctrl-shift-left\nshow",
         {"event: Change", "text: foo [|bar]", "text: [|foo bar]"}},
    Case{"ChineseWords", "set 你好世界 hi\nkey ctrl-left\nshow\nkey ctrl-left\nshow\nkey ctrl-left\nshow\nkey ctrl-right\nshow",
         {"event: Change", "text: 你好世界 |hi", "text: 你好|世界 hi", "text: |你好世界 hi", "text: 你好|世界 hi"}},
    Case{"PunctuationIsAWord", "set a, b\nkey ctrl-left\nshow\nkey ctrl-left\nshow\nkey ctrl-backspace\nshow",
         {"event: Change", "text: a, |b", "text: a|, b", "event: Change", "text: |, b"}},
    Case{"LeftAndRightCollapseARange", "set abcd\nselect 1 3\nkey left\nshow\nselect 1 3\nkey right\nshow",
         {"event: Change", "text: a|bcd", "text: abc|d"}},
    Case{"SingleLineUpAndDown", "set abc\nkey up\nshow\nkey down\nshow", {"event: Change", "text: |abc", "text: abc|"}},
    Case{"HomeAndEndTakeTheLogicalLine", "field multi 1 6\nset ab\\ncd\\nef\nselect 4 4\nkey home\nshow\nkey shift-end\nshow",
         {"event: Change", "text: ab\\n|cd\\nef", "text: ab\\n[cd|]\\nef"}},
    Case{"UpAndDownByRows", "field multi 1 6\nset ab\\ncd\nkey up\nshow\nkey down\nshow\nkey up\nkey up\nshow",
         {"event: Change", "text: ab|\\ncd", "text: ab\\ncd|", "text: |ab\\ncd"}}),
    name_of);

// The input method counts UTF-16 units: an astral character is two, a count inside it lands
// after it, and a reversed range from the platform is ordered before use.
INSTANTIATE_TEST_SUITE_P(Utf16Edges, InputScript, ::testing::Values(
    Case{"TypedEmojiIsTwoUnits", "type \\u{1F600}\nutf16\ndisplay", {"event: Change", "utf16: selected 2..2 marked none", "display: \U0001F600"}},
    Case{"TextForInsideAPair", "set \\u{1F600}x\ntext-for 1 1\ntext-for 0 1\ntext-for 1 3\ntext-for 2 99",
         {"event: Change", "text-for: \"\" at 2..2", "text-for: \"\U0001F600\" at 0..2", "text-for: \"x\" at 2..3",
          "text-for: \"x\" at 2..3"}},
    Case{"ReplaceAtTheEdgesOfAPair", "set a\\u{1F600}b\nime-replace 2 3 Y\nshow\nutf16",
         {"event: Change", "event: Change", "text: a\U0001F600Y|b", "utf16: selected 4..4 marked none"}},
    Case{"ReversedRangeIsOrdered", "set a\\u{1F600}b\nime-replace 3 1 Z\nshow", {"event: Change", "event: Change", "text: aZ|b"}},
    Case{"ComposeOverAnAstralCharacter", "set a\\u{1F600}b\nime-compose 1 3 \\u{4F60}\nutf16\nshow",
         {"event: Change", "utf16: selected 2..2 marked 1..2", "text: a{你}|b"}},
    Case{"SelectionInsideAComposition", "set ab\nime-mark \\u{1F600}xy 2 3\nutf16\nshow",
         {"event: Change", "utf16: selected 4..5 marked 2..6", "text: ab{\U0001F600[x|]y}"}}),
    name_of);

// Compositions: marked steps make no undo entry and no Change; the commit makes one step; a
// cancel that removed a selection is one step too, and tells the owner.
INSTANTIATE_TEST_SUITE_P(Compositions, InputScript, ::testing::Values(
    Case{"PinyinCommitIsOneStep", "set ab\nime-mark n\nime-mark ni\nime-mark \\u{4F60}\nshow\nstate\nime-commit \\u{4F60}\nshow\nstate\nkey ctrl-z\nshow",
         {"event: Change", "text: ab{你}|", "state: undo 0, redo 0, edits 3", "event: Change", "text: ab你|",
          "state: undo 1, redo 0, edits 4", "event: Change", "text: ab|"}},
    Case{"CancelLeavesNoStep", "set ab\nime-mark n\nime-cancel\nshow\nstate", {"event: Change", "text: ab|", "state: undo 0, redo 0, edits 2"}},
    Case{"CancelOverASelectionIsOneStep", "set hello\nselect 1 4\nime-mark x\nime-cancel\nshow\nstate\nkey ctrl-z\nshow",
         {"event: Change", "event: Change", "text: h|o", "state: undo 1, redo 0, edits 2", "event: Change", "text: h[ell|]o"}},
    Case{"UndoDuringACompositionStartsFromItsStart", "type x\nadvance 1000\nime-mark ni\nkey ctrl-z\nshow\nkey ctrl-shift-z\nshow",
         {"event: Change", "event: Change", "text: |", "event: Change", "text: x|"}},
    Case{"UndoWithNothingToUndoKeepsTheComposition", "set ab\nime-mark ni\nkey ctrl-z\nshow", {"event: Change", "text: ab{ni}|"}},
    Case{"DisabledFieldIgnoresCompositions", "set ab\ndisabled on\nime-mark ni\nime-commit \\u{4F60}\ntype x\nkey backspace\nkey left\nshow",
         {"event: Change", "text: a|b"}}),
    name_of);

// A masked field draws a bullet per cluster, refuses to copy or cut, accepts pastes, hands the
// input method bullets, and takes compositions as plain commits.
INSTANTIATE_TEST_SUITE_P(Masking, InputScript, ::testing::Values(
    Case{"OneBulletPerCluster", "masked on\nset p\\u{E4}ssword\ndisplay\nset ae\\u{301}\ndisplay",
         {"event: Change", "display: ••••••••", "event: Change", "display: ••"}},
    Case{"NoCopyNoCut", "masked on\nset secret\nkey ctrl-a\nkey ctrl-c\nkey ctrl-x\nclipboard\nshow",
         {"event: Change", "clipboard: none", "text: [secret|]"}},
    Case{"PasteIsAllowed", "masked on\npaste pw\nshow", {"event: Change", "text: pw|"}},
    Case{"TheInputMethodGetsBullets", "masked on\nset ab\\u{1F600}\ntext-for 0 4", {"event: Change", "text-for: \"•••\" at 0..4"}},
    Case{"CompositionsCommitDirectly", "masked on\nset ab\nime-mark x\nshow\nstate", {"event: Change", "event: Change", "text: abx|", "state: undo 1, redo 0, edits 1"}},
    Case{"CopyWithACaretCopiesNothing", "set secret\nkey ctrl-c\nclipboard", {"event: Change", "clipboard: none"}},
    Case{"CopyWhenNotMasked", "set secret\nselect 1 3\nkey ctrl-c\nclipboard\nkey ctrl-x\nshow\nclipboard",
         {"event: Change", "clipboard: ec", "event: Change", "text: s|ret", "clipboard: ec"}}),
    name_of);

// Selection and the pointer.
INSTANTIATE_TEST_SUITE_P(Selection, InputScript, ::testing::Values(
    Case{"ReversedRangeIsRefused", "set abc\nselect 2 1\nshow",
         {"event: Change", "log: ERROR text input: no selection 2..1 in 3 bytes", "text: abc|"}},
    Case{"SplitCharacterIsRefused", "set \\u{E9}x\nselect 0 1\nshow",
         {"event: Change", "log: ERROR text input: no selection 0..1 in 3 bytes", "text: éx|"}},
    Case{"ClickBeyondTheTextIsTheEnd", "set abc\nclick 300 10\nshow\nclick 0 10\nshow", {"event: Change", "text: abc|", "text: |abc"}},
    Case{"DoubleClickOnSpacesTakesTheRun", "set aaaa    bbbb\nclick 48 10 2\nshow", {"event: Change", "text: aaaa[    |]bbbb"}},
    Case{"TripleClickTakesTheLogicalLine", "field multi 1 6\nset ab\\ncd\\nef\nclick 5 30 3\nshow",
         {"event: Change", "text: ab\\n[cd|]\\nef"}},
    Case{"ShiftClickExtends", "set abcdef\nselect 1 1\nclick 300 10 shift\nshow", {"event: Change", "text: a[bcdef|]"}},
    Case{"RightClickInsideKeepsTheSelection", "set abcdef\nkey ctrl-a\nright-click 5 10\nshow\nselect 0 1\nright-click 300 10\nshow",
         {"event: Change", "text: [abcdef|]", "text: abcdef|"}},
    Case{"BlurAndFocusAreEvents", "blur\nfocus\nshow", {"event: Blur", "event: Focus", "text: |"}},
    Case{"EmptyFieldClickGivesZero", "placeholder Name\nclick 60 10\nshow", {"text: |"}},
    Case{"MaskedClickAfterTheBulletsIsTheTextEnd", "masked on\nset a\\u{E9}\nclick 300 10\nshow\nclick 0 10\nshow",
         {"event: Change", "text: aé|", "text: |aé"}}),
    name_of);

// The other side of the transcript cases: a script that cannot be carried out as written must give
// an error from the call itself, not a transcript with the bad step left out.
TEST(InputScriptErrors, UnknownStepsAndBadWordsFail) {
  // In turn: a word that is no step, a letter where a number belongs, a row range whose least is
  // above its most (5 and 2), an escape that does not exist, and a second field line after text
  // was set. The last one's first two lines are valid by themselves, so an error in a later step
  // must fail the script too.
  for (const char* s : {"frobnicate", "select x 1", "field multi 5 2", "set \\q", "field single\nset a\nfield single"}) {
    // Each string is a full script played by itself, so one failure cannot hide or cause another.
    auto got = run_input_script(s);
    // Does not stop the loop, so the remaining scripts are still tried after one passes wrongly,
    // and the printed script tells which one it was.
    EXPECT_FALSE(got.has_value()) << s;
  }
}

// Checks the marks directly, without playing a script. The arguments are the text, the selection's
// start and end, whether the caret is at the selection's start, and the composition's range if
// there is one.
TEST(MarkedText, Marks) {
  // The end is exclusive: 1 to 3 takes b and c, and d at offset 3 stays outside. With the flag
  // false the caret is drawn at the end, just inside the closing bracket.
  EXPECT_EQ(marked_text("abcd", 1, 3, false, std::nullopt), "a[bc|]d");
  // The same range with the flag set: the brackets stay where they were and only the caret moves,
  // to just after the opening one. The range is still given in ascending order; the direction is
  // told by the flag alone.
  EXPECT_EQ(marked_text("abcd", 1, 3, true, std::nullopt), "a[|bc]d");
  // An empty selection, 4 to 4, draws a bare caret with no brackets. The composition 2 to 4 ends
  // at that same offset, and its closing brace comes before the caret, so the caret reads as
  // standing after the composed text.
  EXPECT_EQ(marked_text("abcd", 4, 4, false, std::pair<std::uint64_t, std::uint64_t>{2, 4}), "ab{cd}|");
}

}  // namespace
}  // namespace orv_tavu_component::forms::text
