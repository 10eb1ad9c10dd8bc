// The document-wide context of the display builders: headings, definitions, footnote numbers.
#pragma once

#include <orv_tavu_component/documents/tree/display.hpp>

namespace orv_tavu_component::documents::tree {

DisplayContext build_display_context(std::string_view source, const Node& node, bool keep_line_breaks);
// The export's context: line breaks read as spaces.
DisplayContext build_display_context(std::string_view source, const Node& node);

}  // namespace orv_tavu_component::documents::tree
