// Undo on the virtual clock: typing runs that join within the pause, steps that end a run, the
// cursors put back, and the trimming of the history to its budget.
#include "editor_fixture.hpp"

#include <orv_tavu_component/editor/undo.hpp>

namespace orv_tavu_component::editor::testing {
namespace {

using namespace std::chrono_literals;

// One scripted step: wait, then type a text or run a command.
struct Step {
  std::chrono::milliseconds wait;
  const char* typed;  // null: Backspace
};

// The steps run on the virtual clock, each wait coming before its own step. The list of texts must
// reach the end of the history, because the test asks for one more undo and expects no change.
struct CoalescingCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<const char*> after_each_undo;  // the text after undo, undo, ...
};

class Coalescing : public EditorTest, public ::testing::WithParamInterface<CoalescingCase> {};

// Typing and Backspace go through separate edits, so any joining happens in the history and not in
// the script. The undos then show where the run was split, one text for each step.
TEST_P(Coalescing, JoinsTypingWithinThePause) {
  open("|");
  for (const Step& s : GetParam().steps) {
    cx.advance_clock(s.wait);
    if (s.typed) type(s.typed);
    else edit([](CodeEditor& e, Cx& c) { e.delete_ranges(DeleteRule::Backspace, c); });
  }
  for (const char* expected : GetParam().after_each_undo) {
    edit([](CodeEditor& e, Cx& c) { e.undo(c); });
    EXPECT_EQ(ed().text(), expected);
  }
  const std::string settled = ed().text();
  edit([](CodeEditor& e, Cx& c) { e.undo(c); });
  EXPECT_EQ(ed().text(), settled) << "nothing more to undo";
}

// The pause counts from the last key and not from the start of the run: "c" comes 1000 ms after
// "a" in the first case and still joins. 899 ms joins and 900 ms breaks. In ADeletionEndsTheRun
// "ab" is one step, the Backspace another and "c" a third, so the undos give "a", "ab" and the
// empty text.
INSTANTIATE_TEST_SUITE_P(
    CodeEditor, Coalescing,
    ::testing::Values(
        CoalescingCase{"HalfSecondsApartAreOneStep", {{0ms, "a"}, {500ms, "b"}, {500ms, "c"}}, {""}},
        CoalescingCase{"ASecondBreaksTheRun", {{0ms, "a"}, {1000ms, "b"}, {500ms, "c"}}, {"a", ""}},
        CoalescingCase{"JustUnderThePauseJoins", {{0ms, "a"}, {899ms, "b"}}, {""}},
        CoalescingCase{"ThePauseItselfBreaks", {{0ms, "a"}, {900ms, "b"}}, {"a", ""}},
        CoalescingCase{"ADeletionEndsTheRun", {{0ms, "a"}, {100ms, "b"}, {100ms, nullptr}, {100ms, "c"}}, {"a", "ab", ""}},
        CoalescingCase{"AutoClosedPairGoesWithItsRun", {{0ms, "f"}, {100ms, "("}, {100ms, "x"}}, {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, UndoAndRedoPutTheCursorsBack) {
  open("a[bc]d|");
  type("X");
  EXPECT_EQ(shown(), "aX|dX|");
  // The caret moves away before the undo. That tells the cursors saved with the step from the
  // current ones, and gives redo a position of its own to put back.
  edit([](CodeEditor& e, Cx& c) { e.set_cursors({Selection::caret(0)}, c); });
  edit([](CodeEditor& e, Cx& c) { e.undo(c); });
  EXPECT_EQ(shown(), "a[bc]d|") << "the cursors from before the change";
  EXPECT_EQ(events.back(), "Changed");
  edit([](CodeEditor& e, Cx& c) { e.redo(c); });
  EXPECT_EQ(shown(), "|aXdX") << "the cursors from when undo was asked";
  edit([](CodeEditor& e, Cx& c) { e.undo(c); });
  // The caret at the end of the text has nothing to delete, so only the selection changes the
  // text.
  edit([](CodeEditor& e, Cx& c) { e.delete_ranges(DeleteRule::Delete, c); });
  EXPECT_EQ(shown(), "a|d|") << "a selection deletes whole";
  EXPECT_TRUE(ed().history().redo_stack().empty()) << "a recorded change empties the redo stack";
}

// Both edits run but leave the bytes as they were: Delete at the end of the text, then "a" written
// over "a". Neither may be recorded, since a recorded step would empty the redo stack.
TEST_F(EditorTest, AnEditThatChangesNothingKeepsRedo) {
  open("ab|");
  type("c");
  edit([](CodeEditor& e, Cx& c) { e.undo(c); });
  ASSERT_EQ(ed().history().redo_stack().size(), 1u);
  edit([](CodeEditor& e, Cx& c) { e.delete_ranges(DeleteRule::Delete, c); });
  EXPECT_EQ(ed().history().redo_stack().size(), 1u);
  edit([](CodeEditor& e, Cx& c) { e.apply_edit({0, 1, "a"}, c); });
  EXPECT_EQ(ed().history().redo_stack().size(), 1u) << "a replacement by the same bytes changes nothing";
}

// A refused undo must not take the step off its stack, or it would be lost once the text is
// editable again.
TEST_F(EditorTest, UndoInReadOnlyKeepsBothStacks) {
  open("|");
  type("a");
  edit([](CodeEditor& e, Cx& c) {
    e.set_read_only(true, c);
    e.undo(c);
  });
  EXPECT_EQ(ed().text(), "a");
  EXPECT_EQ(ed().history().undo_stack().size(), 1u);
}

// A step whose one change keeps n bytes (n inserted over nothing).
UndoStep of_size(std::size_t n) {
  UndoStep s;
  s.lists->push_back({UndoChange{0, "", std::string(n, 'x')}});
  s.cursors = {Selection::caret(0)};
  return s;
}

// Both lists run from the bottom of the stack to its top, and the sizes are in bytes. With undo
// {4, 4}, redo {3, 2} and a budget of 2, the total of 13 falls to 9, 5 and then 2, so three steps
// go and one redo step is left.
struct TrimCase {
  const char* name;
  std::vector<std::size_t> undo, redo;
  std::uint64_t budget;
  std::uint64_t dropped;
  std::size_t undo_left, redo_left;
};

class Trimming : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trimming, DropsTheFarthestStepsFirst) {
  const TrimCase& c = GetParam();
  UndoHistory h;
  const orv_gui::Instant t0{};
  // Steps pushed and undone again move to the redo stack, the last undone on top.
  for (std::size_t n : c.undo) h.push(of_size(n), false, t0);
  // The redo sizes are pushed in reverse because each undo takes the newest step: for {3, 2} the 2
  // goes in first and ends on top. Pushing must finish before the first undo, since a push empties
  // the redo stack.
  for (auto n = c.redo.rbegin(); n != c.redo.rend(); ++n) h.push(of_size(*n), false, t0);
  for (std::size_t k = 0; k < c.redo.size(); ++k) (void)h.undo({Selection::caret(0)});
  ASSERT_EQ(h.undo_stack().size(), c.undo.size());
  ASSERT_EQ(h.redo_stack().size(), c.redo.size());
  EXPECT_EQ(h.trim(c.budget), c.dropped);
  EXPECT_EQ(h.undo_stack().size(), c.undo_left);
  EXPECT_EQ(h.redo_stack().size(), c.redo_left);
}

INSTANTIATE_TEST_SUITE_P(UndoHistory, Trimming,
                         ::testing::Values(TrimCase{"ExactlyTheBudgetStays", {4, 4}, {2}, 10, 0, 2, 1},
                                           TrimCase{"OldestUndoFirst", {4, 4}, {2}, 9, 1, 1, 1},
                                           TrimCase{"RedoOnlyWhenNoUndoIsLeft", {4, 4}, {3, 2}, 2, 3, 0, 1},
                                           TrimCase{"EverythingWhenTheBudgetIsZero", {1}, {1}, 0, 2, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UndoHistory, CoalescingAndUndoClearTheLastPush) {
  UndoHistory h;
  const orv_gui::Instant t0{};
  h.push(of_size(1), true, t0);
  h.push(of_size(2), true, t0 + 500ms);
  EXPECT_EQ(h.undo_stack().size(), 1u) << "joined";
  EXPECT_TRUE(h.last_push().has_value());
  (void)h.undo({Selection::caret(0)});
  EXPECT_FALSE(h.last_push().has_value());
  // This push comes only 100 ms after the last one, well within the pause, but the undo in between
  // cleared the time it would be measured against.
  h.push(of_size(4), true, t0 + 600ms);
  EXPECT_EQ(h.undo_stack().size(), 1u) << "after an undo the next typing is a step of its own";
  EXPECT_TRUE(h.redo_stack().empty());
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
