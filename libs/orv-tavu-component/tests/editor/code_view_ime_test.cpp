// The code editor and the desktop's input method: UTF-16 offsets converted at the edge (rounded up
// past a surrogate pair, clamped to the text), compositions through the platform's own events as
// one undo step at the primary cursor, and the geometry the candidate window is placed by.
#include "view_fixture.hpp"

#include <orv_gui/input/ime.hpp>

#include <string>

namespace orv_tavu_component::editor::testing {
namespace {

orv_gui::ImeEvent preedit(std::string text, std::optional<orv_gui::Utf16Range> cursor = std::nullopt) {
  orv_gui::ImeEvent e;
  e.preedit = std::move(text);
  e.preedit_selection = cursor;
  return e;
}

orv_gui::ImeEvent commit(std::string text) {
  orv_gui::ImeEvent e;
  e.commit = std::move(text);
  return e;
}

class ViewIme : public ViewTest {
 protected:
  void ime(const orv_gui::ImeEvent& e) {
    ASSERT_TRUE(window->send_platform_ime(e));
    settle();
  }
};

struct RangeCase {
  std::string text;
  orv_gui::Utf16Range asked;
  std::string got;
  orv_gui::Utf16Range used;
};

// "a", an emoji of two code units and four bytes, "b": offset 2 lies inside the emoji.
TEST_F(ViewIme, Utf16RangesRoundUpToCharactersAndClampToTheText) {
  const std::string emoji = "a\xF0\x9F\x98\x80" "b";
  for (const RangeCase& c : {RangeCase{emoji, {0, 2}, "a\xF0\x9F\x98\x80", {0, 3}}, RangeCase{emoji, {0, 3}, "a\xF0\x9F\x98\x80", {0, 3}},
                             RangeCase{emoji, {0, 4}, emoji, {0, 4}}, RangeCase{emoji, {2, 4}, "b", {3, 4}},
                             RangeCase{"abc", {0, 100}, "abc", {0, 3}}, RangeCase{"", {2, 5}, "", {0, 0}},
                             RangeCase{"abc", {3, 1}, "bc", {1, 3}}}) {
    show("|" + c.text);
    auto [got, used] = ed().text_for_range(c.asked);
    EXPECT_EQ(got, c.got) << c.asked.start << ".." << c.asked.end << " of " << c.text;
    EXPECT_EQ(used, c.used) << c.asked.start << ".." << c.asked.end << " of " << c.text;
  }
}

TEST_F(ViewIme, TheSelectionIsThePrimaryCursorsInUtf16) {
  show("|\xF0\x9F\x98\x80xyz\nq", [](CodeEditor& e, Cx& c) { e.set_cursors({Selection::caret(7), Selection::range(6, 4)}, c); });
  const orv_gui::SelectedRange r = ed().selected_text_range();
  EXPECT_EQ(r.range, (orv_gui::Utf16Range{2, 4}));
  EXPECT_TRUE(r.reversed) << "the head lies before the anchor";
  EXPECT_FALSE(ed().marked_text_range().has_value());
}

// Pinyin typed letter by letter at three carets: the composition acts at the primary cursor only,
// the platform's commit ends it, and one undo goes back to the text before its first step.
TEST_F(ViewIme, CompositionIsOneUndoStepAtThePrimaryCursor) {
  show("a|b|c|");
  events.clear();
  for (std::string step : {"n", "ni", "nih"}) ime(preedit(step));
  EXPECT_EQ(shown(), "abcnih|") << "the other carets are dropped";
  ASSERT_TRUE(ed().marked_text_range().has_value());
  EXPECT_EQ(*ed().marked_text_range(), (orv_gui::Utf16Range{3, 6}));
  const orv_gui::ImeQuery q = window->query_platform_ime();
  EXPECT_TRUE(q.enabled);
  ime(commit("\xE4\xBD\xA0"));  // 你
  EXPECT_EQ(shown(), "abc\xE4\xBD\xA0|");
  EXPECT_FALSE(ed().marked_text_range().has_value());
  EXPECT_EQ(ed().history().undo_stack().size(), 1u);
  keys("secondary-z");
  EXPECT_EQ(ed().text(), "abc") << "one step back to before the composition";
  keys("secondary-shift-z");
  EXPECT_EQ(ed().text(), "abc\xE4\xBD\xA0");
}

TEST_F(ViewIme, ACancelledCompositionLeavesNoStep) {
  show("ab|");
  ime(preedit("zh"));
  EXPECT_EQ(ed().text(), "abzh");
  ime(orv_gui::ImeEvent{});
  EXPECT_EQ(shown(), "ab|");
  EXPECT_EQ(ed().history().undo_stack().size(), 0u);
  EXPECT_FALSE(ed().pending_snapshot().has_value());
}

TEST_F(ViewIme, MarkingNothingOverASelectionDeletesItAsOneStep) {
  show("a[bc]d");
  edit([](CodeEditor& e, Cx& c) { e.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, c); });
  EXPECT_EQ(shown(), "a|d");
  EXPECT_EQ(ed().history().undo_stack().size(), 1u);
  keys("secondary-z");
  EXPECT_EQ(ed().text(), "abcd");
}

TEST_F(ViewIme, TheCaretFollowsTheEndOfTheSuggestedSelection) {
  show("x|");
  edit([](CodeEditor& e, Cx& c) { e.replace_and_mark_text_in_range(std::nullopt, "abcd", orv_gui::Utf16Range{1, 2}, c); });
  EXPECT_EQ(shown(), "xab|cd") << "the end of the suggestion, not its start, and no selection";
  edit([](CodeEditor& e, Cx& c) { e.unmark_text(c); });
  EXPECT_EQ(ed().text(), "xabcd") << "unmarking keeps the composed text";
  EXPECT_EQ(ed().history().undo_stack().size(), 1u);
}

TEST_F(ViewIme, ReadOnlyTakesNoComposition) {
  show("ab|", [](CodeEditor& e, Cx& c) { e.set_read_only(true, c); });
  ime(preedit("zh"));
  EXPECT_EQ(ed().text(), "ab");
  EXPECT_FALSE(ed().marked_text_range().has_value());
}

// Rows of 19 px under the 400 px window's top; text 10 px per character after the gutter.
TEST_F(ViewIme, BoundsOfTheFirstCharacterAndTheIndexUnderAPoint) {
  show("|ab\xF0\x9F\x98\x80z\nfold:\n  in\nend");
  const float left = ed().text_left, rh = ed().row_height;
  auto box = ed().bounds_for_range({2, 9}, cx.app());
  ASSERT_TRUE(box.has_value());
  EXPECT_FLOAT_EQ(box->origin.x, left + 20);
  EXPECT_FLOAT_EQ(box->origin.y, ed().viewport_top);
  EXPECT_FLOAT_EQ(box->size.width, 10) << "the emoji's advance; the range's end is not used";
  EXPECT_FLOAT_EQ(box->size.height, rh);
  auto line3 = ed().bounds_for_range({17, 17}, cx.app());
  ASSERT_TRUE(line3.has_value());
  EXPECT_FLOAT_EQ(line3->origin.y, ed().viewport_top + 3 * rh);

  EXPECT_EQ(ed().character_index_for_point({left + 31, ed().viewport_top + rh / 2}, cx.app()), std::optional<std::uint32_t>(4))
      << "after the emoji's two code units";
  EXPECT_EQ(ed().character_index_for_point({left, ed().viewport_top + 10 * rh}, cx.app()), std::nullopt) << "below the last row";

  edit([](CodeEditor& e, Cx& c) {
    e.toggle_fold_at_line(1, c);
    e.code_lenses = {{{std::make_shared<const std::string>("run")}, 3}};
  });
  settle();
  EXPECT_EQ(ed().bounds_for_range({13, 13}, cx.app()), std::nullopt) << "a folded line has no box";
  // Rows: line 0, line 1, the lens of line 3, line 3.
  EXPECT_EQ(ed().character_index_for_point({left, ed().viewport_top + 2.5f * rh}, cx.app()), std::nullopt) << "a lens row";
  ASSERT_TRUE(ed().bounds_for_range({17, 17}, cx.app()).has_value());
  EXPECT_FLOAT_EQ(ed().bounds_for_range({17, 17}, cx.app())->origin.y, ed().viewport_top + 3 * rh);
}

// The input method's window reaches this many UTF-16 units each side of the caret.
constexpr std::size_t kImeWindow = 512;

// A long line: the desktop's query gets the text around the caret only, its positions counted from
// that text's start; an emoji astride the window's edge is left out whole.
TEST_F(ViewIme, TheInputMethodIsToldTheTextAroundTheCaretOnly) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  // The emoji takes units 3000 and 3001; the caret at unit 3513 puts the window's start at 3001.
  show(std::string(3000, 'a') + emoji + std::string(511, 'b') + "|" + std::string(200000, 'b'));
  orv_gui::ImeQuery q = window->query_platform_ime();
  ASSERT_TRUE(q.enabled);
  EXPECT_EQ(q.surrounding_text, std::string(511 + kImeWindow, 'b'));
  EXPECT_EQ(q.cursor, 511u);
  EXPECT_EQ(q.anchor, 511u);

  // A composition there: left out, the caret at its start.
  ime(preedit("ni"));
  q = window->query_platform_ime();
  EXPECT_EQ(q.surrounding_text, std::string(511 + kImeWindow, 'b'));
  EXPECT_EQ(q.cursor, 511u);
  ime(commit("\xE4\xBD\xA0"));
  q = window->query_platform_ime();
  EXPECT_EQ(q.surrounding_text.substr(509, 6), "bb\xE4\xBD\xA0" "b") << "the committed character, now part of the text";
  EXPECT_EQ(q.cursor, 512u) << "past the emoji, the window reaches its whole width before the caret";
}

TEST_F(EditorTest, NoBoundsBeforeTheFirstLayout) {
  open("|ab");
  EXPECT_EQ(ed().bounds_for_range({0, 1}, cx.app()), std::nullopt);
  EXPECT_EQ(ed().character_index_for_point({5, 5}, cx.app()), std::nullopt);
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
