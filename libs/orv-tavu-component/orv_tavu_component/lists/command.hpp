// The platform's command modifier as lists read it: "secondary", which is Control on Linux (the
// Super key is the window manager's).
#pragma once

#include <orv_gui/input/keystroke.hpp>

namespace orv_tavu_component::lists {

inline bool command_held(const orv_gui::Modifiers& m) { return m.control; }

}  // namespace orv_tavu_component::lists
