/*
 * Reads git's status of a whole folder into entries and matches them against the folder's listed
 * files to give each its mark. One git run finds where the folder lies in its work tree, a second
 * lists the status below it. Entry paths count from the top of the tree while file names count
 * from the folder, so that prefix joins the two. When git fails or an entry does not read, the
 * result holds no marks but a state that says why.
 */
#include <orv_zivu/features/git_status_folder.hpp>

#include <orv/result.hpp>
#include <orv/text.hpp>

#include <fmt/core.h>
#include <orv/utf8.hpp>

#include <unordered_map>

namespace orv_zivu::features {

namespace {

namespace stdfs = std::filesystem;

// The part of an entry after its first `fields` words, which is its path (paths may hold spaces).
std::optional<std::string_view> after_fields(std::string_view entry, std::size_t fields) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < fields; ++i) {
    at = entry.find(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  // An entry that ends right after the last counted space has no path, so a returned view has at
  // least one character and callers may read its front.
  if (at >= entry.size()) return std::nullopt;
  return entry.substr(at);
}

orv::Unexpected unreadable(std::string_view entry) {
  return orv::fail(orv::ErrorKind::InvalidData, "git status gave an entry that does not read: {}", orv::lossy_utf8(entry));
}

FileMarkKind changed_kind(std::string_view entry) {
  // "1 XY ...": the index side first, then the work tree's.
  const char index = entry.size() > 2 ? entry[2] : '.';
  const char tree = entry.size() > 3 ? entry[3] : '.';
  // The index side is asked first, so "AD" counts as Added, while ".D" is Deleted and "MM" is
  // Modified.
  if (index == 'A') return FileMarkKind::Added;
  if (index == 'D' || tree == 'D') return FileMarkKind::Deleted;
  return FileMarkKind::Modified;
}

}  // namespace

orv::Result<std::vector<StatusEntry>> read_status_entries(std::string_view out) {
  std::vector<StatusEntry> entries;
  std::size_t from = 0;
  while (from < out.size()) {
    std::size_t end = out.find('\0', from);
    // A last entry without its closing NUL is still read; from then passes the end and stops the
    // loop.
    if (end == std::string_view::npos) end = out.size();
    const std::string_view entry = out.substr(from, end - from);
    from = end + 1;
    if (entry.empty()) continue;
    std::optional<std::string_view> path;
    StatusEntry e;
    switch (entry[0]) {
      case '#': continue;
      case '1':
        // The path comes after the words that git puts before it: 8 for an ordinary change, 9 for
        // a move or copy because of the added score, 10 for a conflict.
        path = after_fields(entry, 8);
        e.kind = changed_kind(entry);
        break;
      case '2': {
        path = after_fields(entry, 9);
        // A copy is a new file; a move keeps its history under the new name.
        std::optional<std::string_view> score = after_fields(entry, 8);
        // Word 9 is the score, such as "R100" or "C75"; its letter tells a move from a copy.
        e.kind = score && score->front() == 'C' ? FileMarkKind::Added : FileMarkKind::Renamed;
        // The old name follows as an entry of its own.
        std::size_t old_end = out.find('\0', from);
        if (old_end == std::string_view::npos) return unreadable(entry);
        // The old name must be stepped over here, or the next round would judge it by its first
        // byte as if it were an entry.
        from = old_end + 1;
        break;
      }
      case 'u':
        path = after_fields(entry, 10);
        e.kind = FileMarkKind::Conflicted;
        break;
      case '?':
        path = after_fields(entry, 1);
        e.kind = FileMarkKind::Untracked;
        break;
      case '!':
        path = after_fields(entry, 1);
        // The kind keeps its default here and means nothing; folder_marks tests ignored before it
        // uses the kind.
        e.ignored = true;
        break;
      default: return unreadable(entry);
    }
    if (!path) return unreadable(entry);
    e.path = std::string(*path);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<FolderMark> folder_marks(const std::vector<StatusEntry>& entries, std::string_view prefix,
                                     const std::vector<std::string>& files) {
  std::unordered_map<std::string_view, const StatusEntry*> by_path;
  // The keys are views into the entries' own paths, so the entries must stay unchanged while the
  // map is in use; for a repeated path the first entry wins.
  for (const StatusEntry& e : entries) by_path.emplace(e.path, &e);
  std::vector<FolderMark> marks;
  std::string full;
  for (const std::string& name : files) {
    full.assign(prefix);
    full += name;
    const StatusEntry* found = nullptr;
    if (auto it = by_path.find(full); it != by_path.end()) found = it->second;
    // Else the nearest folder above the file that git named whole (untracked or ignored).
    for (std::size_t slash = full.rfind('/'); !found && slash != std::string::npos;) {
      // The slash stays in the key because git ends a folder's path with one: "new/sub/x.txt"
      // tries "new/sub/", then "new/".
      if (auto it = by_path.find(std::string_view(full).substr(0, slash + 1)); it != by_path.end()) found = it->second;
      // At 0, slash - 1 would wrap round to npos and rfind would start again from the end, without
      // ever finishing.
      if (slash == 0) break;
      slash = full.rfind('/', slash - 1);
    }
    // Ignored entries take part in the lookup so that they end the walk: a file in an ignored
    // folder inside an untracked one gets no mark.
    if (found && !found->ignored) marks.push_back({name, found->kind});
  }
  return marks;
}

FolderGit folder_git_with(const orv::Result<orv_platform::GitLocation>& git, const stdfs::path& folder,
                          const std::vector<std::string>& files) {
  if (!git) {
    if (orv_platform::is_no_git(git.error())) return {{}, GitState{GitKind::NoGit, {}}};
    return {{}, GitState::unknown(git.error().text())};
  }
  auto where = orv_platform::git_command(git->path, {"rev-parse", "--show-prefix"}, folder).output();
  if (!where) return {{}, GitState::unknown(where.error().text())};
  if (!where->status.success()) {
    if (where->err.find("not a git repository") != std::string::npos) return {};
    return {{}, GitState::unknown(git_failure(*where))};
  }
  // Git ends the prefix with a line break, which would spoil each lookup; at the top of the tree
  // nothing is left.
  const std::string prefix(orv::trim_white_space(where->out));
  // The "." limits the listing to this folder, yet the paths still start at the top of the work
  // tree.
  auto status =
      orv_platform::git_command(git->path, {"status", "--porcelain=v2", "-z", "--ignored", "--", "."}, folder).output();
  if (!status) return {{}, GitState::unknown(status.error().text())};
  if (!status->status.success()) return {{}, GitState::unknown(git_failure(*status))};
  orv::Result<std::vector<StatusEntry>> entries = read_status_entries(status->out);
  if (!entries) return {{}, GitState::unknown(entries.error().text())};
  return {folder_marks(*entries, prefix, files), std::nullopt};
}

FolderGit folder_git_task(const stdfs::path& folder, const std::vector<std::string>& files) {
  return folder_git_with(orv_platform::find_git(), folder, files);
}

}  // namespace orv_zivu::features
