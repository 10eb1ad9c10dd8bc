// Undo by the changes themselves: each step keeps the bytes its edits replaced and put in, and the
// cursor list to put back, never a copy of the whole text. Quick typing joins one step; the
// history is trimmed to a byte budget of kept change text, the steps farthest from the present
// first.
#pragma once

#include <orv_tavu_component/editor/selection.hpp>

#include <orv_gui/runtime/clock.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::editor {

class TextBuffer;

// One replacement: at `start` of the text before it, `removed` gave way to `inserted`.
struct UndoChange {
  std::uint64_t start = 0;
  std::string removed;
  std::string inserted;
  friend bool operator==(const UndoChange&, const UndoChange&) = default;
};

// The changes of one edit list: in text order, not overlapping, every start in the text before
// the list.
using ChangeList = std::vector<UndoChange>;

// Makes the text after `list` from the text before it, or back.
void apply_forward(TextBuffer& buffer, const ChangeList& list);
void apply_backward(TextBuffer& buffer, const ChangeList& list);

// One undo step: the change lists made since it began, oldest first, and the cursors to put back.
// The lists are shared between the step handed out by undo or redo and the one kept on the other
// stack; a join copies them first if they are shared.
struct UndoStep {
  std::shared_ptr<std::vector<ChangeList>> lists = std::make_shared<std::vector<ChangeList>>();
  std::vector<Selection> cursors;

  // The bytes of change text the step keeps.
  std::uint64_t bytes() const;
  bool empty() const { return lists->empty(); }
  // Whether undoing the step would give the text it is undone from: its changes cancel out.
  bool leaves_text_as_is(const TextBuffer& now) const;
  // Takes the text from before the step to after it, or back.
  void redo_on(TextBuffer& buffer) const;
  void undo_on(TextBuffer& buffer) const;
};

// A coalescing push less than this after the previous one joins its step.
inline constexpr orv_gui::Duration coalescing_window = std::chrono::nanoseconds(900'000'000);
inline constexpr std::uint64_t default_undo_budget = 67'108'864;

class UndoHistory {
 public:
  // Whether a coalescing push at `now` would join the step on top.
  bool joins(bool coalescing, orv_gui::Instant now) const {
    return coalescing && last_push_ && now - *last_push_ < coalescing_window && !undo_.empty();
  }
  // Records one step, or adds its changes to the step on top; empties the redo stack.
  void push(UndoStep step, bool coalescing, orv_gui::Instant now);
  // The step to undo (its cursors those to put back), kept on the redo stack with `current`, the
  // cursors undo was asked from; none when there is nothing to undo.
  std::optional<UndoStep> undo(std::vector<Selection> current);
  std::optional<UndoStep> redo(std::vector<Selection> current);
  // Drops the oldest undo steps, then the farthest redo steps, while the change text of both
  // stacks sums to more than `budget` bytes; returns how many went.
  std::uint64_t trim(std::uint64_t budget);

  const std::vector<UndoStep>& undo_stack() const { return undo_; }
  const std::vector<UndoStep>& redo_stack() const { return redo_; }
  const std::optional<orv_gui::Instant>& last_push() const { return last_push_; }

 private:
  std::vector<UndoStep> undo_;
  std::vector<UndoStep> redo_;
  std::optional<orv_gui::Instant> last_push_;
};

}  // namespace orv_tavu_component::editor
