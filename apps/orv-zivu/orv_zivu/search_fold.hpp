// The case folding of the folder search: query and lines are folded alike, then compared.
#pragma once

#include <string>
#include <string_view>

namespace orv_zivu {

// Appends the text with each character, on its own and without context, replaced by its full
// Unicode lowercase mapping, and every final sigma written as the medial one. Bytes that are not
// UTF-8 become U+FFFD.
void fold_for_search(std::string_view text, std::string& out);

}  // namespace orv_zivu
