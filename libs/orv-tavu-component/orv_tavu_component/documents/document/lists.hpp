// Typing aids for lists: Enter in a list item goes on with the next marker or ends an empty item,
// and Tab and Shift+Tab shift whole lines by four columns.
#pragma once

#include <orv_tavu_component/documents/document/commands.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::documents::document {

// What Enter at the caret of a list item writes: one replacement, after which the caret stands.
// line_break is the document's own; none where Enter should insert a plain line break.
std::optional<BlockEdit> continue_list(std::string_view text, size_t caret, std::string_view line_break);

enum class Shift : uint8_t { Indent = 0, Outdent = 1 };

struct ShiftedLines {
  std::string text;
  size_t start = 0;
  size_t end = 0;
  bool operator==(const ShiftedLines&) const = default;
};

// Every line from the one holding start to the one holding end gains four spaces, or loses up to
// four columns of leading blanks (a tab counts four); the selection moves with the text.
ShiftedLines shift_lines(std::string_view text, size_t start, size_t end, Shift direction);

}  // namespace orv_tavu_component::documents::document
