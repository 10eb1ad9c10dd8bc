// The start-up's graphics step: on Linux nothing is probed.
#pragma once

#include <orv/result.hpp>

namespace orv_platform {

orv::Result<> probe_graphics();

}  // namespace orv_platform
