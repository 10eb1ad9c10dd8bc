// The fatal report and the single-instance lock end or hold whole processes, so they run in the
// probe.
#include "test_support.hpp"

#include <orv_platform/instance.hpp>

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace orv_platform_test;
using namespace std::chrono_literals;

std::string report(const std::string& reason, const std::string& log) {
  return "OrvZivu 无法启动。\nOrvZivu could not start.\n\n" + reason + "\n\n日志 / Log: " + log + "\n";
}

class Startup : public ::testing::Test {
 protected:
  fs::path app() const { return dir / "data/OrvOffice/orv-zivu"; }
  // A dialog program that records its arguments, one per line.
  void fake_dialog(const std::string& name) {
    write_text(bin / name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + (dir / name).string() + "\n");
    fs::permissions(bin / name, fs::perms::owner_all);
  }
  orv::Output run(std::vector<std::string> args, std::optional<std::string> no_dialog) {
    auto c = probe(std::move(args));
    c.env("XDG_DATA_HOME", (dir / "data").string()).env("PATH", bin.path().string()).env_remove("ORV_LOG");
    if (no_dialog) c.env("ORV_NO_DIALOG", *no_dialog);
    else c.env_remove("ORV_NO_DIALOG");
    auto out = c.output();
    EXPECT_TRUE(out) << out.error().text();
    return *out;
  }
  TempDir dir, bin;
};

TEST_F(Startup, ReportWithoutALogAndTheDialogRule) {
  fake_dialog("zenity");
  struct Case {
    std::optional<std::string> no_dialog;
    bool dialog;
  };
  for (const Case& c : std::vector<Case>{{"", false}, {"0", false}, {"1", false}, {std::nullopt, true}}) {
    fs::remove(dir / "zenity");
    auto out = run({"fatal", "the door did not open"}, c.no_dialog);
    EXPECT_EQ(out.status.text(), "exit status: 1");
    EXPECT_EQ(out.err, report("the door did not open", "none, logging did not start"));
    EXPECT_EQ(fs::exists(dir / "zenity"), c.dialog) << c.no_dialog.value_or("absent");
  }
  EXPECT_EQ(read_text(dir / "zenity"), "--error\n--no-markup\n--title=OrvZivu\n--text=" +
                                           report("the door did not open", "none, logging did not start"));
  EXPECT_FALSE(fs::exists(app() / "orv.log"));

  // Without zenity the next dialog program is asked, with the texts as its own words.
  fs::remove(bin / "zenity");
  fake_dialog("kdialog");
  run({"fatal", "x"}, std::nullopt);
  EXPECT_EQ(read_text(dir / "kdialog"), "--title\nOrvZivu\n--error\n" + report("x", "none, logging did not start"));
  // With no dialog program at all the report still ends the process with status 1.
  fs::remove(bin / "kdialog");
  EXPECT_EQ(run({"fatal", "x"}, std::nullopt).status.code, 1);
}

TEST_F(Startup, ReportWithALogNamesItAndLogsTheReason) {
  auto out = run({"fatal-logged", "the window did not open: no display"}, "");
  EXPECT_EQ(out.status.code, 1);
  EXPECT_EQ(out.err, report("the window did not open: no display", (app() / "orv.log").string()));
  auto lines = lines_of(read_text(app() / "orv.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with(" ERROR orv_platform::startup] OrvZivu cannot start: the window did not open: no display"));
}

TEST_F(Startup, APanicBeforeTheFirstFrameIsAFatalReport) {
  fake_dialog("zenity");
  auto out = run({"panic-before-frame", "boom"}, std::nullopt);
  EXPECT_EQ(out.status.code, 1);
  EXPECT_TRUE(out.err.starts_with("OrvZivu 无法启动。\nOrvZivu could not start.\n\nthe app panicked before its first frame: orv-platform-probe.cpp:")) << out.err;
  EXPECT_TRUE(out.err.ends_with(": boom\n\n日志 / Log: " + (app() / "orv.log").string() + "\n"));
  EXPECT_TRUE(fs::exists(dir / "zenity"));
  auto log = read_text(app() / "orv.log");
  EXPECT_NE(log.find("] OrvZivu cannot start: the app panicked before its first frame: "), std::string::npos);
  EXPECT_EQ(log.find("panic: "), std::string::npos);

  // After the first frame a panic takes its usual course: the log's line, standard error, 101.
  fs::remove(dir / "zenity");
  out = run({"panic-after-frame", "late"}, std::nullopt);
  EXPECT_EQ(out.status.code, 101);
  EXPECT_TRUE(out.err.starts_with("panic: orv-platform-probe.cpp:")) << out.err;
  EXPECT_FALSE(fs::exists(dir / "zenity"));
  EXPECT_NE(read_text(app() / "orv.log").find(" ERROR orv_platform::logging] panic: orv-platform-probe.cpp:"), std::string::npos);
}

class Instance : public Startup {
 protected:
  // The first copy: holds the lock and prints what is handed to it. It counts as started once it
  // said "held", which it prints after its log and door are in place.
  void start_first() {
    auto c = probe({"instance-take"});
    c.env("XDG_DATA_HOME", (dir / "data").string()).env("ORV_NO_DIALOG", "").stdout_to(orv::Stdio::Pipe);
    auto child = c.spawn();
    ASSERT_TRUE(child);
    first.emplace(std::move(*child));
    first_out.clear();
    first_fd = first->take_stdout();
    ASSERT_TRUE(first_said("held\n"));
  }
  // Reads the first copy's output until it ends with `text`; false after a generous bound of hang
  // time.
  bool first_said(const std::string& text) {
    const HangClock hang;
    while (!first_out.ends_with(text)) {
      if (hang.past(30s)) return false;
      pollfd p{first_fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(first_fd, buf, sizeof buf);
      if (n <= 0) return false;
      first_out.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  std::string stop_first() {
    ::kill(first->pid(), SIGTERM);
    char buf[256];
    for (ssize_t n; (n = ::read(first_fd, buf, sizeof buf)) > 0;) first_out.append(buf, static_cast<size_t>(n));
    ::close(first_fd);
    EXPECT_TRUE(first->wait());
    return first_out;
  }
  std::optional<orv::Child> first;
  int first_fd = -1;
  std::string first_out;
};

TEST_F(Instance, ALaterCopyHandsItsFilesToTheFirstAndEnds) {
  start_first();
  auto second = run({"instance-take", "/docs/one.md", "/docs/two words.md"}, "");
  EXPECT_EQ(second.status.text(), "exit status: 0") << second.err;
  auto empty = run({"instance-take"}, "");
  EXPECT_EQ(empty.status.code, 0) << empty.err;
  // The first copy prints a hand-over before it answers, so both are in its output already.
  EXPECT_TRUE(first_said("held\n/docs/one.md\n/docs/two words.md\n")) << first_out;
  EXPECT_EQ(stop_first(), "held\n/docs/one.md\n/docs/two words.md\n");
  std::string log = read_text(app() / "orv.log");
  EXPECT_NE(log.find("] instance: another copy handed over 2 files\n"), std::string::npos);
  EXPECT_NE(log.find("] instance: another copy handed over 0 files\n"), std::string::npos);

  // The lock died with its holder; the file stays and the next start holds it at once.
  EXPECT_TRUE(fs::exists(app() / "instance.lock"));
  start_first();
  EXPECT_EQ(stop_first(), "held\n");
}

TEST_F(Instance, AHolderWithoutADoorIsReportedAfterTheKnock) {
  fs::create_directories(app());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    int fd = ::open((app() / "instance.lock").c_str(), O_WRONLY | O_CREAT, 0666);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    if (::fcntl(fd, F_SETLK, &lock) != 0) ::_exit(1);
    (void)!::write(fds[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  auto out = run({"instance-take", "/a.md"}, "");
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(out.status.code, 1);
  EXPECT_TRUE(out.err.find(fmt::format("\n\nOrvZivu is already running (process {}) and did not take the files: {}: no such file or directory\n\n",
                                       holder, (app() / "instance.door").string())) != std::string::npos)
      << out.err;
}

TEST(InstanceLock, TakenTwiceInOneProcessKeepsTheFirst) {
  TempDir dir;
  auto first = orv_platform::instance::take_instance_lock_in(orv_platform::AppId::OrvZivu, dir.path(), {});
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_TRUE(std::holds_alternative<orv_platform::instance::Held>(*first));
  auto again = orv_platform::instance::take_instance_lock_in(orv_platform::AppId::OrvZivu, dir.path(), {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "this process took its instance lock twice");
  // Another process still finds the lock held by this one.
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open((dir / "instance.lock").c_str(), O_WRONLY);
    struct flock query {};
    query.l_type = F_WRLCK;
    if (::fcntl(fd, F_GETLK, &query) != 0) ::_exit(2);
    ::_exit(query.l_type != F_UNLCK && query.l_pid == ::getppid() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
