// Unicode white space: the code points with the White_Space property, and trimming them from
// both ends of a UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace orv {

bool is_white_space(char32_t c);
// The text without white space at either end. Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_white_space(std::string_view text);

}  // namespace orv
