// Test helpers: a private temporary folder, captured log lines, small file reads and writes, and
// running a check as the unprivileged user "nobody" when the tests run as root.
#pragma once

#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace files_test {

namespace stdfs = std::filesystem;

inline constexpr uid_t kNobody = 65534;

// Empty when the file cannot be read. One read of its size: the kill tests read megabytes a save.
inline std::string read_text(const stdfs::path& p) {
  orv::Result<std::string> bytes = orv::read_file(p);
  return bytes ? std::move(*bytes) : std::string();
}

inline void write_text(const stdfs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline mode_t mode_of(const stdfs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

inline std::vector<std::string> names_in(const stdfs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

inline bool has_temp_file(const stdfs::path& folder) {
  for (const auto& name : names_in(folder))
    if (name.starts_with(".tmp")) return true;
  return false;
}

// Others may pass through it, so a check that runs as nobody can reach the folders it is given.
using orv::testing::TempDir;

// Installs a logger that keeps every line.
class LogLines {
 public:
  LogLines() {
    orv::reset_logger_for_tests();
    (void)orv::install_logger(orv::LogFilter::parse("debug"),
                              {orv::LogSink{-1, false, [this](std::string_view l) { lines_.emplace_back(l); }}});
  }
  ~LogLines() { orv::reset_logger_for_tests(); }
  bool has(std::string_view text) const {
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  size_t count(std::string_view text) const {
    size_t n = 0;
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  void clear() { lines_.clear(); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

inline bool running_as_root() { return ::geteuid() == 0; }

// Runs `check` as an unprivileged user and gives its answer ("" when all went well). As root the
// check runs in a child that dropped to nobody; otherwise the caller is unprivileged already.
inline std::string as_unprivileged(const std::function<std::string()>& check) {
  if (!running_as_root()) return check();
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string answer;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      answer = "could not become nobody";
    } else {
      answer = check();
    }
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the unprivileged check died";
  return answer;
}

// Hands a folder to nobody so that an unprivileged check may write in it.
inline void give_to_nobody(const stdfs::path& p) {
  if (running_as_root()) (void)!::chown(p.c_str(), kNobody, kNobody);
}

}  // namespace files_test
