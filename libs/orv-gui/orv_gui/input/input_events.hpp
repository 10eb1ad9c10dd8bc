// The input events the window hands to the dispatcher, and what a listener receives with them.
#pragma once

#include <orv_gui/input/keystroke.hpp>
#include <orv_gui/layout/layout_geometry.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orv_gui {

class App;
class Window;

// Capture runs root → target, bubble target → root; a listener acts in the phase it chooses.
enum class Phase : uint8_t { Capture, Bubble };

struct KeyEvent {
  Keystroke keystroke;        // normal form (Keystroke::pressed)
  std::string text;           // what the key produces, if anything ("" for arrows, with Control…)
  bool repeat = false;
};

enum class MouseButton : uint8_t { Left, Right, Middle };

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;  // window coordinates
  Modifiers modifiers;
  uint32_t click_count = 1;  // counted by the dispatcher
  bool first_activating = false;  // the press that activated an inactive window
};
struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  uint32_t click_count = 1;
};
struct MouseMoveEvent {
  Point position;
  Modifiers modifiers;
  std::optional<MouseButton> pressed;
};
struct ScrollEvent {
  Point position;
  Modifiers modifiers;
  // Exactly one kind: whole lines (the listener converts them with its line height) or pixels.
  bool in_lines = false;
  float dx = 0, dy = 0;
};
struct ClickEvent {
  Point down, up;
  Modifiers modifiers;
  uint32_t click_count = 1;
  bool keyboard = false;  // "enter" or "space" on the focused element
};
struct FileDropEvent {
  Point position;
  std::vector<std::string> paths;  // in drop order; only file: URLs become paths
};

// Handed to every listener with the event.
struct EventContext {
  App* app = nullptr;
  Window* window = nullptr;  // null in windowless tests
  Phase phase = Phase::Bubble;

  void stop_propagation() { propagate = false; }
  // A press marked so does not move keyboard focus; later listeners can read the mark.
  void prevent_default() { default_prevented = true; }
  // An action listener lets the action go on to the next listener.
  void decline() { propagate = true; }
  bool propagate = true;
  bool default_prevented = false;
};

}  // namespace orv_gui
