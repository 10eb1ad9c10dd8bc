// The Git locator: which git program to run (the user's choice, else the suite's own), the version
// check of a chosen one, and each git command's environment that keeps git quiet and literal.
#pragma once

#include <orv/process.hpp>
#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_platform {

// A git program and whether it is the suite's own (false: the user named it).
struct GitLocation {
  std::filesystem::path path;
  bool suite_git = false;
  bool operator==(const GitLocation&) const = default;
};

inline constexpr std::string_view kNoGitMessage = "Orv's Git is missing: OrvTree carries it";
// Not found: no Git anywhere.
orv::Error no_git();
bool is_no_git(const orv::Error& e);
// "NoGit" for no_git(), the whole text otherwise.
std::string git_error_debug(const orv::Error& e);

struct GitVersion {
  std::string text;  // the trimmed answer to --version
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  bool operator==(const GitVersion&) const = default;
};

inline constexpr std::uint32_t kMinGitMajor = 2;
inline constexpr std::uint32_t kMinGitMinor = 40;

// ORV_GIT, the tree application's "git" setting, the suite's places, the development checkout.
// Searches again on every call.
orv::Result<GitLocation> find_git();
// The same search for a given running program (its failure counts only once the search needs
// it) and development checkout source folder (empty: none).
orv::Result<GitLocation> find_git_for(const orv::Result<std::filesystem::path>& program,
                                      const std::filesystem::path& checkout_source);

// The folders whose git/bin/git and ../Resources/git/bin/git count as the suite's Git: the
// program's own folder, then the folders of the tree application's search places.
std::vector<std::filesystem::path> git_candidate_folders(const std::filesystem::path& program);

// The first of folder/git/bin/git and folder/../Resources/git/bin/git that is a regular file
// once links are followed; the joined path itself, nothing resolved.
std::optional<std::filesystem::path> git_beside(std::filesystem::path folder);
// git_beside of the candidate's parent folder; nothing for the root or the empty path.
std::optional<std::filesystem::path> git_beside_program(std::filesystem::path candidate);

// A git command not yet started, with the five variables that keep git from locking, matching
// patterns, prompting or opening an editor.
orv::Command git_command(const std::filesystem::path& git, std::vector<std::string> args,
                         const std::filesystem::path& folder);

// Runs the program with --version and checks its answer; blocks while it runs.
orv::Result<GitVersion> check_git_version(const std::filesystem::path& program);
// The trimmed standard output of a successful --version run.
orv::Result<std::string> git_version(const std::filesystem::path& program);
// Major and minor number of a "git version " answer; nothing when it is not one.
std::optional<GitVersion> parse_git_version(std::string_view text);

}  // namespace orv_platform
