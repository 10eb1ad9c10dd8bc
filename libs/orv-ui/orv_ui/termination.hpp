// A termination request (SIGTERM, as the end of a desktop session or `kill` sends it) ends the
// program as a quit does, without the questions: the quit observers run, so the session ends
// cleanly when nothing is unsaved and leaves its lock and recovery points otherwise. A second
// request while that quit runs ends the program at once.
#pragma once

#include <orv_gui/runtime.hpp>

namespace orv_ui::run {

// Once per process, inside the running application.
void quit_on_termination(orv_gui::App& cx);

}  // namespace orv_ui::run
