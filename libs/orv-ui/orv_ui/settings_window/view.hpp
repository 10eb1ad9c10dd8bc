// `SettingsView`: the settings window's root view. It shows the sections the running application
// offers (general; documents for the document applications; Git for the tree application;
// storage; diagnostics), the banners about settings files that cannot be read or saved, and the
// question before stored data is cleared. Slow work runs in the background and comes back to
// the view through its weak handle, so a result that arrives after the window closed is dropped.
#pragma once

#include <orv_ui/settings_window/diagnostics.hpp>
#include <orv_ui/settings_window/git.hpp>
#include <orv_ui/settings_window/storage.hpp>

#include <orv_platform/storage.hpp>

#include <orv_tavu_component/feedback/tone.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window/window_handle.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv_gui {
class Window;
}

namespace orv_ui::settings_window {

using orv_platform::AppId;
using TextInput = orv_tavu_component::forms::text::TextInput;
using TextInputEvent = orv_tavu_component::forms::text::TextInputEvent;
using Tone = orv_tavu_component::feedback::Tone;
using Counter = std::shared_ptr<std::atomic<std::uint64_t>>;

inline constexpr float window_width = 720, window_height = 520;

// A value loaded in the background: nothing yet, the value, or why it could not be had.
struct NotLoaded {};
struct LoadFailed {
  std::string message;
};
template <typename T>
using LoadState = std::variant<NotLoaded, T, LoadFailed>;

// One line of the section list.
struct SectionEntry {
  std::string id;
  std::string_view label_key;
  orv_tavu_component::icons::IconName icon;
};
// The sections the application offers, in list order, labels still keys.
std::vector<SectionEntry> section_entries(AppId app, bool has_git_field);

// The open settings window; kept after the window closes, which is noticed when it is used.
struct SettingsWindow {
  std::optional<orv_gui::AnyWindowHandle> handle;
};

struct SettingsView {
  AppId app = AppId::OrvZivu;
  std::string section = "general";
  orv_gui::Entity<TextInput> author_field;
  std::string synced_author;
  std::optional<orv_gui::Entity<TextInput>> git_field;
  std::optional<std::string> git_error;
  LoadState<std::vector<DiagnosticsPart>> diagnostics;
  std::optional<std::pair<Tone, std::string>> export_status;
  bool unredacted = false;
  LoadState<std::vector<StorageFigure>> figures;
  std::optional<std::string> storage_failed;
  LoadState<RecoveryLimits> limits;
  std::optional<StoragePart> pending_clear;
  std::vector<orv_gui::Subscription> subscriptions;
  Counter author_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  Counter git_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  orv_gui::FocusHandle focus_handle;

  // Opens the settings window of `app`, or brings the open one forward; a window that does not
  // open is logged.
  static void open(AppId app, orv_gui::App& cx);
  // The view of a new window: its fields filled and its subscriptions made.
  static SettingsView build(AppId app, orv_gui::Window& window, orv_gui::Context<SettingsView>& cx);

  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<SettingsView>& cx);
  // Reloads what the storage or diagnostics section shows, then opens the section.
  void open_section(std::string id, orv_gui::Context<SettingsView>& cx);

  // The author name: stored when an edit ends, and following changes made elsewhere.
  void on_author_edited(TextInputEvent event, orv_gui::Context<SettingsView>& cx);
  // Only the newest edit's write decides what the field was last stored from: an overtaken one
  // ending later would leave a name the field no longer shows, and the field would stop following.
  void author_stored(std::uint64_t generation, std::string stored, orv_gui::Context<SettingsView>& cx);
  void sync_author_field(orv_gui::Context<SettingsView>& cx);

  // The tree application's Git program: checked in the background, stored when it passes.
  void on_git_path_edited(TextInputEvent event, orv_gui::Context<SettingsView>& cx);
  void git_path_checked(std::uint64_t generation, std::string path, GitOutcome outcome,
                        orv_gui::Context<SettingsView>& cx);

  // Stored data: measuring, clearing and the recovery limits.
  void refresh_storage(orv_gui::Context<SettingsView>& cx);
  void storage_loaded(StorageReading reading, orv_gui::Context<SettingsView>& cx);
  void clear_storage(StoragePart part, orv_gui::Context<SettingsView>& cx);
  void storage_cleared(orv::Result<> outcome, orv_gui::Context<SettingsView>& cx);
  void apply_storage_limits(LimitChange change, orv_gui::Context<SettingsView>& cx);

  // The diagnostics report: its parts and the export.
  void refresh_diagnostics(orv_gui::Context<SettingsView>& cx);
  void diagnostics_listed(orv::Result<std::vector<DiagnosticsPart>> parts, orv_gui::Context<SettingsView>& cx);
  void export_diagnostics(orv_gui::Context<SettingsView>& cx);
  void diagnostics_exported(std::string path, bool redacted, orv::Result<> outcome, orv_gui::Context<SettingsView>& cx);
};

// The parser behind the recovery limit choices: an unsigned 64-bit decimal with one optional "+".
std::optional<std::uint64_t> parse_limit_choice(std::string_view text);
// The change handler of "storage-keep" and "storage-space": a number updates the view, anything
// else is logged and changes nothing.
void apply_recovery_choice(const orv_gui::WeakEntity<SettingsView>& view, std::string_view element_id,
                           LimitKind kind, std::string_view text, orv_gui::App& cx);

}  // namespace orv_ui::settings_window
