#include <orv/testing/hang_clock.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace orv::testing {

namespace {

// A small /proc file's text, empty when it cannot be read (its thread or process ended).
std::string proc_text(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[512];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace

std::map<pid_t, long long> thread_cpu_waits(pid_t root) {
  std::map<pid_t, long long> waits;
  // Iterative over the process tree; `seen` keeps a reused id from walking a loop.
  std::vector<pid_t> todo{root > 0 ? root : ::getpid()};
  std::set<pid_t> seen;
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    if (!seen.insert(pid).second) continue;
    const std::string task_dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = ::opendir(task_dir.c_str());
    if (!tasks) continue;  // the process ended meanwhile
    while (const dirent* e = ::readdir(tasks)) {
      if (e->d_name[0] == '.') continue;
      const std::string dir = task_dir + "/" + e->d_name;
      // "<ns on a CPU> <ns waiting for one> <time slices>"
      const std::string stat = proc_text(dir + "/schedstat");
      if (stat.empty()) continue;  // the thread ended meanwhile
      char* end = nullptr;
      (void)std::strtoll(stat.c_str(), &end, 10);
      waits[static_cast<pid_t>(std::atoi(e->d_name))] = std::strtoll(end, nullptr, 10);
      const std::string children = proc_text(dir + "/children");
      const char* p = children.c_str();
      for (char* next = nullptr;; p = next) {
        const long child = std::strtol(p, &next, 10);
        if (next == p) break;
        if (child > 0) todo.push_back(static_cast<pid_t>(child));
      }
    }
    ::closedir(tasks);
  }
  return waits;
}

HangClock::HangClock() : HangClock(::getpid()) {}

HangClock::HangClock(pid_t root)
    : root_(root), start_(std::chrono::steady_clock::now()), sampled_(start_), at_start_(thread_cpu_waits(root)), last_(at_start_) {}

void HangClock::sample(std::chrono::steady_clock::time_point now) const {
  sampled_ = now;
  for (const auto& [tid, ns] : thread_cpu_waits(root_)) last_[tid] = std::max(last_[tid], ns);
}

std::chrono::steady_clock::duration HangClock::elapsed() const {
  const auto real = std::chrono::steady_clock::now() - start_;
  sample(start_ + real);
  long long waited = 0;
  for (const auto& [tid, ns] : last_) {
    auto before = at_start_.find(tid);
    waited += ns - (before == at_start_.end() ? 0 : before->second);
  }
  // Threads wait at once: no more than the real time is taken off.
  return real - std::clamp<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(waited), {}, real);
}

}  // namespace orv::testing
