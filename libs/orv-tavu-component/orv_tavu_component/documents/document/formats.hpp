// Inline formats on the selection: strong, emphasis, code, strike, underline, links and pictures
// set, toggled off where they already hold the selection, and every format cleared.
#pragma once

#include <orv_tavu_component/documents/document/commands.hpp>
#include <orv_tavu_component/documents/tree/display.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orv_tavu_component::documents::document {

struct ByteRange {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

struct NodeMarks {
  ByteRange opening;
  ByteRange closing;
};

// The opening and closing marks of an inline node in the source, or none for nodes without marks.
std::optional<NodeMarks> node_marks(std::string_view text, const tree::Node& node);
std::pair<std::string, std::string> format_marks(InlineFormat format, std::string_view content);
bool is_boundary(char32_t c);

Planned run_format_command(std::string_view text, size_t selection_start, size_t selection_end,
                           InlineFormat format);

}  // namespace orv_tavu_component::documents::document
