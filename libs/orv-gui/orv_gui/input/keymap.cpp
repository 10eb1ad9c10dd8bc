/*
 * Stores key bindings and picks the one that typed keystrokes reach in a context stack. add turns
 * table rows into bindings and passes them to add_bindings; resolve ranks the stored ones by
 * predicate depth, then by insertion order, and both action_for and binding_for_action rely on it.
 * Returned binding pointers point into the stored vector, so adding more bindings can invalidate
 * them.
 */
#include <orv_gui/input/keymap.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_gui {

void Keymap::add(std::vector<KeyBindingRow> rows) {
  std::vector<KeyBinding> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    auto pred = fixed_predicate(r.context);
    if (!r.action) orv::stop(fmt::format("the binding of {} has no action", r.keystrokes));
    out.push_back(KeyBinding{fixed_keystrokes(r.keystrokes), std::move(r.action), std::move(pred)});
  }
  add_bindings(std::move(out));
}

void Keymap::add_bindings(std::vector<KeyBinding> bindings) {
  for (auto& b : bindings) bindings_.push_back(std::move(b));
  ++version_;
}

namespace {
bool starts_with(const KeystrokeSequence& full, const KeystrokeSequence& prefix) {
  if (prefix.size() > full.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (!(full[i] == prefix[i])) return false;
  return true;
}
}  // namespace

Keymap::Match Keymap::resolve(const KeystrokeSequence& typed, const KeyContextStack& stack) const {
  Match m;
  int best_depth = -1;
  size_t best_order = 0;
  int longer_depth = -1;
  size_t longer_order = 0;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const auto& b = bindings_[i];
    if (!starts_with(b.keystrokes, typed)) continue;
    int d = b.predicate.depth(stack);
    if (d < 0) continue;
    if (b.keystrokes.size() == typed.size()) {
      if (d > best_depth || (d == best_depth && i > best_order)) {
        best_depth = d;
        best_order = i;
        m.binding = &b;
      }
    } else if (d > longer_depth || (d == longer_depth && i > longer_order)) {
      longer_depth = d;
      longer_order = i;
    }
  }
  // A longer binding delays the shorter one only when it outranks it. With ctrl-k at depth 2 and
  // ctrl-k ctrl-s at depth 1, typing ctrl-k is not pending; at equal depths it is pending only if
  // the longer one was added later.
  if (longer_depth >= 0)
    m.pending = !m.binding || longer_depth > best_depth || (longer_depth == best_depth && longer_order > best_order);
  return m;
}

std::optional<BoxedAction> Keymap::action_for(std::string_view keystrokes, const KeyContextStack& stack) const {
  auto seq = parse_keystrokes(keystrokes);
  if (!seq) return std::nullopt;
  auto m = resolve(*seq, stack);
  if (!m.binding) return std::nullopt;
  return m.binding->action;
}

const KeyBinding* Keymap::binding_for_action(const Action& action, const KeyContextStack& stack) const {
  const KeyBinding* best = nullptr;
  int best_depth = -1;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const auto& b = bindings_[i];
    if (!b.action->equals(action)) continue;
    int d = b.predicate.depth(stack);
    if (d < 0) continue;
    // Shadowed: the same keystrokes reach another binding in this stack.
    auto m = resolve(b.keystrokes, stack);
    // Identity decides here, not equality of actions: of two bindings with the same keystrokes and
    // action, only the one resolve picks passes.
    if (m.binding != &b) continue;
    // Equal depth also replaces, so the later binding wins, as in resolve.
    if (d > best_depth || (d == best_depth)) {
      best_depth = d;
      best = &b;
    }
  }
  return best;
}

}  // namespace orv_gui
