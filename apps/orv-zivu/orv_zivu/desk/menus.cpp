// The editor's menus for the window's root.
#include <orv_zivu/desk/desk.hpp>

namespace orv_zivu::desk {

std::vector<orv_ui::commands::Menu> Desk::build_menus(const orv_gui::App&) const { return {}; }

void Desk::menu_overlays(std::vector<orv_gui::AnyElement>&, orv_gui::Window&, Cx&) {}

}  // namespace orv_zivu::desk
