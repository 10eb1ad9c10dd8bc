// The log file of an application: `orv.log` in its folder, cut down at start when oversized,
// written through orv-base's logger, with a panic hook that records every panic in it.
#pragma once

#include <orv_platform/storage.hpp>

#include <orv/result.hpp>
#include <orv/stop.hpp>

#include <filesystem>
#include <optional>

namespace orv_platform {

namespace fs = std::filesystem;

// The largest log left whole at start, and what an oversized one is cut to.
inline constexpr std::uint64_t kLogKeepWhole = 8u << 20;
inline constexpr std::uint64_t kLogCutTo = 4u << 20;

// Starts logging in the application's folder.
orv::Result<> init_app_logging(AppId app);
// Starts logging in `folder`: errors carry "cannot create {}", "cannot trim {}" or
// "cannot open {}" with the path, or are "a logger is already set".
orv::Result<> init_logging(AppId app, const fs::path& folder);
// The log file's path once logging started.
std::optional<fs::path> logging_started();
// The same path as a C string, or nullptr: safe to read from a signal handler.
const char* log_path_cstr();

// Logs "panic: {where}: {message}" when any level is enabled, then calls `previous`.
void log_panic_hook(const orv::PanicInfo& info, const orv::PanicHook& previous);

}  // namespace orv_platform
