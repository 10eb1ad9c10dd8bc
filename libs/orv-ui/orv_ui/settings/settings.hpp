// The settings in force: the shared values every suite application obeys, installed once at
// start as the application-wide `Current`, and the record of which parts of the settings failed
// to be read or saved, for the settings window to show.
#pragma once

#include <orv_platform/settings.hpp>
#include <orv_platform/storage.hpp>

#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orv_ui::settings {

using orv_platform::AppId;
using orv_platform::SharedSettings;

struct Current {
  SharedSettings shared;
  // Why the shared settings could not be read; empty when they were.
  std::optional<std::string> problem;
  // Per part ("shared", "window", "panels", "autosave"): the last failed save, the failed read.
  std::map<std::string, std::string> unsaved;
  std::map<std::string, std::string> unreadable;
};

// A fresh load of the shared settings: the record, and why it is the defaults when it is.
struct Loaded {
  SharedSettings shared;
  std::optional<std::string> problem;
};

// The shared settings, or the defaults with the failure's message (logged).
Loaded report_unreadable_settings();

// Loads the settings in force and the per-application values, then follows the shared file.
void settings_init(AppId app, orv_gui::App& cx);
// The installed `Current`; missing is a broken rule.
const Current& global_current_settings(const orv_gui::App& cx);
// A fresh load replaces the shared values in force when it differs from them.
void on_settings_changed(Loaded loaded, orv_gui::App& cx);
// The outcome of a save of one part: a message records it as unsaved, none clears both records.
void note_settings_problem(std::string_view part, std::optional<std::string> text, orv_gui::App& cx);
// The reading of one part of this application's file failed at start.
void note_unreadable(std::string_view part, std::string text, orv_gui::App& cx);

// This application's settings file as read now; `path` receives the file's path once it is known.
orv::Result<orv_platform::SettingsDocument> load_app_settings(AppId app,
                                                              std::optional<std::filesystem::path>* path = nullptr);

// Writes the "recovery" section of this application's file unless a newer change overtook it.
orv::Result<bool> store_recovery_limits(AppId app, std::uint64_t keep, std::uint64_t megabytes,
                                        const orv_platform::SaveGeneration& generation);

}  // namespace orv_ui::settings
