// Storing one shared value: the entry is written into the shared settings file in the background,
// then the file is read back and applied, so a value takes effect only once the file holds it, and
// the write's outcome is recorded as the save message of the part "shared".
#pragma once

#include <orv_platform/settings.hpp>

#include <orv_gui/runtime.hpp>

#include <optional>
#include <string>

namespace orv_ui::settings {

// Resolves to true when the write stored the value; false when a later save overtook it or it
// failed. Callers that do not wait detach the task.
orv_gui::Task<bool> store_shared_setting(std::string key, orv_platform::SettingsDocument value,
                                         std::optional<orv_platform::SaveGeneration> generation, orv_gui::App& cx);

// Waits for the write, re-reads and applies the file, and records the outcome in one update.
orv_gui::Task<bool> finish_shared_setting_save(orv_gui::Task<orv::Result<bool>> write, std::string key,
                                               orv_gui::AsyncApp cx);

}  // namespace orv_ui::settings
