// A private X server: Xvfb on a display of its own choosing, ended with its owner, and the X
// tools run against it.
#pragma once

#include <orv/process.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace orv::testing {

class XDisplay {
 public:
  // `more` are further arguments of the server ("-fbdir <dir>" keeps its screen in a file there).
  explicit XDisplay(const std::string& screen = "1280x800x24", const std::vector<std::string>& more = {}) {
    // -noreset: by default the server resets when its last client leaves, and drops a client that
    // connected meanwhile; a test's poll (xprop, xdotool) leaving as openbox connects ended openbox.
    auto child = orv::Command("Xvfb").args({"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screen}).args(more)
                     .stdout_to(orv::Stdio::Pipe).stderr_to(orv::Stdio::Null).spawn();
    if (!child) {
      missing_ = child.error().kind() == orv::ErrorKind::NotFound;
      error_ = child.error().text();
      return;
    }
    child_.emplace(std::move(*child));
    // Xvfb writes its display number once it accepts clients.
    int fd = child_->take_stdout();
    std::string number;
    for (char c; ::read(fd, &c, 1) == 1 && c != '\n';) number += c;
    ::close(fd);
    if (number.empty()) error_ = "Xvfb named no display";
    else name_ = ":" + number;
  }
  ~XDisplay() {
    if (child_) {
      (void)child_->kill();
      (void)child_->wait();
    }
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // ":N", empty when the server did not start.
  const std::string& name() const { return name_; }
  // Why the server did not start; empty when it runs.
  const std::string& error() const { return error_; }
  // Xvfb is not installed.
  bool missing() const { return missing_; }

  // What an X tool (args[0]) prints on this display, or "" when it fails.
  std::string tool(std::vector<std::string> args) const {
    auto out = orv::Command(args[0]).args({args.begin() + 1, args.end()}).env("DISPLAY", name_).output();
    return out && out->status.success() ? out->out : std::string();
  }

 private:
  std::optional<orv::Child> child_;
  std::string name_, error_;
  bool missing_ = false;
};

// The first mapping of an OpenGL driver's own libraries (Mesa's drivers and their LLVM) in the
// process `pid`, or empty: what a window drawing with raster must not have loaded.
inline std::string gl_driver_mapped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(in, line);)
    for (std::string_view sign : {"/dri/", "libgallium", "libLLVM"})
      if (line.find(sign) != std::string::npos) return line.substr(line.find('/'));
  return {};
}

}  // namespace orv::testing
