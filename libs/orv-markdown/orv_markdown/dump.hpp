// A plain dump of a syntax tree, for tools and tests: one node a line in pre-order.
#pragma once

#include <orv_markdown/options.hpp>
#include <orv_markdown/syntax_tree.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace orv_markdown {

// Every construct on but MDX, single tilde and single dollar accepted.
ParseOptions full_options();

// "  kind start end "value"" per node, two spaces of indent per depth; the value (JSON-quoted)
// only for kinds that carry one.
std::string dump_tree(const Node& root);

// The same lines with the depth as a number in front in place of the indent ("2 text 4 9 "a""),
// each handed to sink as it is made: a tree nested 100,000 deep prints in space linear in its
// size.
void dump_tree_by_depth(const Node& root, const std::function<void(std::string_view)>& sink);

// A text quoted as a JSON string.
std::string json_quote(std::string_view text);

}  // namespace orv_markdown
