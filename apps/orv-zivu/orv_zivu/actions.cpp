/*
 * Registers the suite's office actions first, then the editor's menu catalogue.
 */
#include <orv_zivu/actions.hpp>

#include <orv_zivu/menus/catalogue.hpp>

namespace orv_zivu {

void register_zivu_actions() {
  orv_ui::commands::register_office_actions();
  menus::register_catalogue();
}

}  // namespace orv_zivu
