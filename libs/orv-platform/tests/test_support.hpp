// Shared helpers of the platform tests: a private temporary folder, environment overrides that
// undo themselves, waits bounded in hang time, and running the probe tool.
#pragma once

#include <orv/log.hpp>
#include <orv/process.hpp>
#include <orv/testing/hang_clock.hpp>
#include <orv/testing/hang_waits.hpp>
#include <orv/testing/log_capture.hpp>
#include <orv/testing/scoped_env.hpp>
#include <orv/testing/temp_dir.hpp>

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

using orv::testing::TempDir;

using orv::testing::ScopedEnv;
using orv::testing::LogCapture;
// Bounds meant only for hangs count hang time: a loaded machine's delays do not reach them.
using orv::testing::HangClock;
using orv::testing::poll_within;
using orv::testing::wait_within;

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
