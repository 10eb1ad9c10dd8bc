// The session lock, "session.lock": written at start with "open {pid}", removed at a clean end,
// so the next start tells a crash (the lock names a process that is gone) from a clean end.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <future>
#include <string_view>

namespace orv_files::crash {

namespace stdfs = std::filesystem;

inline constexpr std::string_view kLogTarget = "orv_files::crash";

enum class SessionLockState { Clean, Crashed, Discarded };

orv::Result<stdfs::path> take_session_lock(const stdfs::path& folder, std::int32_t pid);

// The same lock without waiting for the disk: its text is written now, and it is flushed and put
// in place on a thread of its own. `durable` gives that outcome; nothing that relies on the lock
// may be written before it holds.
struct PendingLock {
  stdfs::path path;
  std::shared_future<orv::Result<>> durable;
};
orv::Result<PendingLock> begin_session_lock(const stdfs::path& folder, std::int32_t pid);
orv::Result<SessionLockState> read_session_lock(const stdfs::path& folder);
// Whether the process still runs this program. A number reused by another program after a
// reboot does not count, or the next start would take a crash for a clean end.
bool process_alive(std::int32_t pid);
orv::Result<> release_session_lock(const stdfs::path& path);

}  // namespace orv_files::crash
