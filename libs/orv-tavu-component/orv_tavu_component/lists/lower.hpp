// Full Unicode lower-casing of UTF-8 text, and the first scalar of one scalar's lower-case form:
// what the palette matcher, the file tree's sorting and filter, and type-ahead compare by.
#pragma once

#include <string>
#include <string_view>

namespace orv_tavu_component::lists {

// The text with every scalar replaced by its full lower-case mapping (root locale).
std::string lower_text(std::string_view utf8);
// The first scalar of the full lower-case mapping of `c` (so U+0130 gives "i").
char32_t lower_first(char32_t c);

}  // namespace orv_tavu_component::lists
