// The window's session: what the last run left open, and the record kept of the tabs while
// they change.
#include <orv_zivu/desk/desk.hpp>

namespace orv_zivu::desk {

void Desk::load_session(Cx&) {}

void Desk::restore_tabs(orv_gui::Window&, Cx&) {}

void Desk::keep_session(orv_gui::Window&, Cx&) {}

void Desk::tab_closed(const OfficeTab&, orv_gui::Window&, Cx&) {}

void Desk::keep_closed_tab(const OfficeTab&, orv_gui::Window&, Cx&) {}

void Desk::sync_tab(TabId, const orv_gui::AnyEntity&, Cx&) {}

void Desk::session_overlays(std::vector<orv_gui::AnyElement>&, orv_gui::Window&, Cx&) {}

}  // namespace orv_zivu::desk
