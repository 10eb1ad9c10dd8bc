/*
 * Tests the session lock and the recovery points against real files and processes. The SessionLock
 * fixture gives each test its own folder and log capture, and the helpers make processes that
 * sleep, have ended, or run another program, so that lock contents can name live and dead numbers.
 * Later tests inject write failures, read as an unprivileged user, and kill a typing child to see
 * what the next start would find.
 */
#include "../tools/typing_pattern.hpp"
#include "helpers.hpp"

#include <orv_files/crash.hpp>
#include <orv_files/recovery.hpp>
#include <orv_files/testing.hpp>

#include <signal.h>
#include <spawn.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

using namespace files_test;
namespace crash = orv_files::crash;
using crash::SessionLockState;

// Lets a failed comparison print a word instead of a number.
const char* state_name(SessionLockState s) {
  switch (s) {
    case SessionLockState::Clean: return "Clean";
    case SessionLockState::Crashed: return "Crashed";
    case SessionLockState::Discarded: return "Discarded";
  }
  return "?";
}

// A process of this same program that waits until it is told to end.
pid_t fork_sleeper() {
  // A fork keeps running this program, which matters because a live process of another program
  // does not count as a live run.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::pause();
    ::_exit(0);
  }
  return pid;
}

// Starts a program found through PATH and gives its pid, or -1 on failure. With out_fd the caller
// gets the read end of a pipe on the child's standard output and has to close it.
pid_t spawn(std::vector<std::string> args, int* out_fd = nullptr) {
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd) {
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // The child has no use for the read end. The parent likewise closes its write end below, or
    // its reads would never reach the end of the stream.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so nonzero means failure.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (out_fd) {
    ::close(fds[1]);
    *out_fd = fds[0];
  }
  return pid;
}

// The child is waited for, because an unreaped process still holds its number and would answer a
// signal 0.
pid_t ended_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class SessionLock : public ::testing::Test {
 protected:
  // A fixed umask makes the mode checks independent of the shell that started the tests.
  void SetUp() override { ::umask(022); }
  SessionLockState read_with(std::string_view content) {
    write_text(dir / "session.lock", content);
    auto s = crash::read_session_lock(dir.path());
    EXPECT_TRUE(s) << content;
    // On an error the expectation above has already failed; the fallback only avoids reading a
    // missing value.
    return s.value_or(SessionLockState::Clean);
  }
  TempDir dir;
  LogLines log;
};

TEST_F(SessionLock, TakeWritesAPrivateLockAndReleaseRemovesIt) {
  stdfs::path state = dir / "state" / "orv-zivu";
  auto lock = crash::take_session_lock(state, 4242);
  ASSERT_TRUE(lock) << lock.error().text();
  EXPECT_EQ(*lock, state / "session.lock");
  EXPECT_EQ(read_text(*lock), "open 4242");
  // Under umask 022 a plain create would commonly give 0644 and 0755, so the private modes must be
  // asked for.
  EXPECT_EQ(mode_of(*lock), 0600);
  EXPECT_EQ(mode_of(state), 0700);
  EXPECT_EQ(mode_of(dir / "state"), 0700);
  ASSERT_TRUE(crash::release_session_lock(*lock));
  EXPECT_FALSE(stdfs::exists(*lock));
  // Releasing a lock that is already gone succeeds, and a folder without a lock then reads as
  // Clean.
  EXPECT_TRUE(crash::release_session_lock(*lock));
  EXPECT_EQ(*crash::read_session_lock(state), SessionLockState::Clean);
}

// A lock begun without waiting: its write fails at once where the file cannot be made, later
// (from `durable`) where it cannot reach the disk; a failed lock leaves no file behind.
TEST_F(SessionLock, ABegunLockIsInPlaceOnceDurable) {
  struct Case {
    std::optional<orv_files::testing::Step> step;
    int err;
    // Whether the begin call itself succeeds; with a fault and true here, the error has to come
    // from durable.
    bool begins;
  };
  const Case cases[] = {
      {std::nullopt, 0, true},
      {orv_files::testing::Step::CreateTemp, EACCES, false},
      {orv_files::testing::Step::Write, ENOSPC, false},
      {orv_files::testing::Step::Flush, EIO, true},
      {orv_files::testing::Step::Rename, EXDEV, true},
  };
  const stdfs::path state = dir / "state";
  for (const Case& c : cases) {
    const std::string what = c.step ? std::to_string(static_cast<int>(*c.step)) : "no fault";
    // Each row starts without the folder, so nothing from the row before can be counted as left
    // over.
    stdfs::remove_all(state);
    // An empty optional equals no step, so the first row gets 0 everywhere and runs without a
    // fault.
    orv_files::testing::set_fault_hook([&](orv_files::testing::Step s) { return c.step == s ? c.err : 0; });
    auto lock = crash::begin_session_lock(state, 4242);
    ASSERT_EQ(lock.has_value(), c.begins) << what;
    if (lock) {
      EXPECT_EQ(lock->path, state / "session.lock") << what;
      // The hook must stay set until this result is in, because the flush and rename faults show
      // up only here.
      orv::Result<> durable = lock->durable.get();
      ASSERT_EQ(durable.has_value(), !c.step) << what;
      if (c.step) {
        EXPECT_EQ(durable.error().os_error(), c.err) << what;
      }
    }
    orv_files::testing::clear_fault_hook();
    if (!c.step) {
      EXPECT_EQ(read_text(state / "session.lock"), "open 4242");
      EXPECT_EQ(mode_of(state / "session.lock"), 0600);
    }
    // Neither the lock nor its temporary file stays after a failure.
    std::vector<stdfs::path> left;
    // The iterator throws on a missing folder, so this also needs the folder to exist after a
    // failed begin.
    for (const auto& e : stdfs::directory_iterator(state)) left.push_back(e.path().filename());
    EXPECT_EQ(left, c.step ? std::vector<stdfs::path>{} : std::vector<stdfs::path>{"session.lock"}) << what;
  }
}

TEST_F(SessionLock, ReadingTheLock) {
  pid_t sleeper = fork_sleeper();
  ASSERT_GT(sleeper, 0);
  pid_t gone = ended_pid();
  struct Case {
    std::string content;
    SessionLockState state;
    // Tells a lock that was read and judged dead from one whose content made no sense; both give
    // Crashed, but only the second is logged.
    bool warned;
  };
  // Spaces in front, a plus sign and trailing words are accepted. 4294967295 is the largest 32-bit
  // unsigned value and is read without a warning, while 4294967296 is one too many and counts as
  // unreadable. Zero and this process's own number parse, but stand for no other live run.
  const std::vector<Case> cases = {
      {fmt::format("open {}", sleeper), SessionLockState::Clean, false},
      {fmt::format("open {}\n", sleeper), SessionLockState::Clean, false},
      {fmt::format("  open +{} and more words", sleeper), SessionLockState::Clean, false},
      {fmt::format("open {}", gone), SessionLockState::Crashed, false},
      {"open 4294967295", SessionLockState::Crashed, false},
      {"open 0", SessionLockState::Crashed, false},
      {fmt::format("open {}", ::getpid()), SessionLockState::Crashed, false},
      {"open 4294967296", SessionLockState::Crashed, true},
      {"open", SessionLockState::Crashed, true},
      {"open abc", SessionLockState::Crashed, true},
      {"open -5", SessionLockState::Crashed, true},
      {"closed 12", SessionLockState::Crashed, true},
      {"", SessionLockState::Crashed, true},
      {"discarded", SessionLockState::Discarded, false},
      {"discarded 12", SessionLockState::Discarded, false},
  };
  for (const Case& c : cases) {
    // A warning from the row before would otherwise be found again.
    log.clear();
    EXPECT_STREQ(state_name(read_with(c.content)), state_name(c.state)) << c.content;
    EXPECT_EQ(log.has("WARN  orv_files::crash] recovery: the session lock is unreadable; treated as a crash"), c.warned)
        << c.content;
  }
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

TEST_F(SessionLock, ReusedNumberOfAnotherProgramIsNoLiveRun) {
  // After a reboot the old number may belong to an unrelated program.
  pid_t other = spawn({"sleep", "30"});
  ASSERT_GT(other, 0);
  // The sleep process exists, so a check by number alone would call it alive.
  EXPECT_FALSE(crash::process_alive(other));
  EXPECT_STREQ(state_name(read_with(fmt::format("open {}", other))), "Crashed");
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  // For kill, -1 means every process it may signal, so it must not pass as a live number.
  EXPECT_FALSE(crash::process_alive(-1));
}

TEST_F(SessionLock, AnotherUsersProcessCountsAsAlive) {
  // Process 1 belongs to root: to an unprivileged reader the signal is not permitted and its
  // program cannot be read, so it stays alive.
  if (!running_as_root() && ::kill(1, 0) == 0) GTEST_SKIP() << "process 1 is this user's";
  write_text(dir / "session.lock", "open 1");
  // The callback reports a problem as text, and the empty string means that all checks passed.
  EXPECT_EQ(as_unprivileged([&]() -> std::string {
              if (!crash::process_alive(1)) return "process 1 counted as gone";
              auto s = crash::read_session_lock(dir.path());
              if (!s) return s.error().text();
              return *s == SessionLockState::Clean ? "" : "not clean";
            }),
            "");
}

TEST_F(SessionLock, UnreadableLockIsAnError) {
  // The byte FF never occurs in UTF-8. Such a lock gives an error, unlike readable but senseless
  // text, which counts as a crash.
  write_text(dir / "session.lock", "open \xFF");
  auto bad = crash::read_session_lock(dir.path());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), orv::ErrorKind::InvalidData);
  stdfs::create_directory(dir / "d");
  // A folder in the lock's place must not be mistaken for a missing lock, which would read as
  // Clean.
  stdfs::create_directory(dir / "d" / "session.lock");
  EXPECT_FALSE(crash::read_session_lock(dir / "d"));
}

// A child takes the lock and "types", writing a recovery point after each step, and is killed.
// The next start reads the lock as a crash and finds the newest text whole.
TEST_F(SessionLock, CrashWhileTypingLeavesTheNewestTextIntact) {
  stdfs::path state = dir / "state", rec = dir / "recovery" / "doc-0";
  // The rounds wait for steps 10, 17, 24 and 31 and then 0, 300, 600 and 900 microseconds more, so
  // that the kill lands at different moments of a write.
  for (int round = 0; round < 4; ++round) {
    int out = -1;
    pid_t child = spawn({ORV_FILES_TYPING_CHILD, state.string(), rec.string()}, &out);
    ASSERT_GT(child, 0);
    // Let it type a while, then kill it in the middle of whatever it is doing.
    std::string seen;
    size_t reported = 0;
    char buf[256];
    while (reported < static_cast<size_t>(10 + 7 * round)) {
      ssize_t n = ::read(out, buf, sizeof buf);
      ASSERT_GT(n, 0) << "the child stopped early";
      seen.append(buf, static_cast<size_t>(n));
      // A read may end in the middle of a number, so only the last complete line counts. With
      // "11", "12" and a lone "1" after the last newline, the text from the second line on is
      // parsed, and stoul stops at its newline with 12.
      size_t nl = seen.rfind('\n');
      if (nl == std::string::npos) continue;
      size_t start = seen.rfind('\n', nl - 1);
      reported = std::stoul(seen.substr(start == std::string::npos ? 0 : start + 1, nl));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
    ::kill(child, SIGKILL);
    // What it printed before the kill tells the last point it knew to be on disk.
    for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
    ::close(out);
    ::waitpid(child, nullptr, 0);
    // The output left in the pipe may hold later steps than the loop saw, so the number is taken
    // again.
    if (size_t nl = seen.rfind('\n'); nl != std::string::npos) {
      size_t start = seen.rfind('\n', nl - 1);
      reported = std::stoul(seen.substr(start == std::string::npos ? 0 : start + 1, nl));
    }

    // The child has been reaped, so the number in its lock no longer names a live process.
    ASSERT_STREQ(state_name(*crash::read_session_lock(state)), "Crashed");
    orv_files::recovery::RecoveryStore listing{rec};
    auto points = listing.points();
    ASSERT_TRUE(points) << points.error().text();
    ASSERT_FALSE(points->empty());
    std::string newest = read_text((*points)[0].path);
    size_t step = typing_pattern::step_of(newest);
    EXPECT_GE(step, reported) << "round " << round;
    // The child may die after writing a point and before printing it. If it reported 17, the
    // newest point may hold step 17 or 18, but nothing older.
    EXPECT_LE(step, reported + 1) << "round " << round;
    EXPECT_EQ(mode_of((*points)[0].path), 0600);
    EXPECT_EQ(mode_of(rec / "points"), 0700);
    // Only the recovery points go. The killed child's lock stays, so the next round's child starts
    // over an abandoned lock.
    stdfs::remove_all(rec);
  }
}

}  // namespace
