// The 42 editor actions on the editor's root: one bubble-phase listener each, holding the editor
// weakly, so an action whose editor is gone does nothing.
#include <orv_tavu_component/editor/code_editor.hpp>

#include <orv_tavu_component/actions.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

namespace orv_tavu_component::editor {

// Fills the editor's root element with listeners and hands it back: the root comes in by value,
// passes through one on_action call after another, and leaves by return. Each listener enters the
// editor through its weak handle and runs a small captureless function on it. Cursor motions share
// one macro, since they differ only in motion, amount and extend flag. Newline and SingleCursor
// choose what to do by focus or chat state, while folding works on the fold list directly.
orv_gui::Div CodeEditor::register_action_handlers(orv_gui::Div root, Cx& cx) {
  namespace ea = actions::editor;
  using Run = void (*)(CodeEditor&, Cx&, orv_gui::EventContext&);
  const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  // The action value is passed only so that A can be deduced. Run is a plain function pointer, so
  // the lambdas given here can't capture; what they need reaches them as arguments.
  auto on = [&]<typename A>(A, Run run) {
    root = orv_gui::Div(std::move(root).on_action<A>([self, run](const A&, orv_gui::EventContext& ec) {
      (void)self.update(*ec.app, [&](CodeEditor& e, Cx& c) { run(e, c, ec); });
    }));
  };
// Select actions reuse the plain action's motion with extend set, so SelectWordLeft is
// Motion::WordLeft with true.
#define ORV_EDITOR_MOVE(Action, M, extend, amount) \
  on(ea::Action{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.move_cursors(Motion::M, amount, extend, c); })
  ORV_EDITOR_MOVE(Left, Left, false, 0);
  ORV_EDITOR_MOVE(Right, Right, false, 0);
  ORV_EDITOR_MOVE(Up, Up, false, 0);
  ORV_EDITOR_MOVE(Down, Down, false, 0);
  ORV_EDITOR_MOVE(SelectLeft, Left, true, 0);
  ORV_EDITOR_MOVE(SelectRight, Right, true, 0);
  ORV_EDITOR_MOVE(SelectUp, Up, true, 0);
  ORV_EDITOR_MOVE(SelectDown, Down, true, 0);
  ORV_EDITOR_MOVE(WordLeft, WordLeft, false, 0);
  ORV_EDITOR_MOVE(WordRight, WordRight, false, 0);
  ORV_EDITOR_MOVE(SelectWordLeft, WordLeft, true, 0);
  ORV_EDITOR_MOVE(SelectWordRight, WordRight, true, 0);
  ORV_EDITOR_MOVE(LineStart, LineStart, false, 0);
  ORV_EDITOR_MOVE(LineEnd, LineEnd, false, 0);
  ORV_EDITOR_MOVE(SelectLineStart, LineStart, true, 0);
  ORV_EDITOR_MOVE(SelectLineEnd, LineEnd, true, 0);
  ORV_EDITOR_MOVE(DocumentStart, DocumentStart, false, 0);
  ORV_EDITOR_MOVE(DocumentEnd, DocumentEnd, false, 0);
  ORV_EDITOR_MOVE(SelectDocumentStart, DocumentStart, true, 0);
  ORV_EDITOR_MOVE(SelectDocumentEnd, DocumentEnd, true, 0);
  // Page is one motion for both directions: the sign of the amount chooses, negative for up.
  ORV_EDITOR_MOVE(PageUp, Page, false, -page_lines);
  ORV_EDITOR_MOVE(PageDown, Page, false, page_lines);
#undef ORV_EDITOR_MOVE

  // The rule matters only for cursors without a selection; delete_ranges removes a selection as it
  // stands.
  on(ea::Backspace{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.delete_ranges(DeleteRule::Backspace, c); });
  on(ea::Delete{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.delete_ranges(DeleteRule::Delete, c); });
  on(ea::DeleteWordLeft{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.delete_ranges(DeleteRule::WordLeft, c); });
  on(ea::DeleteLineLeft{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.delete_ranges(DeleteRule::LineLeft, c); });
  // Enter belongs to the editor only while it holds the focus itself, not the chat's field in it.
  on(ea::Newline{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext& ec) {
    // With no window the focus can't be tested, so the action is declined then too.
    if (ec.window && ec.window->input().is_focused(e.focus_handle_)) e.newline(c);
    else ec.decline();
  });
  on(ea::Indent{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.indent(c); });
  on(ea::Outdent{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.outdent(c); });
  on(ea::Undo{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.undo(c); });
  on(ea::Redo{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.redo(c); });
  on(ea::SelectAll{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.select_range({0, e.buffer_.len()}, c); });
  on(ea::Copy{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.copy(c); });
  on(ea::Cut{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.cut(c); });
  on(ea::Paste{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.paste_clipboard(c); });
  on(ea::AddCursorAbove{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.add_cursor_vertically(true, c); });
  on(ea::AddCursorBelow{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.add_cursor_vertically(false, c); });
  on(ea::SelectNext{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.select_next(c); });
  on(ea::SingleCursor{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext& ec) {
    // An open chat line goes first and the cursors are not collapsed; that takes a later press,
    // once chat_line is no longer set.
    if (e.chat_line && ec.window) e.close_chat(*ec.window, c);
    else e.collapse_cursors(c);
  });
  on(ea::ToggleComment{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) { e.toggle_comment(c); });
  on(ea::Fold{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) {
    // Folding makes no text edit, so it skips the edit pipeline and its undo step; the blink
    // restarts only when the call returns true.
    if (fold_at_primary_cursor(e.buffer_, e.current_regions(), e.folds_, e.cursors_)) e.restart_blink(c);
  });
  on(ea::Unfold{}, [](CodeEditor& e, Cx& c, orv_gui::EventContext&) {
    if (unfold_at_primary_cursor(e.buffer_, e.current_regions(), e.folds_, e.cursors_)) e.restart_blink(c);
  });
  return root;
}

}  // namespace orv_tavu_component::editor
