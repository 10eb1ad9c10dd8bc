// The side panels' widths: read from this application's "panels" section at start, clamped by
// the width rule on every layout, recorded on every drag and written half a second after the
// last one, or at quit when still unsaved.
#pragma once

#include <orv_platform/settings.hpp>
#include <orv_platform/storage.hpp>

#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace orv_ui::settings::panels {

struct Panels {
  std::optional<std::filesystem::path> path;
  std::optional<float> left, right;
  std::uint64_t changes = 0;
  std::uint64_t saved = 0;
};

inline constexpr float left_default = 220, left_minimum = 160;
inline constexpr float right_default = 320, right_minimum = 280;

struct StoredWidths {
  std::optional<float> left, right;
};
// The widths of a settings document's "panels" section; the error is the message that goes
// into "settings: panel widths unreadable: {}".
orv::Result<StoredWidths> read_panels_section(const orv_platform::SettingsDocument& doc);
// The stored width (or the default) clamped into [minimum, max(minimum, 0.45 x window width)].
float width_rule(bool left, std::optional<float> stored, float window_width);

void load_panel_widths(orv_platform::AppId app, orv_gui::App& cx);
float panel_width(bool left, float window_width, const orv_gui::App& cx);
void set_panel_width(bool left, float width, orv_gui::App& cx);
// What a save would write now: none when there is no file or nothing unsaved.
std::optional<std::pair<std::filesystem::path, orv_platform::SettingsDocument>> panels_section_to_save(
    const orv_gui::App& cx);
void store_panels_at_quit(orv_gui::App& cx);

}  // namespace orv_ui::settings::panels
