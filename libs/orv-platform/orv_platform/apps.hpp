// The suite's other programs: where a sibling's executable may lie relative to this program, whether
// it is installed, starting it, and handing a produced file to the desktop's opener. Plain
// functions without state; any thread may call them.
#pragma once

#include <orv_platform/storage.hpp>

#include <orv/result.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv_platform::apps {

// The places `app`'s executable may lie for a program running at `program`, in search order; none
// when the path has no folder.
std::vector<std::filesystem::path> app_search_places(const std::filesystem::path& program, AppId app);

// The first search place that is a regular file (links followed), or none; the error says why this
// program's own path is unknown.
orv::Result<std::optional<std::filesystem::path>> find_app_executable(AppId app);
std::optional<std::filesystem::path> find_app_executable_for(const std::filesystem::path& program, AppId app);

// Never fails: an unknown own path counts as not installed.
bool app_is_installed(AppId app);

// Starts the sibling with `args`, not waited for and not tracked; it inherits the folder, the
// environment and the standard streams. "{} is not installed" (not found) when it is not there.
orv::Result<> launch_app(AppId app, const std::vector<std::string>& args);
orv::Result<> launch_app_for(const std::filesystem::path& program, AppId app, const std::vector<std::string>& args);

// Runs the desktop's opener on the path and waits for it; its standard error is the failure.
orv::Result<> open_with_system(const std::filesystem::path& path);

}  // namespace orv_platform::apps
