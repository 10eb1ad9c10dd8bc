// Following the shared settings file: a watch on the suite folder sends a note for each change
// that names `settings.json`; a foreground task waits 150 ms after a note, drops the notes that
// came meanwhile, re-reads the file in the background and applies what it read.
#pragma once

#include <orv/folder_watch.hpp>

#include <orv_gui/runtime.hpp>

#include <filesystem>
#include <memory>
#include <variant>

namespace orv_ui::settings {

inline constexpr auto settings_quiet = std::chrono::milliseconds(150);

// Runs on the watch's thread: one note for an event, other than a plain access, that names a
// file called like `settings_file`; a watch error is logged.
void settings_watch_handler(const orv::Result<orv::FolderEvent>& event, const std::filesystem::path& settings_file,
                            const orv_gui::Sender<std::monostate>& notes);

// Starts the foreground task that owns the watch and applies each re-read.
void start_settings_watch_task(std::unique_ptr<orv::FolderWatch> watch, orv_gui::Receiver<std::monostate> notes,
                               orv_gui::App& cx);

// Watches the folder of the shared settings file; the error says why it cannot be followed.
orv::Result<> follow_shared_settings(const std::filesystem::path& settings_file, orv_gui::App& cx);

}  // namespace orv_ui::settings
