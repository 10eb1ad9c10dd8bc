// Standard Base64 with "=" padding and no line breaks, as pages embed pictures.
#pragma once

#include <string>
#include <string_view>

namespace orv {

std::string base64_encode(std::string_view bytes);

}  // namespace orv
