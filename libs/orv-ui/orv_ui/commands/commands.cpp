/*
 * Ties the file commands, the menus and the application-wide handlers together through unit
 * actions. A menu entry carries a boxed action, a key binding names one, and run_file_command
 * makes one from the command table and dispatches it to the window. Settings, updates and quitting
 * are handled on the application by the three listeners, which have to be registered for those
 * actions to take effect there. The installed menus and the quit hook are kept as globals of the
 * App, so they are shared by its windows.
 */
#include <orv_ui/commands/commands.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings_window/view.hpp>
#include <orv_ui/updates/updates.hpp>

#include <orv_platform/apps.hpp>

#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <array>

namespace orv_ui::commands {

namespace {

constexpr std::string_view kTarget = "orv_ui::commands";
constexpr std::string_view kNoDocument = "command.blocked.no_document";

template <typename A>
orv_gui::BoxedAction make() {
  return orv_gui::BoxedAction(A{});
}

// The row order is the order of the File menu. Each row holds a function rather than an action, so
// every use gets a fresh one. The keystroke here is only the hint; the working binding is in
// bind_office_keys, and a changed key has to be changed in both places.
const std::array<FileCommand, 7> kFileCommands{{
    {"file.new", "secondary-n", &make<office::New>, std::nullopt},
    {"file.open", "secondary-o", &make<office::Open>, std::nullopt},
    {"file.save", "secondary-s", &make<office::Save>, kNoDocument},
    {"file.save_as", "secondary-shift-s", &make<office::SaveAs>, kNoDocument},
    {"file.rename", "f2", &make<office::Rename>, kNoDocument},
    {"file.export", "secondary-e", &make<office::Export>, kNoDocument},
    {"file.print", "secondary-p", &make<office::Print>, kNoDocument},
}};

// The order here is the order of the switch entries, and an application left out of this list is
// never offered.
constexpr std::array<AppId, 8> kApps{AppId::OrvDoc,  AppId::OrvTable, AppId::OrvShow, AppId::OrvPdf,
                                     AppId::OrvMail, AppId::OrvTree,  AppId::OrvZivu, AppId::OrvAgent};

MenuItem action_item(std::string label, orv_gui::BoxedAction action, bool disabled = false) {
  return MenuItem{MenuAction{std::move(label), std::move(action), disabled}};
}

}  // namespace

// An action added to the header needs its own line here as well, since nothing collects them by
// itself.
void register_office_actions() {
  auto& r = orv_gui::ActionRegistry::global();
  r.add<office::New>();
  r.add<office::Open>();
  r.add<office::Save>();
  r.add<office::SaveAs>();
  r.add<office::Rename>();
  r.add<office::Export>();
  r.add<office::Print>();
  r.add<office::CloseTab>();
  r.add<office::ToggleCommandPalette>();
  r.add<office::OpenSettings>();
  r.add<office::CheckForUpdates>();
  r.add<office::Quit>();
  r.add<apps::OpenOrvDoc>();
  r.add<apps::OpenOrvTable>();
  r.add<apps::OpenOrvShow>();
  r.add<apps::OpenOrvPdf>();
  r.add<apps::OpenOrvMail>();
  r.add<apps::OpenOrvTree>();
  r.add<apps::OpenOrvZivu>();
  r.add<apps::OpenOrvAgent>();
}

std::span<const FileCommand> file_commands() { return kFileCommands; }

const FileCommand* find_file_command(std::string_view id) {
  for (const auto& c : kFileCommands)
    if (c.id == id) return &c;
  return nullptr;
}

void set_app_menus(orv_gui::App& cx, std::vector<Menu> menus) { cx.set_global(AppMenus{std::move(menus)}); }

// The result points into the App's global and is not a copy.
const std::vector<Menu>* app_menus(const orv_gui::App& cx) {
  const AppMenus* m = cx.try_global<AppMenus>();
  return m ? &m->menus : nullptr;
}

orv_gui::BoxedAction open_app_action(AppId app) {
  switch (app) {
    case AppId::OrvDoc: return apps::OpenOrvDoc{};
    case AppId::OrvTable: return apps::OpenOrvTable{};
    case AppId::OrvShow: return apps::OpenOrvShow{};
    case AppId::OrvPdf: return apps::OpenOrvPdf{};
    case AppId::OrvMail: return apps::OpenOrvMail{};
    case AppId::OrvTree: return apps::OpenOrvTree{};
    case AppId::OrvZivu: return apps::OpenOrvZivu{};
    case AppId::OrvAgent: return apps::OpenOrvAgent{};
  }
  // Reached only by a value that matches none of the cases. The switch has no default, so
  // compilers that check enum switches can report an application without a case.
  orv::stop("an application number outside the suite");
}

// Does not ask whether a document is open: a caller that wants the refusal calls blocked_reason
// first.
void run_file_command(std::string_view id, orv_gui::Window& window, orv_gui::App&) {
  const FileCommand* c = find_file_command(id);
  if (!c) {
    orv::log_warn(kTarget, "commands: {} is not a command", id);
    return;
  }
  // Held in a local because the dispatch takes a reference to the action, which must live until
  // the call returns.
  orv_gui::BoxedAction action = c->make();
  window.dispatch_action(*action);
}

// An unknown id gives none as well, the same answer as for a command that may run.
std::optional<std::string> blocked_reason(std::string_view id, bool has_document, const orv_gui::App& cx) {
  const FileCommand* c = find_file_command(id);
  if (!c || has_document || !c->blocked_key) return std::nullopt;
  return *i18n::text(cx, *c->blocked_key);
}

std::string command_label(const FileCommand& command, const orv_gui::App& cx) {
  // The id "file.save" looks up the key "command.file.save".
  return *i18n::text(cx, fmt::format("command.{}", command.id));
}

// The position moves on before a candidate is tested, so none is asked about twice in a walk. With
// OrvTable current and all installed, the first call returns OrvDoc and leaves position 1; the
// second skips OrvTable and returns OrvShow, leaving position 3.
std::optional<MenuItem> AppSwitchItems::next() {
  while (position_ < kApps.size()) {
    const AppId candidate = kApps[position_++];
    if (candidate == current_) continue;
    const bool there = installed_ ? installed_(candidate) : orv_platform::apps::app_is_installed(candidate);
    if (there) return action_item(std::string(orv_platform::app_display_name(candidate)), open_app_action(candidate));
  }
  return std::nullopt;
}

AppSwitchItems app_switch_items(AppId current, InstalledFn installed) { return AppSwitchItems(current, std::move(installed)); }

// An entry is disabled exactly when blocked_reason has a text for it, so the greyed entries and
// the refusals follow one rule.
std::vector<MenuItem> file_command_menu_items(std::span<const FileCommand> commands, bool has_document,
                                              const orv_gui::App& cx) {
  std::vector<MenuItem> items;
  items.reserve(commands.size());
  for (const auto& c : commands)
    items.push_back(action_item(command_label(c, cx), c.make(), blocked_reason(c.id, has_document, cx).has_value()));
  return items;
}

// Takes a snapshot: the disabled flags, the installed siblings and the translated names are those
// of this call, so the owner builds the menus again when one of them changes. With no sibling
// installed and no update service, the application menu is Settings, a separator and Quit.
std::vector<Menu> build_app_menus(AppId app, std::span<const FileCommand> commands, bool has_document,
                                  std::vector<Menu> extra, const orv_gui::App& cx, const InstalledFn& installed) {
  const std::string display(orv_platform::app_display_name(app));
  Menu app_menu{display, {}};
  Menu others{*i18n::text(cx, "menu.app.switch"), {}};
  AppSwitchItems switches = app_switch_items(app, installed);
  while (auto item = switches.next()) others.items.push_back(std::move(*item));
  // The separator goes in only together with the submenu; otherwise the menu would open with a
  // bare line.
  if (!others.items.empty()) {
    app_menu.items.push_back(MenuItem{std::move(others)});
    app_menu.items.push_back(MenuItem{MenuSeparator{}});
  }
  app_menu.items.push_back(action_item(*i18n::text(cx, "menu.app.settings"), office::OpenSettings{}));
  if (updates::updates_entity(cx)) app_menu.items.push_back(action_item(*i18n::text(cx, "menu.app.updates"), office::CheckForUpdates{}));
  app_menu.items.push_back(MenuItem{MenuSeparator{}});
  app_menu.items.push_back(action_item(*i18n::text(cx, "menu.app.quit", {{"app", display}}), office::Quit{}));

  Menu file{*i18n::text(cx, "menu.file"), file_command_menu_items(commands, has_document, cx)};

  std::vector<Menu> menus;
  menus.push_back(std::move(app_menu));
  menus.push_back(std::move(file));
  for (auto& m : extra) menus.push_back(std::move(m));
  return menus;
}

// These bindings do not depend on an open document. An empty context is what makes quitting and
// settings work outside "office".
void bind_office_keys(orv_gui::App& cx) {
  orv_gui::bind_keys(cx, {
                             {"secondary-p", office::Print{}, "office"},
                             {"secondary-n", office::New{}, "office"},
                             {"secondary-o", office::Open{}, "office"},
                             {"secondary-s", office::Save{}, "office"},
                             {"secondary-shift-s", office::SaveAs{}, "office"},
                             {"f2", office::Rename{}, "office"},
                             {"secondary-e", office::Export{}, "office"},
                             {"secondary-w", office::CloseTab{}, "office"},
                             {"secondary-shift-p", office::ToggleCommandPalette{}, "office"},
                             {"secondary-q", office::Quit{}, ""},
                             {"secondary-,", office::OpenSettings{}, ""},
                         });
}

void check_updates_listener(orv_gui::App& cx) {
  // Without the update service there is nothing to check; the handler stays registered.
  orv_gui::on_app_action<office::CheckForUpdates>(
      cx, [](const office::CheckForUpdates&, orv_gui::App& c) { updates::updates_entity_update_2(c); });
}

void quit_listener(orv_gui::App& cx) {
  orv_gui::on_app_action<office::Quit>(cx, [](const office::Quit&, orv_gui::App& c) { call_global_hook(c); });
  // A restart for an update quits the same way.
  cx.set_global(updates::QuitRoute{[](orv_gui::App& c) { call_global_hook(c); }});
}

void open_settings_listener(AppId app, orv_gui::App& cx) {
  // The application number is captured by value because the handler runs after this function has
  // returned.
  orv_gui::on_app_action<office::OpenSettings>(
      cx, [app](const office::OpenSettings&, orv_gui::App& c) { settings_window::SettingsView::open(app, c); });
}

void call_global_hook(orv_gui::App& cx) {
  if (const QuitHook* hook = cx.try_global<QuitHook>(); hook && hook->run) {
    // Runs a copy, since the hook may replace the QuitHook global while it runs and so destroy the
    // function being called.
    auto run = hook->run;
    run(cx);
    return;
  }
  cx.quit();
}

}  // namespace orv_ui::commands
