// The one way out when the program cannot start: a log line, a bilingual message on standard
// error, a message dialog unless ORV_NO_DIALOG is present, and exit status 1. Also the panic hook
// that turns a panic before the first drawn frame into that report.
#pragma once

#include <orv_platform/storage.hpp>

#include <orv/stop.hpp>

#include <string_view>

namespace orv_platform {

[[noreturn]] void fatal_startup_report(AppId app, std::string_view reason);

// "{app} 无法启动。\n{app} could not start.\n\n{reason}\n\n日志 / Log: {log}"
std::string startup_report_text(AppId app, std::string_view reason);

// Installs the first-frame hook in front of the hook in force (normally the log's).
void install_first_frame_panic_hook(AppId app);
void first_frame_panic_hook(AppId app, const orv::PanicInfo& info, const orv::PanicHook& previous);
// From now on panics take their usual course.
void note_first_frame();

}  // namespace orv_platform
