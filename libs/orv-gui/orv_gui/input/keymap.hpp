// The key map: bindings (keystrokes → action, under a context predicate) added in tables, never
// removed. Among the bindings whose predicate holds on the focus path, the one whose reason lies
// nearest the focused element wins (ContextPredicate::depth), and among equals the one added
// later. A binding of several keystrokes waits for the rest after its first ones.
#pragma once

#include <orv_gui/input/action.hpp>
#include <orv_gui/input/key_context.hpp>
#include <orv_gui/input/keystroke.hpp>

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace orv_gui {

struct KeyBinding {
  KeystrokeSequence keystrokes;
  BoxedAction action;
  ContextPredicate predicate;
};

// One row of a fixed key table: the texts stop the program when they do not parse.
struct KeyBindingRow {
  std::string_view keystrokes;
  BoxedAction action;
  std::string_view context;  // empty: everywhere
};

// How long a binding's first keystrokes wait for the rest.
inline constexpr std::chrono::milliseconds kKeySequenceTimeout{1000};

class Keymap {
 public:
  // Adds in table order. Rows' texts that do not parse stop the program ("bad keystroke {}: {}",
  // "bad key context {}: {}").
  void add(std::vector<KeyBindingRow> rows);
  void add_bindings(std::vector<KeyBinding> bindings);

  const std::vector<KeyBinding>& bindings() const { return bindings_; }
  // Grows with every table, so windows know to re-evaluate.
  uint64_t version() const { return version_; }

  struct Match {
    // The binding the keystrokes complete, if any.
    const KeyBinding* binding = nullptr;
    // A binding that takes precedence over `binding` (or any, without one) needs more keystrokes.
    bool pending = false;
  };
  // Resolves typed keystrokes (the pending ones and the new one) against a context stack.
  Match resolve(const KeystrokeSequence& typed, const KeyContextStack& stack) const;
  // The action that `text` ("tab", "ctrl-k ctrl-s") fires in the stack, or none.
  std::optional<BoxedAction> action_for(std::string_view keystrokes, const KeyContextStack& stack) const;

  // The binding of the action that wins in the stack: the one a key press would reach. A binding
  // is shadowed when a binding of another action wins for its keystrokes in the same stack.
  const KeyBinding* binding_for_action(const Action& action, const KeyContextStack& stack) const;

 private:
  struct Ranked {
    const KeyBinding* b;
    int depth;
    size_t order;
  };
  std::vector<KeyBinding> bindings_;
  uint64_t version_ = 0;
};

}  // namespace orv_gui
