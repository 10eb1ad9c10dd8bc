#include <orv_tavu_component/editor/undo.hpp>

namespace orv_tavu_component::editor {

void UndoHistory::push(EditSnapshot snapshot, bool coalescing, orv_gui::Instant now) {
  if (!joins(coalescing, now)) undo_.push_back(std::move(snapshot));
  last_push_ = coalescing ? std::optional<orv_gui::Instant>(now) : std::nullopt;
  redo_.clear();
}

std::optional<EditSnapshot> UndoHistory::undo(EditSnapshot current) {
  if (undo_.empty()) return std::nullopt;
  EditSnapshot back = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(std::move(current));
  last_push_.reset();
  return back;
}

std::optional<EditSnapshot> UndoHistory::redo(EditSnapshot current) {
  if (redo_.empty()) return std::nullopt;
  EditSnapshot back = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(std::move(current));
  last_push_.reset();
  return back;
}

std::uint64_t UndoHistory::trim(std::uint64_t budget) {
  std::uint64_t sum = 0;
  for (const EditSnapshot& s : undo_) sum += s.text.size();
  for (const EditSnapshot& s : redo_) sum += s.text.size();
  auto drop_front = [&](std::vector<EditSnapshot>& stack) {
    std::size_t n = 0;
    while (sum > budget && n < stack.size()) sum -= stack[n++].text.size();
    stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  };
  std::uint64_t dropped = drop_front(undo_);
  dropped += drop_front(redo_);
  return dropped;
}

}  // namespace orv_tavu_component::editor
