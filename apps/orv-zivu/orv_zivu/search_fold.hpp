// The case folding of the folder search: query and lines are folded alike, then compared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu {

// Appends the text with each character, on its own and without context, replaced by its full
// Unicode lowercase mapping, and every final sigma written as the medial one. Bytes that are not
// UTF-8 become U+FFFD.
void fold_for_search(std::string_view text, std::string& out);

// The same, and for every byte appended to `out` the index, counted in characters from 0, of the
// character of `text` it came from appended to `char_of_byte`.
void fold_for_search(std::string_view text, std::string& out, std::vector<std::uint32_t>& char_of_byte);

}  // namespace orv_zivu
