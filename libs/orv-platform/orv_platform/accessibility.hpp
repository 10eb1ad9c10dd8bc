// Whether motion is to be reduced: ORV_REDUCE_MOTION, the motion setting, and the desktop's
// enable-animations key.
#pragma once

#include <cstdint>

namespace orv_platform {

enum class Motion : std::uint8_t { System = 0, Reduce = 1, Full = 2 };

bool reduce_motion_from_system(Motion setting);

}  // namespace orv_platform
