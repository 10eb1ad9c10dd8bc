/*
 * Finds a sibling program by deriving candidate paths from this program's own path and taking the
 * first that is a regular file, then starts it as a detached child. The functions that take no
 * program path read /proc/self/exe first and share the remaining steps with the variants that are
 * given one. Opening a file with the desktop is a separate path: it runs xdg-open and waits for
 * its exit status.
 */
#include <orv_platform/apps.hpp>

#include <orv/log.hpp>
#include <orv/process.hpp>
#include <orv/text.hpp>
#include <orv/utf8.hpp>

#include <system_error>

namespace orv_platform::apps {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "orv_platform::apps";

// The parent as a path component, without looking at the disk; none at the top.
std::optional<fs::path> parent_of(const fs::path& p) {
  // The parent path of "/" is "/" again, so without this test the root would pass as its own
  // parent.
  if (!p.has_relative_path()) return std::nullopt;
  fs::path parent = p.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}

orv::Result<fs::path> running_program() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return orv::fail(orv::Error::from_errno(ec.value(), "/proc/self/exe"));
  return exe;
}

// The overload with an error code does not throw, so a place that cannot be examined counts as
// holding no file and the search goes on.
bool regular_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);  // follows links; a dangling one is no file
}

}  // namespace

std::vector<fs::path> app_search_places(const fs::path& program, AppId app) {
  fs::path own = program.parent_path();
  if (own.empty()) return {};
  // Linux executables carry no suffix.
  const std::string file(app_folder_name(app));
  const std::string display(app_display_name(app));
  // For a program at /a/b/c/d/prog, own is /a/b/c/d, p1 is /a/b/c, p2 is /a/b and p3 is /a. A
  // shallow path drops only the places that need the absent levels: /bin/prog has own and p1, so
  // two places remain.
  auto p1 = parent_of(own);
  auto p2 = p1 ? parent_of(*p1) : std::nullopt;
  auto p3 = p2 ? parent_of(*p2) : std::nullopt;
  std::vector<fs::path> places{own / file};
  if (p3) places.push_back(*p3 / (display + ".app") / "Contents" / "MacOS" / file);
  if (p1) places.push_back(*p1 / display / file);
  if (p2) places.push_back(*p2 / file / "bin" / file);
  return places;
}

std::optional<fs::path> find_app_executable_for(const fs::path& program, AppId app) {
  for (auto& place : app_search_places(program, app))
    if (regular_file_at(place)) return place;
  return std::nullopt;
}

orv::Result<std::optional<fs::path>> find_app_executable(AppId app) {
  auto program = ORV_TRY(running_program());
  return find_app_executable_for(program, app);
}

bool app_is_installed(AppId app) {
  auto found = find_app_executable(app);
  return found && found->has_value();
}

namespace {

// Success means only that the child was spawned; how the sibling fares afterwards is not reported
// to the caller.
orv::Result<> launch_found(std::optional<fs::path> found, AppId app, const std::vector<std::string>& args) {
  if (!found) return orv::fail(orv::ErrorKind::NotFound, "{} is not installed", app_display_name(app));
  auto child = ORV_TRY(orv::Command(found->string())
                           .args(args)
                           .stdin_from(orv::Stdio::Inherit)
                           .stdout_to(orv::Stdio::Inherit)
                           .stderr_to(orv::Stdio::Inherit)
                           .spawn());
  pid_t pid = child.pid();
  // The sibling outlives this program; a thread of its own reaps it should it end first.
  child.detach();
  orv::log_info(kTarget, "apps: started {} as {}", app_display_name(app), pid);
  return {};
}

}  // namespace

orv::Result<> launch_app_for(const fs::path& program, AppId app, const std::vector<std::string>& args) {
  return launch_found(find_app_executable_for(program, app), app, args);
}

orv::Result<> launch_app(AppId app, const std::vector<std::string>& args) {
  auto found = ORV_TRY(find_app_executable(app));
  return launch_found(std::move(found), app, args);
}

orv::Result<> open_with_system(const fs::path& path) {
  // Only what the opener buffered by its own exit is read: a viewer it starts may keep the pipes.
  auto out = ORV_TRY(orv::Command("xdg-open")
                         .arg(path.string())
                         .stdin_from(orv::Stdio::Null)
                         .stdout_to(orv::Stdio::Pipe)
                         .stderr_to(orv::Stdio::Pipe)
                         .output());
  // The error text is the opener's trimmed standard error, so it is empty when the opener failed
  // without writing anything there.
  if (!out.status.success())
    return orv::fail(orv::Error(orv::ErrorKind::Other, std::string(orv::trim_white_space(orv::lossy_utf8(out.err)))));
  orv::log_info(kTarget, "apps: the system opened an output");
  return {};
}

}  // namespace orv_platform::apps
