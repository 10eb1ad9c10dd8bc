// A test-only HTML writer in the shape the reference suites print, so that trees can be checked
// against their expected HTML.
#pragma once

#include <orv_markdown/syntax_tree.hpp>

#include <string>

namespace orv_markdown::testing {

std::string write_html(const Node& root);

}  // namespace orv_markdown::testing
