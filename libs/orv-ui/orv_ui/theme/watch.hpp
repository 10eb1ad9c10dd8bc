// Following the Omarchy theme folder: its colours are read now and again after every burst of
// changes to the folder's own entries (250 ms after the first), the usable palette is kept in
// `OmarchyState` and the theme is applied again; a theme that does not read leaves the colours on
// screen as they are.
#pragma once

#include <orv/folder_watch.hpp>

#include <orv_gui/runtime.hpp>

#include <chrono>
#include <filesystem>
#include <variant>

namespace orv_ui::theme {

inline constexpr auto omarchy_quiet = std::chrono::milliseconds(250);

// Reads `theme/colors.toml`, `theme.name` and `theme/light.mode` of the folder and updates the
// state; every failure ends in a log line.
void follow_omarchy_theme(const std::filesystem::path& folder, orv_gui::App& cx);
// Reads at once, then follows the folder itself (not what happens inside `theme/`).
void watch_omarchy(const std::filesystem::path& folder, orv_gui::App& cx);
// The watch's thread: one signal for any event but a plain access; an error is logged.
void omarchy_watch_handler(const orv::Result<orv::FolderEvent>& event, const orv_gui::Sender<std::monostate>& signals);

}  // namespace orv_ui::theme
