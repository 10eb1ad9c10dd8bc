/*
 * Checks how file names reach an application: as launch arguments, as file URLs from the desktop
 * and as hand-overs through a door handler. The path and URL functions are tested with plain
 * tables, the rest on a test application whose log lines are captured. The order of calls matters:
 * open_queues makes the channels, install_asked puts the receiving end into the app, launch_files
 * takes what is already waiting, and on_open consumes what comes later.
 */
#include <orv_ui/opening.hpp>

#include "log_capture.hpp"

#include <gtest/gtest.h>

using namespace orv_ui::opening;

namespace {

// The base folder is passed in and need not exist, so the results are text work only. Single dots
// and doubled slashes drop out, but ".." stays: resolving it as text could name another file when
// the folder before it is a symbolic link. Exactly two leading slashes are kept, while three
// shrink to one. A trailing slash and bytes that are not UTF-8 pass through.
TEST(LaunchArguments, AbsolutePathsWithoutTheFileSystem) {
  struct Case {
    const char* arg;
    const char* want;
  } cases[] = {
      {"b.md", "/home/u/d/b.md"},
      {"../c.md", "/home/u/d/../c.md"},
      {"./x.md", "/home/u/d/x.md"},
      {"a/./b//c.md", "/home/u/d/a/b/c.md"},
      {".", "/home/u/d"},
      {"notes/", "/home/u/d/notes/"},
      {"/abs/./y.md", "/abs/y.md"},
      {"//net/share/z.md", "//net/share/z.md"},
      {"///tmp//z.md", "/tmp/z.md"},
      {"/", "/"},
      {"caf\xc3\xa9-\xff.md", "/home/u/d/caf\xc3\xa9-\xff.md"},
  };
  for (const auto& c : cases) {
    auto got = make_absolute(c.arg, "/home/u/d");
    ASSERT_TRUE(got.has_value()) << c.arg;
    EXPECT_EQ(*got, c.want) << c.arg;
  }
}

TEST(LaunchArguments, AnEmptyArgumentFailsTheWholeList) {
  // One empty entry between two good ones gives an error, not a shorter list; an empty list is a
  // success with no paths.
  auto got = launch_arguments_in({"a.md", "", "b.md"}, "/w");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "cannot make an empty path absolute");
  auto none = launch_arguments_in({}, "/w");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// Escapes decode to raw bytes, so %2F becomes a slash and %e4 a single byte, while a plus sign
// stays a plus. An empty host and localhost count as local. A cut-off or non-hex escape is
// refused, and so is an escaped NUL, which would end a C string early.
TEST(FileUrls, OnlyLocalFileUrlsGivePaths) {
  struct Case {
    const char* url;
    std::optional<std::string> want;
  } cases[] = {
      {"file:///tmp/a%20b.md", "/tmp/a b.md"},
      {"file://localhost/tmp/x.md", "/tmp/x.md"},
      {"file:///tmp/a+b%2Fc%e4.md", "/tmp/a+b/c\xe4.md"},
      {"file://server/tmp/x.md", std::nullopt},
      {"file:///tmp/%zz", std::nullopt},
      {"file:///tmp/%4", std::nullopt},
      {"file:///tmp/%", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file://", std::nullopt},
      {"https://example.org/a.md", std::nullopt},
      {"file:///tmp/a%00b.md", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_url_path(c.url), c.want) << c.url;
}

class Opening : public orv_ui::test::StartupFixture {
 protected:
  // Built with the fixture object, so it exists before SetUp runs and is destroyed after TearDown.
  orv_gui::TestAppContext cx;
};

TEST_F(Opening, LaunchFilesComeFirstThenDesktopRequestsThenHandOvers) {
  DoorEnds ends = open_queues(cx.app(), {"/a.md", "/b.md"});
  cx.app().open_urls({"file:///c.md", "mailto:x@y", "file:///d.md"});
  install_asked(cx.app(), std::move(ends.open_rx));
  // Five inputs give four paths: the mailto entry is dropped with one log line and does not stop
  // the file URL after it.
  EXPECT_EQ(launch_files(cx.app()), (std::vector<std::string>{"/a.md", "/b.md", "/c.md", "/d.md"}));
  EXPECT_EQ(count("run: not a file URL, ignored"), 1u);
  EXPECT_EQ(count("run: the system asks to open a file"), 2u);

  std::vector<std::string> opened;
  on_open(cx.app(), [&](const std::string& p, orv_gui::App&) { opened.push_back(p); });
  (void)ends.open_tx.send("/e.md");
  cx.app().open_urls({"file:///f.md"});
  cx.drain_until_idle();
  EXPECT_EQ(opened, (std::vector<std::string>{"/e.md", "/f.md"}));
}

TEST_F(Opening, TheAskedSlotServesOneConsumer) {
  // The threadsafe style runs the test binary again for each death check instead of only forking,
  // which matters once a process has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        orv_gui::TestAppContext c;
        (void)launch_files(c.app());
      },
      "launch_files comes before on_open");
  EXPECT_DEATH(
      {
        orv_gui::TestAppContext c;
        DoorEnds e = open_queues(c.app(), {});
        install_asked(c.app(), std::move(e.open_rx));
        on_open(c.app(), [](const std::string&, orv_gui::App&) {});
        on_open(c.app(), [](const std::string&, orv_gui::App&) {});
      },
      "on_open runs once per app");
  EXPECT_DEATH(
      {
        orv_gui::TestAppContext c;
        DoorEnds e = open_queues(c.app(), {});
        install_asked(c.app(), std::move(e.open_rx));
        on_open(c.app(), [](const std::string&, orv_gui::App&) {});
        (void)launch_files(c.app());
      },
      "launch_files comes before on_open");
}

TEST_F(Opening, AHandOverIsQueuedInOrderAndAnswered) {
  std::shared_ptr<orv_platform::instance::door::Handler> door;
  DoorEnds ends = open_queues(cx.app(), {}, &door);
  install_asked(cx.app(), std::move(ends.open_rx));
  orv_gui::WindowOptions o;
  o.title = "main";
  auto main = orv_gui::open_window(cx.app(), o, nullptr);
  ASSERT_TRUE(main.has_value());
  std::vector<std::string> opened;
  on_open(cx.app(), [&](const std::string& p, orv_gui::App&) { opened.push_back(p); });
  listen_for_handovers(std::move(ends.handovers), ends.open_tx, *main, cx.app());

  // The door's caller thread waits for the foreground's answer while the test drives the loop.
  std::atomic<int> answer{-1};
  // In answer, -1 means none yet, 0 refused and 1 accepted, so the loop below ends on either
  // result. It is atomic because one thread writes it while the other reads it.
  std::thread caller([&] { answer = (*door)({"/x/one.md", "/x/two.md"}) ? 1 : 0; });
  while (answer.load() < 0) cx.run_ready_foreground();
  caller.join();
  cx.drain_until_idle();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(opened, (std::vector<std::string>{"/x/one.md", "/x/two.md"}));
  auto* w = orv_gui::find_open_window(cx.app(), main->window_id());
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->recorded_ops(), nullptr);
  // Two files in one hand-over bring the window forward once, not once per file.
  EXPECT_EQ(std::count(w->recorded_ops()->calls.begin(), w->recorded_ops()->calls.end(), "activate"), 1);

  // Once the main window is gone a hand-over is refused and nothing is queued.
  w->remove();
  cx.drain_until_idle();
  // Without this reset the loop below would see the first answer and stop before the second call
  // is served.
  answer = -1;
  std::thread late([&] { answer = (*door)({"/x/three.md"}) ? 1 : 0; });
  while (answer.load() < 0) cx.run_ready_foreground();
  late.join();
  cx.drain_until_idle();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(count("run: the main window is gone, so a hand-over is refused: window not found"), 1u);
}

TEST_F(Opening, AHandOverNobodyAnswersIsRefused) {
  // rx has to stay alive through the first call, or the send would fail and the time-out would go
  // untested.
  auto [tx, rx] = orv_gui::channel<HandOver>();
  // Nobody serves the channel: the wait runs out.
  EXPECT_FALSE(hand_over_files(tx, {"/a.md"}, std::chrono::milliseconds(20)));
  // The foreground is gone: the send fails at once.
  { auto gone = std::move(rx); }
  EXPECT_FALSE(hand_over_files(tx, {"/a.md"}));
}

}  // namespace
