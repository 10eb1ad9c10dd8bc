// The start of the update flow: whether this run may check for updates at all. Only a program
// inside an application bundle that no package manager owns has an updater.
#pragma once

#include <orv_platform/storage.hpp>

#include <orv_gui/runtime.hpp>

#include <filesystem>
#include <optional>

namespace orv_ui::updates {

// The nearest of `exe` and its ancestors whose extension is exactly "app".
std::optional<std::filesystem::path> bundle_of(const std::filesystem::path& exe);

// Logs why no check runs at launch; never stops the start-up.
void init_updates(orv_platform::AppId app, orv_gui::App& cx);

}  // namespace orv_ui::updates
