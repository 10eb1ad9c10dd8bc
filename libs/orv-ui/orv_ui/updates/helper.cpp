/*
 * Runs the second process that finishes an update, from its command line to its exit status.
 * `installer_helper_mode` recognises the helper's words, waits for the given process, tries the
 * install and then the reopening, and reports on standard error. Both steps return Unsupported
 * here, so the failure note written between them is what the next start can find.
 */
#include <orv_ui/updates/helper.hpp>

#include <orv/file_io.hpp>

#include <fmt/core.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace orv_ui::updates {

namespace fs = std::filesystem;

namespace {

void say(const std::string& line) {
  std::string whole = line + "\n";
  (void)orv::write_all(2, whole);
}

}  // namespace

std::optional<std::uint32_t> read_process_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so `v` is at most 4294967295 before the next one; ten times that
    // plus 9 is 42949672959, which 64 bits hold easily.
    if (v > 4294967295ull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// Signal 0 delivers nothing and only asks whether the process can be signalled, so the first
// failing kill() ends the wait. There is no time limit.
void wait_for_process(std::uint32_t pid) {
  // kill() reads 0 as the caller's group and numbers from 2^31 up as groups or everyone: those
  // name no single process, so there is nothing to wait for.
  if (pid == 0 || pid > 2147483647u) return;
  while (::kill(static_cast<pid_t>(pid), 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

orv::Result<> install_update_unsupported(const fs::path&, const fs::path&) {
  return orv::fail(orv::ErrorKind::Unsupported, "installing updates is not built for this platform");
}

orv::Result<> reopen_unsupported(const fs::path&) {
  return orv::fail(orv::ErrorKind::Unsupported, "reopening after an update is not built for this platform");
}

orv::Result<> write_failure_note(const orv::Error& error, const fs::path& app_folder) {
  fs::path folder = app_folder / "updates";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return orv::fail(orv::Error::from_errno(ec.value(), folder.string()));
  fs::path note = folder / "failed.txt";
  // The note is written under a name of this process's own in the same folder, then renamed over
  // the old one, so a reader finds either the old note or the whole new one.
  fs::path tmp = folder / fmt::format(".failed.txt.{}", ::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return orv::fail_errno(errno, tmp.string());
  auto written = orv::write_all(fd, error.message());
  ::close(fd);
  if (!written) {
    ::unlink(tmp.c_str());
    return written;
  }
  if (::rename(tmp.c_str(), note.c_str()) != 0) {
    // unlink() may change errno, so the reason for the failed rename is kept first.
    int err = errno;
    ::unlink(tmp.c_str());
    return orv::fail_errno(err, note.string());
  }
  return {};
}

// The words are program, switch, package, application and process number. Status 2 means an
// unreadable number, 1 a failed install or reopening, 0 success for both.
HelperOutcome installer_helper_mode(orv_platform::AppId app, const std::vector<std::string>& args) {
  if (args.size() != 5 || args[1] != helper_switch) return {false, 0};
  auto pid = read_process_number(args[4]);
  if (!pid) {
    say(fmt::format("update: {} is not a process number", args[4]));
    return {true, 2};
  }
  wait_for_process(*pid);
  auto installed = install_update_unsupported(args[2], args[3]);
  if (!installed) {
    say(fmt::format("update: the install failed: {}", installed.error().message()));
    auto folder = orv_platform::app_folder(app);
    if (!folder) {
      say(fmt::format("update: the failure note was not written: {}", folder.error().text()));
    } else if (auto note = write_failure_note(installed.error(), *folder); !note) {
      say(fmt::format("update: the failure note was not written: {}", note.error().text()));
    }
  }
  // Reopening is tried after a failed install too, since the editor has already ended by then.
  auto reopened = reopen_unsupported(args[3]);
  if (!reopened) {
    say(fmt::format("update: the app did not reopen: {}", reopened.error().message()));
    return {true, 1};
  }
  return {true, installed ? 0 : 1};
}

HelperOutcome installer_helper_mode(orv_platform::AppId app, int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return installer_helper_mode(app, args);
}

}  // namespace orv_ui::updates
