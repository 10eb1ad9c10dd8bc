// The session of tabs across runs: the start-up read of the last session (lock state, kept tabs,
// the newest recovery point of each after a crash) into the pending restore items, and the claim
// of an item by its tab. Runs on the window's foreground thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <orv/result.hpp>
#include <orv_zivu/features/session_file.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_zivu::features {

inline constexpr std::string_view kRestoreTarget = "orv_zivu::restore";

// The text of a recovery point and the time it was written.
struct Unsaved {
  std::string text;
  std::chrono::system_clock::time_point at;
  bool operator==(const Unsaved&) const = default;
};

// One thing to bring back: a kept file (with `canonical`) or kept unsaved text (with `unsaved`).
struct RestoreItem {
  std::optional<Place> place;
  std::string name;
  std::string slot;  // empty for a file item, so that its tab starts a fresh slot
  std::optional<std::filesystem::path> path;
  KeptMode mode = KeptMode::Visual;
  std::optional<SessionTabId> tab;  // the tab opened for a text item
  std::optional<std::filesystem::path> canonical;
  std::optional<Unsaved> unsaved;
};

// The desk's record of the session for its whole life.
struct RestoreState {
  std::filesystem::path folder;  // holds session.json, session.lock and recovery
  std::vector<RestoreItem> pending;
  std::vector<Kept> kept;  // the list last written
  std::optional<std::filesystem::path> lock;
  // The lock's write, when it is still being put in place.
  std::shared_future<orv::Result<>> lock_durable;
  std::optional<std::string> last_written;
  std::optional<orv::ErrorKind> last_failure;  // of the session write last shown

  // Removes and gives the first item of that file (by canonical path) or, without a path, the
  // first text item opened for that tab.
  std::optional<RestoreItem> take_pending(const std::optional<std::filesystem::path>& canonical, SessionTabId tab);

  std::filesystem::path recovery_folder() const { return folder / "recovery"; }

  // Waits until the lock is on disk: recovery data written before would not be found after a
  // crash. A failure is the one taking the lock had.
  orv::Result<> lock_written() const;
};

struct LoadedSession {
  RestoreState state;
  std::vector<std::filesystem::path> reopen;  // canonical paths of the file items, in order
  std::vector<std::string> missing;           // "{path}: {error}" of kept files that did not resolve
};

// The start-up read: the lock state, this run's lock under `pid` (put in place on a thread; see
// `RestoreState::lock_written`), the kept tabs and, after a crash, the newest point of every kept
// slot. Any failure ends the start.
orv::Result<LoadedSession> load_session(const std::filesystem::path& folder, std::int32_t pid);

// "%Y-%m-%d %H:%M" in local time; a time no calendar holds gives the error's text.
std::string format_recovery_time(std::chrono::sys_seconds at);

}  // namespace orv_zivu::features
