// Writing a code point as UTF-8.
#pragma once

#include <string>

namespace orv {

// Appends c's UTF-8 bytes; a surrogate or a value past U+10FFFF is written as U+FFFD, so what
// comes out is always valid UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace orv
