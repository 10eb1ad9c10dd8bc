// A plain dump of a syntax tree, for tools and tests: one node a line in pre-order.
#pragma once

#include <orv_markdown/options.hpp>
#include <orv_markdown/syntax_tree.hpp>

#include <string>

namespace orv_markdown {

// Every construct on but MDX, single tilde and single dollar accepted.
ParseOptions full_options();

// "  kind start end "value"" per node, two spaces of indent per depth; the value (JSON-quoted)
// only for kinds that carry one.
std::string dump_tree(const Node& root);

// A text quoted as a JSON string.
std::string json_quote(std::string_view text);

}  // namespace orv_markdown
