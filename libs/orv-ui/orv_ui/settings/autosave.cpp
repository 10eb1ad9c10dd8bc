/*
 * Holds the autosave switch in the Autosave global and writes it to the settings file on a
 * background thread. load_autosave_setting creates the global, so it has to come before
 * set_autosave, which updates it. A flip takes effect in memory at once, and a spawned task then
 * saves it and records the outcome.
 */
#include <orv_ui/settings/autosave.hpp>

#include <orv_ui/settings/settings.hpp>

#include <orv/log.hpp>

#include <nlohmann/json.hpp>

namespace orv_ui::settings::autosave {

namespace {

constexpr std::string_view kTarget = "orv_ui::settings::autosave";

orv_gui::Task<void> autosave_save_task(std::filesystem::path path, std::uint64_t change, bool value,
                                       orv_gui::AsyncApp cx) {
  // The flip's number shows whether it is still the newest: if a second flip raised changes to 2
  // before the task for change 1 got here, that task stops and the later one writes.
  auto current = cx.update([&](orv_gui::App& app) { return app.global<Autosave>().changes == change; });
  if (!current || !*current) co_return;
  auto write = cx.background_spawn(
      [path, value] { return orv_platform::save_settings_section(path, "autosave", orv_platform::SettingsDocument(value)); });
  orv::Result<> outcome = co_await write;
  (void)cx.update([&](orv_gui::App& app) {
    if (outcome) {
      note_settings_problem("autosave", std::nullopt, app);
      return;
    }
    std::string text = outcome.error().text();
    orv::log_error(kTarget, "settings: autosave not saved: {}", text);
    note_settings_problem("autosave", std::move(text), app);
  });
}

}  // namespace

orv::Result<bool> read_autosave_section(const orv_platform::SettingsDocument& doc) {
  auto it = doc.find("autosave");
  if (it == doc.end()) return false;
  // A value of another type, such as the string "true", is refused below rather than converted.
  if (it->is_boolean()) return it->get<bool>();
  return orv::fail(orv::ErrorKind::InvalidData, "settings: autosave cannot be {}", orv_platform::compact_json(*it));
}

void load_autosave_setting(orv_platform::AppId app, orv_gui::App& cx) {
  Autosave autosave;
  auto on = [&]() -> orv::Result<bool> {
    auto doc = load_app_settings(app, &autosave.path);
    if (!doc) return orv::fail(std::move(doc).error());
    return read_autosave_section(*doc);
  }();
  if (on) {
    autosave.on = *on;
  } else {
    std::string text = on.error().text();
    orv::log_error(kTarget, "settings: autosave unreadable: {}", text);
    note_unreadable("autosave", std::move(text), cx);
  }
  // Set after a failed read too, with the switch left off, so later code finds the global either
  // way.
  cx.set_global(std::move(autosave));
}

void set_autosave(bool on, orv_gui::App& cx) {
  auto [path, change] = cx.update_global<Autosave>([&](Autosave& a, orv_gui::App&) {
    a.on = on;
    return std::pair{a.path, ++a.changes};
  });
  // With no path the flip still holds for this run; only the save is skipped.
  if (!path) {
    note_settings_problem("autosave", std::string("no settings file for this app"), cx);
    return;
  }
  cx.spawn([path = *path, change, on](orv_gui::AsyncApp a) { return autosave_save_task(path, change, on, a); }).detach();
}

}  // namespace orv_ui::settings::autosave
