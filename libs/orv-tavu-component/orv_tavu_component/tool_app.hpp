// The start of the library's looking tools (galleries, shot writers): the log on standard error,
// the platform's text system shaping the element texts, the library's files as assets and its
// faces registered, and the library started, before the tool's own start runs in the application.
#pragma once

#include <functional>
#include <string_view>

namespace orv_gui {
class App;
}

namespace orv_tavu_component {

// Runs the application until it quits. `offscreen` draws without a display (for shots). A failure
// to start is printed after "`program`: " and sets `status` to 1; `start` may set it too.
void run_tool_app(std::string_view program, bool offscreen, int& status, const std::function<void(orv_gui::App&)>& start);

}  // namespace orv_tavu_component
