// The Git marks of the opened folder's file list: one status query of the repository the folder
// lies in, read entry by entry into a mark for each file under the folder (modified, added,
// renamed, untracked, conflicted), by its name relative to the folder.
#pragma once

#include <orv_zivu/features/git_status.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::features {

// The file list's mark codes: the letters the list draws for them.
enum class FileMarkKind : std::uint8_t { Modified = 0, Added = 1, Deleted = 2, Untracked = 3, Renamed = 4, Conflicted = 5 };

// One file's mark; `path` is relative to the folder, with "/" between its parts.
struct FolderMark {
  std::string path;
  FileMarkKind kind = FileMarkKind::Modified;
  bool operator==(const FolderMark&) const = default;
};

// One entry of `git status --porcelain=v2 -z`: its path from the top of the work tree (a folder's
// ends in "/") and what it stands for; ignored entries have `ignored` set and no mark.
struct StatusEntry {
  std::string path;
  FileMarkKind kind = FileMarkKind::Modified;
  bool ignored = false;
  bool operator==(const StatusEntry&) const = default;
};

// The entries of the machine-readable status, in its order; an entry it cannot read is an error
// that names it.
orv::Result<std::vector<StatusEntry>> read_status_entries(std::string_view out);

// The marks of `files` (names relative to the folder) from the status entries of the folder whose
// place in the work tree is `prefix` ("" at the top, else ending in "/"). A file inside an
// untracked folder is untracked; an ignored one, or one git did not name, has no mark.
std::vector<FolderMark> folder_marks(const std::vector<StatusEntry>& entries, std::string_view prefix,
                                     const std::vector<std::string>& files);

// What one query of a folder found: the marks, or why there are none. A folder outside any work
// tree has no marks and no error.
struct FolderGit {
  std::vector<FolderMark> marks;
  std::optional<GitState> failure;  // NoGit or Unknown
};

// The background work: git located with find_git, asked where the folder lies in its work tree
// and then for the status of everything under it, once. Blocks while git runs.
FolderGit folder_git_task(const std::filesystem::path& folder, const std::vector<std::string>& files);
FolderGit folder_git_with(const orv::Result<orv_platform::GitLocation>& git, const std::filesystem::path& folder,
                          const std::vector<std::string>& files);

}  // namespace orv_zivu::features
