// The `Theme`: the application-wide value every component reads its colours, fonts, sizes and
// motion settings from when it draws. A change of colours fades: a task blends the old set into
// the new one every 8 ms over 280 ms (1 ms with reduced motion), and each tick redraws every
// window. Only the fade whose generation is still current may write, so a later change simply
// outruns an earlier one.
#pragma once

#include <orv_tavu_component/theme/palette.hpp>

#include <orv_gui/runtime.hpp>

#include <fmt/core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::theme {

enum class Mode : std::uint8_t { Light = 0, Dark = 1 };

// "Light" or "Dark", as log lines write it.
std::string_view mode_name(Mode mode);

// Log lines of the theme use this target.
inline constexpr std::string_view log_target = "orv_tavu_component::theme";

// One fade: from the colours in force when it began to the target colours.
struct ThemeTransition {
  ThemeColors old_colors;
  ThemeColors new_colors;
  std::uint64_t generation = 0;
  orv_gui::Instant start;
  orv_gui::Duration duration{0};
};

// Timing of the fade.
inline constexpr orv_gui::Duration fade_tick = std::chrono::milliseconds(8);
inline constexpr orv_gui::Duration fade_duration = std::chrono::milliseconds(280);
inline constexpr orv_gui::Duration reduced_fade_duration = std::chrono::milliseconds(1);

struct Theme {
  // Colours the application supplies per mode (index 0 light, 1 dark), used as they are.
  std::array<std::optional<ThemeColors>, 2> custom_palettes;
  std::string ui_font = "Inter";
  std::string code_font = "JetBrains Mono";
  // Counts colour changes; a fade writes only while its own generation is current.
  std::uint64_t generation = 0;
  ThemeColors colors = build_light_palette(false);
  float radius_scale = 1.0f;
  float text_scale = 1.0f;
  Mode mode = Mode::Light;
  // Passed to the palette builders: any value but 0 asks for the high-contrast form.
  std::uint8_t variant = 0;
  // Built colour sets take the alternative chart hues.
  bool alt_chart = false;
  // Fades last 1 ms; animated components shorten their own motion too.
  bool reduce_motion = false;
  // Control heights change by -4, 0 or +4 px for density 0, 1 or 2.
  std::uint8_t density = 1;
  // The style a component takes when its own style setting says to follow the theme.
  std::uint8_t style = 2;

  // Installs the default theme; the library's initialisation calls it before anything draws.
  static void init(orv_gui::App& cx);
  // Stores `theme` as the application's theme, dropping an earlier one.
  static void install(orv_gui::App& cx, Theme theme);
  // The installed theme; asking before `init` stops the program.
  static const Theme& global(const orv_gui::App& cx);
  static Theme& global_mut(orv_gui::App& cx);

  // Stores or clears the application's colours for `mode`, then fades to the current target.
  static void set_palette(orv_gui::App& cx, Mode mode, std::optional<ThemeColors> colors);
  // Changes the mode with a fade.
  static void select_mode(orv_gui::App& cx, Mode mode);
  // Changes the mode at once, with no fade; a running fade stops at its next tick.
  static void set_mode(orv_gui::App& cx, Mode mode);
  // Starts a fade towards the target colours of the current mode; `colors` is first written at
  // the fade's first tick.
  static void apply(orv_gui::App& cx);

  // The colours `mode` should show: the application's own when supplied, else the built set.
  ThemeColors target_colors(Mode mode) const;
};

// Asks every open window for a new frame. Theme changes call it; nothing else of the theme
// depends on windows.
void refresh_windows(orv_gui::App& cx);

}  // namespace orv_tavu_component::theme

// Formatted out of line, so that the files formatting a mode need only fmt's core header.
template <>
struct fmt::formatter<orv_tavu_component::theme::Mode> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(orv_tavu_component::theme::Mode m, fmt::format_context& ctx) const;
};
