// The synthetic input of test mode and the script probe: keys, typed text, input-method steps,
// the pointer, the wheel, drags, file drops, pastes, actions and focus, each delivered through
// the window's own dispatcher (Window::dispatch_*) exactly as the platform delivers a user's.
//
// Elements are named by their own id in the window's last frame; an id that names none is the
// error "no element with id {id}". Each call first draws a frame the window still owes, so that
// ids, hitboxes and the focused input handler are those of what the window shows now.
#pragma once

#include <orv_gui/input/action.hpp>
#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/runtime/clock.hpp>
#include <orv_gui/input/ime.hpp>
#include <orv_gui/input/input_events.hpp>

#include <orv/result.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_gui {

class Window;

// The key event a keystroke makes when typed: the text it produces without Control, Alt or the
// platform modifier ("a", "A" with shift, " " for space, punctuation as itself), none otherwise.
KeyEvent typed_key_event(const Keystroke& k);

// Where a pointer event happens: a window point, or the element with this own id (its centre,
// or `offset` from its top-left corner).
struct PointerAt {
  PointerAt(Point p) : point(p) {}  // NOLINT: implicit by design
  PointerAt(std::string id, std::optional<Point> offset = std::nullopt) : id(std::move(id)), offset(offset) {}  // NOLINT
  PointerAt(const char* id) : id(id) {}  // NOLINT
  std::optional<Point> point;
  std::string id;
  std::optional<Point> offset;
};

struct PointerOptions {
  MouseButton button = MouseButton::Left;
  Modifiers modifiers;
  // Presses only. 0: as the dispatcher counts it; 1: a press that starts a new count; 2 and up:
  // the next press of a multiple click, continuing the count of the press before it.
  uint32_t click_count = 0;
};

class SyntheticInput {
 public:
  // `clipboard` is the fake that paste() writes through; by default one of its own.
  explicit SyntheticInput(Window& window, std::shared_ptr<MemoryClipboard> clipboard = nullptr);

  Window& window() const { return *window_; }
  const std::shared_ptr<MemoryClipboard>& clipboard() const { return clipboard_; }

  // --- keys ---
  // A press and a release of each keystroke of a sequence ("secondary-k secondary-s"). A text
  // that does not parse is the error "bad keystroke {text}: {why}" and nothing is pressed.
  orv::Result<void> key(std::string_view keystrokes);
  orv::Result<void> key_down(std::string_view keystroke);
  orv::Result<void> key_up(std::string_view keystroke);
  // Each character as the key that types it (pressed and released), so the text reaches the
  // focused input handler the way a key without a binding delivers it.
  void type_text(std::string_view text);

  // --- the input method, through the framework's adapter, on the focused input handler ---
  // Errors: "no focused text input".
  orv::Result<void> ime_mark(std::string_view text, std::optional<Utf16Range> selected = std::nullopt);
  orv::Result<void> ime_commit(std::string_view text);
  orv::Result<void> ime_cancel();

  // --- the pointer ---
  orv::Result<void> mouse_down(const PointerAt& at, PointerOptions o = {});
  orv::Result<void> mouse_up(const PointerAt& at, PointerOptions o = {});
  // With `pressed`, a move of a held button.
  orv::Result<void> mouse_move(const PointerAt& at, Modifiers m = {}, std::optional<MouseButton> pressed = std::nullopt);
  // `count` presses and releases at the element's centre, the last one reaching the click
  // listeners with click count `count` (a click just before does not make it a double click).
  orv::Result<void> click(const PointerAt& at, uint32_t count = 1, PointerOptions o = {});
  // The pointer moves over the element, no button held.
  orv::Result<void> hover(const PointerAt& at);
  // A wheel turn of whole lines or pixels.
  orv::Result<void> scroll(const PointerAt& at, float dx, float dy, bool lines = true, Modifiers m = {});
  // A press at `from`, `steps` moves to `to` (the first one past the drag threshold) and the
  // release there: the real drag machinery carries the source's payload to the drop target.
  orv::Result<void> drag(const PointerAt& from, const PointerAt& to, uint32_t steps = 8);
  // Files dropped from outside at a point, in the order given.
  orv::Result<void> drop_files(const PointerAt& at, std::vector<std::string> paths);

  // --- clipboard, actions, focus ---
  // Writes `item` to the clipboard, then pastes: with `paste_action`, that action is dispatched
  // at the focused element (its listener reads the clipboard); without, the clipboard's text
  // goes to the focused input handler as a paste into a text field does. Errors: the
  // clipboard's, and "no focused text input".
  orv::Result<void> paste(const ClipboardItem& item, std::optional<BoxedAction> paste_action = std::nullopt);
  // Along the focus path as a key binding would; false when nothing handled it.
  bool dispatch_action(const Action& a);
  // By registered name: "no action named {name}" for an unknown one.
  orv::Result<bool> dispatch_action(std::string_view name, std::string_view json = "null");
  // Focuses what a press on the element would focus, without pressing. Errors: "no element with
  // id {id}", "element {id} takes no focus".
  orv::Result<void> focus(std::string_view id);

  // The window point of `at` in the last frame.
  orv::Result<Point> point_of(const PointerAt& at) const;

 private:
  void settle() const;
  InputHandler* handler() const;

  Window* window_;
  std::shared_ptr<MemoryClipboard> clipboard_;
};

}  // namespace orv_gui
