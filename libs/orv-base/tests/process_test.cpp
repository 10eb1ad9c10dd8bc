/*
 * Starts real programs through orv::Command and checks their output, status and errors. Most tests
 * use output(), which runs a child to its end and collects both streams, while the later ones hold
 * a Child from spawn() and handle its pipes, kill and wait themselves. Sleeps of 20 s stand for
 * children that would outlast the caller, and a hang clock shows that nobody waited for them.
 */
#include <orv/process.hpp>
#include <orv/testing/hang_clock.hpp>
#include <orv/testing/hang_waits.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(Process, ExitTextNamesTheCodeOrTheSignal) {
  struct Case {
    std::string script;
    std::string text;
    bool success;
  };
  // The shell sends the signal to itself through $$, so its own status tells of a signal and not
  // of an exit code.
  for (const Case& c : std::vector<Case>{{"exit 0", "exit status: 0", true},
                                         {"exit 3", "exit status: 3", false},
                                         {"kill -TERM $$", "signal: 15", false},
                                         {"kill -KILL $$", "signal: 9", false}}) {
    auto out = orv::Command("/bin/sh").args({"-c", c.script}).output();
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(out->status.text(), c.text);
    EXPECT_EQ(out->status.success(), c.success);
  }
}

TEST(Process, ArgumentsReachTheProgramUntouchedByAnyShell) {
  // printf repeats its format for each argument, so every "|" ends one of them; the empty last one
  // shows as the second bar of "||".
  auto out = orv::Command("printf").args({"%s|", "a b", "$HOME", "*", "; rm -rf /", ""}).output();
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(out->out, "a b|$HOME|*|; rm -rf /||");
  EXPECT_TRUE(out->status.success());
}

TEST(Process, PipesCarryOutputErrorAndInput) {
  // cat ends only when its input is closed, so output() must close the pipe after writing. The
  // 100000 letters exceed the usual 64 KiB of a Linux pipe, so it must also read while the child
  // still runs.
  auto out = orv::Command("/bin/sh")
                 .args({"-c", "cat; echo oops >&2; printf 'x%.0s' $(seq 1 100000)"})
                 .input("fed in\n")
                 .output();
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(out->out.substr(0, 7), "fed in\n");
  EXPECT_EQ(out->out.size(), 7u + 100000u);
  EXPECT_EQ(out->err, "oops\n");
}

TEST(Process, EnvironmentOverridesAndRemovals) {
  setenv("ORV_PROC_KEEP", "kept", 1);
  setenv("ORV_PROC_GONE", "here", 1);
  // ${ORV_PROC_GONE-unset} prints "unset" only when the variable is absent; one that was merely
  // emptied would print nothing.
  auto out = orv::Command("/bin/sh")
                 .args({"-c", "echo \"$ORV_PROC_KEEP/${ORV_PROC_GONE-unset}/$ORV_PROC_NEW\"; pwd"})
                 .env("ORV_PROC_NEW", "new value")
                 .env_remove("ORV_PROC_GONE")
                 .current_dir("/tmp")
                 .output();
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(out->out, "kept/unset/new value\n/tmp\n");
  unsetenv("ORV_PROC_KEEP");
  unsetenv("ORV_PROC_GONE");
}

TEST(Process, MissingProgramIsASystemError) {
  auto out = orv::Command("orv-no-such-program-here").output();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), orv::ErrorKind::NotFound);
  EXPECT_EQ(out.error().text(), "orv-no-such-program-here: no such file or directory");
}

// The bounds below tell a kill from the child's whole 20 s, in hang time: a loaded machine's
// delays do not reach them, a sleep does.
TEST(Process, TimeOutKillsTheChild) {
  const orv::testing::HangClock hang;
  auto out = orv::Command("sleep").arg("20").timeout(200ms).output();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), orv::ErrorKind::TimedOut);
  EXPECT_FALSE(hang.past(10s));
}

TEST(Process, AGrandchildHoldingThePipesDoesNotHoldTheCaller) {
  // The opener pattern: the child ends at once while what it started keeps the pipes open.
  const orv::testing::HangClock hang;
  // The sleep inherits both pipes, so their end of file comes 20 s later; output() has to return
  // on the child's own exit and keep what was read.
  auto out = orv::Command("/bin/sh").args({"-c", "echo started; sleep 20 & exit 4"}).output();
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(out->out, "started\n");
  EXPECT_EQ(out->status.text(), "exit status: 4");
  EXPECT_FALSE(hang.past(10s));
}

TEST(Process, InheritedAndNullStreams) {
  // At end of file read fails at once, which leads to exit 7.
  auto st = orv::Command("/bin/sh").args({"-c", "read x || exit 7"}).status();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->code, 7);  // standard input is /dev/null unless asked otherwise
  auto child = orv::Command("true").spawn();
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->wait()->success());
}

TEST(Process, TakenPipesTryWaitAndKill) {
  // The child waits for a line, answers on both streams and then sleeps, so it is still running
  // when try_wait looks.
  auto child = orv::Command("/bin/sh")
                   .args({"-c", "read line; echo \"got $line\"; echo note >&2; sleep 20"})
                   .stdin_from(orv::Stdio::Pipe)
                   .stdout_to(orv::Stdio::Pipe)
                   .stderr_to(orv::Stdio::Pipe)
                   .spawn();
  ASSERT_TRUE(child) << child.error().text();
  int in = child->take_stdin(), out = child->take_stdout(), err = child->take_stderr();
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  EXPECT_EQ(child->take_stdout(), -1);  // handed over once
  ASSERT_EQ(::write(in, "hi\n", 3), 3);
  ::close(in);
  // Reads byte by byte up to the newline, since waiting for end of file would last as long as the
  // sleep.
  auto read_line = [](int fd) {
    std::string text;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') text += c;
    return text;
  };
  EXPECT_EQ(read_line(out), "got hi");
  EXPECT_EQ(read_line(err), "note");
  ::close(out);
  ::close(err);

  // The outer result tells whether the look worked, the inner optional whether the child has
  // ended.
  auto running = child->try_wait();
  ASSERT_TRUE(running) << running.error().text();
  EXPECT_FALSE(running->has_value());
  EXPECT_FALSE(child->reaped());
  // kill() only sends the signal; the child still has to be reaped, hence the poll for its status.
  ASSERT_TRUE(child->kill());
  std::optional<orv::ExitStatus> ended;
  // A failed look ends the poll too: the failure is reported, and so is the missing status.
  EXPECT_TRUE(orv::testing::poll_within(30s, [&] {
    auto r = child->try_wait();
    EXPECT_TRUE(r) << r.error().text();
    if (r) ended = *r;
    return !r || ended.has_value();
  }));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->text(), "signal: 9");
  EXPECT_TRUE(child->reaped());
  EXPECT_TRUE(child->kill());  // a reaped child is never signalled: its number may be reused
  // The status was already collected by try_wait, so there is no child left to wait for.
  EXPECT_FALSE(child->wait());
}

TEST(Process, KilledChildIsReapedByWait) {
  auto child = orv::Command("sleep").arg("20").spawn();
  ASSERT_TRUE(child) << child.error().text();
  ASSERT_TRUE(child->kill());
  auto st = child->wait();
  ASSERT_TRUE(st) << st.error().text();
  // Whether the signal hits before or during the sleep, wait() reports SIGKILL and not an exit
  // code.
  EXPECT_EQ(st->signal, SIGKILL);
}

}  // namespace
