/*
 * Reads the tree application's Git program path from its settings file, and tries and saves a new
 * one, sorting the result into refused, not saved or stored.
 */
#include <orv_ui/settings_window/git.hpp>

#include <orv_platform/git.hpp>
#include <orv_platform/settings.hpp>
#include <orv_platform/storage.hpp>

#include <nlohmann/json.hpp>

namespace orv_ui::settings_window {

using orv_platform::AppId;

orv::Result<std::string> read_git_setting() {
  auto path = ORV_TRY(orv_platform::app_settings_path(AppId::OrvTree));
  auto doc = ORV_TRY(orv_platform::load_settings_file(path));
  auto it = doc.find("git");
  if (it == doc.end()) return std::string();
  // A value of another type, such as a number, is an error and not "", so on_git_path_edited
  // cannot mistake it for an empty field that is already stored.
  if (!it->is_string())
    return orv::fail(orv::ErrorKind::InvalidData, "settings: git cannot be {}", orv_platform::compact_json(*it));
  return it->get<std::string>();
}

GitOutcome check_and_store_git_path(const std::string& path, std::shared_ptr<std::atomic<std::uint64_t>> counter,
                                    std::uint64_t generation) {
  // An empty path leaves the choice to the suite: nothing to try.
  if (!path.empty()) {
    if (auto checked = orv_platform::check_git_version(path); !checked)
      return {GitOutcome::Kind::Refused, checked.error().text()};
  }
  auto settings = orv_platform::app_settings_path(AppId::OrvTree);
  if (!settings) return {GitOutcome::Kind::NotSaved, settings.error().text()};
  // Stored does not prove that this path was written, since a newer edit may have overtaken it;
  // git_path_checked therefore compares the generation once more.
  auto saved = orv_platform::save_settings_with_wait(*settings, "git", orv_platform::SettingsDocument(path),
                                                     orv_platform::SaveGeneration{std::move(counter), generation});
  if (!saved) return {GitOutcome::Kind::NotSaved, saved.error().text()};
  return {GitOutcome::Kind::Stored, {}};
}

}  // namespace orv_ui::settings_window
