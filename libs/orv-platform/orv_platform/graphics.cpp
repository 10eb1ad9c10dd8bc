/*
 * Logs that no graphics backend is probed here and reports success.
 */
#include <orv_platform/graphics.hpp>

#include <orv/log.hpp>

namespace orv_platform {

orv::Result<> probe_graphics() {
  orv::log_info("orv_platform::graphics", "graphics: the backend is not probed on this OS");
  return {};
}

}  // namespace orv_platform
