// The platform tests' private session bus: the shared one, on the dbus-daemon found when the tree
// was configured.
#pragma once

#include <orv/testing/private_bus.hpp>

#include <string>

namespace orv_platform_test {

class PrivateBus : public orv::testing::PrivateBus {
 public:
  // The program is known when the tree is configured; without it the bus tests are skipped.
  static bool available() { return std::string(ORV_PLATFORM_DBUS_DAEMON) != ""; }

  PrivateBus() : orv::testing::PrivateBus(Options{.daemon = ORV_PLATFORM_DBUS_DAEMON}) {}
};

}  // namespace orv_platform_test
