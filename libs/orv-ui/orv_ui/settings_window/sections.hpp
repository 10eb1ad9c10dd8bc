// The content of each settings section and the clearing question, built anew on every frame from
// the view and the settings in force.
#pragma once

#include <orv_ui/settings_window/view.hpp>

namespace orv_ui::settings_window {

orv_gui::AnyElement general_section(SettingsView& view, orv_gui::Context<SettingsView>& cx);
orv_gui::AnyElement documents_section(SettingsView& view, orv_gui::Context<SettingsView>& cx);
orv_gui::AnyElement git_section(SettingsView& view, orv_gui::Context<SettingsView>& cx);
orv_gui::AnyElement storage_section(SettingsView& view, orv_gui::Context<SettingsView>& cx);
orv_gui::AnyElement diagnostics_section(SettingsView& view, orv_gui::Context<SettingsView>& cx);
// Drawn over the page while a clearing waits for the user's answer.
orv_gui::AnyElement clearing_question(SettingsView& view, orv_gui::Context<SettingsView>& cx);

}  // namespace orv_ui::settings_window
