// A session bus of the test's own: dbus-daemon started on a configuration written here, which
// names no service folder, so nothing installed on the machine can be started on it. The bus
// address goes into DBUS_SESSION_BUS_ADDRESS for the test's lifetime.
#pragma once

#include "test_support.hpp"

#include <orv/process.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>

namespace orv_platform_test {

class PrivateBus {
 public:
  // The program is known when the tree is configured; without it the bus tests are skipped.
  static bool available() { return std::string(ORV_PLATFORM_DBUS_DAEMON) != ""; }

  PrivateBus() {
    fs::path conf = folder_ / "session.conf";
    write_text(conf, fmt::format(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)", folder_.path().string()));
    auto child = orv::Command(ORV_PLATFORM_DBUS_DAEMON)
                     .args({"--nofork", "--nosyslog", "--print-address=1", "--config-file=" + conf.string()})
                     .stdout_to(orv::Stdio::Pipe)
                     .stderr_to(orv::Stdio::Null)
                     .spawn();
    if (!child) {
      ADD_FAILURE() << child.error().text();
      return;
    }
    daemon_.emplace(std::move(*child));
    // The address is its first line; reading it waits for the bus to listen.
    int out = daemon_->take_stdout();
    std::string line;
    for (char c; ::read(out, &c, 1) == 1 && c != '\n';) line += c;
    ::close(out);
    EXPECT_FALSE(line.empty()) << "dbus-daemon printed no address";
    env_.emplace(std::initializer_list<std::pair<const char*, std::optional<std::string>>>{{"DBUS_SESSION_BUS_ADDRESS", line}});
  }
  ~PrivateBus() {
    env_.reset();
    if (daemon_) {
      (void)daemon_->kill();
      (void)daemon_->wait();
    }
  }

  // Ends the bus while clients are still on it.
  void stop() {
    if (!daemon_) return;
    (void)daemon_->kill();
    (void)daemon_->wait();
    daemon_.reset();
  }

 private:
  TempDir folder_;
  std::optional<orv::Child> daemon_;
  std::optional<ScopedEnv> env_;
};

}  // namespace orv_platform_test
