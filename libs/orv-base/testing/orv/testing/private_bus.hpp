// A session bus of the test's own: dbus-daemon started on a configuration written here, which
// names no service folder, so nothing installed on the machine can be started on it. While it
// runs its address is DBUS_SESSION_BUS_ADDRESS.
#pragma once

#include <orv/process.hpp>
#include <orv/testing/temp_dir.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <unistd.h>

namespace orv::testing {

class PrivateBus {
 public:
  struct Options {
    std::string daemon = "dbus-daemon";  // the program, by path or by name
    bool any_user = false;               // whether clients of other users may connect too
  };

  PrivateBus() : PrivateBus(Options{}) {}
  explicit PrivateBus(Options options) {
    std::filesystem::path conf = folder_ / "session.conf";
    std::ofstream(conf) << fmt::format(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>{}
  </policy>
</busconfig>
)", folder_.path().string(), options.any_user ? "\n    <allow user=\"*\"/>" : "");
    auto child = orv::Command(options.daemon)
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
    for (char c; ::read(out, &c, 1) == 1 && c != '\n';) address_ += c;
    ::close(out);
    if (address_.empty()) {
      ADD_FAILURE() << "dbus-daemon printed no address";
      return;
    }
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_address_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    address_set_ = true;
  }
  ~PrivateBus() {
    if (address_set_) {
      if (old_address_) ::setenv("DBUS_SESSION_BUS_ADDRESS", old_address_->c_str(), 1);
      else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    stop();
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // The bus's address; empty when it did not start.
  const std::string& address() const { return address_; }
  // The folder of its socket.
  const std::filesystem::path& folder() const { return folder_.path(); }

  // Ends the bus while clients are still on it.
  void stop() {
    if (!daemon_) return;
    (void)daemon_->kill();
    (void)daemon_->wait();
    daemon_.reset();
  }

 private:
  TempDir folder_{"orv-bus"};
  std::optional<orv::Child> daemon_;
  std::string address_;
  std::optional<std::string> old_address_;
  bool address_set_ = false;
};

}  // namespace orv::testing
