// Standard Base64 with "=" padding and no line breaks, for pictures embedded in pages.
#pragma once

#include <string>
#include <string_view>

namespace orv_zivu::output {

std::string base64_encode(std::string_view bytes);

}  // namespace orv_zivu::output
