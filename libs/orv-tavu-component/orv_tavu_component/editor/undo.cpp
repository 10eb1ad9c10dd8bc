#include <orv_tavu_component/editor/undo.hpp>

#include <orv_tavu_component/editor/text_buffer.hpp>

#include <algorithm>
#include <limits>

namespace orv_tavu_component::editor {
namespace {

// Where a point of the text before a change lands after it: `low` points inside the replaced
// bytes go to its start, the others to its end.
std::uint64_t map_through(std::uint64_t p, const UndoChange& c, bool low) {
  if (p <= c.start) return p;
  if (p >= c.start + c.removed.size()) return p + c.inserted.size() - c.removed.size();
  return low ? c.start : c.start + c.inserted.size();
}

}  // namespace

void apply_forward(TextBuffer& buffer, const ChangeList& list) {
  // From the last change to the first, so that the starts of those not yet made stay valid.
  for (auto it = list.rbegin(); it != list.rend(); ++it) buffer.replace(it->start, it->start + it->removed.size(), it->inserted);
}

void apply_backward(TextBuffer& buffer, const ChangeList& list) {
  // Each change's place in the text after the list: its start moved by the changes before it.
  std::uint64_t grown = 0;
  for (const UndoChange& c : list) grown += c.inserted.size() - c.removed.size();  // wraps for a shrink
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    grown -= it->inserted.size() - it->removed.size();
    const std::uint64_t at = it->start + grown;
    buffer.replace(at, at + it->inserted.size(), it->removed);
  }
}

std::uint64_t UndoStep::bytes() const {
  std::uint64_t n = 0;
  for (const ChangeList& l : *lists) {
    for (const UndoChange& c : l) n += c.removed.size() + c.inserted.size();
  }
  return n;
}

void UndoStep::redo_on(TextBuffer& buffer) const {
  for (const ChangeList& l : *lists) apply_forward(buffer, l);
}

void UndoStep::undo_on(TextBuffer& buffer) const {
  for (auto it = lists->rbegin(); it != lists->rend(); ++it) apply_backward(buffer, *it);
}

bool UndoStep::leaves_text_as_is(const TextBuffer& now) const {
  // The stretch of the present text the changes touched: outside it the texts before and after
  // the step agree. Only that stretch is rebuilt as it was and compared.
  std::uint64_t lo = std::numeric_limits<std::uint64_t>::max(), hi = 0;
  std::uint64_t grown = 0;
  bool any = false;
  for (const ChangeList& l : *lists) {
    for (auto it = l.rbegin(); it != l.rend(); ++it) {
      if (any) {
        lo = map_through(lo, *it, true);
        hi = map_through(hi, *it, false);
      }
      lo = std::min(lo, it->start);
      hi = std::max(hi, it->start + it->inserted.size());
      grown += it->inserted.size() - it->removed.size();
      any = true;
    }
  }
  if (!any) return true;
  if (grown != 0) return false;
  const std::string_view present = std::string_view(now.text()).substr(lo, hi - lo);
  std::string was(present);
  for (auto l = lists->rbegin(); l != lists->rend(); ++l) {
    std::uint64_t moved = 0;
    for (const UndoChange& c : *l) moved += c.inserted.size() - c.removed.size();
    for (auto it = l->rbegin(); it != l->rend(); ++it) {
      moved -= it->inserted.size() - it->removed.size();
      was.replace(it->start + moved - lo, it->inserted.size(), it->removed);
    }
  }
  return was == present;
}

void UndoHistory::push(UndoStep step, bool coalescing, orv_gui::Instant now) {
  if (joins(coalescing, now)) {
    UndoStep& top = undo_.back();
    if (top.lists.use_count() > 1) top.lists = std::make_shared<std::vector<ChangeList>>(*top.lists);
    for (ChangeList& l : *step.lists) top.lists->push_back(std::move(l));
  } else {
    undo_.push_back(std::move(step));
  }
  last_push_ = coalescing ? std::optional<orv_gui::Instant>(now) : std::nullopt;
  redo_.clear();
}

std::optional<UndoStep> UndoHistory::undo(std::vector<Selection> current) {
  if (undo_.empty()) return std::nullopt;
  UndoStep back = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(UndoStep{back.lists, std::move(current)});
  last_push_.reset();
  return back;
}

std::optional<UndoStep> UndoHistory::redo(std::vector<Selection> current) {
  if (redo_.empty()) return std::nullopt;
  UndoStep back = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(UndoStep{back.lists, std::move(current)});
  last_push_.reset();
  return back;
}

std::uint64_t UndoHistory::trim(std::uint64_t budget) {
  std::uint64_t sum = 0;
  for (const UndoStep& s : undo_) sum += s.bytes();
  for (const UndoStep& s : redo_) sum += s.bytes();
  auto drop_front = [&](std::vector<UndoStep>& stack) {
    std::size_t n = 0;
    while (sum > budget && n < stack.size()) sum -= stack[n++].bytes();
    stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  };
  std::uint64_t dropped = drop_front(undo_);
  dropped += drop_front(redo_);
  return dropped;
}

}  // namespace orv_tavu_component::editor
