// The actions of the suite's document views. The editor registers them by name so that a
// keymap or a script naming one builds, but binds no key to them and handles none.
#pragma once

#include <orv_gui/input/action.hpp>

namespace orv_office {

namespace lok_view {
ORV_GUI_ACTION(Cut, "lok_view::Cut");
ORV_GUI_ACTION(Copy, "lok_view::Copy");
ORV_GUI_ACTION(Paste, "lok_view::Paste");
ORV_GUI_ACTION(NextField, "lok_view::NextField");
ORV_GUI_ACTION(PreviousField, "lok_view::PreviousField");
}  // namespace lok_view

// Registers the five by their full names; a second call changes nothing.
void register_view_actions();

}  // namespace orv_office
