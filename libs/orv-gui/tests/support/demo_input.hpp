// The input pieces the tests drive, which the demo program is built from as well: a one-line text
// field and a button, with their actions and key bindings. The field keeps its text as UTF-8 with byte offsets, answers the input method in
// UTF-16 through the text input handler, and edits on the keys a user expects of a field.
//
// The demo draws its own title bar and resize band (demo_input_chrome.cpp): a press on the bar
// and a move start a window move, a double click zooms, and a press in the band along the edges
// starts a resize from its edge, under that edge's cursor.
//
// Drawing and input are separate halves: demo_field()/demo_button() return the elements, and
// dispatch_demo_field()/dispatch_demo_button() register what the window routes to them on the
// frame's dispatch tree, given the bounds layout gave their ids.
#pragma once

#include <orv_gui/input/action.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/input/ime.hpp>
#include <orv_gui/input/input_events.hpp>
#include <orv_gui/style/style.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_gui {

class App;
struct Frame;
class Window;
// Declared only: the dispatch tree's hitbox and the elements' hitbox share a name for now, so
// this header stays includable beside the element headers.
class DispatchTree;
class WindowInput;

// The field's text goes to whoever listens; the button dispatches it too.
ORV_GUI_ACTION(DemoSubmit, "orv_gui_demo::Submit");
// Empties the field.
ORV_GUI_ACTION(DemoClear, "orv_gui_demo::Clear");
// The focus to the next (or previous) tab stop, wrapping around.
ORV_GUI_ACTION(DemoFocusNext, "orv_gui_demo::FocusNext");
ORV_GUI_ACTION(DemoFocusPrev, "orv_gui_demo::FocusPrev");

// The colours the pieces and the programs' pages share: the page (and the title bar over it),
// the lines of borders, the accent (focus, buttons, chips) and the ink of text.
inline constexpr Hsla kDemoPage{0.6f, 0.2f, 0.96f, 1};
inline constexpr Hsla kDemoBorder{0.6f, 0.15f, 0.8f, 1};
inline constexpr Hsla kDemoAccent{0.58f, 0.7f, 0.5f, 1};
inline constexpr Hsla kDemoInk{0.6f, 0.2f, 0.15f, 1};

// The key context the field declares.
inline constexpr std::string_view kDemoFieldContext = "DemoField";

// Registers the two actions and binds "enter" and "escape" in the field, and
// "secondary-enter" everywhere, to them.
void register_demo_input(App& cx);
// Registers the focus actions and binds "tab" and "shift-tab" everywhere to them.
void register_demo_focus_keys(App& cx);
// Moves the focus on those actions, for a window's whole tree (the node being built).
void dispatch_demo_focus_keys(DispatchTree& d, WindowInput& input);

class DemoField : public InputHandler {
 public:
  explicit DemoField(std::string label, std::string placeholder = {});

  const std::string& text() const { return text_; }
  // Byte offsets: the anchor and the caret (equal when nothing is selected).
  size_t anchor() const { return anchor_; }
  size_t caret() const { return caret_; }
  // The composition, as a byte range of the text.
  std::optional<std::pair<size_t, size_t>> marked() const { return marked_; }
  const FocusHandle& focus_handle() const { return focus_; }
  const std::string& label() const { return label_; }
  const std::string& placeholder() const { return placeholder_; }

  // Drops any composition (the platform is told through the window).
  void set_text(std::string text);
  void select_all();
  // Editing keys: backspace, delete, left, right (with shift to select), home, end.
  // True when the key was one of them.
  bool edit_key(const KeyEvent& e);

  // --- the text input handler, in UTF-16 ---
  std::optional<SelectedRange> selected_text_range() override;
  std::optional<Utf16Range> marked_text_range() override;
  std::optional<std::string> text_for_range(Utf16Range range, Utf16Range* adjusted) override;
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) override;
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      std::optional<Utf16Range> selected) override;
  void unmark_text() override;
  std::optional<Bounds> bounds_for_range(Utf16Range range) override;
  std::optional<uint32_t> character_index_for_point(Point p) override;

  // Where the field was laid out, and the width of one character, for the candidate window.
  void set_layout(Bounds bounds, float char_width) {
    bounds_ = bounds;
    char_width_ = char_width;
  }

 private:
  std::pair<size_t, size_t> selection() const { return {std::min(anchor_, caret_), std::max(anchor_, caret_)}; }
  std::pair<size_t, size_t> bytes(Utf16Range r) const;
  Utf16Range utf16(size_t start, size_t end) const;
  void replace_bytes(size_t start, size_t end, std::string_view text);

  std::string label_, placeholder_;
  std::string text_;
  size_t anchor_ = 0, caret_ = 0;
  std::optional<std::pair<size_t, size_t>> marked_;
  FocusHandle focus_ = FocusHandle().tab_stop(true);
  Bounds bounds_;
  float char_width_ = 8;
};

// The field's element: its text (or the placeholder), the caret while focused, in a bordered box
// with the id `id`.
AnyElement demo_field(const std::string& id, const DemoField& field, bool focused);
// A button showing `label`, with the id `id`, ringed while it holds the focus.
AnyElement demo_button(const std::string& id, const std::string& label, bool focused = false);

// The title bar's height and the resize band's width, in rem.
inline constexpr float kDemoTitleBarRem = 2.375f;
inline constexpr float kDemoBandRem = 0.625f;

// The title bar across the window's top (id "demo-titlebar"): the title in the middle and the
// caption buttons "caption-Minimize", "caption-Maximize" and "caption-Close" on the right.
AnyElement demo_title_bar(const std::string& title);

// A left press on the bar arms a move; the next move over the bar spends it.
struct DemoTitleBarState {
  bool armed = false;
};

// Registers the title bar laid out as "demo-titlebar" and its caption buttons: a left press on
// the bar (unless a button claimed it) and then a move start an interactive move; a release
// anywhere disarms; a double click zooms; the buttons minimise, zoom, or close the window through
// its should-close route.
void dispatch_demo_title_bar(DispatchTree& d, Window& w, const Frame& frame, const std::shared_ptr<DemoTitleBarState>& state);
// Registers the resize band and, inside it, what `content` registers: a hitbox over the whole
// window that hides nothing below it and shows the cursor of the edge under the pointer. A left
// press on an edge starts a resize from it before anything inside hears the press (the capture
// phase), and goes no further. Windows with server decorations get no band.
void dispatch_demo_resize_band(DispatchTree& d, Window& w, const std::function<void()>& content);

// Registers the field on the node being built: it tracks its focus handle, declares its key
// context, shows the I-beam, edits on its keys, takes typed text and the input method while
// focused, and tells readers it is a text field named by its label (or else its placeholder).
void dispatch_demo_field(DispatchTree& d, WindowInput& input, const std::shared_ptr<DemoField>& field, Bounds bounds);
// The button: a tab stop with the pointing hand; a click (or "enter"/"space" while focused)
// calls `press`.
void dispatch_demo_button(DispatchTree& d, const FocusHandle& focus, const std::string& label, Bounds bounds,
                          std::function<void(EventContext&)> press);

}  // namespace orv_gui
