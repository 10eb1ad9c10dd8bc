// Shared helpers of the platform tests: a private temporary folder, environment overrides that
// undo themselves, and running the probe tool.
#pragma once

#include <orv/log.hpp>
#include <orv/process.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orv_platform_test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "orv-platform-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets (or, with nullopt, unsets) variables for one scope.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Installs a logger for one scope that keeps each line's message (without stamp, level and
// target) from every thread.
class LogCapture {
 public:
  explicit LogCapture(const char* filter = "info") {
    orv::reset_logger_for_tests();
    auto state = state_;
    auto installed = orv::install_logger(orv::LogFilter::parse(filter), {orv::LogSink{-1, false, [state](std::string_view line) {
                                           auto close = line.find("] ");
                                           std::lock_guard lock(state->mutex);
                                           state->messages.emplace_back(line.substr(close + 2, line.size() - close - 3));
                                         }}});
    EXPECT_TRUE(installed);
  }
  ~LogCapture() { orv::reset_logger_for_tests(); }
  // The messages logged since the last call.
  std::vector<std::string> take() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->messages, {});
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> messages;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

inline orv::Command probe(std::vector<std::string> args) {
  orv::Command c(ORV_PLATFORM_PROBE);
  c.args(std::move(args));
  return c;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

}  // namespace orv_platform_test
