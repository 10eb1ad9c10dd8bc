// The main window's place: read from this application's "window" section before the window
// opens, followed while it runs, written half a second after the last change and once more at
// quit when the last change is still unsaved.
#pragma once

#include <orv_platform/settings.hpp>
#include <orv_platform/storage.hpp>

#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orv_ui::settings::frame {

using orv_gui::WindowMode;
using orv_gui::WindowPlace;

// "windowed", "maximized", "fullscreen".
std::string_view mode_text(WindowMode mode);

// One watched window's place and whether it is saved.
struct Frame {
  std::uint64_t changes = 0;
  std::uint64_t saved = 0;
  std::optional<WindowPlace> place;
  orv_platform::AppId app = orv_platform::AppId::OrvZivu;
};

// Keeps every Frame alive until the application ends; the hooks hold them weakly.
struct Frames {
  std::vector<orv_gui::Entity<Frame>> frames;
};

// The place of a settings document's "window" section, none when absent; the error is the
// message "the window place cannot be {}".
orv::Result<std::optional<WindowPlace>> read_window_section(const orv_platform::SettingsDocument& doc);
// The section written for a place: "mode", "x", "y", "width", "height" in that order.
orv_platform::SettingsDocument window_section(const WindowPlace& place);
// Whether the rectangle's centre lies on one of the displays (left and top edges inside).
bool centre_on_displays(const WindowPlace& place, const std::vector<orv_gui::Bounds>& displays);

// The saved place when it is readable and lies on a known display.
std::optional<WindowPlace> restore_window_frame(orv_platform::AppId app, orv_gui::App& cx);
// Follows the window's bounds and mode for saving.
void watch_window_frame(orv_platform::AppId app, orv_gui::Window& window, orv_gui::App& cx);

}  // namespace orv_ui::settings::frame
