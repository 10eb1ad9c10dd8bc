// The code editor entity itself: its first state, the caret's blink on the virtual clock, focus
// and blur, breakpoints, whole-text loads, redraws it spares, the chat question and the host's
// scroll queries.
#include "editor_fixture.hpp"

#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_gui/elements/list.hpp>
#include <orv_gui/input/synthetic_input.hpp>

namespace orv_tavu_component::editor::testing {
namespace {

using namespace std::chrono_literals;

// The scan runs over the app's per-entity notify counts. An entity with no entry counts as 0, so a
// caller can compare two readings even if nothing was ever notified.
std::uint64_t notifies(orv_gui::App& app, orv_gui::EntityId id) {
  for (auto [entity, n] : app.notify_counts())
    if (entity == id) return n;
  return 0;
}

TEST_F(EditorTest, StartsPlain) {
  open("text");
  const CodeEditor& e = ed();
  EXPECT_EQ(e.cursors(), std::vector<Selection>{Selection::caret(0)});
  EXPECT_EQ(e.language, "Plain text");
  EXPECT_EQ(e.indent_width, 4u);
  EXPECT_EQ(e.line_numbers, 0u);
  EXPECT_TRUE(e.indent_guides);
  // The budget is 64 x 1024 x 1024.
  EXPECT_EQ(e.undo_budget(), 67'108'864u);
  EXPECT_TRUE(e.folds().empty());
  EXPECT_TRUE(e.breakpoints().empty());
  EXPECT_EQ(e.chat_input().read(cx.app()).placeholder, "Ask to change this code");
}

TEST_F(EditorTest, CaretBlinksOnlyWhileFocused) {
  // The second box exists only to take the focus away: the blur half of the test needs another
  // handle that can hold it.
  orv_gui::FocusHandle other = orv_gui::FocusHandle().tab_stop(true);
  // The element the view would draw around the rows, holding the editor's focus.
  open("ab|", [this, other] {
    auto box = [](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::px(100);
      s.height = orv_gui::px(100);
    };
    return orv_gui::AnyElement(orv_gui::div()
                                   .child(orv_gui::div().id("editor").track_focus(editor.read(cx.app()).focus_handle()).with_style(box))
                                   .child(orv_gui::div().id("other").track_focus(other).with_style(box)));
  });
  // The ids "editor" and "other" come from the draw closure, so a frame is drawn before the
  // synthetic input looks them up.
  window->refresh();
  cx.drain_until_idle();
  orv_gui::SyntheticInput input(*window);
  auto focus = [&] {
    ASSERT_TRUE(input.focus("editor"));
    window->refresh();
    cx.drain_until_idle();
  };
  focus();
  ASSERT_TRUE(ed().focused());
  ASSERT_TRUE(ed().is_blinking());
  EXPECT_TRUE(ed().cursor_visible());
  // Timeline from the focus: hidden at 530 ms, typing at 830 ms shows the caret and restarts the
  // period. The old rhythm would tick again at 1060 ms; the check at 1130 ms lies past that and
  // still finds the caret drawn. The new period ends at 1360 ms.
  cx.advance_clock(530ms);
  EXPECT_FALSE(ed().cursor_visible());
  cx.advance_clock(300ms);
  type("c");  // a restart within the period: the old task's tick does not flip the phase
  EXPECT_TRUE(ed().cursor_visible());
  cx.advance_clock(300ms);
  EXPECT_TRUE(ed().cursor_visible()) << "the first task is gone";
  cx.advance_clock(230ms);
  EXPECT_FALSE(ed().cursor_visible()) << "530 ms after the restart";

  ASSERT_TRUE(input.focus("other"));
  cx.drain_until_idle();
  EXPECT_FALSE(ed().focused());
  EXPECT_FALSE(ed().is_blinking());
  // The phase at the blur is recorded, not prescribed. Two seconds hold three periods of 530 ms,
  // an odd number, so a blink still running would end on the other phase and be noticed.
  const bool phase = ed().cursor_visible();
  cx.advance_clock(2s);
  EXPECT_EQ(ed().cursor_visible(), phase) << "without focus the phase stays";

  cx.app().update_global<theme::Theme>([](theme::Theme& t, orv_gui::App&) { t.reduce_motion = true; });
  focus();
  EXPECT_FALSE(ed().is_blinking()) << "reduced motion: drawn, never blinking";
  cx.advance_clock(2s);
  EXPECT_TRUE(ed().cursor_visible());
}

TEST_F(EditorTest, BreakpointsLogTheWholeSet) {
  open("a\nb\nc\nd\ne");
  // The toggles come in the order 3, 1 and the message lists 1, 3: the set is logged sorted by
  // line. Toggling both again empties it.
  edit([](CodeEditor& e, Cx& c) {
    e.toggle_breakpoint(3, c);
    e.toggle_breakpoint(1, c);
  });
  EXPECT_EQ(messages().back(), "code editor: breakpoints {1, 3}");
  edit([](CodeEditor& e, Cx& c) {
    e.toggle_breakpoint(3, c);
    e.toggle_breakpoint(1, c);
  });
  EXPECT_EQ(messages().back(), "code editor: breakpoints {}");
}

TEST_F(EditorTest, LoadTextKeepsWhatTheTextDoesNotDecide) {
  open("a\n    b\n|c");
  // Typing leaves an undo step behind, so the empty undo stack checked after the load proves that
  // it was cleared.
  type("x");
  edit([](CodeEditor& e, Cx& c) {
    e.toggle_breakpoint(1, c);
    e.code_lenses = {{{std::make_shared<const std::string>("run")}, 0}};
    e.toggle_fold_at_line(0, c);
    e.set_backgrounds({{0, 1, {}}}, c);
  });
  // Typing and the toggles may have emitted events of their own; clearing them lets the list below
  // hold just what the load emits.
  events.clear();
  edit([](CodeEditor& e, Cx& c) { e.load_text("new\ntext", c); });
  EXPECT_EQ(shown(), "|new\ntext");
  EXPECT_EQ(events, std::vector<std::string>{"Changed"});
  EXPECT_TRUE(ed().history().undo_stack().empty()) << "no undo step, and the old ones are gone";
  EXPECT_TRUE(ed().folds().empty());
  EXPECT_TRUE(ed().backgrounds().empty());
  EXPECT_EQ(ed().breakpoints().size(), 1u);
  EXPECT_EQ(ed().code_lenses.size(), 1u);
}

TEST_F(EditorTest, TheSameBackgroundsDoNotRedraw) {
  open("abc");
  const std::vector<Background> list{{0, 2, {0.5f, 1, 0.5f, 0.2f}}};
  edit([&](CodeEditor& e, Cx& c) { e.set_backgrounds(list, c); });
  // The count is read after the first call, which may notify. Only the second call, with an equal
  // list, has to leave it unchanged.
  const std::uint64_t before = notifies(cx.app(), editor.entity_id());
  edit([&](CodeEditor& e, Cx& c) { e.set_backgrounds(list, c); });
  EXPECT_EQ(notifies(cx.app(), editor.entity_id()), before);
}

TEST_F(EditorTest, ChatQuestionsAreTrimmed) {
  open("code");
  // Sets the field's text and emits Submit directly, without a keystroke. Draining lets the editor
  // handle the event before the checks.
  auto submit = [&](const char* text) {
    const orv_gui::Entity<forms::text::TextInput> input = ed().chat_input();
    input.update(cx.app(), [&](forms::text::TextInput& t, orv_gui::Context<forms::text::TextInput>& c) {
      t.set_text(text, c);
      c.emit(forms::text::TextInputEvent::Submit);
    });
    cx.drain_until_idle();
  };
  // A question that is blank after trimming is not asked, and the field keeps its spaces.
  submit("   ");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(ed().chat_input().read(cx.app()).text(), "   ");
  submit("  why?\t");
  EXPECT_EQ(events, std::vector<std::string>{"ChatAsked"});
  EXPECT_EQ(messages().back(), "code editor: asked why?");
  EXPECT_EQ(ed().chat_input().read(cx.app()).text(), "");
}

TEST_F(EditorTest, HostScrollQueriesCountFoldedRows) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += i == 5 ? "head\n" : (i > 5 && i < 20 ? "    body\n" : "line\n");
  open(text);
  edit([](CodeEditor& e, Cx& c) {
    e.spacer_rows = 2;
    e.toggle_fold_at_line(5, c);
    // The rows are rebuilt after the spacers and the fold are set, so that the scroll target is
    // worked out against the rows they produce.
    e.rebuild_rows(c);
    e.scroll_to_line(25);
  });
  // Lines 6..19 are folded away: line 25 is row 2 + 25 - 14.
  const orv_gui::UniformListLayout placed = orv_gui::layout_uniform_list(ed().scroll_handle(), ed().rows.size(), 20, 100);
  EXPECT_EQ(placed.first, 13u);
  EXPECT_FLOAT_EQ(-ed().scroll_handle().offset(), 13 * 20);
  EXPECT_EQ(ed().top_line(), 25u) << "the first line row at the top, read from the distance scrolled";
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
