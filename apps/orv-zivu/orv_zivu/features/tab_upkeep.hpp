// The parts of a tab's upkeep after each change that belong to no other feature: the folders the
// disk watcher follows, and the one-time claim of the tab's item from the last session.
#pragma once

#include <filesystem>
#include <optional>
#include <orv_zivu/features/notice_request.hpp>
#include <orv_zivu/features/session.hpp>
#include <vector>

namespace orv_zivu::features {

// The parent folders of the tabs' files, in path order, without repeats; tabs without a file and
// files without a folder add nothing.
std::vector<std::filesystem::path> watched_folders(const std::vector<std::optional<std::filesystem::path>>& paths);

// What a tab takes over from the last session when its document is first ready.
struct RestoreClaim {
  RestoreItem item;
  std::optional<NoticeRequest> notice;  // the recovered-text notice, for an item with unsaved text
};

// Asks for the tab's pending item once: by the file's canonical path (a path that does not
// resolve counts as none), else by the tab id; logs the mode the tab restores in.
std::optional<RestoreClaim> claim_restore(RestoreState& state, const std::optional<std::filesystem::path>& path,
                                          SessionTabId tab);

}  // namespace orv_zivu::features
