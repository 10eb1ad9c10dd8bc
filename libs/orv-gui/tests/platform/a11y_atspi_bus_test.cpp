// The test window as a screen reader sees it over the desktop's accessibility bus: under Xvfb, on a
// private session bus with its own accessibility bus, keys typed into the field, then the tree
// read back over D-Bus by orv-gui-atspi-reader: the application, the window root with its title,
// the Send button and the field with its name, its text and its caret; and the caret and text
// events a reader registered for hears while the user edits.
// Runs only on a private session bus (ctest's gui_atspi_bus), never on the desktop's own.
#include <gtest/gtest.h>

#include "../support/shell_run.hpp"
#include <orv/testing/x_display.hpp>

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(ORV_GUI_TEST_WINDOW_PATH) && defined(ORV_GUI_ATSPI_READER_PATH)

namespace {

namespace fs = std::filesystem;

using shell_test::Ran;
using shell_test::run;

// Where at-spi2-core keeps its bus launcher, or "".
std::string bus_launcher() {
  for (const char* p : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"})
    if (run(fmt::format("test -x {}", p)).status == 0) return p;
  return {};
}

// One object of the reader's listing: its depth and its line without the indent.
struct Line {
  size_t depth;
  std::string text;
};

std::vector<Line> tree_lines(const std::string& listing) {
  std::vector<Line> out;
  std::istringstream in(listing);
  std::string l;
  while (std::getline(in, l)) {
    size_t indent = l.find_first_not_of(' ');
    if (indent != std::string::npos) out.push_back({indent / 2, l.substr(indent)});
  }
  return out;
}

// One session of the test window on a private accessibility bus: the window shown, focused and "hello" typed into
// its field, then `steps` (shell, with $R the reader and $OUT the file it writes). Skips the test
// only when a tool is missing.
struct AtspiBus : ::testing::Test {
  void SetUp() override {
    if (!std::getenv("ORV_GUI_TEST_ATSPI_BUS")) GTEST_SKIP() << "runs on a private session bus: ctest -R gui_atspi_bus";
    if (auto m = shell_test::missing_tool({"Xvfb", "xdotool", "dbus-send"}); !m.empty())
      GTEST_SKIP() << m << " is not installed";
    launcher_ = bus_launcher();
    if (launcher_.empty()) GTEST_SKIP() << "at-spi-bus-launcher is not installed";
  }
  void TearDown() override {
    fs::remove(out_);
    fs::remove(out_.string() + ".bus");
    fs::remove(shot_);
  }

  // What the program and the buses logged; the reader's own output is in `written`.
  Ran session(const std::string& steps) {
    // Qt 6.4 talks to the accessibility bus only when asked to or when a reader is said to run.
    // The buses log to a file: the registry they start outlives the session until the X server
    // goes, and would hold the session's output open.
    // The launcher owns its name on the session bus before the program asks it where the bus is;
    // keys go to the window once it has painted its first frame.
    constexpr const char* kStart = R"sh(
"$LAUNCHER" --launch-immediately >"$OUT.bus" 2>&1 & l=$!
bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_until 60 bus || echo no-accessibility-bus
timeout 120 "$PROGRAM" & p=$!
w=
shown() { w=$(xdotool search --onlyvisible --name "orv-gui test window" | head -n 1); [ -n "$w" ]; }
wait_until 60 shown; echo window "$w"
wait_until 60 png_done "$ORV_GUI_SHOT" || echo no-first-frame
timeout 20 xdotool windowfocus --sync $w
xdotool type --delay 30 hello
)sh";
    static_assert(std::string_view(kStart).find('\'') == std::string_view::npos);
    const orv::testing::XDisplay x("1280x1024x24");
    if (!x.error().empty()) return Ran{-1, "Xvfb did not start: " + x.error()};
    Ran r = run(fmt::format(
        "env -u QT_QPA_PLATFORM DISPLAY={} ORV_GUI_RENDERER=raster QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "
        "LAUNCHER={} PROGRAM={} R={} OUT={} ORV_GUI_SHOT={} sh -c '{}{}{}\nkill $p; kill $l; cat \"$OUT.bus\"'",
        x.name(), launcher_, ORV_GUI_TEST_WINDOW_PATH, ORV_GUI_ATSPI_READER_PATH, out_.string(), shot_.string(),
        shell_test::kShellWaits, kStart, steps));
    std::ifstream in(out_);
    written = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    r.output += "\nthe reader wrote:\n" + written;
    return r;
  }

  std::string launcher_;
  // Apart from what the program and the buses log.
  const fs::path out_ = fs::temp_directory_path() / fmt::format("orv-gui-atspi-{}.txt", getpid());
  const fs::path shot_ = fs::temp_directory_path() / fmt::format("orv-gui-atspi-{}.png", getpid());
  std::string written;
};

TEST_F(AtspiBus, ReadersSeeTheFieldAndButton) {
  // Left after "hello"; read again until the keys have reached the tree.
  Ran r = session(
      "xdotool key Left; read_tree() { timeout 30 $R \"orv-gui test window\" --wait 20 > $OUT; echo reader $?; "
      "grep -qF caret=4 $OUT; }; wait_until 90 read_tree");
  for (const char* fault : {"no-accessibility-bus", "no-first-frame"})
    ASSERT_EQ(r.output.find(fault), std::string::npos) << fault << "\n" << r.output;

  std::vector<Line> lines = tree_lines(written);
  ASSERT_FALSE(lines.empty()) << r.output;
  EXPECT_EQ(lines[0].depth, 0u);
  EXPECT_EQ(lines[0].text, R"(application "orv-gui-test-window")") << "named by its application id\n" << r.output;

  auto find = [&](const std::string& text) -> const Line* {
    for (const auto& l : lines)
      if (l.text == text) return &l;
    return nullptr;
  };
  const Line* window = find(R"(frame "orv-gui test window")");
  ASSERT_TRUE(window) << "the window root, named by its title\n" << r.output;
  EXPECT_EQ(window->depth, 1u);
  const Line* send = find(R"(push button "Send")");
  ASSERT_TRUE(send) << r.output;
  EXPECT_GT(send->depth, window->depth);
  // The caret sits before the "o".
  const Line* field = find(R"(text "Message" text="hello" caret=4)");
  ASSERT_TRUE(field) << r.output;
  EXPECT_GT(field->depth, window->depth);
}

// What a reader hears while the user moves the caret and edits: each frame's caret move and edit.
TEST_F(AtspiBus, CaretMovesAndEditsAreHeard) {
  // Each key once the reader heard what the one before did; the reader stops when killed.
  constexpr const char* kSteps = R"sh(
timeout 120 $R "orv-gui test window" --listen 110 > $OUT & e=$!
wait_until 60 grep -q listening $OUT || echo reader-not-listening
heard() { grep -qF "$1" $OUT; }
last_is() { [ "$(grep "event " $OUT | tail -n 1 | sed "s/^ *//")" = "$*" ]; }
warm() { xdotool key Left Right; heard "event TextCaretMoved"; }
wait_until 60 warm || echo no-caret-heard
xdotool key Home; wait_until 30 last_is event TextCaretMoved 0 || echo home-unheard
xdotool type x; wait_until 30 last_is event TextCaretMoved 1 || echo x-unheard
xdotool key BackSpace; wait_until 30 last_is event TextCaretMoved 0 || echo backspace-unheard
kill $e
)sh";
  // The registry tells the program about the new listener on its own time: left and right until the
  // reader hears a caret move, which leaves the caret where it was.
  static_assert(std::string_view(kSteps).find('\'') == std::string_view::npos);
  Ran r = session(kSteps);
  for (const char* fault : {"no-accessibility-bus", "no-first-frame", "reader-not-listening", "no-caret-heard"})
    ASSERT_EQ(r.output.find(fault), std::string::npos) << fault << "\n" << r.output;

  // The warm-up's moves between 4 and 5 come first.
  std::vector<std::string> events;
  for (const auto& l : tree_lines(written))
    if (l.text.starts_with("event ")) events.push_back(l.text);
  auto warm_up = [](const std::string& e) { return e == "event TextCaretMoved 4" || e == "event TextCaretMoved 5"; };
  ASSERT_FALSE(events.empty()) << r.output;
  EXPECT_TRUE(warm_up(events.front())) << r.output;
  events.erase(events.begin(), std::find_if_not(events.begin(), events.end(), warm_up));
  const std::vector<std::string> want = {
      "event TextCaretMoved 0",              // home
      R"(event TextChanged insert 0 1 "x")",  // x typed
      "event TextCaretMoved 1",
      R"(event TextChanged delete 0 1 "x")",  // backspace
      "event TextCaretMoved 0",
  };
  EXPECT_EQ(events, want) << r.output;
}

}  // namespace

#endif
