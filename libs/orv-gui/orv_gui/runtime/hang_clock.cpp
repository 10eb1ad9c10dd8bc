/*
 * Measures real time less the time the process's threads spent waiting for a CPU, so that a busy
 * machine does not pass for a hang. The constructor records each thread's wait so far; elapsed()
 * reads the waits again and takes off their growth.
 */
#include <orv_gui/runtime/hang_clock.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace orv_gui {

std::map<pid_t, long long> thread_cpu_waits() {
  std::map<pid_t, long long> waits;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return waits;
  while (const dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    // "<ns on a CPU> <ns waiting for one> <time slices>"
    const std::string path = std::string("/proc/self/task/") + e->d_name + "/schedstat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // the thread ended meanwhile
    char buf[96];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) continue;
    buf[n] = '\0';
    char* end = nullptr;
    (void)std::strtoll(buf, &end, 10);
    // Parsing resumes at end, just past the first number, so this stores the second.
    waits[static_cast<pid_t>(std::atoi(e->d_name))] = std::strtoll(end, nullptr, 10);
  }
  ::closedir(tasks);
  return waits;
}

HangClock::HangClock() : start_(std::chrono::steady_clock::now()), at_start_(thread_cpu_waits()), last_(at_start_) {}

std::chrono::steady_clock::duration HangClock::elapsed() const {
  const auto real = std::chrono::steady_clock::now() - start_;
  // Keeps the highest wait seen per thread, so a thread that has ended still counts with its last
  // reading.
  for (const auto& [tid, ns] : thread_cpu_waits()) last_[tid] = std::max(last_[tid], ns);
  // With 10 s real, 3 s waited gives 7 s; 12 s summed over several threads gives 0.
  long long waited = 0;
  for (const auto& [tid, ns] : last_) {
    auto before = at_start_.find(tid);
    waited += ns - (before == at_start_.end() ? 0 : before->second);
  }
  // Threads wait at once: no more than the real time is taken off.
  return real - std::clamp<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(waited), {}, real);
}

}  // namespace orv_gui
