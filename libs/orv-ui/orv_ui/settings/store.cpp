/*
 * Saves one shared value and resolves to whether it was stored. The write starts in the background
 * at once; a foreground task then awaits it, reads the file again and applies the result together
 * with the save's outcome.
 */
#include <orv_ui/settings/store.hpp>

#include <orv_ui/settings/settings.hpp>

#include <orv/log.hpp>

#include <nlohmann/json.hpp>

namespace orv_ui::settings {

namespace {
constexpr std::string_view kStoreTarget = "orv_ui::settings";
}

orv_gui::Task<bool> finish_shared_setting_save(orv_gui::Task<orv::Result<bool>> write, std::string key,
                                               orv_gui::AsyncApp cx) {
  orv::Result<bool> written = co_await write;
  // The file is read back after a failed write too, so the values in force follow the file and not
  // the attempted value.
  auto read = cx.background_spawn([] { return report_unreadable_settings(); });
  Loaded loaded = co_await read;
  // One update: observers see the values read back and the recorded outcome together.
  auto outcome = cx.update([&](orv_gui::App& app) {
    on_settings_changed(std::move(loaded), app);
    if (!written) {
      std::string text = written.error().text();
      orv::log_error(kStoreTarget, "settings: {} not saved: {}", key, text);
      note_settings_problem("shared", std::move(text), app);
      return false;
    }
    // A write that a later save overtook is no error: it clears the failure message as well, yet
    // resolves to false.
    note_settings_problem("shared", std::nullopt, app);
    return *written;
  });
  co_return outcome.value_or(false);
}

orv_gui::Task<bool> store_shared_setting(std::string key, orv_platform::SettingsDocument value,
                                         std::optional<orv_platform::SaveGeneration> generation, orv_gui::App& cx) {
  // The key is copied here because the task below still needs it for its log message.
  auto write = cx.background_spawn([key, value = std::move(value), generation = std::move(generation)] {
    return orv_platform::save_settings_section_task(key, value, generation);
  });
  return cx.spawn([write = std::move(write), key = std::move(key)](orv_gui::AsyncApp a) mutable {
    return finish_shared_setting_save(std::move(write), std::move(key), a);
  });
}

}  // namespace orv_ui::settings
