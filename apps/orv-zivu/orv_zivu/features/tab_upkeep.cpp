/*
 * Turns the tabs' file paths into a sorted folder list without repeats, and hands a tab its
 * pending item from the shared restore state, with a notice added when that item carries unsaved
 * text.
 */
#include <algorithm>
#include <orv/log.hpp>
#include <orv_files/fs.hpp>
#include <orv_zivu/features/tab_upkeep.hpp>

namespace orv_zivu::features {

namespace stdfs = std::filesystem;

std::vector<stdfs::path> watched_folders(const std::vector<std::optional<stdfs::path>>& paths) {
  std::vector<stdfs::path> folders;
  for (const auto& path : paths)
    if (path && path->has_parent_path() && !path->parent_path().empty()) folders.push_back(path->parent_path());
  // Path order and equality go component by component, so "a//b" and "a/b" are one folder.
  std::sort(folders.begin(), folders.end());
  // unique drops only neighbours that are equal, so it relies on the sort above: b, a, b becomes
  // a, b.
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

std::optional<RestoreClaim> claim_restore(RestoreState& state, const std::optional<stdfs::path>& path,
                                          SessionTabId tab) {
  std::optional<stdfs::path> canonical;
  if (path)
    if (auto c = orv_files::fs::canonical(*path)) canonical = std::move(*c);
  std::optional<RestoreItem> item = state.take_pending(canonical, tab);
  if (!item) return std::nullopt;
  orv::log_info(kRestoreTarget, "zivu: restores tab {} as {}", tab, kept_mode_word(item->mode));
  RestoreClaim claim{std::move(*item), std::nullopt};
  // From here on the item is read through the claim, because the local one has been moved from.
  if (claim.item.unsaved) {
    std::string at = format_recovery_time(std::chrono::floor<std::chrono::seconds>(claim.item.unsaved->at));
    claim.notice = NoticeRequest{
        NoticeKind::Information, "zivu.restore.recovered", {{"name", claim.item.name}, {"at", std::move(at)}}};
  }
  return claim;
}

}  // namespace orv_zivu::features
