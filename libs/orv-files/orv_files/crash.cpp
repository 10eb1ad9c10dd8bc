/*
 * Keeps a small text file that names the running process, and judges from it how the previous
 * session ended. A session takes the lock either in one blocking step or staged, with the final
 * step on another thread and its outcome in a shared future. Reading splits the text into words
 * and, for an "open" lock, asks whether that process still runs this same executable. Reading has
 * to come before taking, since taking puts this session's number in place of the earlier text.
 */
#include <orv_files/crash.hpp>

#include <orv_files/fs.hpp>
#include <orv_files/save.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <system_error>

namespace orv_files::crash {
namespace {

// The editor's state folder is private to the user.
constexpr mode_t kCrashPrivateFolder = 0700;

// readlink(2) of /proc/<pid>/exe, or the errno of the failure. A running program whose file was
// replaced reads with " (deleted)" appended; that is still the same program.
std::pair<std::string, int> exe_of(const std::string& proc_entry) {
  // readlink does not end its result with NUL, so the string is built from the returned length.
  char buf[PATH_MAX];
  ssize_t n = ::readlink(proc_entry.c_str(), buf, sizeof buf);
  if (n < 0) return {{}, errno};
  std::string out(buf, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (out.size() > kDeleted.size() && out.ends_with(kDeleted)) out.resize(out.size() - kDeleted.size());
  return {out, 0};
}

// One leading "+" is accepted, then one to ten digits. Ten digits cannot overflow the 64-bit sum,
// so the range is checked once at the end: 4294967295 passes and 4294967296 does not.
std::optional<std::uint32_t> parse_pid(std::string_view word) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty() || word.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

orv::Result<stdfs::path> take_session_lock(const stdfs::path& folder, std::int32_t pid) {
  ORV_TRY(fs::create_folders(folder, kCrashPrivateFolder));
  stdfs::path lock = folder / "session.lock";
  std::string text = fmt::format("open {}", pid);
  ORV_TRY(save::write_small_file(lock, orv::as_bytes(text)));
  return lock;
}

orv::Result<PendingLock> begin_session_lock(const stdfs::path& folder, std::int32_t pid) {
  ORV_TRY(fs::create_folders(folder, kCrashPrivateFolder));
  stdfs::path lock = folder / "session.lock";
  std::string text = fmt::format("open {}", pid);
  // A failure up to here is returned to the caller directly; a later one shows only in `durable`.
  save::StagedFile staged = ORV_TRY(save::stage_small_file(lock, orv::as_bytes(text)));
  std::shared_future<orv::Result<>> durable;
  try {
    // The thread works on its own copy of `staged`, which leaves the original for the fallback
    // below. The future comes from std::async, so dropping its last copy waits for the thread to
    // finish.
    durable = std::async(std::launch::async, [staged] { return save::put_in_place(staged); }).share();
  } catch (const std::system_error&) {
    // No thread to spare: the lock is put in place here, as the plain take does.
    std::promise<orv::Result<>> now;
    // The promise is already fulfilled, so callers wait on `durable` in the same way in both
    // cases.
    now.set_value(save::put_in_place(staged));
    durable = now.get_future().share();
  }
  return PendingLock{std::move(lock), std::move(durable)};
}

orv::Result<SessionLockState> read_session_lock(const stdfs::path& folder) {
  stdfs::path lock = folder / "session.lock";
  auto text = fs::read_file(lock);
  if (!text) {
    // No lock file, or no folder at all, means that no session was left open.
    if (text.error().os_error() == ENOENT) return SessionLockState::Clean;
    return orv::fail(orv::Error(text.error().kind(), fmt::format("{}: {}", lock.string(), text.error().text())));
  }
  if (!orv::is_valid_utf8(*text))
    return orv::fail(orv::ErrorKind::InvalidData, "{}: stream did not contain valid UTF-8", lock.string());

  std::string_view rest = *text;
  std::string_view words[2];
  // Takes the first two words and ignores the rest. "open 123" gives "open" and "123"; a lone
  // "open" leaves the second word empty, which parse_pid refuses, so it ends as a crash below.
  for (auto& word : words) {
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !is_space(rest[end])) ++end;
    word = rest.substr(0, end);
    rest.remove_prefix(end);
  }
  if (words[0] == "discarded") return SessionLockState::Discarded;
  if (words[0] == "open") {
    if (auto pid = parse_pid(words[1])) {
      // A number beyond the signed pid range names no process.
      bool alive = *pid <= INT32_MAX && process_alive(static_cast<std::int32_t>(*pid));
      // A live process is another session still at work, not a crashed one.
      return alive ? SessionLockState::Clean : SessionLockState::Crashed;
    }
  }
  orv::log_warn(kLogTarget, "recovery: the session lock is unreadable; treated as a crash");
  return SessionLockState::Crashed;
}

bool process_alive(std::int32_t pid) {
  // kill takes zero and negative numbers as process groups, so they must not reach it. Our own
  // number in a lock counts as not alive: after a reboot this process may have been given the
  // number of the one that crashed.
  if (pid <= 0 || pid == ::getpid()) return false;
  // Signal 0 delivers nothing and only checks that the process exists. EPERM means it exists but
  // may not be signalled.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  auto [mine, my_err] = exe_of("/proc/self/exe");
  if (my_err != 0) return true;  // without /proc the signal's answer stands
  auto [theirs, err] = exe_of(fmt::format("/proc/{}/exe", pid));
  if (err == EACCES || err == EPERM) return true;  // another user's process: it exists
  if (err != 0) return false;                       // a zombie or a kernel thread
  return theirs == mine;
}

// A lock that is already gone counts as released, so a second call succeeds.
orv::Result<> release_session_lock(const stdfs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return orv::fail_errno(errno, path.string());
  return {};
}

}  // namespace orv_files::crash
