// The plain-text writer: a document read as the HTML writer reads it, each block as a piece of
// text without any marker characters, the pieces joined by blank lines.
#pragma once

#include <string>
#include <string_view>

namespace orv_zivu::output {

// Never fails; an empty document gives a single line feed.
std::string export_plain(std::string_view text);

}  // namespace orv_zivu::output
