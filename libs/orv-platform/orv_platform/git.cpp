/*
 * Finds the git program to run, builds quiet commands for it and checks its version. find_git
 * passes the running program's path and the compiled-in checkout folder to find_git_for, which
 * returns at the first match: the environment, the settings, the folders near the program, then
 * the checkout. The version check is a separate step that callers ask for: check_git_version runs
 * the program through git_version and hands the answer to parse_git_version.
 */
#include <orv_platform/git.hpp>

#include <orv_platform/settings.hpp>
#include <orv_platform/storage.hpp>

#include <orv/text.hpp>
#include <orv/utf8.hpp>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace orv_platform {
namespace {

namespace fs = std::filesystem;

// A textual join: one separator between the parts unless the first is empty or ends in one.
std::string join(const std::string& a, std::string_view b) {
  // Unlike the path operator /, an absolute second part does not replace the first one here.
  if (a.empty() || a.back() == '/') return a + std::string(b);
  return a + "/" + std::string(b);
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts, while a folder or a broken link does
  // not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder above, as a path component: none for the root, the empty path or a bare name.
std::optional<fs::path> parent_of(const fs::path& p) {
  // parent_path of "/" is "/" again, so without this test the root would count as its own parent.
  if (!p.has_relative_path()) return std::nullopt;
  fs::path parent = p.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}

// The folders of the tree application's search places: beside the program, inside an
// OrvTree.app bundle three levels up, an OrvTree folder next to the program's folder, and the
// bin folder of an orv-tree install beside this program's install.
std::vector<fs::path> tree_app_folders(const fs::path& own) {
  // For /a/b/c/bin the levels are p1 = /a/b/c, p2 = /a/b and p3 = /a: the bundle is sought in /a,
  // the display-name folder in /a/b/c, and the install's bin folder under /a/b. Near the root the
  // missing levels simply leave out their places.
  std::vector<fs::path> folders{own};
  auto p1 = parent_of(own);
  auto p2 = p1 ? parent_of(*p1) : std::nullopt;
  auto p3 = p2 ? parent_of(*p2) : std::nullopt;
  std::string_view display = app_display_name(AppId::OrvTree);
  std::string_view exe = app_folder_name(AppId::OrvTree);
  if (p3) folders.push_back(*p3 / (std::string(display) + ".app") / "Contents/MacOS");
  if (p1) folders.push_back(*p1 / std::string(display));
  if (p2) folders.push_back(*p2 / std::string(exe) / "bin");
  return folders;
}

orv::Result<fs::path> running_program() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return orv::fail(orv::Error::from_errno(ec.value(), "/proc/self/exe"));
  return exe;
}

// Fixed when the program is built; without the macro the empty path makes find_git_for skip its
// checkout step.
fs::path checkout_source_folder() {
#ifdef ORV_PLATFORM_SOURCE_DIR
  return ORV_PLATFORM_SOURCE_DIR;
#else
  return {};
#endif
}

std::string trimmed_text(std::string_view bytes) {
  return std::string(orv::trim_white_space(orv::lossy_utf8(bytes)));
}

}  // namespace

orv::Error no_git() { return orv::Error(orv::ErrorKind::NotFound, std::string(kNoGitMessage)); }

bool is_no_git(const orv::Error& e) {
  // The kind alone would also match other not-found errors, such as a missing file, so the cause
  // and the message must match too.
  return e.kind() == orv::ErrorKind::NotFound && e.cause() == nullptr && e.message() == kNoGitMessage;
}

std::string git_error_debug(const orv::Error& e) { return is_no_git(e) ? "NoGit" : e.text(); }

std::optional<fs::path> git_beside(fs::path folder) {
  for (std::string_view place : {"git", "../Resources/git"}) {
    std::string candidate = join(join(folder.string(), place), "bin/git");
    if (is_regular_file(candidate)) return fs::path(candidate);
  }
  return std::nullopt;
}

std::optional<fs::path> git_beside_program(fs::path candidate) {
  // "/opt/a/" loses its last slash and gives the parent "/opt", and "/a" gives "/". A bare name
  // gives an empty parent, so the places are then looked up relative to the working folder.
  std::string p = candidate.string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();  // a trailing separator is no component
  if (p.empty() || p == "/") return std::nullopt;
  size_t slash = p.rfind('/');
  std::string parent;
  if (slash == std::string::npos) parent = "";
  else if (slash == 0) parent = "/";
  else parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return git_beside(parent);
}

std::vector<fs::path> git_candidate_folders(const fs::path& program) {
  fs::path own = program.parent_path();
  if (own.empty()) return {};
  std::vector<fs::path> folders{own};
  for (auto& f : tree_app_folders(own)) folders.push_back(std::move(f));
  return folders;
}

orv::Result<GitLocation> find_git_for(const orv::Result<fs::path>& program, const fs::path& checkout_source) {
  // The user's choice is returned without a look at the disk, so a wrong path shows up only once
  // it is run or checked.
  if (const char* chosen = std::getenv("ORV_GIT")) return GitLocation{fs::path(chosen), false};

  fs::path settings_path = ORV_TRY(app_settings_path(AppId::OrvTree));
  SettingsDocument doc = ORV_TRY(load_settings_file(settings_path));
  if (auto it = doc.find("git"); it != doc.end()) {
    // A value of another type is an error, so a mistaken setting does not quietly turn into the
    // suite's Git. An empty text counts as no choice and lets the search go on.
    if (!it->is_string())
      return orv::fail(orv::ErrorKind::InvalidData, "settings: git cannot be {}", compact_json(*it));
    std::string chosen = it->get<std::string>();
    if (!chosen.empty()) return GitLocation{fs::path(chosen), false};
  }

  if (!program) return orv::fail(program.error());
  for (const fs::path& folder : git_candidate_folders(*program))
    if (auto found = git_beside(folder)) return GitLocation{*found, true};

  if (!checkout_source.empty()) {
    std::string dev = join(join(checkout_source.string(), "../../engines/git"), "bin/git");
    if (is_regular_file(dev)) return GitLocation{fs::path(dev), true};
  }
  return orv::fail(no_git());
}

orv::Result<GitLocation> find_git() { return find_git_for(running_program(), checkout_source_folder()); }

orv::Command git_command(const fs::path& git, std::vector<std::string> args, const fs::path& folder) {
  orv::Command cmd(git.string());
  cmd.args(std::move(args)).current_dir(folder);
  // Without optional locks, commands such as status do not take the index lock just to refresh it.
  // Literal pathspecs make a file name holding "*" mean itself. Credential questions fail instead
  // of waiting on a terminal, and "true" as the editor ends at once with success, leaving git's
  // prepared text as it is.
  cmd.env("GIT_OPTIONAL_LOCKS", "0")
      .env("GIT_LITERAL_PATHSPECS", "1")
      .env("GIT_TERMINAL_PROMPT", "0")
      .env("GIT_EDITOR", "true")
      .env("GIT_SEQUENCE_EDITOR", "true");
  return cmd;
}

orv::Result<std::string> git_version(const fs::path& program) {
  orv::Output out = ORV_TRY(orv::Command(program.string()).arg("--version").output());
  if (!out.status.success())
    return orv::fail(orv::ErrorKind::Other, "{} --version failed ({}): {}", program.string(), out.status.text(),
                     trimmed_text(out.err));
  return trimmed_text(out.out);
}

std::optional<GitVersion> parse_git_version(std::string_view text) {
  constexpr std::string_view prefix = "git version ";
  if (!text.starts_with(prefix)) return std::nullopt;
  std::string_view rest = text.substr(prefix.size());
  std::uint32_t numbers[2] = {0, 0};
  size_t at = 0;
  // For "git version 2.45.1" the first round reads 2 and steps over the dot, and the second reads
  // 45 and stops; whatever follows the minor number is not looked at.
  for (int i = 0; i < 2; ++i) {
    size_t end = at;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    if (end == at) return std::nullopt;  // an empty piece, or no second piece at all
    auto [ptr, ec] = std::from_chars(rest.data() + at, rest.data() + end, numbers[i]);
    // A number too large for 32 bits makes from_chars report an error, so the answer is rejected
    // and no wrong number gets through.
    if (ec != std::errc() || ptr != rest.data() + end) return std::nullopt;
    if (i == 0) {
      if (end >= rest.size()) return std::nullopt;
      at = end + 1;  // skip the one character that ends the piece
    }
  }
  return GitVersion{std::string(text), numbers[0], numbers[1]};
}

orv::Result<GitVersion> check_git_version(const fs::path& program) {
  std::string text = ORV_TRY(git_version(program));
  auto version = parse_git_version(text);
  if (!version) return orv::fail(orv::ErrorKind::Other, "{} is no Git: {}", program.string(), text);
  // The minor number counts only when the major ones are equal: 2.39 is refused, while 2.40 and
  // 3.0 pass.
  if (version->major < kMinGitMajor || (version->major == kMinGitMajor && version->minor < kMinGitMinor))
    return orv::fail(orv::ErrorKind::Unsupported, "{} at {} is older than {}.{}", text, program.string(), kMinGitMajor,
                     kMinGitMinor);
  return *version;
}

}  // namespace orv_platform
