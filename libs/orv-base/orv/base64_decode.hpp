// Reading standard Base64 back: the RFC 4648 alphabet with "+" and "/", "=" padding as the standard
// requires, and nothing else (no white space, no line breaks).
#pragma once

#include <orv/result.hpp>

#include <string>
#include <string_view>

namespace orv {

// The bytes, or an invalid-data error naming the first thing wrong.
Result<std::string> base64_decode(std::string_view text);

}  // namespace orv
