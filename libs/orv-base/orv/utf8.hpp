// UTF-8 helpers: validation and lossy decoding, where each maximal invalid subsequence becomes
// one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace orv {

bool is_valid_utf8(std::string_view bytes);
std::string lossy_utf8(std::string_view bytes);

}  // namespace orv
