/*
 * Reads back what the last run left and turns it into items to restore. load_session reads the old
 * lock state, takes this run's lock, parses session.json and, after a crash, looks up the newest
 * recovery point of each kept slot. The results wait in RestoreState::pending until take_pending
 * hands each to its tab. The lock is written elsewhere meanwhile, and lock_written is where others
 * wait for it.
 */
#include <fmt/core.h>
#include <orv_zivu/features/same_file.hpp>

#include <algorithm>
#include <ctime>
#include <limits>
#include <orv/log.hpp>
#include <orv/utf8.hpp>
#include <orv_files/crash.hpp>
#include <orv_files/fs.hpp>
#include <orv_files/recovery.hpp>
#include <orv_zivu/features/session.hpp>
#include <system_error>

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;

std::string_view lock_state_name(orv_files::crash::SessionLockState s) {
  switch (s) {
    case orv_files::crash::SessionLockState::Clean:
      return "Clean";
    case orv_files::crash::SessionLockState::Crashed:
      return "Crashed";
    case orv_files::crash::SessionLockState::Discarded:
      return "Discarded";
  }
  return "Crashed";
}

// The newest point of a slot folder as unsaved text, or none when the slot has no point.
orv::Result<std::optional<Unsaved>> newest_point(const stdfs::path& slot_folder) {
  orv_files::recovery::RecoveryStore store;
  store.folder = slot_folder;
  auto names = orv_files::recovery::scan_points(slot_folder);
  if (!names) return orv::fail(names.error());
  // A slot without points is normal, for instance for a tab that had no unsaved text, so it gives
  // none and no error.
  if (names->empty()) return std::optional<Unsaved>();
  orv_files::recovery::PointTime newest = *std::max_element(names->begin(), names->end());
  auto point = orv_files::recovery::read_point(store, newest);
  if (!point) return orv::fail(point.error());
  auto bytes = orv_files::fs::read_file(point->path);
  if (!bytes) return orv::fail(orv_files::fs::framed(point->path, bytes.error()));
  if (!orv::is_valid_utf8(*bytes))
    return orv::fail(orv::ErrorKind::InvalidData, "{}: stream did not contain valid UTF-8", point->path.string());
  // A name past the clock's range stands at its end; the notice then says the time is out of range.
  constexpr auto kLatest = static_cast<orv_files::recovery::PointTime>(std::numeric_limits<std::int64_t>::max());
  // The point's time counts nanoseconds since 1970, so 1,500,000,000 is one and a half seconds
  // after it. Without the cut, a value past the signed range could turn negative in the cast.
  auto since = std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(point->time, kLatest)));
  return std::optional<Unsaved>(Unsaved{
      std::move(*bytes),
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since))});
}

orv::Result<stdfs::path> canonical_kept(const stdfs::path& path) {
  // The system cuts a path at its first NUL, which would name another file.
  if (orv_files::fs::holds_nul(path)) return orv::fail(orv::ErrorKind::InvalidInput, "a path holds NUL");
  return orv_files::fs::canonical(path);
}

// Whether the file holds exactly this text; a file that does not read holds nothing.
bool on_disk(const stdfs::path& file, std::string_view text) {
  std::error_code ec;
  const auto size = stdfs::file_size(file, ec);
  // The sizes are compared first, so a file of another length is not read at all.
  if (ec || size != text.size()) return false;
  auto bytes = orv_files::fs::read_file(file);
  return bytes && std::string_view(*bytes) == text;
}

}  // namespace

std::optional<RestoreItem> RestoreState::take_pending(const std::optional<stdfs::path>& canonical, SessionTabId tab) {
  auto it = std::find_if(pending.begin(), pending.end(), [&](const RestoreItem& item) {
    // With a path only file items can match, without one only text items. load_session leaves
    // `tab` unset, so a text item can be claimed only after the id of the tab opened for it has
    // been stored there.
    if (canonical) return item.canonical && same_file(*item.canonical, *canonical);
    return !item.canonical && item.tab == tab;
  });
  if (it == pending.end()) return std::nullopt;
  RestoreItem item = std::move(*it);
  pending.erase(it);
  return item;
}

orv::Result<> RestoreState::lock_written() const {
  // Without a shared state there is no write to wait for, and calling get would be undefined.
  // Otherwise get blocks until the write ends, and later calls return the same result at once.
  if (!lock_durable.valid()) return {};
  return lock_durable.get();
}

orv::Result<LoadedSession> load_session(const stdfs::path& folder, std::int32_t pid) {
  using orv_files::crash::SessionLockState;
  // This has to come before begin_session_lock, which takes the lock in the same folder;
  // afterwards the state of the last run could no longer be told from this one.
  SessionLockState state = ORV_TRY(orv_files::crash::read_session_lock(folder));
  orv::log_info(kRestoreTarget, "zivu: the last session ended {}", lock_state_name(state));

  LoadedSession out;
  out.state.folder = folder;
  orv_files::crash::PendingLock lock = ORV_TRY(orv_files::crash::begin_session_lock(folder, pid));
  out.state.lock = std::move(lock.path);
  out.state.lock_durable = std::move(lock.durable);

  // Stays empty when session.json does not exist, so the run starts without tabs. Any other read
  // error, or a file that does not parse, ends the start.
  Saved saved;
  stdfs::path file = folder / "session.json";
  if (auto bytes = orv_files::fs::read_file(file)) {
    auto parsed = parse_session(*bytes);
    if (!parsed) return orv::fail(orv_files::fs::framed(file, parsed.error()));
    saved = std::move(*parsed);
  } else if (bytes.error().os_error() != ENOENT) {
    return orv::fail(orv_files::fs::framed(file, bytes.error()));
  }

  const bool crashed = state == SessionLockState::Crashed;
  const stdfs::path recovery = out.state.recovery_folder();
  for (Kept& k : saved.tabs) {
    // A slot that is not one plain name counts as none: nothing is read from it or removed.
    if (!plain_component(k.slot)) k.slot.clear();
    std::optional<Unsaved> unsaved;
    // Points are read only after a crash; in the other states they are removed further down.
    if (crashed && !k.slot.empty()) unsaved = ORV_TRY(newest_point(recovery / k.slot));
    if (k.path) {
      if (auto c = canonical_kept(*k.path)) {
        out.reopen.push_back(*c);
        // The item carries no slot, so its tab starts a new one and does not share the folder of
        // the text item that may follow for the same record.
        out.state.pending.push_back(RestoreItem{k.place, k.name, {}, k.path, k.mode, std::nullopt, *c, std::nullopt});
        // A point whose text the file holds now was saved after it: there is nothing to bring back.
        if (unsaved && on_disk(*c, unsaved->text)) {
          orv::log_info(kRestoreTarget, "zivu: the kept text of {} is in the file", k.path->string());
          unsaved.reset();
        }
      } else {
        orv::Error e = orv_files::fs::framed(*k.path, c.error());
        orv::log_warn(kRestoreTarget, "zivu: a kept file does not open: {}", e.text());
        // A kept file that does not resolve is reported and skipped, and the start goes on. Its
        // unsaved text, if there is some, is still brought back below.
        out.missing.push_back(fmt::format("{}: {}", k.path->string(), c.error().text()));
      }
    }
    // One record can give two items: after a crash, a file whose newest point differs from the
    // disk yields the file and, separately, the unsaved text. Keeping the slot here protects its
    // folder from pruning until the item is claimed.
    if (unsaved)
      out.state.pending.push_back(
          RestoreItem{k.place, k.name, k.slot, std::nullopt, k.mode, std::nullopt, std::nullopt, std::move(unsaved)});
  }

  // After an end that was not a crash the points are of no use, and the whole folder goes, slots
  // that no record names included.
  if (!crashed) {
    std::error_code ec;
    stdfs::remove_all(recovery, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      return orv::fail(orv::Error::from_errno(ec.value(), recovery.string()));
  }
  return out;
}

std::string format_recovery_time(std::chrono::sys_seconds at) {
  auto secs = at.time_since_epoch().count();
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  char buf[64];
  size_t n = 0;
  if (::localtime_r(&t, &local) != nullptr) n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
  // n is still 0 when localtime_r failed. tm_year counts from 1900, so 2024 is stored as 124, and
  // years outside 0 to 9999 are refused even though strftime could print them.
  if (n == 0 || local.tm_year + 1900 > 9999 || local.tm_year + 1900 < 0) {
    std::string error = fmt::format("{} seconds since 1970 is no date of the calendar", secs);
    orv::log_warn(kRestoreTarget, "zivu: a recovery time is out of range: {}", error);
    return error;
  }
  return std::string(buf, n);
}

}  // namespace orv_zivu::features
