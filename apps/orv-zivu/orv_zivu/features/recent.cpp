/*
 * Keeps a list of recent paths in a file with a copy in memory, and opens places from it. Changes
 * go to the file first and reach list_ only when that succeeded, so a failed write leaves the copy
 * as it was. Separately, open_at can store one pending line and column before it asks for a path
 * to be opened, and take_pending hands that spot over once to whoever asks with the matching path.
 */
#include <orv_zivu/features/recent.hpp>
#include <orv_zivu/features/same_file.hpp>

#include <orv_files/fs.hpp>
#include <orv_files/path_list.hpp>

#include <orv/log.hpp>

#include <algorithm>

#include <sys/stat.h>

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;
namespace store = orv_files::recovery;

constexpr std::string_view kRecentTarget = "orv_zivu::places";

// A canonical path whose failure names the path it was asked for.
orv::Result<stdfs::path> canonical_named(const stdfs::path& path) {
  auto c = orv_files::fs::canonical(path);
  if (!c) return orv::fail(orv_files::fs::framed(path, c.error()));
  return c;
}

NoticeRequest engine_notice(const orv::Error& error) {
  return NoticeRequest{NoticeKind::Error, "office.error.engine", {{"error", error.text()}}};
}

void not_saved(const orv::Error& error, const PlaceActions& actions) {
  orv::log_error(kRecentTarget, "zivu: the recent list did not save: {}", error.text());
  // The callbacks in PlaceActions may be unset, so each is tested before it is called.
  if (actions.notify) actions.notify(engine_notice(error));
}

}  // namespace

std::optional<orv::Error> RecentPlaces::read() {
  auto read = store::read_path_list(file_);
  if (!read) {
    // A failed read empties the copy in memory, so entries from an earlier read do not linger. The
    // error goes back to the caller without a log line or notice.
    list_.clear();
    return read.error();
  }
  list_ = std::move(*read);
  return std::nullopt;
}

bool RecentPlaces::remember_place(const stdfs::path& path, const PlaceActions& actions) {
  // If the path cannot be made canonical, and_then skips the write and the list file is untouched.
  // Both kinds of failure end in the same branch below.
  auto added = canonical_named(path).and_then([&](const stdfs::path& c) { return store::add_to_path_list(file_, c); });
  if (!added) {
    not_saved(added.error(), actions);
    return false;
  }
  list_ = std::move(*added);
  return true;
}

bool RecentPlaces::clear_recent(const PlaceActions& actions) {
  if (auto cleared = store::clear_path_list(file_); !cleared) {
    orv::log_error(kRecentTarget, "zivu: the recent list did not clear: {}", cleared.error().text());
    if (actions.notify) actions.notify(engine_notice(cleared.error()));
    return false;
  }
  orv::log_info(kRecentTarget, "zivu: the recent list is cleared");
  list_.clear();
  return true;
}

void RecentPlaces::forget_moved(const stdfs::path& old_path, const PlaceActions& actions) {
  struct stat st {};
  // Any failure of stat counts as the old file being gone, not just a missing file. stat follows
  // symlinks, so a link whose target is gone counts too.
  if (::stat(old_path.c_str(), &st) == 0) return;  // saved under a new name: the old file stays listed
  if (auto removed = store::remove_from_path_list(file_, old_path); !removed) {
    not_saved(removed.error(), actions);
    return;
  }
  std::erase_if(list_, [&](const stdfs::path& p) { return orv_files::fs::same_components(p, old_path); });
}

void RecentPlaces::open_place(const stdfs::path& path, const PlaceActions& actions) {
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined yields false and is
  // handled as a file.
  if (stdfs::is_directory(path, ec)) {
    if (actions.open_folder) actions.open_folder(path);
    return;
  }
  // A file that cannot be looked at counts as not open: the suite's open then says why.
  bool already_open = false;
  // Has to be asked before open_path runs, because afterwards the file could be open on account of
  // this very call.
  if (actions.is_open)
    if (auto open = actions.is_open(path)) already_open = *open;
  if (actions.open_path) actions.open_path(path);
  // No new document is set up for a file already open, so nothing else would remember it.
  if (already_open) remember_place(path, actions);
}

std::optional<TabId> RecentPlaces::open_at(std::optional<TabId> tab, const stdfs::path& path, std::uint64_t line,
                                           std::uint64_t column, const std::vector<PlaceTab>& tabs,
                                           const PlaceActions& actions) {
  // A tab still in the list is returned at once, leaving line and column to the caller. A tab no
  // longer listed skips the search by path and goes on to open the path.
  if (tab) {
    if (std::any_of(tabs.begin(), tabs.end(), [&](const PlaceTab& t) { return t.id == *tab; })) return tab;
  } else if (auto wanted = orv_files::fs::canonical(path)) {
    for (const PlaceTab& t : tabs) {
      if (!t.path) continue;
      // Both sides are made canonical before comparing, so different spellings of one file find
      // the same tab. Tabs without a path, or whose path does not resolve, are passed over.
      auto theirs = orv_files::fs::canonical(*t.path);
      if (theirs && same_file(*theirs, *wanted)) return t.id;
    }
  }
  // Stored before open_path, so that an open which completes within the call can already take the
  // spot. There is room for one: a newer request replaces a spot nobody took.
  if (auto c = orv_files::fs::canonical(path)) pending_ = PendingSpot{std::move(*c), line, column};
  if (actions.open_path) actions.open_path(path);
  return std::nullopt;
}

std::optional<PendingSpot> RecentPlaces::take_pending(const stdfs::path& canonical_path) {
  // A path that does not match leaves the spot in place for a later call.
  if (!pending_ || !orv_files::fs::same_components(pending_->path, canonical_path)) return std::nullopt;
  std::optional<PendingSpot> spot = std::move(pending_);
  // Moving from an optional leaves it engaged, so without the reset the next call would find a
  // spot with a moved-from path.
  pending_.reset();
  return spot;
}

NoticeRequest recent_read_failed(const orv::Error& error) {
  orv::log_error("orv_zivu::desk", "zivu: the recent list did not read: {}", error.text());
  return engine_notice(error);
}

std::string copy_text(SharedText& shared) {
  auto guard = shared.lock();
  // The returned string is built before guard is destroyed, so the text is read while the lock is
  // held.
  return guard.text();
}

}  // namespace orv_zivu::features
