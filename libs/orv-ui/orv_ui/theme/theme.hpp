// How the component theme looks for the whole application: light, dark or the desktop's; the
// library's own colours or the Omarchy desktop theme's; and whether motion is reduced. Two
// application-wide values, replaced whole, and the one call that turns them into theme calls.
#pragma once

#include <orv_platform/settings.hpp>

#include <orv_tavu_component/theme/palette.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/runtime.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orv_gui {
class Window;
}

namespace orv_ui::theme {

using orv_platform::Appearance;
using ThemeMode = orv_tavu_component::theme::Mode;

// The appearance choice after the environment's overrides.
struct ThemeSettings {
  bool omarchy_sync = true;
  Appearance appearance = Appearance::System;
  friend bool operator==(const ThemeSettings&, const ThemeSettings&) = default;
};

// The Omarchy theme as last read.
struct OmarchyTheme {
  std::vector<std::string> lacking;
  std::optional<std::string> name;
  orv_tavu_component::theme::ThemeColors palette;
  ThemeMode mode = ThemeMode::Dark;
};
struct OmarchyState {
  std::optional<OmarchyTheme> theme;
};

// ORV_APPEARANCE ("system", "light" or "dark") and ORV_OMARCHY_SYNC over the shared settings.
ThemeSettings appearance_from_env(const orv_platform::SharedSettings& shared);
// The motion setting in force, reduced or not, into the framework and the theme once it is known:
// the desktop is asked on the pool, and only the latest question's answer is applied.
void apply_motion(orv_gui::App& cx);
// The start-up step: motion, the appearance choice, the Omarchy folder followed, the desktop's
// appearance asked for in the background and followed, and the theme applied at once (again at
// once when the desktop's answer comes). Without `ask_motion` the caller asks for motion later
// (`apply_motion`): the question may start a child process, which a start need not race.
void theme_init(orv_gui::App& cx, bool ask_motion = true);
// Both palettes and the mode from `ThemeSettings` and `OmarchyState`; `instant` switches without
// the fade.
void apply_theme(orv_gui::App& cx, bool instant);
// Every change of the window's appearance applies the theme again, as long as the window lives.
void observe_system_appearance(orv_gui::Window& window, orv_gui::App& cx);
// The settings window's appearance choice, stored in the shared file; it takes effect when the
// file is read back.
void choose_appearance(Appearance choice, orv_gui::App& cx);

// The installed values; missing is a broken rule.
const ThemeSettings& theme_settings(const orv_gui::App& cx);
const OmarchyState& omarchy_state(const orv_gui::App& cx);

}  // namespace orv_ui::theme
