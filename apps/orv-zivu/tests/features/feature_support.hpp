// What the feature tests share: a temporary folder removed at the end, environment variables set
// for one test and put back afterwards, and small file writes.
#pragma once

#include <orv/process.hpp>
#include <orv/testing/scoped_env.hpp>
#include <orv/testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace orv_zivu::features::testing {

namespace stdfs = std::filesystem;

using orv::testing::TempDir;

inline void write_file(const stdfs::path& path, const std::string& bytes) {
  stdfs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using orv::testing::ScopedEnv;

// The git program on PATH, where the system put it.
inline std::optional<stdfs::path> system_git() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', from), dirs.size());
    std::string dir = dirs.substr(from, end - from);
    from = end + 1;
    stdfs::path candidate = stdfs::path(dir) / "git";
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Runs git in `folder` as a test user of its own, without signing; fails with git's complaint.
inline ::testing::AssertionResult run_git(const stdfs::path& git, const stdfs::path& folder, const std::vector<std::string>& args,
                                          bool must_succeed = true) {
  std::vector<std::string> all{"-c", "user.name=Test", "-c", "user.email=test@example.invalid", "-c", "commit.gpgsign=false"};
  all.insert(all.end(), args.begin(), args.end());
  auto out = orv::Command(git.string()).args(all).current_dir(folder).output();
  if (!out) return ::testing::AssertionFailure() << out.error().text();
  if (must_succeed && !out->status.success()) return ::testing::AssertionFailure() << args.front() << ": " << out->err;
  return ::testing::AssertionSuccess();
}

// While it lives, git is found through ORV_GIT and reaches no user or system configuration and
// no repository above `home`.
class GitSandbox {
 public:
  GitSandbox(const TempDir& home, const stdfs::path& git)
      : config_((write_file(home / "gitconfig", ""), home / "gitconfig")),
        env_{{"ORV_GIT", git.string()},
             {"HOME", home.path().string()},
             {"XDG_CONFIG_HOME", (home / "config").string()},
             {"GIT_CONFIG_NOSYSTEM", "1"},
             {"GIT_CONFIG_GLOBAL", config_.string()},
             {"GIT_CEILING_DIRECTORIES", home.path().string()},
             {"GIT_DIR", std::nullopt},
             {"GIT_WORK_TREE", std::nullopt},
             {"GIT_INDEX_FILE", std::nullopt},
             {"GIT_OBJECT_DIRECTORY", std::nullopt},
             {"GIT_CONFIG", std::nullopt},
             {"GIT_CONFIG_COUNT", std::nullopt}} {}

 private:
  stdfs::path config_;
  ScopedEnv env_;
};

}  // namespace orv_zivu::features::testing
