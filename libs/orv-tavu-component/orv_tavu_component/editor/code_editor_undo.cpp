// Undo and redo of the code editor: whole snapshots put back, and the pending snapshot of a
// composition recorded as one step.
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
  if (std::optional<EditSnapshot> back = history_.undo(snapshot())) {
    restore_snapshot(std::move(*back), cx);
    trim_history();
  }
}

void CodeEditor::redo(Cx& cx) {
  if (read_only_) return;
  if (std::optional<EditSnapshot> back = history_.redo(snapshot())) {
    restore_snapshot(std::move(*back), cx);
    trim_history();
  }
}

void CodeEditor::restore_snapshot(EditSnapshot s, Cx& cx) {
  buffer_.assign(std::move(s.text));
  cursors_ = std::move(s.cursors);
  marked_range_.reset();
  pending_snapshot_.reset();
  clear_derived();
  cx.emit(CodeEditorEvent{Changed{}});
  restart_blink(cx);
}

void CodeEditor::commit_pending_undo(Cx& cx) {
  std::optional<EditSnapshot> pending = std::exchange(pending_snapshot_, std::nullopt);
  if (!pending || pending->text == buffer_.text()) return;
  history_.push(std::move(*pending), false, cx.now());
  trim_history();
}

}  // namespace orv_tavu_component::editor
