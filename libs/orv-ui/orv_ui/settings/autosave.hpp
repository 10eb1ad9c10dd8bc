// The settings window's "save automatically" switch: the "autosave" boolean of this
// application's settings file, read at start and written on each flip.
#pragma once

#include <orv_platform/settings.hpp>
#include <orv_platform/storage.hpp>

#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orv_ui::settings::autosave {

struct Autosave {
  std::optional<std::filesystem::path> path;
  std::uint64_t changes = 0;
  bool on = false;
};

// The switch of a settings document: off when absent; the error is the logged message.
orv::Result<bool> read_autosave_section(const orv_platform::SettingsDocument& doc);

void load_autosave_setting(orv_platform::AppId app, orv_gui::App& cx);
void set_autosave(bool on, orv_gui::App& cx);

}  // namespace orv_ui::settings::autosave
