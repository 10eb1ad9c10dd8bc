// The one door through which Markdown text becomes a syntax tree, with the standard option set,
// node spans and the walk order every reader relies on.
#pragma once

#include <orv_markdown/options.hpp>
#include <orv_markdown/syntax_tree.hpp>

#include <string_view>
#include <utility>
#include <vector>

namespace orv_tavu_component::documents::markdown {

using orv_markdown::Node;
using orv_markdown::NodeKind;
using orv_markdown::ParseOptions;

// CommonMark, every GitHub extension (single tilde too), front matter and formulas (single
// dollar too); MDX off.
ParseOptions markdown_parse_options();

// The tree of text; "\(" "\)" and "\[" "\]" formulas come out as inline formulas, and every
// position is a byte offset into text.
Node parse_markdown(std::string_view text, const ParseOptions& options);

// The node's start and end byte offsets.
std::pair<size_t, size_t> node_span(const Node& node);

// Appends node, then the walk of each child for kinds that hold children: the pre-order.
void walk_syntax_tree(const Node& node, std::vector<const Node*>& list);

}  // namespace orv_tavu_component::documents::markdown
