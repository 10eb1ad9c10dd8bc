// The single-instance lock: the first copy of an application holds a write record lock on
// `instance.lock` for its whole life and opens the door; a later copy hands its launch files to
// it through the door and ends.
#pragma once

#include <orv_platform/instance/door.hpp>
#include <orv_platform/storage.hpp>

#include <orv/result.hpp>

#include <string>
#include <variant>
#include <vector>

namespace orv_platform::instance {

// This copy holds the lock; the door is open.
struct Held {
  door::Door door;
};
// Another copy holds the lock and took this copy's launch files.
struct HandedOver {};

using InstanceLock = std::variant<Held, HandedOver>;

orv::Result<InstanceLock> take_instance_lock(AppId app, const std::vector<std::string>& launch_files);
// The same in a given application folder.
orv::Result<InstanceLock> take_instance_lock_in(AppId app, const fs::path& folder,
                                                const std::vector<std::string>& launch_files);

}  // namespace orv_platform::instance
