// Text that reached the disk leaves the recovery points of its tab (desk/session.cpp), so that no
// later start offers it again.
#pragma once

#include <orv_zivu/desk/desk.hpp>

#include <string>

namespace orv_zivu::desk {

void drop_saved_points(Desk& desk, TabId id, const std::string& slot);

}  // namespace orv_zivu::desk
