// The real editor program driven by a line script, as a person would drive it: each run gets a
// folder of its own for HOME and the XDG folders, a session bus of its own (a configuration
// written here that names no service folder, so nothing installed starts on it) with the test's
// desktop portal on it, and the offscreen platform or a private X server. The program runs the
// script after its first frame and ends when the script quits it or its window closes.
#pragma once

#include "../../../../libs/orv-gui/tests/support/fake_desktop_portal.hpp"
#include "../../../../libs/orv-gui/tests/support/hang_waits.hpp"

#include <orv/file_io.hpp>
#include <orv/process.hpp>
#include <orv/testing/private_bus.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace orv_zivu::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous, and counted in hang time (real time less what the processes waited for a CPU): a
// loaded 2-core machine starts Qt slowly and starves the editor's pool. Only a hang reaches it.
inline constexpr auto kRunBound = 120s;

inline bool on_path(const char* tool) {
  auto out = orv::Command("sh").arg("-c").arg(fmt::format("command -v {}", tool)).output();
  return out && out->status.success();
}

// The bytes of a file, or "(missing)".
inline std::string file_text(const fs::path& path) {
  auto bytes = orv::read_file(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(missing)");
}

inline void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Whether a recovery point file below the recovery folder holds `text`.
inline bool some_point_holds(const fs::path& recovery, std::string_view text) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(recovery, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".bin" && file_text(it->path()).find(text) != std::string::npos) return true;
  return false;
}

// The programs a run starts beside the editor (a window manager, the editor itself on a private
// X server), killed and reaped last-started first when the test ends, however it ends.
struct HeldChildren : std::vector<orv::Child> {
  HeldChildren() = default;
  HeldChildren(const HeldChildren&) = delete;
  HeldChildren& operator=(const HeldChildren&) = delete;
  ~HeldChildren() {
    for (auto it = rbegin(); it != rend(); ++it) {
      (void)it->kill();
      (void)it->wait();
    }
  }
};

// Polls `ready` for at most the run bound of hang time, counted over this process and the
// programs it started (the editor, its worker, the X server and window manager).
template <typename F>
bool wait_until(F ready) {
  return orv_gui::testing::poll_within(kRunBound, std::move(ready));
}

// Waits for `child` to end, reading its output, killed past the run bound of hang time.
inline orv::Result<orv::Output> finish(orv::Child& child) { return orv_gui::testing::finish_within(child, kRunBound); }

// Runs `command` to its end with its output read, bounded as finish() bounds it.
inline orv::Result<orv::Output> run_to_end(orv::Command command) {
  return orv_gui::testing::run_within(std::move(command), kRunBound);
}

// The script's opening: the launch file's tab shown, switched to the source mode, `text` typed at
// the end of the document, and everything that set off done. The saved bytes are then known.
// The background work runs below the window and any other program, so on a busy
// machine a big text's reading and layout may take longer than the default ten seconds.
inline std::string type_at_end(std::string_view text) {
  return fmt::format(
      "wait-for zivu-view-document\n"
      "action zivu::SourceMode\n"
      "wait-parked 60\n"
      "key secondary-end\n"
      "type {}\n"
      "wait-parked 60\n",
      text);
}

struct Ran {
  orv::ExitStatus status;
  std::string out, err;
  std::string log;
};

class EditorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    char tmpl[] = "/tmp/orv-zivu-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* d : {"home", "data", "run", "config", "cache", "docs", "work"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all);
    write_text(root_ / "config" / "user-dirs.dirs", fmt::format("XDG_DOCUMENTS_DIR=\"{}\"\n", (root_ / "docs").string()));
    start_bus();
    if (HasFatalFailure()) return;
    portal_ = std::make_unique<orv_gui::testing::FakeDesktopPortal>(false);
  }

  void TearDown() override {
    portal_.reset();
    bus_.reset();
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  fs::path app_folder() const { return root_ / "data" / "OrvOffice" / "orv-zivu"; }
  std::string log() const { return file_text(app_folder() / "orv.log"); }
  fs::path work() const { return root_ / "work"; }
  fs::path docs() const { return root_ / "docs"; }
  fs::path root() const { return root_; }
  // Starts openbox on `display` (with its own configuration file when one is named) under the
  // run's HOME and configuration folders, held until the test ends; true once it manages the screen.
  // A window manager that ends before it does is started again; its messages go to the test's
  // output, so a failure shows why.
  bool start_window_manager(const std::string& display, HeldChildren& held, const fs::path& config = {}) {
    orv::Command wm("openbox");
    if (!config.empty()) wm.args({"--config-file", config.string()});
    wm.env("DISPLAY", display)
        .env("HOME", (root_ / "home").string())
        .env("XDG_CONFIG_HOME", (root_ / "config").string())
        .stdout_to(orv::Stdio::Null)
        .stderr_to(orv::Stdio::Inherit);
    auto child = wm.spawn();
    if (!child) return false;
    held.push_back(std::move(*child));
    int starts = 1;
    return wait_until([&] {
      auto out = orv::Command("xprop").args({"-root", "_NET_SUPPORTING_WM_CHECK"}).env("DISPLAY", display).output();
      if (out && out->status.success() && out->out.find("window id") != std::string::npos) return true;
      auto ended = held.back().try_wait();
      if (ended && *ended && starts < 3) {
        fmt::print(stderr, "openbox ended before it managed {} ({}); starting it again\n", display, (*ended)->text());
        if (auto again = wm.spawn()) {
          held.push_back(std::move(*again));
          ++starts;
        }
      }
      return false;
    });
  }
  orv_gui::testing::FakeDesktopPortal& portal() { return *portal_; }
  // The program runs under this command line (a program and its arguments before the editor's).
  void run_as(std::vector<std::string> wrapper) { run_as_ = std::move(wrapper); }
  // Root reads and writes every file whatever its mode: the program then runs as nobody, over
  // the run's folders handed to nobody. False when that cannot be arranged.
  bool run_unprivileged() {
    if (::geteuid() != 0) return true;
    if (!on_path("setpriv")) return false;
    auto owner = orv::Command("chown").args({"-R", "nobody:nogroup", root_.string()}).status();
    if (!owner || !owner->success()) return false;
    run_as({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
    return true;
  }
  // A file the test wrote becomes the program's user's, as the user's own documents are.
  void hand_over(const fs::path& path) {
    if (run_as_.empty()) return;
    auto owner = orv::Command("chown").args({"nobody:nogroup", path.string()}).status();
    ASSERT_TRUE(owner && owner->success()) << path;
  }

  // The program over the run's folders, the script named by ORV_GUI_SCRIPT, on the offscreen
  // platform unless a display is given; run it with run_to_end() or wait for it with finish().
  orv::Command program(const std::string& script, std::vector<std::string> args,
                       std::optional<std::string> display = std::nullopt) {
    fs::path script_path = root_ / fmt::format("probe-{}.script", ++scripts_);
    write_text(script_path, script);
    orv::Command c(run_as_.empty() ? std::string(ORV_ZIVU_EXE) : run_as_.front());
    if (!run_as_.empty()) {
      c.args({run_as_.begin() + 1, run_as_.end()}).arg(ORV_ZIVU_EXE);
    }
    c.args(std::move(args))
        .env("HOME", (root_ / "home").string())
        .env("XDG_DATA_HOME", (root_ / "data").string())
        .env("XDG_CONFIG_HOME", (root_ / "config").string())
        .env("XDG_CACHE_HOME", (root_ / "cache").string())
        .env("XDG_RUNTIME_DIR", (root_ / "run").string())
        .env("DBUS_SESSION_BUS_ADDRESS", bus_address_)
        .env("ORV_NO_DIALOG", "1")
        .env("ORV_GUI_SCRIPT", script_path.string())
        .env("TZ", "UTC")
        .env_remove("ORV_LOG")
        .env_remove("ORV_SMOKE")
        .env_remove("ORV_STALLS")
        .env_remove("ORV_GUI_DUMP")
        .env_remove("ORV_GUI_SHOT")
        .env_remove("WAYLAND_DISPLAY")
        .current_dir(work());
    if (display) c.env("DISPLAY", *display).env("QT_QPA_PLATFORM", "xcb");
    else c.env("QT_QPA_PLATFORM", "offscreen").env_remove("DISPLAY");
    return c;
  }

  // Runs the program to its end.
  Ran run(const std::string& script, std::vector<std::string> args) {
    auto out = run_to_end(program(script, std::move(args)));
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().text());
    if (!out) return {};
    return Ran{out->status, out->out, out->err, log()};
  }

  // The script's line that writes the window's dump, for a failure message to show the frame.
  std::string dump_line(std::string_view name) const {
    return fmt::format("dump {}\n", (root_ / fmt::format("{}.json", name)).string());
  }

 private:
  void start_bus() {
    // Editors run as another user join it too.
    bus_.emplace(orv::testing::PrivateBus::Options{.any_user = true});
    bus_address_ = bus_->address();
    ASSERT_FALSE(bus_address_.empty()) << "the session bus did not start";
  }

  fs::path root_;
  // The portal of the test joins the same bus.
  std::optional<orv::testing::PrivateBus> bus_;
  std::string bus_address_;
  std::unique_ptr<orv_gui::testing::FakeDesktopPortal> portal_;
  int scripts_ = 0;
  std::vector<std::string> run_as_;
};

}  // namespace orv_zivu::e2e
