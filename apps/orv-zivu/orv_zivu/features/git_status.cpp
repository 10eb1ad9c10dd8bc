/*
 * Asks git about one file and turns the answer into a state, a badge and the notices around the
 * badge's click. A query runs git in the file's folder, first to learn whether a work tree is
 * there, then for a status of that one name, whose first byte decides the state. GitKeeper holds
 * the state between calls: refresh hands out a query, the caller runs it in the background, and
 * show stores the answer only if the same tab and file are still active. A failed step becomes an
 * Unknown state whose message ends up as the badge's hover text.
 */
#include <orv_zivu/features/git_status.hpp>
#include <orv_zivu/features/same_file.hpp>

#include <orv_files/fs.hpp>
#include <orv_platform/apps.hpp>

#include <orv/log.hpp>
#include <orv/text.hpp>
#include <orv/utf8.hpp>

#include <fmt/core.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;

// The folder a file lies in, with the file's own trailing separators ignored; none for the root
// or an empty path, "." for a bare name.
std::optional<stdfs::path> folder_of(const stdfs::path& path) {
  // Without this, "/a/b/" would give "/a/b", the file itself, as its folder; the size test keeps a
  // lone "/" for the root check below.
  std::string s = path.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s.empty() || s == "/") return std::nullopt;
  stdfs::path parent = stdfs::path(s).parent_path();
  if (parent.empty()) return stdfs::path(".");
  return parent;
}

// Characters a quoted literal writes as escapes: controls, format characters, separators other
// than the plain space, and code points without a character.
bool shown_as_escape(UChar32 c) {
  // The plain space is itself a U_SPACE_SEPARATOR, so it has to be let through before the switch.
  if (c == ' ') return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return true;
    default: return false;
  }
}

void append_escaped(std::string& out, UChar32 c, char quote) {
  switch (c) {
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\0': out += "\\0"; return;
    default: break;
  }
  if (c == quote) {
    out += '\\';
    out += quote;
  } else if (shown_as_escape(c)) {
    out += fmt::format("\\u{{{:x}}}", c);
  } else {
    // The unsafe append checks neither the buffer nor the code point: the buffer holds the longest
    // UTF-8 sequence, and surrogates have already gone to the escape branch.
    char buf[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// A text as a double-quoted literal with escapes; bytes that are not UTF-8 are read as U+FFFD.
std::string string_literal(std::string_view text) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  auto n = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    // U8_NEXT moves i past what it read, which is why the loop has no step of its own, and gives a
    // negative c for an ill-formed sequence.
    U8_NEXT(p, i, n, c);
    append_escaped(out, c < 0 ? 0xFFFD : c, '"');
  }
  return out + "\"";
}

std::string char_literal(UChar32 c) {
  std::string out = "'";
  append_escaped(out, c, '\'');
  return out + "'";
}

}  // namespace

std::string git_failure(const orv::Output& out) {
  std::string said(orv::trim_white_space(orv::lossy_utf8(out.err)));
  return said.empty() ? out.status.text() : said;
}

std::string git_state_debug(const GitState& state) {
  switch (state.kind) {
    case GitKind::Outside: return "Outside";
    case GitKind::Unchanged: return "Unchanged";
    case GitKind::Changed: return "Changed";
    case GitKind::Untracked: return "Untracked";
    case GitKind::Ignored: return "Ignored";
    case GitKind::Conflicted: return "Conflicted";
    case GitKind::NoGit: return "NoGit";
    case GitKind::Unknown: break;
  }
  // The message is escaped, so a multi-line git error stays on one log line.
  return "Unknown(" + string_literal(state.message) + ")";
}

GitState judge_git_status(std::string_view out) {
  // The caller gets here only after git exited with success, so empty output means git had nothing
  // to report on the file, not that the run failed.
  if (out.empty()) return {GitKind::Unchanged, {}};
  switch (out[0]) {
    case '1':
    case '2': return {GitKind::Changed, {}};
    case '?': return {GitKind::Untracked, {}};
    case '!': return {GitKind::Ignored, {}};
    case 'u': return {GitKind::Conflicted, {}};
    default: break;
  }
  // The byte stands for the character of the same number, as a one-byte reading would take it.
  return GitState::unknown("git status said " + char_literal(static_cast<unsigned char>(out[0])));
}

GitState git_status_with(const orv::Result<orv_platform::GitLocation>& git, const stdfs::path& path) {
  if (!git) {
    if (orv_platform::is_no_git(git.error())) return {GitKind::NoGit, {}};
    return GitState::unknown(git.error().text());
  }
  std::optional<stdfs::path> folder = folder_of(path);
  if (!folder) return GitState::unknown("a file without a folder");

  // The printed path is not used; this run only tells a folder outside any work tree from other
  // failures.
  auto top = orv_platform::git_command(git->path, {"rev-parse", "--show-toplevel"}, *folder).output();
  if (!top) return GitState::unknown(top.error().text());
  if (!top->status.success()) {
    // This relies on git's English wording; any other text falls through to Unknown with what git
    // said.
    if (top->err.find("not a git repository") != std::string::npos) return {GitKind::Outside, {}};
    return GitState::unknown(git_failure(*top));
  }

  std::optional<std::string> name = orv_files::fs::last_component(path);
  if (!name) return GitState::unknown("a file without a name");
  // Running in the file's folder lets the bare name suffice, and "--" keeps a name such as "-x"
  // from being read as an option. Without --ignored an ignored file would give empty output and
  // pass for Unchanged.
  auto status =
      orv_platform::git_command(git->path, {"status", "--porcelain=v2", "-z", "--ignored", "--", *name}, *folder).output();
  if (!status) return GitState::unknown(status.error().text());
  if (!status->status.success()) return GitState::unknown(git_failure(*status));
  return judge_git_status(status->out);
}

GitState git_status_task(const stdfs::path& path) { return git_status_with(orv_platform::find_git(), path); }

// For a tab with a file the previous state stays in place until show replaces it; only an active
// tab without a path clears it.
std::optional<GitQuery> GitKeeper::refresh(std::optional<TabId> active_tab, const std::optional<stdfs::path>& active_path) {
  if (!active_tab) return std::nullopt;
  if (!active_path) {
    state_.reset();
    return std::nullopt;
  }
  return GitQuery{*active_tab, *active_path};
}

bool GitKeeper::show(std::optional<TabId> active_tab, const std::optional<stdfs::path>& active_path, const GitQuery& query,
                     GitState answer) {
  // The tab alone is not enough: the same tab may have been given another path while git was
  // running.
  if (!active_tab || *active_tab != query.tab || !active_path || !same_file(*active_path, query.path)) return false;
  orv::log_info(kGitTarget, "zivu: git says {}", git_state_debug(answer));
  state_ = std::move(answer);
  return true;
}

std::optional<GitBadge> git_badge(const std::optional<GitState>& state) {
  if (!state) return std::nullopt;
  // The states of a file inside a work tree differ only in their text key; hover text and click
  // are shared.
  auto file_state = [](std::string key) { return GitBadge{std::move(key), "zivu.git.open", {}, GitClick::OpenHistory}; };
  switch (state->kind) {
    case GitKind::Outside: return std::nullopt;
    case GitKind::Unchanged: return file_state("zivu.git.unchanged");
    case GitKind::Changed: return file_state("zivu.git.changed");
    case GitKind::Untracked: return file_state("zivu.git.untracked");
    case GitKind::Ignored: return file_state("zivu.git.ignored");
    case GitKind::Conflicted: return file_state("zivu.git.conflicted");
    case GitKind::NoGit: return GitBadge{"zivu.git.none", "zivu.git.needs", {}, GitClick::NotifyNeeds};
    case GitKind::Unknown: break;
  }
  // The empty hover key makes the badge take the message itself as hover text.
  return GitBadge{"zivu.git.unknown", {}, state->message, GitClick::None};
}

std::optional<NoticeRequest> history_blocked() {
  if (orv_platform::apps::app_is_installed(orv_platform::AppId::OrvTree)) return std::nullopt;
  return NoticeRequest{NoticeKind::Warning, "zivu.git.missing", {}};
}

orv::Result<> launch_history(const stdfs::path& path) {
  return orv_platform::apps::launch_app(orv_platform::AppId::OrvTree, {path.string()});
}

NoticeRequest history_failed(const orv::Error& error) {
  orv::log_error(kGitTarget, "zivu: OrvTree did not open: {}", error.text());
  // The same error text goes to the log and, as the argument "error", into the notice.
  return NoticeRequest{NoticeKind::Error, "zivu.git.failed", {{"error", error.text()}}};
}

NoticeRequest git_needs_notice() { return NoticeRequest{NoticeKind::Warning, "zivu.git.needs", {}}; }

}  // namespace orv_zivu::features
