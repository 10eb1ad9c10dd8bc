// `Root`: the root view of a document window. It draws the content (or a bare shell), the
// window's notices above it and, while open, the command palette; declares the key context
// "office" and hears the file-command, application-switch and palette actions that reach the
// window's outermost element; installs the application menus; remembers the five most recent
// file commands; starts the other suite programs and opens produced files from a notice.
#pragma once

#include <orv_ui/commands/commands.hpp>
#include <orv_ui/updates/updates.hpp>

#include <orv_platform/storage.hpp>

#include <orv_tavu_component/feedback/toast.hpp>
#include <orv_tavu_component/feedback/tone.hpp>
#include <orv_tavu_component/navigation/palette/match.hpp>

#include <orv_gui/elements/view.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/runtime.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv_gui {
class Window;
}

namespace orv_ui::shell {

using orv_platform::AppId;
using ToastTone = orv_tavu_component::feedback::Tone;
using Toaster = orv_tavu_component::feedback::toast::Toaster;

struct Root {
  std::vector<std::string> recent_commands;  // newest first, at most five, no repeats
  orv_gui::FocusHandle focus_handle;
  orv_gui::Entity<Toaster> toaster;
  std::vector<const commands::FileCommand*> commands;
  std::vector<commands::Menu> extra_menus;
  std::optional<orv_gui::AnyView> content;
  bool palette_open = false;
  bool has_document = false;
  AppId app = AppId::OrvZivu;

  static constexpr std::size_t recent_limit = 5;

  static orv_gui::Entity<Root> create(AppId app, std::optional<orv_gui::AnyView> content,
                                      std::span<const commands::FileCommand> commands, std::vector<commands::Menu> extra,
                                      bool has_document, orv_gui::Window& window, orv_gui::App& cx);

  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<Root>& cx);

  void run_command(std::string_view id, orv_gui::Context<Root>& cx);
  // True when the command was refused (with a notice) because no document is open.
  bool refuse_blocked(std::string_view id, orv_gui::Context<Root>& cx);
  // Puts the id at the front of the recent commands.
  void remember(std::string_view id, orv_gui::Context<Root>& cx);
  void toggle_palette(orv_gui::Window& window, orv_gui::Context<Root>& cx);

  static void switch_app(orv_gui::WeakEntity<Root> root, AppId app, orv_gui::App& cx);
  void show_switch_failed(AppId app, const orv::Error& error, orv_gui::Context<Root>& cx);
  // A notice with the tone; auto-dismissed after five seconds.
  void notify(std::shared_ptr<const std::string> message, ToastTone tone, orv_gui::Context<Root>& cx);
};

inline constexpr auto toast_duration = std::chrono::seconds(5);

// The update service's notices as toasts of the root while it lives: failures as dangers, the
// rest as good news.
updates::ShowNotice update_notices_of(orv_gui::WeakEntity<Root> root);

// A notice with the action "Open" that opens the produced file.
void show_open_toast(Root& root, std::shared_ptr<const std::string> message, ToastTone tone, std::string path,
                     orv_gui::Context<Root>& cx);
// Opens the file on a background thread; a failure is logged and shown on the root while it lives.
void show_open_failed(std::string path, orv_gui::WeakEntity<Root> root, orv_gui::App& cx);

// A PDF goes to OrvPDF when it is installed, anything else to the desktop's opener. Blocks.
orv::Result<> open_output(const std::filesystem::path& path);
orv::Result<> open_output_for(const std::filesystem::path& program, const std::filesystem::path& path);

// The palette's entries of the file commands in the root's order: id, label, keystroke, no icon.
std::vector<orv_tavu_component::navigation::palette::PaletteItem> file_command_palette_entries(
    std::span<const commands::FileCommand* const> commands, const orv_gui::App& cx);

// Builds the menus again with a document and installs them for the whole application.
void refresh_app_menus(AppId app, std::span<const commands::FileCommand> commands, std::vector<commands::Menu> extra,
                       orv_gui::App& cx);

}  // namespace orv_ui::shell
