// Keeping the session while the editor runs: session.json rewritten when the tabs' records change,
// a recovery point of every tab with unsaved work whose text moved since its last point, slot
// folders no tab uses removed, a closed tab's points removed, and the end of the run, which
// leaves the lock and the points only when unsaved work would otherwise be lost. The window
// copies its tabs into `KeepingTab`s and runs the point writes on its background executor.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <orv/result.hpp>
#include <orv_zivu/features/notice_request.hpp>
#include <orv_zivu/features/session.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv_zivu::features {

inline constexpr std::string_view kKeepTarget = "orv_zivu::restore";

// One open tab as the keeping sees it, in tab-strip order.
struct KeepingTab {
  SessionTabId id = 0;
  std::optional<std::filesystem::path> path;
  std::string name;
  KeptMode mode = KeptMode::Visual;
  Place place;
  std::string slot;  // named here at the tab's first keeping; the window stores it back
  bool unsaved = false;
  std::string text;  // copied under the tab's text lock
};

// The point bookkeeping of one tab.
struct PointState {
  bool in_flight = false;
  std::optional<std::string> last_kept;  // fingerprint of the text of the last point
  std::optional<std::chrono::system_clock::time_point> last_kept_at;
  std::optional<orv::ErrorKind> last_failure;  // of the point failure last shown
  bool saved_meanwhile = false;  // the text was saved while a point was written: the point goes
};

// A point write to run on the background executor.
struct PointJob {
  SessionTabId tab = 0;
  std::filesystem::path slot_folder;
  std::string text;
  std::string fingerprint;
};

struct RecoveryLimitsRead {
  std::uint64_t keep = 20;
  std::uint64_t megabytes = 64;
};

// Writes one plain point of the job's text at `when` under the limits read for this write.
orv::Result<> write_point(const PointJob& job, const orv::Result<RecoveryLimitsRead>& limits,
                          std::chrono::system_clock::time_point when);

// Removes every entry of the recovery folder that is not a slot in use; a missing folder is
// fine, and the first entry that cannot be removed as a folder stops the walk.
orv::Result<> prune_recovery_slots(const std::filesystem::path& recovery, const std::vector<std::string>& in_use);

// "{milliseconds since 1970}-{tab id}", 0 milliseconds before 1970.
std::string slot_name(std::chrono::system_clock::time_point now, SessionTabId tab);

class SessionKeeper {
 public:
  explicit SessionKeeper(RestoreState state) : restore_(std::move(state)) {}

  RestoreState& restore() { return restore_; }
  const RestoreState& restore() const { return restore_; }
  PointState& point_state(SessionTabId tab) { return points_[tab]; }

  // The records of the tabs (slots named where empty), the point writes to start, the removal
  // of unused slots, and the write of session.json unless writes are held. Notices come back
  // in `notices`.
  std::vector<PointJob> keep(std::vector<KeepingTab>& tabs, bool hold, std::chrono::system_clock::time_point now,
                             std::vector<NoticeRequest>& notices);

  // Writes the file when its bytes differ from the last write; a failure of a kind not shown
  // since the last success gives a notice.
  std::optional<NoticeRequest> write_session(const Saved& saved);

  // The outcome of a point write. `name` is the tab's display name, none when the tab closed
  // meanwhile (its slot folder then goes); `never` is the text for a tab that has no point yet.
  std::optional<NoticeRequest> point_done(const orv::Result<>& outcome, const std::string& fingerprint,
                                          SessionTabId tab, const std::filesystem::path& slot_folder,
                                          const std::optional<std::string>& name, std::string_view never,
                                          std::chrono::system_clock::time_point now);

  // After the lifecycle closed a tab: its slot folder goes and its bookkeeping with it.
  void tab_closed(SessionTabId tab, const std::string& slot);
  // A tab whose text is on disk again: its points go, so that no later start offers text that
  // was saved (a point still being written goes once it is written).
  void tab_saved(SessionTabId tab, const std::string& slot);
  // While a quit or a window close walks the tabs: the list written when it began follows the
  // closed tab (a path renames its records, no path drops them) and is written again.
  std::optional<NoticeRequest> keep_closed_tab(const std::string& slot,
                                               const std::optional<std::filesystem::path>& path,
                                               const std::string& name);

  // Removes the lock and then the recovery folder; the next start reads a clean end.
  void close_cleanly();
  // At quit and at the release of the window: a clean end when every tab is clean, else the lock
  // and the points stay for the next start.
  void end_run(bool all_clean);

 private:
  RestoreState restore_;
  std::unordered_map<SessionTabId, PointState> points_;
};

}  // namespace orv_zivu::features
