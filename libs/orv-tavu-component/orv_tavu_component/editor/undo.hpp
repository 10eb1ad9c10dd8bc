// Undo by whole-state snapshots: the text and the cursor list from before a change, on two
// stacks. Quick typing joins one step; the history is trimmed to a byte budget of snapshot text,
// the steps farthest from the present first.
#pragma once

#include <orv_tavu_component/editor/selection.hpp>

#include <orv_gui/runtime/clock.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::editor {

struct EditSnapshot {
  std::string text;
  std::vector<Selection> cursors;
  friend bool operator==(const EditSnapshot&, const EditSnapshot&) = default;
};

// A coalescing push less than this after the previous one joins its step.
inline constexpr orv_gui::Duration coalescing_window = std::chrono::nanoseconds(900'000'000);
inline constexpr std::uint64_t default_undo_budget = 67'108'864;

class UndoHistory {
 public:
  // Whether a coalescing push at `now` would join the step on top (the snapshot is then not kept,
  // so a caller may skip taking it).
  bool joins(bool coalescing, orv_gui::Instant now) const {
    return coalescing && last_push_ && now - *last_push_ < coalescing_window;
  }
  // Records one step, or joins the previous one; empties the redo stack.
  void push(EditSnapshot snapshot, bool coalescing, orv_gui::Instant now);
  // The state to restore, with `current` moved to the other stack; none when there is nothing.
  std::optional<EditSnapshot> undo(EditSnapshot current);
  std::optional<EditSnapshot> redo(EditSnapshot current);
  // Drops the oldest undo steps, then the farthest redo steps, while the snapshot texts of both
  // stacks sum to more than `budget` bytes; returns how many went.
  std::uint64_t trim(std::uint64_t budget);

  const std::vector<EditSnapshot>& undo_stack() const { return undo_; }
  const std::vector<EditSnapshot>& redo_stack() const { return redo_; }
  const std::optional<orv_gui::Instant>& last_push() const { return last_push_; }

 private:
  std::vector<EditSnapshot> undo_;
  std::vector<EditSnapshot> redo_;
  std::optional<orv_gui::Instant> last_push_;
};

}  // namespace orv_tavu_component::editor
