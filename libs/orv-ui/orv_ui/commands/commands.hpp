// What every document application of the suite shares about its file commands: the table of the
// seven commands, the reason a command is refused while no document is open, the application and
// File menus, the office key bindings, and the application-wide handlers of settings, updates and
// quitting.
#pragma once

#include <orv_ui/commands/actions.hpp>

#include <orv_platform/storage.hpp>

#include <orv_gui/input/action.hpp>
#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_gui {
class Window;
}

namespace orv_ui::commands {

using orv_platform::AppId;

struct FileCommand {
  std::string_view id;         // "file.save"; its label key is "command." + id
  std::string_view keystroke;  // the key hint the palette shows
  orv_gui::BoxedAction (*make)();
  std::optional<std::string_view> blocked_key;  // for the commands that need a document
};

// New, Open, Save, Save As, Rename, Export, Print, in menu order.
std::span<const FileCommand> file_commands();
// The row with this id, compared as whole texts.
const FileCommand* find_file_command(std::string_view id);

// The application's menus as plain data: an item is a separator, a submenu or an action.
struct Menu;
struct MenuSeparator {
  friend bool operator==(const MenuSeparator&, const MenuSeparator&) = default;
};
struct MenuAction {
  std::string label;
  orv_gui::BoxedAction action;
  bool disabled = false;
  // Shown with a check mark: the owner rebuilds its menus when what the mark stands for changes.
  bool checked = false;
  friend bool operator==(const MenuAction&, const MenuAction&) = default;
};
struct MenuItem;
struct Menu {
  std::string name;
  std::vector<MenuItem> items;
  friend bool operator==(const Menu&, const Menu&) = default;
};
struct MenuItem {
  std::variant<MenuSeparator, Menu, MenuAction> item;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// The menus installed for the application; the last installation wins for every window.
struct AppMenus {
  std::vector<Menu> menus;
};
void set_app_menus(orv_gui::App& cx, std::vector<Menu> menus);
// Null while none were installed.
const std::vector<Menu>* app_menus(const orv_gui::App& cx);

// The action named after the application's number, in the apps namespace.
orv_gui::BoxedAction open_app_action(AppId app);

// Creates the command's action and dispatches it along the window's focus path; an unknown id is
// only logged.
void run_file_command(std::string_view id, orv_gui::Window& window, orv_gui::App& cx);
// The translated refusal, or none: never with a document, never for New and Open.
std::optional<std::string> blocked_reason(std::string_view id, bool has_document, const orv_gui::App& cx);
std::string command_label(const FileCommand& command, const orv_gui::App& cx);

// The application menu (other installed suite programs, settings, updates, quit), the File menu,
// then `extra`. `installed` says whether a sibling is there; by default it looks beside this
// program.
using InstalledFn = std::function<bool(AppId)>;
std::vector<Menu> build_app_menus(AppId app, std::span<const FileCommand> commands, bool has_document,
                                  std::vector<Menu> extra, const orv_gui::App& cx, const InstalledFn& installed = {});

// The application menu's switch entries: one per other suite program that is installed, in number
// order, each asked for only when the walk reaches it. Nothing is kept between walks.
class AppSwitchItems {
 public:
  AppSwitchItems(AppId current, InstalledFn installed) : current_(current), installed_(std::move(installed)) {}
  // The next entry, or none after the last candidate.
  std::optional<MenuItem> next();

 private:
  AppId current_;
  std::uint8_t position_ = 0;
  InstalledFn installed_;
};
// `installed` empty: looked for beside this program.
AppSwitchItems app_switch_items(AppId current, InstalledFn installed = {});

// The File menu's entries in table order, disabled when the command needs a document it lacks.
std::vector<MenuItem> file_command_menu_items(std::span<const FileCommand> commands, bool has_document,
                                              const orv_gui::App& cx);

// The key bindings of the context "office", then quitting and settings everywhere.
void bind_office_keys(orv_gui::App& cx);
void check_updates_listener(orv_gui::App& cx);
// Quit asks the quit hook; so does the restart of an update (its quit route).
void quit_listener(orv_gui::App& cx);
void open_settings_listener(AppId app, orv_gui::App& cx);

// Installed by the editor window: quitting runs the document lifecycle's quit route through it.
struct QuitHook {
  std::function<void(orv_gui::App&)> run;
};
// The hook when installed, else the application quits at once.
void call_global_hook(orv_gui::App& cx);

}  // namespace orv_ui::commands
