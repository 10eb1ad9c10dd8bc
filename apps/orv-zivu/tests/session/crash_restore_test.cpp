// The session across runs of the real program, driven through the script probe: typed text in a
// saved file and in a new document survives a kill, a clean quit leaves nothing to recover, and a
// lock left by a process number that now belongs to another program still counts as a crash.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <orv/file_io.hpp>
#include <orv/process.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a loaded 2-core machine starts Qt slowly; only a hang reaches it.
constexpr auto kBound = 120s;

std::string text_of(const fs::path& path) {
  auto bytes = orv::read_file(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(missing)");
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

template <typename F>
bool wait_until(F ready) {
  auto until = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ready();
}

// Every point file below the recovery folder holding `text`.
bool some_point_holds(const fs::path& recovery, std::string_view text) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(recovery, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".bin" && text_of(it->path()).find(text) != std::string::npos) return true;
  return false;
}

class SessionRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orv-zivu-session-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* d : {"home", "data", "run", "work"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all);
  }
  void TearDown() override {
    if (running_) {
      (void)running_->kill();
      (void)running_->wait();
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path app_folder() const { return root_ / "data" / "OrvOffice" / "orv-zivu"; }
  fs::path work() const { return root_ / "work"; }
  std::string log() const { return text_of(app_folder() / "orv.log"); }

  orv::Command program(const std::string& script, std::vector<std::string> args) {
    fs::path script_path = root_ / fmt::format("run-{}.script", ++runs_);
    write_text(script_path, script);
    orv::Command c(ORV_ZIVU_EXE);
    c.args(std::move(args))
        .env("HOME", (root_ / "home").string())
        .env("XDG_DATA_HOME", (root_ / "data").string())
        .env("XDG_RUNTIME_DIR", (root_ / "run").string())
        // No session bus: nothing installed on the machine answers the program.
        .env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_ / "run" / "no-bus").string())
        .env("QT_QPA_PLATFORM", "offscreen")
        .env("ORV_NO_DIALOG", "1")
        .env("ORV_GUI_SCRIPT", script_path.string())
        .env("TZ", "UTC")
        .env_remove("ORV_LOG")
        .env_remove("ORV_SMOKE")
        .env_remove("ORV_GUI_DUMP")
        .env_remove("ORV_GUI_SHOT")
        .env_remove("DISPLAY")
        .env_remove("WAYLAND_DISPLAY")
        .current_dir(work())
        .stdout_to(orv::Stdio::Null)
        .stderr_to(orv::Stdio::Null)
        .timeout(std::chrono::duration_cast<std::chrono::milliseconds>(kBound));
    return c;
  }

  // Runs the program until its script quits it.
  orv::ExitStatus run(const std::string& script, std::vector<std::string> args) {
    auto out = program(script, std::move(args)).output();
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().text());
    return out ? out->status : orv::ExitStatus{};
  }

  std::string dump_line(std::string_view name) const {
    return fmt::format("dump {}\n", (root_ / fmt::format("{}.json", name)).string());
  }
  std::string dumped(std::string_view name) const { return text_of(root_ / fmt::format("{}.json", name)); }

  fs::path root_;
  std::optional<orv::Child> running_;
  int runs_ = 0;
};

// Types at the end of the front tab in the source mode, where the bytes typed are the bytes kept,
// then goes back to the visual mode, whose frame shows the text.
std::string type_at_end(std::string_view text) {
  return fmt::format(
      "action zivu::SourceMode\nwait-parked\nkey secondary-end\ntype {}\nwait-parked\n"
      "action zivu::ToggleSource\nwait-parked\n",
      text);
}

TEST_F(SessionRuns, TextTypedInTwoTabsComesBackAfterAKill) {
  const fs::path file = work() / "notes.md";
  write_text(file, "# Notes\n");
  auto first = program("wait-for zivu-view-document\n" + type_at_end("typed in the file") +
                           "action office::New\n"
                           "wait-text office-tabs Untitled 1\n"
                           "wait-parked\n" +
                           type_at_end("typed in the new one"),
                       {"notes.md"})
                   .spawn();
  ASSERT_TRUE(first.has_value()) << first.error().text();
  running_.emplace(std::move(*first));
  // The file's tab saves itself a moment after the typing stops; the new document has no file,
  // so its text waits in a recovery point, written at the next keeping.
  ASSERT_TRUE(wait_until([&] { return text_of(file) == "# Notes\ntyped in the file"; })) << text_of(file) << "\n"
                                                                                         << log();
  ASSERT_TRUE(wait_until([&] { return some_point_holds(app_folder() / "recovery", "typed in the new one"); })) << log();
  ASSERT_TRUE(running_->kill().has_value());
  (void)running_->wait();
  running_.reset();

  // The restored text shows in the new document's tab; the file's tab shows the file's text.
  orv::ExitStatus second = run(
      "wait-text office-tabs notes.md\n"
      "wait-text office-tabs Untitled\n"
      // The tab whose reopening ends last is in front, so the new document is picked first.
      "click editor-tab-1\n"
      "wait-text zivu-document typed in the new one\n" +
          dump_line("restored") +
          "click editor-tab-0\n"
          "wait-text zivu-document typed in the file\n" +
          dump_line("file") + "quit\n",
      {});
  ASSERT_TRUE(second.success()) << second.text() << "\n" << log();
  const std::string l = log();
  EXPECT_NE(l.find("zivu: the last session ended Crashed"), std::string::npos) << l;
  EXPECT_NE(l.find("unsaved text from "), std::string::npos) << l;
  EXPECT_NE(dumped("restored").find("typed in the new one"), std::string::npos) << dumped("restored");
  EXPECT_NE(dumped("file").find("typed in the file"), std::string::npos) << dumped("file");
}

TEST_F(SessionRuns, ACleanQuitLeavesNoLockAndNoPoints) {
  const fs::path file = work() / "notes.md";
  write_text(file, "# Notes\n");
  orv::ExitStatus status = run("wait-for zivu-view-document\n" + type_at_end("more") +
                                   "wait-text zivu-state Saved\n"
                                   "action office::Quit\n",
                               {"notes.md"});
  ASSERT_TRUE(status.success()) << status.text() << "\n" << log();
  EXPECT_EQ(text_of(file), "# Notes\nmore");
  EXPECT_FALSE(fs::exists(app_folder() / "session.lock")) << log();
  EXPECT_FALSE(fs::exists(app_folder() / "recovery")) << log();
  // The tabs open when the quit began are listed for the next start.
  EXPECT_NE(text_of(app_folder() / "session.json").find(file.string()), std::string::npos);
}

TEST_F(SessionRuns, ALockOfAProcessNumberNowHeldByAnotherProgramIsACrash) {
  // The number in the lock belongs to a live process, but of another program.
  auto other = orv::Command("/bin/sleep").arg("120").spawn();
  ASSERT_TRUE(other.has_value()) << other.error().text();
  write_text(app_folder() / "session.lock", fmt::format("open {}", other->pid()));
  write_text(app_folder() / "session.json",
             R"({"tabs":[{"path":null,"name":"Untitled 1","mode":"visual","place":null,"slot":"1-1"}]})");
  write_text(app_folder() / "recovery" / "1-1" / "points" / "1765000000000000000.bin", "kept by hand");
  orv::ExitStatus status =
      run("wait-text office-tabs Untitled\nwait-text zivu-document kept by hand\n" + dump_line("restored") + "quit\n", {});
  (void)other->kill();
  (void)other->wait();
  ASSERT_TRUE(status.success()) << status.text() << "\n" << log();
  EXPECT_NE(log().find("zivu: the last session ended Crashed"), std::string::npos) << log();
  EXPECT_NE(dumped("restored").find("kept by hand"), std::string::npos) << dumped("restored");
}

}  // namespace
