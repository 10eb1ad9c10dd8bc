// Waits for the tests with bounds meant only for hangs, counted in hang time (real time less what
// the processes waited for a CPU: orv/testing/hang_clock.hpp): polling for something a test
// can observe, and running or waiting for a child program, which is killed past its bound. A
// loaded 2-core machine starves a live program for minutes without it reaching them.
#pragma once

#include <orv/error.hpp>
#include <orv/process.hpp>
#include <orv/result.hpp>
#include <orv/testing/hang_clock.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

namespace orv::testing {

// Polls `ready` every 20 ms until it holds or `bound` of hang time passed, counted over this
// process and the programs it started; the last look is taken after the bound.
template <typename F>
bool poll_within(std::chrono::steady_clock::duration bound, F ready) {
  const HangClock hang;
  while (!hang.past(bound)) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ready();
}

// Waits on `cv` until `ready` holds or `bound` of hang time passed, as poll_within() does;
// `lock` holds the mutex that guards what `ready` reads and is held whenever `ready` runs.
template <typename F>
bool wait_within(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::duration bound,
                 F ready) {
  const HangClock hang;
  while (!hang.past(bound)) {
    if (ready()) return true;
    // Woken now and then without a notice, so that the clock is read while nothing comes.
    cv.wait_for(lock, std::chrono::milliseconds(100));
  }
  return ready();
}

// Waits for `child` to end, reading its piped output, and kills it once it has run `bound` of hang
// time (its own threads' and its children's waits for a CPU left out): the error is then "timed out".
inline orv::Result<orv::Output> finish_within(orv::Child& child, std::chrono::steady_clock::duration bound) {
  // A process descriptor names this child even once it is reaped, so no other process is killed.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0));
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  std::atomic<bool> killed{false};
  std::thread watch([&, pid = child.pid()] {
    const HangClock hang(pid);
    std::unique_lock lock(m);
    while (!cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return ended; })) {
      if (!hang.past(bound)) continue;
      killed = true;
      if (pidfd >= 0) (void)::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
      else (void)::kill(pid, SIGKILL);
      return;
    }
  });
  auto out = child.wait_with_output();
  {
    std::lock_guard lock(m);
    ended = true;
  }
  cv.notify_all();
  watch.join();
  if (pidfd >= 0) ::close(pidfd);
  if (killed)
    return orv::fail(orv::ErrorKind::TimedOut, "process {} timed out after {} s of hang time", child.pid(),
                     std::chrono::duration_cast<std::chrono::seconds>(bound).count());
  return out;
}

// Runs `command` to its end with its output and error piped, bounded as finish_within() bounds it.
inline orv::Result<orv::Output> run_within(orv::Command command, std::chrono::steady_clock::duration bound) {
  auto child = command.stdout_to(orv::Stdio::Pipe).stderr_to(orv::Stdio::Pipe).spawn();
  if (!child) return orv::Unexpected(child.error());
  return finish_within(*child, bound);
}

}  // namespace orv::testing
