/*
 * Maps each role to a fixed lower-case English name; the returned views refer to string literals,
 * so they stay valid for the whole program.
 */
#include <orv_gui/a11y/a11y.hpp>

namespace orv_gui {

std::string_view a11y_role_name(A11yRole r) {
  switch (r) {
    case A11yRole::None: return "none";
    case A11yRole::Window: return "window";
    case A11yRole::Dialog: return "dialog";
    case A11yRole::Button: return "button";
    case A11yRole::Switch: return "switch";
    case A11yRole::CheckBox: return "check box";
    case A11yRole::RadioButton: return "radio button";
    case A11yRole::Menu: return "menu";
    case A11yRole::MenuItem: return "menu item";
    case A11yRole::Alert: return "alert";
    case A11yRole::Status: return "status";
    case A11yRole::TextField: return "text field";
    case A11yRole::StaticText: return "static text";
    case A11yRole::Group: return "group";
  }
  // Reached only by a value outside the enumerators, since every one has its case.
  return "none";
}

}  // namespace orv_gui
