/*
 * Installs the record of settings in force and replaces its shared values when a fresh read
 * differs. Start-up reads the shared file, loads the per-application parts and then begins
 * following the file; later reads, from the watch or after a save, arrive through one function
 * that updates the record, the theme and the windows. Failures are kept per part in the same
 * record, so a new set of shared values carries them over.
 */
#include <orv_ui/settings/settings.hpp>

#include <orv_ui/settings/autosave.hpp>
#include <orv_ui/settings/panels.hpp>
#include <orv_ui/settings/watch.hpp>
#include <orv_ui/theme/theme.hpp>

#include <orv_platform/fs.hpp>

#include <orv_gui/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <nlohmann/json.hpp>

namespace orv_ui::settings {

namespace {
constexpr std::string_view kTarget = "orv_ui::settings";

void redraw_windows(orv_gui::App& cx) {
  for (orv_gui::Window* w : orv_gui::open_windows(cx)) w->refresh();
}
}  // namespace

Loaded report_unreadable_settings() {
  auto read = orv_platform::read_shared_settings();
  if (read) return Loaded{std::move(*read), std::nullopt};
  std::string text = read.error().text();
  orv::log_error(kTarget, "settings: unreadable, defaults in force: {}", text);
  return Loaded{SharedSettings{}, std::move(text)};
}

const Current& global_current_settings(const orv_gui::App& cx) { return cx.global<Current>(); }

void settings_init(AppId app, orv_gui::App& cx) {
  Loaded loaded = report_unreadable_settings();
  // Current must be installed before the panels load, because a failed read there is recorded
  // through note_unreadable, which updates it.
  cx.set_global(Current{std::move(loaded.shared), std::move(loaded.problem), {}, {}});
  panels::load_panel_widths(app, cx);
  autosave::load_autosave_setting(app, cx);

  auto path = orv_platform::shared_settings_path();
  // The lambda gathers each way that following can fail into one result. A failure is logged and
  // start-up goes on with the values already loaded.
  auto followed = [&]() -> orv::Result<> {
    if (!path) return orv::fail(orv::Error(orv::ErrorKind::Other, path.error().text()));
    if (!path->has_parent_path()) orv::stop("the settings folder");
    auto folder = path->parent_path();
    // The watch is placed on the folder, so the folder has to exist before following starts.
    if (auto made = orv_platform::create_private_folders(folder); !made)
      return orv::fail(std::move(made).error().context(fmt::format("cannot create {}", folder.string())));
    return follow_shared_settings(*path, cx);
  }();
  if (!followed) orv::log_error(kTarget, "settings: changes from other apps are not followed: {}", followed.error().text());
}

void on_settings_changed(Loaded loaded, orv_gui::App& cx) {
  const Current& now = cx.global<Current>();
  // The same content can arrive twice, once read back after this application's own save and once
  // through the watch. The second arrival stops here, without a log line or a redraw.
  if (loaded.shared == now.shared && loaded.problem == now.problem) return;
  orv::log_info(kTarget, "settings: changed on disk");
  Current next{std::move(loaded.shared), std::move(loaded.problem), now.unsaved, now.unreadable};
  cx.set_global(std::move(next));
  // Before the theme's start-up step there is nothing to re-apply: it reads the values in force.
  if (cx.has_global<theme::ThemeSettings>()) {
    theme::apply_motion(cx);
    cx.set_global(theme::appearance_from_env(cx.global<Current>().shared));
    theme::apply_theme(cx, false);
  }
  redraw_windows(cx);
}

// A failed save leaves the unreadable entry in place, while a successful one removes it along with
// the unsaved entry.
void note_settings_problem(std::string_view part, std::optional<std::string> text, orv_gui::App& cx) {
  cx.update_global<Current>([&](Current& c, orv_gui::App&) {
    if (text) {
      c.unsaved[std::string(part)] = std::move(*text);
    } else {
      c.unsaved.erase(std::string(part));
      c.unreadable.erase(std::string(part));
    }
  });
  redraw_windows(cx);
}

void note_unreadable(std::string_view part, std::string text, orv_gui::App& cx) {
  cx.update_global<Current>([&](Current& c, orv_gui::App&) { c.unreadable[std::string(part)] = std::move(text); });
}

orv::Result<orv_platform::SettingsDocument> load_app_settings(AppId app, std::optional<std::filesystem::path>* path) {
  auto where = orv_platform::app_settings_path(app);
  if (!where) return orv::fail(std::move(where).error());
  // Set before the file is read, so the caller has the path even when the read fails.
  if (path) *path = *where;
  return orv_platform::load_settings_file(*where);
}

orv::Result<bool> store_recovery_limits(AppId app, std::uint64_t keep, std::uint64_t megabytes,
                                        const orv_platform::SaveGeneration& generation) {
  orv_platform::SettingsDocument section = orv_platform::SettingsDocument::object();
  section["keep"] = keep;
  section["megabytes"] = megabytes;
  auto path = orv_platform::app_settings_path(app);
  if (!path) return orv::fail(std::move(path).error());
  return orv_platform::save_settings_with_wait(*path, "recovery", section, generation);
}

}  // namespace orv_ui::settings
