// Undo and redo of the code editor: a step's changes taken back or made again, and the changes of
// a composition recorded as one step.
#include <orv_tavu_component/editor/code_editor.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::editor {

void CodeEditor::trim_history() {
  if (const std::uint64_t n = history_.trim(undo_budget_); n > 0) {
    orv::log_info("orv_tavu_component::editor::prose", "code editor: {} far undo steps dropped", n);
  }
}

void CodeEditor::undo(Cx& cx) {
  if (read_only_) return;
  if (std::optional<UndoStep> back = history_.undo(cursors_)) {
    restore_step(*back, true, cx);
    trim_history();
  }
}

void CodeEditor::redo(Cx& cx) {
  if (read_only_) return;
  if (std::optional<UndoStep> again = history_.redo(cursors_)) {
    restore_step(*again, false, cx);
    trim_history();
  }
}

void CodeEditor::restore_step(const UndoStep& step, bool backward, Cx& cx) {
  if (backward) step.undo_on(buffer_);
  else step.redo_on(buffer_);
  cursors_ = step.cursors;
  marked_range_.reset();
  pending_snapshot_.reset();
  clear_derived();
  cx.emit(CodeEditorEvent{Changed{}});
  restart_blink(cx);
}

void CodeEditor::commit_pending_undo(Cx& cx) {
  std::optional<UndoStep> pending = std::exchange(pending_snapshot_, std::nullopt);
  if (!pending || pending->leaves_text_as_is(buffer_)) return;
  history_.push(std::move(*pending), false, cx.now());
  trim_history();
}

}  // namespace orv_tavu_component::editor
