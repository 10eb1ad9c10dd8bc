// Quotes and lists as toggles: a quote or list of the same kind is taken away, other blocks are
// wrapped, a blank line starts one, and a list of another kind is converted item by item.
#pragma once

#include <orv_tavu_component/documents/document/toolkit.hpp>

namespace orv_tavu_component::documents::document {

Planned quote_command(const BlockContext& cx);
Planned list_command(const BlockContext& cx, BlockCommandKind kind);
// The edits that give a list item the marker of kind, numbered n for an ordered list.
tl::expected<std::vector<BlockEdit>, Refusal> convert_list_item(const BlockContext& cx, const Node& item,
                                                                 const std::vector<const Node*>& outer,
                                                                 BlockCommandKind kind, size_t n);

}  // namespace orv_tavu_component::documents::document
