/*
 * Keeps a running session recoverable. Each keeping turns the open tabs into records for
 * session.json, hands back jobs for changed unsaved text and prunes slot folders that nothing
 * names. A job is run by the caller through write_point, and its outcome must come back through
 * point_done, which clears the in-flight mark; until then that tab gets no further job. Nothing is
 * kept before the session lock is on disk. PointState ties keeping, saving and closing together,
 * and RestoreState holds the lock, the last written bytes and the items still to be restored.
 */
#include <dirent.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <orv/bytes.hpp>
#include <orv/log.hpp>
#include <orv/utf8.hpp>
#include <orv_files/crash.hpp>
#include <orv_files/recovery.hpp>
#include <orv_files/save.hpp>
#include <orv_zivu/features/recovery_points.hpp>
#include <orv_zivu/fingerprint.hpp>
#include <system_error>
#include <utility>

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;

constexpr std::uint64_t kMebibyte = 1'048'576;

// Removes a folder with everything in it; a folder that is not there counts as removed.
orv::Result<> remove_folder(const stdfs::path& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
  // The error code form keeps filesystem errors from being thrown, so a caller can log the failure
  // and go on.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return orv::fail(orv::Error::from_errno(ec.value(), path.string()));
  return {};
}

// One entry of the recovery folder that no tab uses: a link goes as a link, a folder with what
// it holds, and anything else cannot be removed as a folder.
orv::Result<> remove_unused_entry(const stdfs::path& path) {
  struct stat st {};
  // lstat looks at the entry itself, so a link to a folder is seen as a link and what it points to
  // is left alone.
  if (::lstat(path.c_str(), &st) != 0) {
    // The entry may vanish between the listing and this look, and that already is the wanted end.
    if (errno == ENOENT) return {};
    return orv::fail_errno(errno, path.string());
  }
  if (S_ISLNK(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return orv::fail_errno(errno, path.string());
    return {};
  }
  if (!S_ISDIR(st.st_mode)) return orv::fail_errno(ENOTDIR, path.string());
  return remove_folder(path);
}

// The points of a tab whose text was saved.
void drop_points(const stdfs::path& slot_folder) {
  if (auto removed = remove_folder(slot_folder); !removed)
    orv::log_error(kKeepTarget, "zivu: a saved tab's points stay: {}", removed.error().text());
}

NoticeRequest session_failed(const orv::Error& e) {
  return NoticeRequest{NoticeKind::Error, "zivu.session.failed", {{"error", e.text()}}};
}

}  // namespace

orv::Result<> write_point(const PointJob& job, const orv::Result<RecoveryLimitsRead>& limits,
                          std::chrono::system_clock::time_point when) {
  // Limits that did not read fail the write instead of falling back to the defaults, and
  // point_done then reports it like any other failed point.
  if (!limits) return orv::fail(limits.error());
  orv_files::recovery::RecoveryStore store;
  store.folder = job.slot_folder;
  store.keep = limits->keep;
  // The product is checked by division before it is formed, because an unsigned overflow would
  // wrap to a small cap. 64 megabytes give 67,108,864 bytes; anything above 17,592,186,044,415
  // megabytes gets the largest value.
  store.cap = limits->megabytes > std::numeric_limits<std::uint64_t>::max() / kMebibyte
                  ? std::numeric_limits<std::uint64_t>::max()
                  : limits->megabytes * kMebibyte;
  // 604,800 seconds are seven days.
  store.max_age = std::chrono::seconds(604'800);
  auto written = orv_files::recovery::write_recovery_point(store, orv::as_bytes(job.text), std::nullopt, when);
  if (!written) return orv::fail(written.error());
  return {};
}

orv::Result<> prune_recovery_slots(const stdfs::path& recovery, const std::vector<std::string>& in_use) {
  // The owning pointer closes the folder on every return below, the early one inside ORV_TRY
  // included.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(recovery.c_str()), ::closedir);
  if (!dir) {
    if (errno == ENOENT) return {};
    return orv::fail_errno(errno, recovery.string());
  }
  while (true) {
    // readdir gives null both at the end and on an error. Only errno tells them apart, so it has
    // to be zero before each call.
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return orv::fail_errno(errno, recovery.string());
      return {};
    }
    std::string raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    // The slots in use are compared as valid UTF-8, so a name with broken bytes is repaired for
    // the comparison, while the removal below still uses the raw bytes that name the entry on
    // disk.
    std::string name = orv::is_valid_utf8(raw) ? raw : orv::lossy_utf8(raw);
    if (std::find(in_use.begin(), in_use.end(), name) != in_use.end()) continue;
    ORV_TRY(remove_unused_entry(recovery / raw));
  }
}

std::string slot_name(std::chrono::system_clock::time_point now, SessionTabId tab) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Tab 3 first kept at 1,700,000,000,000 ms gets "1700000000000-3". The tab id keeps tabs apart
  // that are named in the same keeping, since they share one time.
  return fmt::format("{}-{}", ms < 0 ? 0 : ms, tab);
}

std::vector<PointJob> SessionKeeper::keep(std::vector<KeepingTab>& tabs, bool hold,
                                          std::chrono::system_clock::time_point now,
                                          std::vector<NoticeRequest>& notices) {
  // Points written before the lock is on disk would be lost to a crash; without the lock, none.
  if (!restore_.lock_written()) return {};
  // Every tab gets a record, in the order given, but only an unsaved one whose text changed gets a
  // job.
  std::vector<Kept> records;
  std::vector<PointJob> jobs;
  const stdfs::path recovery = restore_.recovery_folder();
  for (KeepingTab& tab : tabs) {
    // The name is written into the caller's tab and has to come back at the next keeping. A slot
    // left empty again would get a new name, and the folder with the earlier points would be
    // pruned as unused.
    if (tab.slot.empty()) tab.slot = slot_name(now, tab.id);
    records.push_back(Kept{tab.path, tab.name, tab.mode, tab.place, tab.slot});
    if (!tab.unsaved) continue;
    std::string fingerprint = text_fingerprint(tab.text);
    PointState& state = points_[tab.id];
    // One write per tab at a time. Text that changes during a write is picked up by a later
    // keeping, because its fingerprint then differs from last_kept.
    if (state.in_flight || state.last_kept == fingerprint) continue;
    state.in_flight = true;
    // The text is moved out, so the caller's tab no longer holds it after this call.
    jobs.push_back(PointJob{tab.id, recovery / tab.slot, std::move(tab.text), std::move(fingerprint)});
  }

  std::vector<std::string> in_use;
  for (const Kept& k : records) in_use.push_back(k.slot);
  // Unsaved text from the last session that no tab has claimed yet still lives in its old slot.
  // Without these names the pruning would delete it before it is restored.
  for (const RestoreItem& item : restore_.pending)
    if (!item.slot.empty()) in_use.push_back(item.slot);
  if (auto pruned = prune_recovery_slots(recovery, in_use); !pruned)
    orv::log_error(kKeepTarget, "zivu: old recovery points stay: {}", pruned.error().text());

  // While writes are held the points go on, but session.json and the kept list stay as they were,
  // so keep_closed_tab can go on editing that list.
  if (hold) return jobs;
  restore_.kept = records;
  if (auto notice = write_session(Saved{std::move(records)})) notices.push_back(std::move(*notice));
  return jobs;
}

std::optional<NoticeRequest> SessionKeeper::write_session(const Saved& saved) {
  if (!restore_.lock_written()) return std::nullopt;
  std::string bytes = session_json(saved);
  // Equal bytes skip the disk. After a failed write last_written is unchanged, so the next call
  // with the same records tries again.
  if (restore_.last_written == bytes) return std::nullopt;
  auto written = orv_files::save::write_file_atomically(restore_.folder / "session.json", orv::as_bytes(bytes), 0);
  if (written) {
    restore_.last_written = std::move(bytes);
    restore_.last_failure.reset();
    return std::nullopt;
  }
  orv::log_error(kKeepTarget, "zivu: the session did not save: {}", written.error().text());
  // Every failure is logged, but one of the same kind as the last shown gives no second notice
  // until a write succeeds.
  if (restore_.last_failure == written.error().kind()) return std::nullopt;
  restore_.last_failure = written.error().kind();
  return session_failed(written.error());
}

std::optional<NoticeRequest> SessionKeeper::point_done(const orv::Result<>& outcome, const std::string& fingerprint,
                                                       SessionTabId tab, const stdfs::path& slot_folder,
                                                       const std::optional<std::string>& name, std::string_view never,
                                                       std::chrono::system_clock::time_point now) {
  // The tab closed while its point was being written. tab_closed left the bookkeeping in place for
  // this moment, and the write may have made the folder again, so both go now.
  if (!name) {
    points_.erase(tab);
    if (auto removed = remove_folder(slot_folder); !removed)
      orv::log_error(kKeepTarget, "zivu: a closed tab's point stays: {}", removed.error().text());
    return std::nullopt;
  }
  PointState& state = points_[tab];
  state.in_flight = false;
  // The flag is read and cleared in one step, so it applies to this write only. The outcome does
  // not matter here, since even a failed point was for text that is now on disk.
  if (std::exchange(state.saved_meanwhile, false)) {
    // What it wrote is saved already; newer unsaved text gets a point at the next keeping.
    state.last_kept.reset();
    drop_points(slot_folder);
    return std::nullopt;
  }
  if (outcome) {
    // Set only on success: after a failure the fingerprint still differs, so the next keeping
    // starts another write for the same text.
    state.last_kept = fingerprint;
    state.last_kept_at = now;
    state.last_failure.reset();
    return std::nullopt;
  }
  orv::log_error(kKeepTarget, "zivu: a recovery point for tab {} failed: {}", tab, outcome.error().text());
  // A repeated failure of the same kind is logged but not shown again; a successful point resets
  // this.
  if (state.last_failure == outcome.error().kind()) return std::nullopt;
  state.last_failure = outcome.error().kind();
  std::string at = state.last_kept_at
                       ? format_recovery_time(std::chrono::floor<std::chrono::seconds>(*state.last_kept_at))
                       : std::string(never);
  return NoticeRequest{NoticeKind::Error,
                       "zivu.recovery.failed",
                       {{"name", *name}, {"error", outcome.error().text()}, {"at", std::move(at)}}};
}

void SessionKeeper::tab_closed(SessionTabId tab, const std::string& slot) {
  // A point still in flight for the tab removes the folder again when it ends.
  if (auto it = points_.find(tab); it != points_.end() && !it->second.in_flight) points_.erase(it);
  // Only a slot that is one plain name is joined to the recovery folder, which keeps the removal
  // inside it.
  if (!plain_component(slot)) return;
  if (auto removed = remove_folder(restore_.recovery_folder() / slot); !removed)
    orv::log_error(kKeepTarget, "zivu: a closed tab's points stay: {}", removed.error().text());
}

void SessionKeeper::tab_saved(SessionTabId tab, const std::string& slot) {
  PointState& state = points_[tab];
  if (state.in_flight) {
    // Removing the folder now would race with the write, which could put the point back.
    // point_done does it once the write has ended.
    state.saved_meanwhile = true;
    return;
  }
  // The points are going, so the same text must count as not kept. If it becomes unsaved again, it
  // gets a new point.
  state.last_kept.reset();
  if (!plain_component(slot)) return;
  drop_points(restore_.recovery_folder() / slot);
}

std::optional<NoticeRequest> SessionKeeper::keep_closed_tab(const std::string& slot,
                                                            const std::optional<stdfs::path>& path,
                                                            const std::string& name) {
  if (!slot.empty()) {
    if (path) {
      for (Kept& k : restore_.kept)
        if (k.slot == slot) {
          k.path = path;
          k.name = name;
        }
    } else {
      // A closed tab without a path has nothing to reopen, so its record leaves the list.
      std::erase_if(restore_.kept, [&](const Kept& k) { return k.slot == slot; });
    }
  }
  return write_session(Saved{restore_.kept});
}

void SessionKeeper::close_cleanly() {
  // Taking the lock out of the state makes a second call do nothing.
  std::optional<stdfs::path> lock = std::exchange(restore_.lock, std::nullopt);
  if (!lock) return;
  // A lock still being put in place would land after its removal.
  (void)restore_.lock_written();
  auto done = orv_files::crash::release_session_lock(*lock);
  // The folder goes only once the lock is released. If the release fails, the points stay beside
  // the lock; if the run dies between the two steps, the next start finds a clean end and removes
  // the folder itself.
  if (done) done = remove_folder(restore_.recovery_folder());
  if (!done) orv::log_error(kKeepTarget, "zivu: the session did not close cleanly: {}", done.error().text());
}

void SessionKeeper::end_run(bool all_clean) {
  if (all_clean) return close_cleanly();
  if (!restore_.lock) return;
  // The next start must find it.
  (void)restore_.lock_written();
  // Only the path in memory is dropped, not the lock on disk, so a later close_cleanly or end_run
  // returns early and leaves the points alone.
  restore_.lock.reset();
  orv::log_warn(kKeepTarget, "zivu: the session ends unasked; its points stay");
}

}  // namespace orv_zivu::features
