// The hang clock under the names the framework and its tests know it by; it lives with orv-base's
// test support (orv/testing/hang_clock.hpp), so that tests below the framework count on it too.
#pragma once

#include <orv/testing/hang_clock.hpp>

namespace orv_gui {

using orv::testing::HangClock;
using orv::testing::thread_cpu_waits;

}  // namespace orv_gui
