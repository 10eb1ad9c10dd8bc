// The code editor's view driven as a user drives it: every action of the catalogue through its
// keystroke, typing through the input handler the view registers, presses, double and triple
// clicks, Alt-clicks and drags across folded regions, the row of the caret after scrolling, the
// read-only banner and the inline chat's keys.
#include "view_fixture.hpp"

#include <orv_tavu_component/forms/text/text_input.hpp>

#include <string>
#include <vector>

namespace orv_tavu_component::editor::testing {
namespace {

// The keys are separated by spaces and pressed in order. The texts before and after carry the same
// marks for carets and selections, so one string checks the text and the cursors together.
struct KeyCase {
  const char* name;
  const char* keys;
  const char* before;
  const char* after;
};

class ActionCatalogue : public ViewTest, public ::testing::WithParamInterface<KeyCase> {};

// "[" anchor, "]" head: a selection made leftwards reads "]...[".
TEST_P(ActionCatalogue, KeystrokeReachesItsAction) {
  // The keystrokes go through the window to the editor, so a case fails if the key binding, the
  // dispatch or the command itself is wrong.
  const KeyCase& c = GetParam();
  show(c.before);
  keys(c.keys);
  EXPECT_EQ(shown(), c.after) << c.keys;
}

// Some cases chain keys to show state between them. In TypedTextAndUndo "x" and "y" join into one
// step, so a single undo removes both. In CutThenPaste the cut leaves "c", End moves behind it and
// the paste gives "cab". In AutoClosedPair the typed ")" steps over the one that "(" inserted and
// adds no second. In SingleCursorKeepsThePrimary the cursor marked last is the primary, so it is
// the one that stays.
INSTANTIATE_TEST_SUITE_P(
    CodeEditor, ActionCatalogue,
    ::testing::Values(
        KeyCase{"Left", "left", "ab|c", "a|bc"}, KeyCase{"LeftCollapsesToStart", "left", "a[bc]", "a|bc"},
        KeyCase{"Right", "right", "a|bc", "ab|c"}, KeyCase{"Up", "up", "abc\nde|f", "ab|c\ndef"},
        KeyCase{"Down", "down", "ab|c\ndef", "abc\nde|f"}, KeyCase{"SelectLeft", "shift-left", "ab|c", "a]b[c"},
        KeyCase{"SelectRight", "shift-right", "a|bc", "a[b]c"}, KeyCase{"SelectUp", "shift-up", "abc\nde|f", "ab]c\nde[f"},
        KeyCase{"SelectDown", "shift-down", "ab|c\ndef", "ab[c\nde]f"}, KeyCase{"WordLeft", "ctrl-left", "ab cd|", "ab |cd"},
        KeyCase{"WordRight", "ctrl-right", "|ab cd", "ab| cd"}, KeyCase{"SelectWordLeft", "ctrl-shift-left", "ab cd|", "ab ]cd["},
        KeyCase{"SelectWordRight", "ctrl-shift-right", "|ab cd", "[ab] cd"}, KeyCase{"LineStart", "home", "  ab|", "  |ab"},
        KeyCase{"LineStartTwice", "home home", "  ab|", "|  ab"}, KeyCase{"LineEnd", "end", "|ab\ncd", "ab|\ncd"},
        KeyCase{"SelectLineStart", "shift-home", "  ab|", "  ]ab["}, KeyCase{"SelectLineEnd", "shift-end", "|ab", "[ab]"},
        KeyCase{"DocumentStart", "ctrl-home", "ab\nc|d", "|ab\ncd"}, KeyCase{"DocumentEnd", "ctrl-end", "|ab\ncd", "ab\ncd|"},
        KeyCase{"SelectDocumentStart", "ctrl-shift-home", "ab\nc|d", "]ab\nc[d"},
        KeyCase{"SelectDocumentEnd", "ctrl-shift-end", "a|b\ncd", "a[b\ncd]"}, KeyCase{"Backspace", "backspace", "ab|c", "a|c"},
        KeyCase{"ShiftBackspace", "shift-backspace", "ab|c", "a|c"}, KeyCase{"BackspaceSelection", "backspace", "a[bc]", "a|"},
        KeyCase{"Delete", "delete", "a|bc", "a|c"}, KeyCase{"DeleteWordLeft", "ctrl-backspace", "ab cd|", "ab |"},
        KeyCase{"Newline", "enter", "ab|", "ab\n|"}, KeyCase{"NewlineKeepsIndent", "enter", "  ab|", "  ab\n  |"},
        KeyCase{"Indent", "tab", "|ab", "    |ab"}, KeyCase{"Outdent", "shift-tab", "    |ab", "|ab"},
        KeyCase{"TypedTextAndUndo", "x y secondary-z", "a|", "a|"}, KeyCase{"Redo", "x secondary-z secondary-shift-z", "a|", "ax|"},
        KeyCase{"RedoOnCtrlY", "x secondary-z ctrl-y", "a|", "ax|"}, KeyCase{"SelectAll", "secondary-a", "a|b\ncd", "[ab\ncd]"},
        KeyCase{"CopyThenPaste", "secondary-c right secondary-v", "[ab]c", "abab|c"},
        KeyCase{"CutThenPaste", "secondary-x end secondary-v", "[ab]c", "cab|"},
        KeyCase{"AddCursorAbove", "ctrl-alt-up", "ab\nc|d", "a|b\nc|d"}, KeyCase{"AddCursorBelow", "ctrl-alt-down", "a|b\ncd", "a|b\nc|d"},
        KeyCase{"TypingAtTwoCarets", "ctrl-alt-down x", "a|b\ncd", "ax|b\ncx|d"},
        KeyCase{"SelectNextTakesTheWord", "secondary-d", "|ab ab", "[ab] ab"},
        KeyCase{"SelectNextAddsTheNextOne", "secondary-d secondary-d", "|ab ab", "[ab] [ab]"},
        KeyCase{"SingleCursorKeepsThePrimary", "escape", "a|b|", "ab|"}, KeyCase{"ToggleCommentKeepsTheCaretBeforeIt", "secondary-/", "|ab", "|// ab"},
        KeyCase{"ToggleCommentBack", "secondary-/ secondary-/", "|ab", "|ab"},
        KeyCase{"AutoClosedPair", "( x )", "|", "(x)|"}),
    [](const auto& info) { return std::string(info.param.name); });

// Thirty one-letter lines: a page is twenty of them, whatever the view's height.
TEST_F(ViewTest, PagesMoveTwentyLinesAndTheCaretsRowStaysInView) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += fmt::format("{}\n", static_cast<char>('a' + i % 26));
  show("|" + text);
  // At 200 px and 19 px a row the view holds about ten rows, fewer than a page. Moving twenty
  // lines therefore has to scroll to keep the caret visible.
  window->simulate_resize({800, 200});
  settle();
  keys("pagedown");
  EXPECT_EQ(ed().cursor_line(), 20u);
  EXPECT_NE(rows_in_view().find("L20"), std::string::npos) << "the caret's row is scrolled into view: " << rows_in_view();
  // The offset is negative when the list is scrolled down, and 0 at the top.
  EXPECT_LT(ed().scroll_handle().offset(), 0) << "the list scrolled down";
  keys("pageup");
  EXPECT_EQ(ed().cursor_line(), 0u);
  EXPECT_EQ(rows_in_view().substr(0, 2), "L0") << "back at the top: " << rows_in_view();
  keys("ctrl-end");
  EXPECT_NE(rows_in_view().find("L30"), std::string::npos) << rows_in_view();
  // Only rows near the view are built, so once the end is shown the first row must be missing from
  // the drawn ones.
  EXPECT_EQ(drawn_rows().find("L0 "), std::string::npos) << "rows out of view are not built";
}

TEST_F(ViewTest, FoldAndUnfoldAtTheCaretsLine) {
  show("a:|\n  b\n  c\nd");
  keys("secondary-alt-[");
  EXPECT_EQ(ed().folds(), (FoldSet{0}));
  EXPECT_EQ(drawn_rows(), "L0 L3");
  keys("down");
  EXPECT_EQ(ed().cursor_line(), 3u) << "down steps over the folded lines";
  keys("up secondary-alt-]");
  EXPECT_TRUE(ed().folds().empty());
  EXPECT_EQ(drawn_rows(), "L0 L1 L2 L3");
}

// With no keystroke bound, the action is dispatched by hand. The result must be true, which shows
// that the editor handles it, and everything from the caret back to the start of the line goes.
TEST_F(ViewTest, DeleteLineLeftHasNoKeyButRunsWhenDispatched) {
  show("ab cd|");
  EXPECT_TRUE(input->dispatch_action(actions::editor::DeleteLineLeft{}));
  settle();
  EXPECT_EQ(shown(), "|");
}

// The keys cover deleting, typing, a new line, indenting and cutting, and each must leave the text
// alone without a log message. The later keys select "a" leftwards, so the copy at the end has
// something to take.
TEST_F(ViewTest, EditingKeysDoNothingOnReadOnlyTextButMovementWorks) {
  show("ab|c", [](CodeEditor& e, Cx& c) { e.set_read_only(true, c); });
  lines.clear();
  keys("backspace x enter tab secondary-x");
  EXPECT_EQ(ed().text(), "abc");
  for (const std::string& m : messages()) EXPECT_EQ(m.find("read only"), std::string::npos) << "nothing is logged: " << m;
  keys("left shift-left");
  EXPECT_EQ(shown(), "]a[bc");
  keys("secondary-c");
  EXPECT_EQ(clipboard->read()->text.value_or(""), "a") << "copying works on read-only text";
}

TEST_F(ViewTest, ReadOnlyBannerMakesTheTextEditable) {
  show("ab|", [](CodeEditor& e, Cx& c) { e.set_read_only(true, c); });
  // The entity's id is part of the element's id, so the lookup finds the banner of this editor.
  const auto id = fmt::format("read-only:{}", editor.entity_id());
  const orv_gui::ElementRecord* banner = find(id);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->text.value_or(""), "This file is read-only.\nMake editable");
  const orv_gui::ElementRecord* rows = find("row-area");
  ASSERT_NE(rows, nullptr);
  EXPECT_GE(rows->bounds.origin.y, banner->bounds.origin.y + banner->bounds.size.height) << "the rows start below it";
  const auto& w = theme::Theme::global(cx.app()).colors.palette.warning;
  ASSERT_TRUE(banner->background.has_value());
  EXPECT_FLOAT_EQ(banner->background->a, w.a * 0.1f);
  EXPECT_FLOAT_EQ(banner->border_widths.bottom, 1);

  // The button is the banner's one child of its id: the last record with it.
  std::vector<const orv_gui::ElementRecord*> both = frame().find_all(id);
  // The banner and its button share one id, so a lookup by id gives two records. The second is the
  // button, and the press goes 2 px inside its corner.
  ASSERT_EQ(both.size(), 2u);
  ASSERT_TRUE(input->click(orv_gui::PointerAt(orv_gui::Point{both[1]->bounds.origin.x + 2, both[1]->bounds.origin.y + 2})));
  settle();
  EXPECT_FALSE(ed().read_only());
  settle();
  // The banner is checked on a frame drawn after the change, because the records describe what was
  // last drawn.
  EXPECT_EQ(find(id), nullptr) << "no banner on the next frame";
  EXPECT_NE(std::find(events.begin(), events.end(), "ReadOnlyChanged"), events.end());
  // The press went to the banner's button, so the editor is focused explicitly before the key that
  // proves the text can be edited.
  window->input().focus(ed().focus_handle());
  settle();
  keys("x");
  EXPECT_EQ(ed().text(), "abx");
}

// Rows: L0, L1 (folded over L2 and L3), L4. Presses land on the line of the row they hit.
TEST_F(ViewTest, PressesAndDragsAcrossAFoldedRegion) {
  show("|top\nfold:\n  in\n  in\nend line", [](CodeEditor& e, Cx& c) { e.toggle_fold_at_line(1, c); });
  ASSERT_EQ(drawn_rows(), "L0 L1 L4");
  ASSERT_TRUE(input->click(at_line(4, 2)));
  settle();
  EXPECT_EQ(shown(), "top\nfold:\n  in\n  in\nen|d line") << "the row under the fold is line 4";

  // A drag from line 0 to line 4 selects across the hidden lines and leaves them folded.
  ASSERT_TRUE(input->mouse_down(at_line(0, 1)));
  ASSERT_TRUE(input->mouse_move(at_line(1, 3), {}, orv_gui::MouseButton::Left));
  ASSERT_TRUE(input->mouse_move(at_line(4, 3), {}, orv_gui::MouseButton::Left));
  ASSERT_TRUE(input->mouse_up(at_line(4, 3)));
  settle();
  EXPECT_EQ(shown(), "t[op\nfold:\n  in\n  in\nend] line");
  EXPECT_EQ(ed().folds(), (FoldSet{1})) << "no head lies inside the fold";
  EXPECT_FALSE(ed().selecting());

  // Shift extends the selection, Alt adds a caret.
  ASSERT_TRUE(input->click(at_line(0, 0), 1, {.modifiers = {.shift = true}}));
  settle();
  EXPECT_EQ(shown(), "]t[op\nfold:\n  in\n  in\nend line") << "the anchor stays";
  ASSERT_TRUE(input->click(at_line(1, 2), 1, {.modifiers = {.alt = true}}));
  settle();
  EXPECT_EQ(shown(), "]t[op\nfo|ld:\n  in\n  in\nend line");
  EXPECT_EQ(ed().cursors().size(), 2u);
}

TEST_F(ViewTest, DoubleClickSelectsAWordTripleClickTheLine) {
  show("|one two\nthree");
  ASSERT_TRUE(input->click(at_line(0, 5), 2));
  settle();
  EXPECT_EQ(shown(), "one [two]\nthree");
  ASSERT_TRUE(input->click(at_line(0, 1), 3));
  settle();
  EXPECT_EQ(shown(), "[one two\n]three") << "the line with its break";
}

TEST_F(ViewTest, ReleasingOutsideTheEditorEndsTheDrag) {
  show("|abc\ndef");
  ASSERT_TRUE(input->mouse_down(at_line(0, 1)));
  settle();
  EXPECT_TRUE(ed().selecting());
  // The point is far below the two short lines, so the release has to be noticed without any row
  // being hit.
  ASSERT_TRUE(input->mouse_up(orv_gui::Point{790, 390}));
  settle();
  EXPECT_FALSE(ed().selecting());
  // The move still reports the left button as held. Nothing is extended because the release ended
  // the drag, whatever the event says about the button.
  ASSERT_TRUE(input->mouse_move(at_line(1, 2), {}, orv_gui::MouseButton::Left));
  settle();
  EXPECT_EQ(shown(), "a|bc\ndef") << "a later move extends nothing";
}

// The base size is 16 x 0.75 = 12 and a row is 1.6 times the font size, rounded: 19.2 gives 19,
// and 22.5 gives 36.
TEST_F(ViewTest, MeasuresTheCodeFontAndScalesWithTheTheme) {
  show("|a");
  EXPECT_FLOAT_EQ(ed().font_size, 12);
  EXPECT_FLOAT_EQ(ed().char_advance, 10) << "the advance of m";
  EXPECT_FLOAT_EQ(ed().row_height, 19) << "round(19.2)";
  ASSERT_NE(find("editor-row:0"), nullptr);
  EXPECT_FLOAT_EQ(find("editor-row:0")->bounds.size.height, 19);
  cx.app().update_global<theme::Theme>([](theme::Theme& t, orv_gui::App&) { t.text_scale = 1.25f; });
  // The scale is a plain field, so the change has to be notified by hand for a new frame to
  // measure the font again.
  edit([](CodeEditor& e, Cx& c) { e.font_scale = 1.5f; c.notify(); });
  settle();
  EXPECT_FLOAT_EQ(ed().font_size, 22.5f) << "16 x 0.75 x 1.25 x 1.5";
  EXPECT_FLOAT_EQ(ed().row_height, 36) << "round(36)";
}

// The width is given in advances of 10 px, so it holds for the test font whatever the digits are.
struct GutterWidthCase {
  std::uint64_t lines;
  std::uint8_t mode;
  float advances;
};

// In modes 0 and 1 the widths fit six advances plus the digits of the line count, with at least
// two digits: 9 and 99 lines give 8, 100 gives 9 and 1000 gives 10. Mode 2 stays at 5 for one line
// and for a thousand.
TEST_F(ViewTest, GutterWidthFollowsTheLineCount) {
  for (const GutterWidthCase& c : {GutterWidthCase{9, 0, 8}, {99, 0, 8}, {100, 1, 9}, {1000, 0, 10}, {1000, 2, 5}, {1, 2, 5}}) {
    // A text of n - 1 breaks has n lines, the last one empty.
    std::string text(c.lines - 1, '\n');
    show("|" + text, [&](CodeEditor& e, Cx&) { e.line_numbers = c.mode; });
    const orv_gui::ElementRecord* g = find("gutter:0");
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->bounds.size.width, c.advances * 10) << c.lines << " lines in mode " << int(c.mode);
    EXPECT_FLOAT_EQ(ed().text_left, g->bounds.origin.x + g->bounds.size.width + 10) << "the text starts one advance after it";
  }
}

TEST_F(ViewTest, ChatKeysAndTheEnterThatBelongsToTheField) {
  show("a|b\ncd", [](CodeEditor& e, Cx&) { e.chat_line = 0; });
  ASSERT_NE(find("inline-chat:1"), nullptr) << "the box stands in the row under its line";
  // The second caret is there for the end of the test: it shows that the first Escape closes the
  // box alone and only the next one drops the extra cursor.
  keys("ctrl-alt-down");
  ASSERT_EQ(ed().cursors().size(), 2u);
  // The press moves the focus into the chat's field. Without that, the typed question and Enter
  // would go into the code.
  ASSERT_TRUE(input->click("orv-text-input"));
  settle();
  ASSERT_FALSE(window->input().is_focused(ed().focus_handle())) << "the press focused the chat's field";
  input->type_text("why");
  settle();
  keys("enter");
  EXPECT_EQ(ed().text(), "ab\ncd") << "Enter in the chat's field inserts nothing into the code";
  EXPECT_NE(std::find(events.begin(), events.end(), "ChatAsked"), events.end());
  EXPECT_EQ(ed().chat_input().read(cx.app()).text(), "") << "the asked question leaves the field";

  keys("escape");
  EXPECT_FALSE(ed().chat_line.has_value()) << "Escape closes the box";
  EXPECT_EQ(ed().cursors().size(), 2u) << "and keeps the cursors";
  EXPECT_TRUE(window->input().is_focused(ed().focus_handle())) << "focus is back in the editor";
  EXPECT_EQ(events.back(), "ChatClosed");
  keys("escape");
  EXPECT_EQ(ed().cursors().size(), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing

namespace orv_tavu_component::editor::testing {
namespace {

// The pair holds the byte offset of the bracket at the caret and then that of its partner. The
// occurrences are byte ranges whose end is exclusive, and they include the word or selection under
// the cursor itself.
struct CacheCase {
  const char* name;
  const char* text;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> pair;
  std::vector<ByteRange> occurrences;
};

// What each frame works out at the primary cursor: the matched bracket and the highlighted word.
TEST_F(ViewTest, BracketPairAndOccurrencesAtThePrimaryCursor) {
  // In "f(x)|" the bracket before the caret is at 3 and its partner at 1. In "(a)|)" the closer
  // after the caret is looked at first; it has no partner, and the matched one before the caret is
  // not tried instead. A caret matches whole words, so "xa_1" is left out, while the selection "ab
  // c" is also found at 9, inside "cab c".
  for (const CacheCase& c : {
           CacheCase{"after a closing parenthesis", "f(x)|", std::pair<std::uint64_t, std::uint64_t>{3, 1}, {}},
           CacheCase{"a stray closer decides alone", "(a)|)", std::nullopt, {}},
           CacheCase{"a word of letters, digits and underscores", "a|_1 b a_1 xa_1", std::nullopt, {{0, 3}, {6, 9}}},
           CacheCase{"a selection matches inside words too", "[ab c] ab cab c", std::nullopt, {{0, 4}, {5, 9}, {9, 13}}},
           CacheCase{"a plus sign is no word", "a +| a +", std::nullopt, {}},
           CacheCase{"one empty line", "|", std::nullopt, {}},
       }) {
    show(c.text);
    EXPECT_EQ(ed().bracket_pair, c.pair) << c.name;
    EXPECT_EQ(ed().occurrences, c.occurrences) << c.name;
  }
  show("a|b ab");
  EXPECT_EQ(ed().occurrences.size(), 2u);
  // This handle belongs to no element drawn here; focusing it only takes the focus from the
  // editor.
  orv_gui::FocusHandle other;
  window->input().focus(other);
  settle();
  EXPECT_TRUE(ed().occurrences.empty()) << "only while the editor holds the focus";
}

// Blank spacer rows above and below the text let even the first and last lines reach the middle of
// the view. Their number follows from the height of the row area, at 19 px a row.
TEST_F(ViewTest, TypewriterModeCentresTheCaretsRowBetweenSpacers) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += fmt::format("line {}\n", i);
  show("|" + text, [](CodeEditor& e, Cx& c) { e.set_look(1.0f, false, true, c); });
  settle();
  const float area = find("row-area")->bounds.size.height;
  EXPECT_FLOAT_EQ(ed().viewport_height, area);
  const std::uint64_t spacers = spacer_row_count(area, 19);
  EXPECT_EQ(ed().spacer_rows, spacers);
  // Forty lines and the empty one after the last break make 41, with one set of spacers on each
  // side.
  EXPECT_EQ(ed().rows.size(), 41 + 2 * spacers);
  for (int i = 0; i < 20; ++i) keys("down");
  // The row is looked up by its index among the rows and not by its line number, because spacers
  // stand above the first line. The check allows a distance of one row height from the middle.
  const orv_gui::ElementRecord* row = find(fmt::format("editor-row:{}", ed().cursor_row()));
  ASSERT_NE(row, nullptr);
  const float middle = find("row-area")->bounds.origin.y + area / 2;
  EXPECT_NEAR(row->bounds.origin.y + row->bounds.size.height / 2, middle, 19) << "the caret's row stays in the middle";
}

TEST_F(ViewTest, StickyRowsNameTheScopesAboveAndTakeTheCaretThere) {
  std::string text = "outer:\n";
  for (int i = 0; i < 40; ++i) text += fmt::format("  inner {}:\n    body {}\n", i, i);
  show("|" + text, [](CodeEditor& e, Cx&) { e.sticky_scroll = true; });
  orv_gui::UniformListScrollHandle scroll = ed().scroll_handle();  // shared: the list reads the same offset
  // Ten and a half rows put the top edge of the view in the middle of row 10, with both enclosing
  // scopes scrolled out above it.
  scroll.set_offset(-10.5f * ed().row_height);
  settle();
  // Row 10 is "    body 4", inside "outer:" and "  inner 4:".
  ASSERT_NE(find("sticky:0"), nullptr);
  ASSERT_NE(find("sticky:9"), nullptr);
  EXPECT_EQ(find("sticky:9")->text.value_or(""), "");
  EXPECT_LT(find("sticky:0")->bounds.origin.y, find("sticky:9")->bounds.origin.y) << "the outermost first";
  ASSERT_TRUE(input->click("sticky:9"));
  settle();
  // The press goes to the line that the sticky row stands for, not to the row hidden beneath it.
  // Column 2 comes after the two spaces of indent.
  EXPECT_EQ(ed().cursor_point(), (Point{9, 2})) << "at the line's first non-blank character";
}

TEST_F(ViewTest, MinimapPressesScrollTheList) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "word (x)\n";
  show("|" + text, [](CodeEditor& e, Cx&) { e.show_minimap = true; });
  ASSERT_NE(find("minimap"), nullptr);
  const orv_gui::ElementRecord map = *find("minimap");  // a copy: later frames replace the records
  EXPECT_FLOAT_EQ(map.bounds.size.width, 120) << "twelve advances";
  EXPECT_FLOAT_EQ(ed().minimap_bounds.size.height, map.bounds.size.height) << "the canvas fills the column inside its border";
  ASSERT_TRUE(input->click(orv_gui::Point{map.bounds.origin.x + 5, map.bounds.origin.y + 200}));
  settle();
  // A press 200 px down the map falls on row 200 / m. Multiplied by 19 that is its distance in the
  // list, and taking off half the view's height puts that row in the middle.
  const float m = minimap_row_height(map.bounds.size.height, ed().rows.size(), 19);
  EXPECT_NEAR(-ed().scroll_handle().offset(), 200 / m * 19 - ed().scroll_handle().viewport_height() / 2, 1);
  // One pixel from the top, half the view's height is more than the row's distance, so the target
  // would lie above the first row and is clamped to 0.
  ASSERT_TRUE(input->click(orv_gui::Point{map.bounds.origin.x + 5, map.bounds.origin.y + 1}));
  settle();
  EXPECT_FLOAT_EQ(ed().scroll_handle().offset(), 0) << "a press at the top never scrolls above it";
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
