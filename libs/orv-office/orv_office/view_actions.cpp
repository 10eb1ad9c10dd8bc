/*
 * Adds the document views' actions to the one action registry that the whole program shares.
 */
#include <orv_office/view_actions.hpp>

namespace orv_office {

void register_view_actions() {
  auto& r = orv_gui::ActionRegistry::global();
  r.add<lok_view::Cut>();
  r.add<lok_view::Copy>();
  r.add<lok_view::Paste>();
  r.add<lok_view::NextField>();
  r.add<lok_view::PreviousField>();
}

}  // namespace orv_office
