// The waits bounded in hang time under the names the framework's and the editor's tests use; they
// live with orv-base's test support (orv/testing/hang_waits.hpp).
#pragma once

#include <orv/testing/hang_waits.hpp>
#include <orv_gui/runtime/hang_clock.hpp>

namespace orv_gui::testing {

using orv::testing::finish_within;
using orv::testing::poll_within;
using orv::testing::run_within;

}  // namespace orv_gui::testing
