// The editor's four menus of the menu bar, built from the desk's look in the current language.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/menus/bar.hpp>

namespace orv_zivu::desk {

std::vector<orv_ui::commands::Menu> Desk::build_menus(const orv_gui::App& cx) const {
  std::vector<orv_ui::commands::Menu> out;
  for (const menus::bar::Menu& m : menus::bar::build_menus(look, cx)) out.push_back(menus::bar::to_shell_menu(m));
  return out;
}

void Desk::menu_overlays(std::vector<orv_gui::AnyElement>&, orv_gui::Window&, Cx&) {}

}  // namespace orv_zivu::desk
