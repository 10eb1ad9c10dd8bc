/*
 * Keeps a list of open files and decides whether a path opens writable, as a read-only view, or
 * leads back to an existing entry. Paths are first turned into a canonical path plus device and
 * inode, and find compares both with the entries. find_moved uses the recorded identity to look
 * for a file under a new name in a folder.
 */
#include <orv_files/session/registry.hpp>

#include <orv_files/fs.hpp>

#include <orv/log.hpp>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace orv_files::session::registry {
namespace {

struct Key {
  FileIdentity identity;
  stdfs::path path;
};

orv::Result<Key> key_of(const stdfs::path& path) {
  // The path is resolved first, so links to one file give the same key.
  stdfs::path canonical = ORV_TRY(fs::canonical(path));
  struct stat st = ORV_TRY(fs::stat_of(canonical));
  return Key{{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}, canonical};
}

}  // namespace

orv::Result<RegistryOutcome> SessionRegistry::open(const stdfs::path& path, bool allow_read_only_view) {
  Key key = ORV_TRY(key_of(path));
  // The search must come before the push_back below, or the new entry would find itself.
  std::optional<std::uint64_t> found = ORV_TRY(find(key.identity, key.path));
  if (found && !allow_read_only_view) {
    orv::log_info(kLogTarget, "sessions: {} is open as {}; focusing it", path.string(), *found);
    return RegistryOutcome{RegistryOutcome::Kind::Focus, *found};
  }
  // Ids only count up and remove does not give them back, so an old id cannot point to a newer
  // entry.
  std::uint64_t id = next_id_++;
  entries_.push_back(Entry{key.identity, key.path, id});
  if (found) {
    orv::log_info(kLogTarget, "sessions: {} also opens as read-only view {}", path.string(), id);
    return RegistryOutcome{RegistryOutcome::Kind::ReadOnlyView, id};
  }
  return RegistryOutcome{RegistryOutcome::Kind::Writable, id};
}

orv::Result<std::optional<std::uint64_t>> SessionRegistry::find(const std::optional<FileIdentity>& identity,
                                                                const stdfs::path& canonical_path) const {
  std::optional<orv::Error> first_failure;
  for (const Entry& e : entries_) {
    // A path match needs no disk access, so it holds even when the file is gone.
    if (fs::same_components(e.path, canonical_path)) return std::optional<std::uint64_t>(e.id);
    struct stat st {};
    // The identity is read afresh, since a replaced file has a new inode under the same path.
    if (::stat(e.path.c_str(), &st) == 0) {
      FileIdentity now{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
      if (identity && now == *identity) return std::optional<std::uint64_t>(e.id);
    } else if (errno == ENOENT) {
      // Nothing is left at the old path, so the recorded identity decides; this finds a file that
      // was renamed.
      if (identity && e.identity && *identity == *e.identity) return std::optional<std::uint64_t>(e.id);
    } else if (!first_failure) {
      // Held back until all entries are tried, so that one unreachable entry does not hide a match
      // further on.
      first_failure = orv::Error::from_errno(errno, e.path.string());
    }
  }
  if (first_failure) return orv::fail(*first_failure);
  return std::optional<std::uint64_t>();
}

void SessionRegistry::remove(std::uint64_t id) {
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

orv::Result<> SessionRegistry::rebind(std::uint64_t id, const stdfs::path& path) {
  // Computed before the loop, so a failure leaves the entry as it was. An unknown id changes
  // nothing and still succeeds.
  Key key = ORV_TRY(key_of(path));
  for (Entry& e : entries_) {
    if (e.id != id) continue;
    e.path = key.path;
    e.identity = key.identity;
  }
  return {};
}

orv::Result<bool> SessionRegistry::is_open(const stdfs::path& path) const {
  Key key = ORV_TRY(key_of(path));
  std::optional<std::uint64_t> found = ORV_TRY(find(key.identity, key.path));
  return found.has_value();
}

orv::Result<std::optional<stdfs::path>> SessionRegistry::find_moved(std::uint64_t id, const stdfs::path& folder) const {
  const Entry* entry = nullptr;
  for (const Entry& e : entries_) {
    if (e.id == id) {
      entry = &e;
      break;
    }
  }
  if (!entry || !entry->identity) return std::optional<stdfs::path>();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return orv::fail_errno(errno, folder.string());
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // zeroed before each call.
    errno = 0;
    struct dirent* d = ::readdir(dir.get());
    if (!d) {
      if (errno != 0) return orv::fail_errno(errno, folder.string());
      break;
    }
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    stdfs::path item = folder / name;
    bool is_link = d->d_type == DT_LNK;
    // Some file systems do not fill in the type, and then lstat has to answer.
    if (d->d_type == DT_UNKNOWN) {
      struct stat lst {};
      if (::lstat(item.c_str(), &lst) != 0) return orv::fail_errno(errno, item.string());
      is_link = S_ISLNK(lst.st_mode);
    }
    // stat below follows links, so a link to the file would be taken for its new place.
    if (is_link) continue;
    struct stat st {};
    if (::stat(item.c_str(), &st) != 0) {
      // The item vanished between the listing and this call.
      if (errno == ENOENT) continue;
      return orv::fail_errno(errno, item.string());
    }
    FileIdentity now{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (now == *entry->identity) return std::optional<stdfs::path>(item);
  }
  return std::optional<stdfs::path>();
}

}  // namespace orv_files::session::registry
