// Parsing Markdown text into its syntax tree.
#pragma once

#include <orv_markdown/options.hpp>
#include <orv_markdown/syntax_tree.hpp>

#include <orv/result.hpp>

#include <string_view>

namespace orv_markdown {

// The tree of text, every node with its position. Fails only when an MDX construct is switched
// on (this parser reads no MDX) or the text is 4 GiB long or longer.
orv::Result<Node> parse(std::string_view text, const ParseOptions& options);

}  // namespace orv_markdown
