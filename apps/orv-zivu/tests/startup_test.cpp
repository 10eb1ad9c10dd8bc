// The real program from its command line: the smoke run, bad launch arguments, the hand-over
// between two copies, the clearing marker and the restored window place. Each test runs the
// program in a temporary HOME of its own and waits for what it can observe.
#include <orv/testing/x_display.hpp>

#include "../../../libs/orv-gui/tests/support/hang_waits.hpp"

#include <orv/file_io.hpp>
#include <orv/process.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Generous, and counted in hang time: a loaded 2-core machine starts Qt slowly.
constexpr auto kBound = 60s;

// Runs the real executable as a child process against a temporary tree of its own. SetUp makes the
// tree, program() points the child's environment at it, and the tests judge the run from outside:
// exit status, output, log file and JSON dumps. Copies that stay running go into held_, which
// TearDown empties before it deletes the tree.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/orv-zivu-start-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // work is the child's current folder, so relative launch arguments resolve there. work/sub has
    // to exist for the path "sub/../b.md" of the hand-over test to lead anywhere on disk.
    for (const char* d : {"home", "data", "run", "work/sub"}) fs::create_directories(root_ / d);
    // The XDG rules want a runtime folder that only its owner can enter.
    fs::permissions(root_ / "run", fs::perms::owner_all);
  }
  void TearDown() override {
    // The copies end before the tree goes, since a running one could still write into it. wait()
    // after kill() collects the ended process.
    for (auto& c : held_) {
      (void)c.kill();
      (void)c.wait();
    }
    held_.clear();
    // With an error code remove_all does not throw, so a leftover file does not fail a test that
    // passed.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Has to match the place the program derives from XDG_DATA_HOME, which program() sets to
  // root_/data.
  fs::path app_folder() const { return root_ / "data" / "OrvOffice" / "orv-zivu"; }
  fs::path log_path() const { return app_folder() / "orv.log"; }
  // Reads the file anew at each call. A log that cannot be read counts as empty, so polling can
  // begin before the program has created it.
  std::string log() const { return orv::read_file(log_path()).value_or(""); }

  // Builds the command without starting it: a test may still add variables or redirect output,
  // then hands it to run() or spawns it. Variables that would change the outcome are set or
  // removed here, because the child inherits the rest from whoever runs the tests.
  orv::Command program(std::vector<std::string> args, std::optional<std::string> smoke) const {
    orv::Command c(ORV_ZIVU_EXE);
    c.args(std::move(args))
        .env("HOME", (root_ / "home").string())
        .env("XDG_DATA_HOME", (root_ / "data").string())
        .env("XDG_RUNTIME_DIR", (root_ / "run").string())
        // The editor asks the desktop's portal for its appearance: a bus that is not there keeps
        // the installed session's services out of the test.
        .env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_ / "run" / "no-bus").string())
        .env("QT_QPA_PLATFORM", "offscreen")
        .env("ORV_NO_DIALOG", "1")
        .env_remove("ORV_LOG")
        .env_remove("ORV_STALLS")
        .env_remove("ORV_GUI_DUMP")
        .env_remove("ORV_GUI_SHOT")
        .current_dir(root_ / "work");
    // No value means the variable is absent, even when the tests themselves run with ORV_SMOKE
    // set.
    if (smoke) c.env("ORV_SMOKE", *smoke);
    else c.env_remove("ORV_SMOKE");
    return c;
  }

  // Starts a copy that stays, and waits until its window is open.
  void start_held(std::optional<std::string> smoke, std::vector<std::string> args = {}) {
    auto c = program(std::move(args), std::move(smoke)).stdout_to(orv::Stdio::Null).stderr_to(orv::Stdio::Null).spawn();
    ASSERT_TRUE(c.has_value()) << c.error().text();
    // Stored before the wait below, so that a copy whose window never opens is still ended by
    // TearDown.
    held_.push_back(std::move(*c));
    // Any earlier line of this text satisfies the wait at once. A test that starts several copies
    // in turn therefore removes the log before each start.
    ASSERT_TRUE(wait_for_log("OrvZivu window open")) << log();
  }

  // Polls the log until it holds `text`, for at most the bound.
  bool wait_for_log(std::string_view text) const {
    return orv_gui::testing::poll_within(kBound, [&] { return log().find(text) != std::string::npos; });
  }
  // Runs the program to its end, killed past the bound.
  static orv::Result<orv::Output> run(orv::Command c) { return orv_gui::testing::run_within(std::move(c), kBound); }

  // Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
  // "aaa".
  static size_t count(const std::string& hay, std::string_view needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }

  // Each line found after the one before it.
  static void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
    // The search resumes behind the last hit, so a text listed twice must occur twice. Other lines
    // may stand between the expected ones.
    size_t at = 0;
    for (const auto& l : lines) {
      size_t found = text.find(l, at);
      ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << l << "\n" << text;
      at = found + l.size();
    }
  }

  fs::path root_;
  // Children left running by a test; TearDown kills each of them.
  std::vector<orv::Child> held_;
};

TEST_F(Startup, TheSmokeRunPrintsTheReadyLineAndLogsTheStartInOrder) {
  // notes.md is never created. The test checks only that the request to open it is logged, with
  // the relative name made absolute against the work folder.
  auto out = run(program({"notes.md"}, "1"));
  ASSERT_TRUE(out.has_value()) << out.error().text();
  EXPECT_TRUE(out->status.success()) << out->status.text() << "\n" << out->err;
  EXPECT_EQ(out->out, "ready OrvZivu\n");
  expect_in_order(log(), {
                             "INFO  orv_platform::logging] OrvZivu 0.1.8 started",
                             "graphics: the backend is not probed on this OS",
                             "assets: the app's source loads all of Orv's files",
                             "theme: mode -> ",
                             "i18n: locale ",
                             "update: a dev build; no check",
                             "zivu: asked to open " + (root_ / "work" / "notes.md").string(),
                             "INFO  orv_ui::run] OrvZivu window open",
                         });
  EXPECT_EQ(count(log(), "settings: changes from other apps are not followed"), 0u);
  // A run that never moved its window leaves no settings behind.
  EXPECT_FALSE(fs::exists(app_folder() / "settings.json"));
}

TEST_F(Startup, OtherSmokeValuesAreLoggedAndStartNormally) {
  // "Hold" differs from the accepted "hold" only by its capital, so the comparison has to respect
  // case.
  for (const char* value : {"yes", "Hold"}) {
    // Without this the second pass would find the first pass's window line and not wait for its
    // own copy. Removing a file that is not there is no error, which covers the first pass.
    fs::remove(log_path());
    start_held(value);
    // Counted without a further wait, so the warning must already be in the log when the window
    // line appears.
    EXPECT_EQ(count(log(), fmt::format("WARN  orv_ui::run] run: ORV_SMOKE={} is not 1 or hold, ignored", value)), 1u);
    (void)held_.back().kill();
    (void)held_.back().wait();
    // The copy has ended before the next value is tried; a new start could otherwise hand over to
    // it and open no window.
    held_.clear();
  }
}

TEST_F(Startup, AnEmptyLaunchArgumentEndsInTheFatalReport) {
  auto out = run(program({"a.md", ""}, "1"));
  ASSERT_TRUE(out.has_value()) << out.error().text();
  EXPECT_EQ(out->status.code, 1) << out->status.text();
  EXPECT_EQ(out->out, "");
  // The whole error output is compared. Its last line shows that the argument is refused before
  // logging starts, so this report is the only trace of the failure.
  EXPECT_EQ(out->err,
            "OrvZivu 无法启动。\nOrvZivu could not start.\n\n"
            "a launch argument has no place: cannot make an empty path absolute\n\n"
            "日志 / Log: none, logging did not start\n");
}

TEST_F(Startup, ASecondStartHandsItsFilesToTheFirstAndEnds) {
  start_held("hold");
  // Both copies share the folders set by program(), which lets the second find the first. run()
  // returns only when the second has ended; one that opened its own window would stay until the
  // bound.
  auto second = run(program({"a.md", "sub/../b.md"}, std::nullopt));
  ASSERT_TRUE(second.has_value()) << second.error().text();
  EXPECT_TRUE(second->status.success()) << second->status.text() << "\n" << second->err;
  EXPECT_EQ(second->out, "");
  std::string a = "zivu: asked to open " + (root_ / "work" / "a.md").string();
  // Joining paths does not collapse "..", so the log is expected to hold the path with "sub/../"
  // still in it.
  std::string b = "zivu: asked to open " + (root_ / "work" / "sub/../b.md").string();
  // The second copy may end before the first has logged the files, hence the wait. It waits for
  // the last file, and the order check then covers the one before it.
  ASSERT_TRUE(wait_for_log(b)) << log();
  expect_in_order(log(), {"OrvZivu window open", a, b});
  // The second copy never started a log or a window of its own.
  EXPECT_EQ(count(log(), "OrvZivu 0.1.8 started"), 1u);
  EXPECT_EQ(count(log(), "gui: window"), 1u);
  EXPECT_EQ(count(log(), "OrvZivu window open"), 1u);
}

TEST_F(Startup, TheClearingMarkerOfTheLastRunIsHonoured) {
  fs::create_directories(app_folder() / "recovery" / "points");
  std::ofstream(app_folder() / "recovery" / "points" / "1-1") << "typed text";
  // The marker is empty: its presence alone asks for the clearing. The temporary stream closes at
  // the end of the statement, so the file is on disk before the program starts.
  std::ofstream(app_folder() / ".clear-recovery") << "";
  auto out = run(program({}, "1"));
  ASSERT_TRUE(out.has_value()) << out.error().text();
  EXPECT_TRUE(out->status.success()) << out->err;
  expect_in_order(log(), {"OrvZivu 0.1.8 started", "storage: Recovery cleared as asked", "OrvZivu window open"});
  EXPECT_FALSE(fs::exists(app_folder() / ".clear-recovery"));
  EXPECT_FALSE(fs::exists(app_folder() / "recovery" / "points" / "1-1"));
}

TEST_F(Startup, TheWindowOpensAtTheRestoredPlaceOrTheDefaultSize) {
  struct Case {
    const char* settings;  // nullptr: no file
    std::vector<double> size;
    const char* mode;
  } cases[] = {
      {nullptr, {1100, 720}, "windowed"},
      {R"({"window": {"mode": "windowed", "x": 10, "y": 20, "width": 900, "height": 600}})", {900, 600}, "windowed"},
      {R"({"window": {"mode": "big"}})", {1100, 720}, "windowed"},
  };
  for (const auto& c : cases) {
    // Each case starts with no settings and no log from the one before.
    fs::remove_all(app_folder());
    if (c.settings) {
      fs::create_directories(app_folder());
      std::ofstream(app_folder() / "settings.json") << c.settings;
    }
    fs::path dump = root_ / "dump.json";
    auto out = run(program({}, "1").env("ORV_GUI_DUMP", dump.string()));
    ASSERT_TRUE(out.has_value()) << out.error().text();
    ASSERT_TRUE(out->status.success()) << out->err;
    // With exceptions off, broken JSON gives a discarded value that contains nothing, so the
    // assertion below fails with a message and nothing is thrown.
    auto json = nlohmann::json::parse(orv::read_file(dump).value_or("{}"), nullptr, false);
    ASSERT_TRUE(json.contains("windows")) << json.dump();
    const auto& w = json["windows"][0];
    EXPECT_EQ(w["title"], "OrvZivu");
    // The JSON library compares numbers by value, so 1100 in the dump equals the 1100.0 of the
    // case.
    EXPECT_EQ(w["viewport"], nlohmann::json(c.size)) << (c.settings ? c.settings : "none");
    EXPECT_EQ(w["place"]["mode"], c.mode);
  }
  // The log went with the folder at the start of each case, so only the last case's run is counted
  // here: the mode "big" is reported once and the default size used.
  EXPECT_EQ(count(log(), R"(settings: the window place is unreadable: the window place cannot be {"mode":"big"})"), 1u);
}

TEST_F(Startup, TheFirstFrameShowsTheDocumentNamedAtLaunch) {
  std::ofstream(root_ / "work" / "first.md") << "# Shown in the first frame\n\nWith its paragraph.\n";
  // The probe dumps the first frame; a held run never quits, so no later dump replaces it.
  fs::path dump = root_ / "dump.json";
  auto c = program({"first.md"}, "hold").env("ORV_GUI_DUMP", dump.string()).stdout_to(orv::Stdio::Null)
               .stderr_to(orv::Stdio::Null).spawn();
  ASSERT_TRUE(c.has_value()) << c.error().text();
  held_.push_back(std::move(*c));
  nlohmann::json json;
  (void)orv_gui::testing::poll_within(kBound, [&] {
    // The dump may be missing or half written at this moment. Either parses to a discarded value,
    // and the poll tries again.
    json = nlohmann::json::parse(orv::read_file(dump).value_or(""), nullptr, false);
    return json.contains("windows");
  });
  ASSERT_TRUE(json.contains("windows")) << log();
  const std::string text = json.dump();
  EXPECT_NE(text.find("Shown in the first frame"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("With its paragraph."), std::string::npos);
}

// The SVG library is opened when a drawing first needs it: a copy that finds a library of that
// name without its entries still starts, and the diagram says what is wrong in its place.
TEST_F(Startup, ADiagramSaysSoWhenTheSvgLibraryIsNotUsable) {
  Dl_info maths{};
  // dladdr names the file that the loaded cos comes from: a real shared library that can be
  // opened, but one without the SVG functions.
  ASSERT_NE(::dladdr(::dlsym(RTLD_DEFAULT, "cos"), &maths), 0);
  fs::create_directories(root_ / "libs");
  fs::create_symlink(maths.dli_fname, root_ / "libs" / "librsvg-2.so.2");
  std::ofstream(root_ / "work" / "chart.md") << "# Chart\n\n```mermaid\nflowchart LR\n  Write --> Save\n```\n";
  const fs::path dump = root_ / "dump.json";
  const fs::path script = root_ / "script";
  // The script holds the dump back until the message is in the document view, so the file cannot
  // show a state from before the diagram failed.
  std::ofstream(script) << "wait-text zivu-view-document the SVG library\ndump " << dump.string() << "\n";
  auto c = program({"chart.md"}, std::nullopt)
               .env("ORV_GUI_SCRIPT", script.string())
               .env("LD_LIBRARY_PATH", (root_ / "libs").string())
               .stdout_to(orv::Stdio::Null)
               .stderr_to(orv::Stdio::Null)
               .spawn();
  ASSERT_TRUE(c.has_value()) << c.error().text();
  held_.push_back(std::move(*c));
  // The script's dump is the window's, written once the message is there.
  nlohmann::json window;
  (void)orv_gui::testing::poll_within(kBound, [&] {
    window = nlohmann::json::parse(orv::read_file(dump).value_or(""), nullptr, false);
    // This dump has its elements at the top level, unlike the ORV_GUI_DUMP file, which keeps a
    // list of windows.
    return window.contains("elements");
  });
  ASSERT_TRUE(window.contains("elements")) << log();
  const std::string text = window.dump();
  EXPECT_NE(text.find("svg: the SVG library librsvg-2.so.2 has no rsvg_handle_new_from_data"), std::string::npos)
      << text.substr(0, 4000);
  // The window itself is drawn: its title bar's texts are there.
  EXPECT_NE(text.find("chart.md"), std::string::npos);
}

}  // namespace

namespace {

// The name goes into the shell line as it is, so pass plain program names only. A shell that
// cannot be started counts as a missing tool.
bool on_path(const char* tool) {
  auto out = orv::Command("sh").arg("-c").arg(fmt::format("command -v {}", tool)).output();
  return out && out->status.success();
}

// The same fixture with a virtual X server, for what only a real window system can show. Its tests
// set DISPLAY and remove the offscreen platform that program() chose, so that Qt opens its window
// on that server.
class StartupOnX : public Startup {
 protected:
  void SetUp() override {
    // Checked before anything is made: a skip returns from here with no folder created and no
    // server started.
    for (const char* tool : {"Xvfb", "xdotool", "xprop"})
      if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    Startup::SetUp();
    xvfb_.emplace("1600x1000x24");
    ASSERT_TRUE(xvfb_->error().empty()) << xvfb_->error();
    display_ = xvfb_->name();
  }
  void TearDown() override {
    // The programs end first, while the display they draw on still exists.
    Startup::TearDown();
    xvfb_.reset();
  }
  std::string x_tool(std::vector<std::string> args) const { return xvfb_->tool(std::move(args)); }

  std::optional<orv::testing::XDisplay> xvfb_;
  std::string display_;
};

TEST_F(StartupOnX, TheMainWindowCarriesTheApplicationIdAndTheMinimumSize) {
  auto c = program({"welcome.md"}, "hold").env("DISPLAY", display_).env_remove("QT_QPA_PLATFORM")
               .stdout_to(orv::Stdio::Null).stderr_to(orv::Stdio::Null).spawn();
  ASSERT_TRUE(c.has_value()) << c.error().text();
  held_.push_back(std::move(*c));
  ASSERT_TRUE(wait_for_log("OrvZivu window open")) << log();
  std::string id;
  (void)orv_gui::testing::poll_within(kBound, [&] {
    id = x_tool({"xdotool", "search", "--name", "^OrvZivu$"});
    return !id.empty();
  });
  ASSERT_FALSE(id.empty());
  // xdotool prints one id per line, and xprop takes a single one, so the first is kept.
  id = id.substr(0, id.find('\n'));
  std::string props = x_tool({"xprop", "-id", id, "WM_CLASS", "WM_NORMAL_HINTS", "_NET_WM_NAME"});
  EXPECT_NE(props.find(R"(WM_CLASS(STRING) = "orv-zivu", "orv-zivu")"), std::string::npos) << props;
  EXPECT_NE(props.find("program specified minimum size: 640 by 420"), std::string::npos) << props;
  EXPECT_NE(props.find(R"(_NET_WM_NAME(UTF8_STRING) = "OrvZivu")"), std::string::npos) << props;
  std::string geometry = x_tool({"xdotool", "getwindowgeometry", id});
  EXPECT_NE(geometry.find("Geometry: 1100x720"), std::string::npos) << geometry;
}

}  // namespace

namespace {

TEST_F(StartupOnX, OnlyANormalRunTakesTheFocus) {
  if (!on_path("openbox")) GTEST_SKIP() << "openbox is not installed";
  fs::create_directories(root_ / "config");
  auto wm = orv::Command("openbox")
                .env("DISPLAY", display_)
                .env("HOME", (root_ / "home").string())
                .env("XDG_CONFIG_HOME", (root_ / "config").string())
                .stdout_to(orv::Stdio::Null)
                .stderr_to(orv::Stdio::Null)
                .spawn();
  ASSERT_TRUE(wm.has_value()) << wm.error().text();
  // The window manager is held like a copy of the program, so TearDown ends it before the server.
  held_.push_back(std::move(*wm));
  (void)orv_gui::testing::poll_within(
      kBound, [&] { return x_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; });

  struct Case {
    std::optional<std::string> smoke;
    bool focused;
  } cases[] = {{"hold", false}, {std::nullopt, true}};
  for (const auto& c : cases) {
    fs::remove(log_path());
    // Not put into held_: each copy is killed at the end of its pass, so the next one finds no
    // running copy to hand over to.
    auto app = program({}, c.smoke).env("DISPLAY", display_).env_remove("QT_QPA_PLATFORM")
                   .stdout_to(orv::Stdio::Null).stderr_to(orv::Stdio::Null).spawn();
    ASSERT_TRUE(app.has_value()) << app.error().text();
    ASSERT_TRUE(wait_for_log("OrvZivu window open")) << log();
    std::string id, active;
    // The window manager maps the window a little after the program opened it.
    (void)orv_gui::testing::poll_within(kBound, [&] {
      id = x_tool({"xdotool", "search", "--onlyvisible", "--name", "^OrvZivu$"});
      active = x_tool({"xdotool", "getactivewindow"});
      // The held run is done once its window is visible. The normal run also waits until that
      // window is the active one, since focus can arrive after the window is mapped.
      return !id.empty() && (!c.focused || active == id);
    });
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(active == id, c.focused) << c.smoke.value_or("(normal run)");
    (void)app->kill();
    (void)app->wait();
  }
}

}  // namespace
