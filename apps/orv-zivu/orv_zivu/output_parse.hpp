// The parse that every output writer (HTML page, HTML with pictures, plain text, PDF) uses, so
// that output sees exactly the constructs the editor shows.
#pragma once

#include <orv_markdown/options.hpp>
#include <orv_markdown/syntax_tree.hpp>

#include <string_view>

namespace orv_zivu {

// The one option set of the system: CommonMark, the GitHub extensions, front matter and
// formulas on (single tilde and single dollar too), every MDX construct off.
orv_markdown::ParseOptions output_parse_options();

orv_markdown::Node parse_markdown_for_output(std::string_view text);

}  // namespace orv_zivu
