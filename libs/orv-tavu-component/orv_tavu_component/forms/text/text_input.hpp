// `TextInput`: the one text field of the system, single- or multi-line, as an entity of the UI
// framework. Its text changes through one primitive, `replace_range`, which applies the newline
// rules, the character filter, the length limit and the transform, and records undo steps that
// coalesce typed text within 0.9 s. Positions are UTF-8 byte offsets on character boundaries; the
// input method's UTF-16 ranges are converted at its edge (text_input_ime.cpp).
//
// The key actions live in text_input_actions.cpp, the drawing and the mouse in
// text_input_element.cpp.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/layout/layout_geometry.hpp>
#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/clock.hpp>
#include <orv_gui/runtime/task.hpp>
#include <orv_gui/style/style.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window/window_handle.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_gui {
class Window;
class InputHandler;
}

namespace orv_tavu_component::forms::text {

// A byte range (start, end) of a field's text.
using ByteRange = std::pair<std::uint64_t, std::uint64_t>;

// The unit of undo and redo, and the state a composition began from.
struct InputSnapshot {
  std::string text;
  ByteRange selected_range{0, 0};
  bool operator==(const InputSnapshot&) const = default;
};

enum class TextInputEvent : std::uint8_t { Change = 0, Submit = 1, Focus = 2, Blur = 3 };
std::string_view event_name(TextInputEvent e);

// What a transform makes of one insertion: the whole new text and the caret in it.
struct Transformed {
  std::string text;
  std::uint64_t caret = 0;
};
using CharFilter = std::function<bool(char32_t)>;
// (base text, base start, base end, kept insertion) -> the result.
using Transform = std::function<Transformed(std::string_view, std::uint64_t, std::uint64_t, std::string_view)>;

// A styled byte range of the text, as a highlighter returns it; what a span leaves unset is the
// base style's (or that of an earlier span that covers the same text).
struct HighlightStyle {
  std::optional<orv_gui::Hsla> color;
  std::optional<orv_gui::Hsla> background;
  std::optional<orv_gui::Underline> underline;
  std::optional<orv_gui::Strikethrough> strikethrough;
  std::optional<std::uint16_t> font_weight;
  std::optional<bool> italic;
};
struct HighlightSpan {
  std::uint64_t start = 0, end = 0;
  HighlightStyle style;
};
using Highlighter = std::function<std::vector<HighlightSpan>(std::string_view text, orv_gui::App& cx)>;

// A field's highlighter. Its spans are kept for the text they were made for, and made again when
// the text, the theme's colours or the highlighter change: every assignment names a new one.
class FieldHighlighter {
 public:
  FieldHighlighter() = default;
  FieldHighlighter(Highlighter f) : f_(std::move(f)), id_(next_id()) {}
  FieldHighlighter& operator=(Highlighter f) {
    f_ = std::move(f);
    id_ = next_id();
    return *this;
  }
  explicit operator bool() const { return static_cast<bool>(f_); }
  std::vector<HighlightSpan> operator()(std::string_view text, orv_gui::App& cx) const { return f_(text, cx); }
  std::uint64_t id() const { return id_; }

 private:
  static std::uint64_t next_id();
  Highlighter f_;
  std::uint64_t id_ = 0;
};

// One logical line of the drawn text as laid out at the last paint.
struct InputRow {
  std::uint64_t start = 0;  // byte offset of the line in the drawn text
  std::shared_ptr<const orv_gui::WrappedText> line;
  float top = 0;  // the height of the rows above it
  std::uint64_t length() const { return line ? line->shaped().text.size() : 0; }
  float height() const { return line ? line->height() : 0; }
};

struct InputLayout {
  std::shared_ptr<const std::vector<InputRow>> rows;
  orv_gui::Bounds bounds;  // the text area, window pixels
  float line_height = 0;
  bool placeholder_shown = false;
  std::uint64_t text_version = 0;  // the field's text_version() when it was laid out
};

class TextInput : public orv_gui::EventEmitter<TextInputEvent> {
 public:
  // Makes the focus handle (a tab stop) and subscribes the focus and blur listeners.
  TextInput(orv_gui::Window& window, orv_gui::Context<TextInput>& cx);
  TextInput(TextInput&&) = default;
  TextInput& operator=(TextInput&&) = default;
  ~TextInput();

  // --- settings, written by the owner inside an update ---
  // none: single-line; else (minimum rows, maximum rows), the minimum not above the maximum.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> multi_line;
  std::optional<std::uint64_t> max_length;  // in Unicode scalar values
  CharFilter char_filter;
  Transform transform;
  FieldHighlighter highlighter;
  std::string placeholder;
  std::string label;  // the accessible name; the placeholder serves when empty
  bool masked = false;
  bool disabled = false;

  // Colours the text as Markdown source (the open block of the visual mode), with its weights,
  // slants and strikes; replaces any highlighter set before.
  TextInput with_markdown_highlights() &&;

  // --- editing and selection (inside an update of the field) ---
  void replace_range(ByteRange range, std::string_view inserted, bool coalesce, orv_gui::Context<TextInput>& cx);
  void set_text(std::string_view text, orv_gui::Context<TextInput>& cx);
  void select_range(ByteRange range, orv_gui::Context<TextInput>& cx);
  // What an insertion would keep of `text` when `present` characters stay around it.
  std::string sanitize_inserted_text(std::string_view text, std::uint64_t present) const;
  void undo(orv_gui::Context<TextInput>& cx);
  void redo(orv_gui::Context<TextInput>& cx);
  // Shows the caret, restarts its blink timer and asks for a repaint.
  void reset_caret_blink(orv_gui::Context<TextInput>& cx);

  // Collapses the selection to a caret at p.
  void move_to(std::uint64_t p, orv_gui::Context<TextInput>& cx);
  // Moves the head to p, keeping the anchor.
  void select_to(std::uint64_t p, orv_gui::Context<TextInput>& cx);
  // The whole text, without restarting the blink.
  void select_all(orv_gui::Context<TextInput>& cx);

  // --- word and line rules (UAX #29 word segments over the whole text) ---
  static std::uint64_t previous_word_start(std::string_view text, std::uint64_t head);
  static std::uint64_t next_word_end(std::string_view text, std::uint64_t head);
  static std::uint64_t line_start_before(std::string_view text, std::uint64_t head);
  static std::uint64_t line_end_after(std::string_view text, std::uint64_t head);
  static ByteRange word_at(std::string_view text, std::uint64_t offset);

  // The text as drawn: itself, or one "•" per grapheme cluster when masked.
  std::string display_text() const;
  // Masked fields: text offsets to offsets of the drawn bullets and back (identity otherwise).
  std::uint64_t to_drawn(std::uint64_t offset) const;
  std::uint64_t from_drawn(std::uint64_t drawn) const;

  // --- readers ---
  const std::string& text() const { return text_; }
  // Names the text without reading it: a new number at every change, never given to another
  // text of any field, so equal numbers mean equal texts.
  std::uint64_t text_version() const { return text_version_; }
  ByteRange selected_range() const { return selected_range_; }
  bool selection_reversed() const { return selection_reversed_; }
  std::uint64_t head() const { return selection_reversed_ ? selected_range_.first : selected_range_.second; }
  const std::optional<ByteRange>& marked_range() const { return marked_range_; }
  const std::optional<InputSnapshot>& composition_snapshot() const { return composition_snapshot_; }
  const std::vector<InputSnapshot>& undo_stack() const { return undo_stack_; }
  const std::vector<InputSnapshot>& redo_stack() const { return redo_stack_; }
  std::uint64_t edit_count() const { return edit_count_; }
  const orv_gui::FocusHandle& focus_handle() const { return focus_handle_; }
  bool focused() const { return focused_; }
  bool selecting() const { return selecting_; }
  bool caret_visible() const { return caret_visible_; }
  bool is_blinking() const { return blink_task_.has_value(); }
  const std::optional<InputLayout>& last_layout() const { return last_layout_; }
  orv_gui::Point scroll_offset() const { return scroll_offset_; }

  // --- the element's geometry (text_input_element.cpp) ---
  std::uint64_t index_for_position(orv_gui::Point p) const;
  std::optional<orv_gui::Bounds> caret_bounds(std::uint64_t offset) const;
  static std::vector<orv_gui::Bounds> selection_rects(const std::vector<InputRow>& rows, std::uint64_t start,
                                                      std::uint64_t end, float line_height, float width);
  // Written by the element at every prepaint.
  void store_layout(InputLayout layout, orv_gui::Point scroll) {
    last_layout_ = std::move(layout);
    scroll_offset_ = scroll;
  }

  // --- the mouse (text_input_element.cpp) ---
  void on_mouse_down(const orv_gui::MouseDownEvent& e, orv_gui::Window& w, orv_gui::Context<TextInput>& cx);
  void on_secondary_mouse_down(const orv_gui::MouseDownEvent& e, orv_gui::Window& w, orv_gui::Context<TextInput>& cx);
  void on_mouse_drag(const orv_gui::MouseMoveEvent& e, orv_gui::Context<TextInput>& cx);
  void on_mouse_up(orv_gui::Context<TextInput>& cx) { selecting_ = false; (void)cx; }

  // --- vertical movement through the last layout (text_input_actions.cpp) ---
  std::uint64_t vertical_target(bool up) const;

  // --- the input method's steps (text_input_ime.cpp), byte ranges ---
  void compose(ByteRange range, std::string_view text, std::optional<ByteRange> selected_in_text,
               orv_gui::Context<TextInput>& cx);
  void commit_marked(orv_gui::Context<TextInput>& cx);
  // The handler the element registers with the window while the field is focused.
  std::shared_ptr<orv_gui::InputHandler> input_handler(orv_gui::App& cx, const orv_gui::WeakEntity<TextInput>& self);

  // The field's view (text_input_actions.cpp): the interactive box with its actions and mouse.
  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<TextInput>& cx);

 private:
  void handle_focus(orv_gui::Context<TextInput>& cx);
  void handle_blur(orv_gui::Context<TextInput>& cx);
  void restore(InputSnapshot s, orv_gui::Context<TextInput>& cx);
  void step_history(std::vector<InputSnapshot>& from, std::vector<InputSnapshot>& to, orv_gui::Context<TextInput>& cx);
  bool valid_range(ByteRange r) const;
  // Called after every change of text_.
  void text_changed();
  // The field ended a composition the platform did not: its input method is told to start afresh.
  void reset_platform_composition(orv_gui::Context<TextInput>& cx);

  std::string text_;
  std::uint64_t text_version_ = 0;  // 0: the empty text every field starts with
  ByteRange selected_range_{0, 0};
  bool selection_reversed_ = false;
  std::optional<ByteRange> marked_range_;
  std::optional<InputSnapshot> composition_snapshot_;
  std::vector<InputSnapshot> undo_stack_, redo_stack_;
  std::optional<orv_gui::Instant> last_edit_at_;
  std::uint64_t edit_count_ = 0;
  orv_gui::FocusHandle focus_handle_;
  orv_gui::WindowInput::Token focus_subscription_, blur_subscription_;
  bool focused_ = false;
  bool selecting_ = false;
  bool caret_visible_ = true;
  std::uint64_t blink_epoch_ = 0;
  std::optional<orv_gui::Task<void>> blink_task_;
  std::optional<InputLayout> last_layout_;
  orv_gui::Point scroll_offset_;
  std::shared_ptr<orv_gui::InputHandler> handler_;
  orv_gui::WindowId window_id_ = 0;
};

// The time within which typed text joins the undo step before it.
inline constexpr orv_gui::Duration coalesce_window = std::chrono::nanoseconds(900'000'000);
inline constexpr orv_gui::Duration caret_blink = std::chrono::nanoseconds(530'000'000);

// The number of Unicode scalar values of a UTF-8 text.
std::uint64_t char_count(std::string_view s);

}  // namespace orv_tavu_component::forms::text
