// The Git state of the active tab's file: asked of the git program in the file's folder on a
// background task, judged by the first byte of the machine-readable status, kept by the window
// only while it is still the active tab's answer, and shown as a badge.
#pragma once

#include <orv_zivu/features/notice_request.hpp>

#include <orv_platform/git.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {
struct Output;
}

namespace orv_zivu::features {

using TabId = std::uint64_t;

inline constexpr std::string_view kGitTarget = "orv_zivu::vcs";

enum class GitKind { Outside, Unchanged, Changed, Untracked, Ignored, Conflicted, NoGit, Unknown };

struct GitState {
  GitKind kind = GitKind::Unknown;
  std::string message;  // why the state is Unknown; empty for the other kinds

  static GitState unknown(std::string why) { return {GitKind::Unknown, std::move(why)}; }
  bool operator==(const GitState&) const = default;
};

// The value name, and for Unknown the message as a quoted literal: Unknown("…").
std::string git_state_debug(const GitState& state);

// Why a git run failed: its trimmed error output, or how it ended when it said nothing.
std::string git_failure(const orv::Output& out);

// The state that the first byte of `git status --porcelain=v2 -z` stands for.
GitState judge_git_status(std::string_view out);

// One query, run on a background thread: git located with find_git, then asked twice in the
// file's folder. Blocks while git runs.
GitState git_status_task(const std::filesystem::path& path);
// The same with the locator's answer given.
GitState git_status_with(const orv::Result<orv_platform::GitLocation>& git, const std::filesystem::path& path);

// What the window asks of the background executor: the state of `path` for tab `tab`.
struct GitQuery {
  TabId tab = 0;
  std::filesystem::path path;
};

// The window's Git state: one optional state for the active tab's file.
class GitKeeper {
 public:
  const std::optional<GitState>& state() const { return state_; }

  // A tab became active, its file was loaded, saved or reloaded, or the disk was checked. Gives
  // the query to start (with git_status_task on the background executor), or nothing; an untitled
  // tab clears the state at once.
  std::optional<GitQuery> refresh(std::optional<TabId> active_tab, const std::optional<std::filesystem::path>& active_path);

  // A query's answer back on the foreground thread. True when it was kept (the window redraws);
  // an answer for a tab or path that is no longer the active one is dropped.
  bool show(std::optional<TabId> active_tab, const std::optional<std::filesystem::path>& active_path, const GitQuery& query,
            GitState answer);

 private:
  std::optional<GitState> state_;
};

// What the badge does when clicked.
enum class GitClick { None, OpenHistory, NotifyNeeds };

struct GitBadge {
  std::string text_key;
  std::string hover_key;   // the catalogue key of the hover text, empty when the hover is `hover_text`
  std::string hover_text;  // Unknown's message, shown as it is
  GitClick click = GitClick::None;
  bool operator==(const GitBadge&) const = default;
};

// No badge for no state and for a file outside any work tree.
std::optional<GitBadge> git_badge(const std::optional<GitState>& state);

// The badge's click for the file states: nothing when the history can be opened (then run
// launch_history on a background task), else the notice that the history application is missing.
std::optional<NoticeRequest> history_blocked();
// Starts the history application on the file; returns once it is started.
orv::Result<> launch_history(const std::filesystem::path& path);
// Logs a failed start and gives its notice.
NoticeRequest history_failed(const orv::Error& error);
// The badge's click for NoGit.
NoticeRequest git_needs_notice();

}  // namespace orv_zivu::features
