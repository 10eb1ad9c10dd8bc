// Bytes as lower-case hexadecimal text, appended to a growing text.
#pragma once

#include <orv/bytes.hpp>

namespace orv_platform {

using orv::hex_into;

}  // namespace orv_platform
