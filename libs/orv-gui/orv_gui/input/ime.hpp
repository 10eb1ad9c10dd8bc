// The text input handler: what an element with the focus offers the platform's input method while
// it is focused (it registers at every paint). Its ranges are UTF-16 code units, unlike every other
// text position of the layer (UTF-8 bytes): the element converts with utf16_range_to_bytes.
//
// The input method speaks relative to the caret (a preedit text with a cursor, a commit text, a
// replacement start and length); ImeAdapter turns that into the absolute-range operations, ordering
// any reversed range first.
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_gui {

struct Utf16Range {
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const Utf16Range&) const = default;
  // The same range with its smaller end first.
  Utf16Range ordered() const { return start <= end ? *this : Utf16Range{end, start}; }
};

struct SelectedRange {
  Utf16Range range;
  bool reversed = false;  // the caret is at the start
};

class InputHandler {
 public:
  virtual ~InputHandler() = default;
  virtual std::optional<SelectedRange> selected_text_range() = 0;
  virtual std::optional<Utf16Range> marked_text_range() = 0;
  // The text of `range` (clamped to the text); `adjusted` receives the range actually used.
  virtual std::optional<std::string> text_for_range(Utf16Range range, Utf16Range* adjusted) = 0;
  // Typed text and commits; none: the marked text, or else the selection. Ends any composition.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
  // One composition step; `selected` lies inside the new text. Empty text cancels the composition.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                              std::optional<Utf16Range> selected) = 0;
  virtual void unmark_text() = 0;
  // A window rectangle, for the candidate window.
  virtual std::optional<Bounds> bounds_for_range(Utf16Range range) = 0;
  virtual std::optional<uint32_t> character_index_for_point(Point p) = 0;
  // Hidden, sensitive text: the platform is told so, and gets no text back.
  virtual bool is_masked() const { return false; }
};

// One input method event, as the platform reports it (UTF-16 throughout).
struct ImeEvent {
  std::string preedit;                     // the composition after this event; "" for none
  std::optional<Utf16Range> preedit_selection;  // inside the preedit (its cursor when empty)
  std::string commit;                      // text to commit
  int32_t replacement_start = 0;           // relative to the caret
  uint32_t replacement_length = 0;
};

// What the platform asks of the focused handler.
struct ImeQuery {
  bool enabled = false;
  std::string surrounding_text;  // a bounded stretch around the caret, without the composition
                                 // (the caret then sits where it starts); empty for a masked field
  uint32_t cursor = 0;           // UTF-16, in the surrounding text
  uint32_t anchor = 0;           // likewise, held to its ends
  std::optional<Bounds> cursor_rectangle;
  bool hidden_text = false;      // hidden, sensitive, no prediction
};

class ImeAdapter {
 public:
  // Applies one event to the handler through its eight operations.
  static void apply(InputHandler& h, const ImeEvent& e);
  static ImeQuery query(InputHandler& h);

  // The synthetic forms used by tests and the script probe.
  static void mark(InputHandler& h, std::string_view text, std::optional<Utf16Range> selected);
  static void commit(InputHandler& h, std::string_view text);
  static void cancel(InputHandler& h);
};

// The UTF-16 length of a UTF-8 text.
uint32_t utf16_length(std::string_view utf8);

}  // namespace orv_gui
