// The platform's clipboard door over the framework's clipboard: round trips in the framework's
// test mode, calls from other threads answered on the foreground, and copies read by a second
// process on a real X display.
#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_ui/clipboard_bridge.hpp>

#include <orv_platform/clipboard.hpp>

#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/runtime/detail/app_state.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <orv/process.hpp>
#include <orv/testing/x_display.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace orv_platform;
using orv::testing::XDisplay;

// A 2 x 1 picture: opaque red, half-transparent blue.
const ClipboardImage kPicture{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};

struct BridgeFixture : ::testing::Test {
  BridgeFixture() {
    reset_clipboard_for_tests();
    install_clipboard_provider(std::make_shared<orv_ui::ClipboardBridge>(memory, t.app().state().scheduler));
  }
  ~BridgeFixture() override { reset_clipboard_for_tests(); }
  orv_gui::TestAppContext t;
  std::shared_ptr<orv_gui::MemoryClipboard> memory = std::make_shared<orv_gui::MemoryClipboard>();
};

TEST_F(BridgeFixture, RoundTripsInTestMode) {
  ASSERT_TRUE(clipboard_copy(ClipboardHtml{"<ul><li>one</li></ul>", "- one"}));
  EXPECT_EQ(memory->writes.back().html, "<ul><li>one</li></ul>");
  EXPECT_EQ(memory->writes.back().text, "- one");
  EXPECT_EQ(*clipboard_read_html(), "<ul><li>one</li></ul>");

  ASSERT_TRUE(clipboard_copy(ClipboardText{"plain"}));
  EXPECT_EQ(memory->writes.back().text, "plain");
  EXPECT_EQ(*clipboard_read_html(), std::nullopt) << "after a text copy the HTML read gives nothing";

  ASSERT_TRUE(clipboard_copy(ClipboardPng{*encode_png_rgba(kPicture)}));
  const auto& picture = memory->writes.back().picture;
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->format, "png");
  EXPECT_EQ(picture->id, orv_gui::picture_id(picture->bytes));
  EXPECT_EQ(*decode_png_rgba(picture->bytes), kPicture);
  EXPECT_FALSE(memory->writes.back().text);
}

TEST_F(BridgeFixture, AnUnopenableClipboardIsOpenedByALaterCall) {
  memory->broken = true;
  auto r = clipboard_copy(ClipboardText{"x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "the system clipboard opens: no clipboard");
  memory->broken = false;
  ASSERT_TRUE(clipboard_copy(ClipboardText{"x"}));
  EXPECT_EQ(memory->writes.back().text, "x");
}

TEST_F(BridgeFixture, OtherThreadsAreAnsweredOnTheForeground) {
  struct Probe : orv_gui::MemoryClipboard {
    std::vector<std::thread::id> on;
    orv::Result<void> write(const orv_gui::ClipboardItem& i) override {
      on.push_back(std::this_thread::get_id());
      return MemoryClipboard::write(i);
    }
  };
  auto probe = std::make_shared<Probe>();
  install_clipboard_provider(std::make_shared<orv_ui::ClipboardBridge>(probe, t.app().state().scheduler));
  auto job = std::async(std::launch::async, [] { return clipboard_copy(ClipboardText{"from a job"}).has_value(); });
  // The job's copy waits in the foreground queue; a copy made on the foreground meanwhile must
  // not wait for it (the lock is not held while the job waits).
  while (t.queued_work() == 0) std::this_thread::yield();
  ASSERT_TRUE(clipboard_copy(ClipboardText{"from the foreground"}));
  while (job.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) t.run_ready_foreground();
  EXPECT_TRUE(job.get());
  ASSERT_EQ(probe->writes.size(), 2u);
  EXPECT_EQ(probe->writes[0].text, "from the foreground");
  EXPECT_EQ(probe->writes[1].text, "from a job");
  EXPECT_EQ(probe->on, (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));

  // Once the foreground takes no more work, a waiting call ends with an error.
  t.app().state().scheduler->close();
  auto late = std::async(std::launch::async, [] { return clipboard_copy(ClipboardText{"too late"}); }).get();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text(), "the system clipboard opens: the foreground is gone");
}

// --- two processes on an X display --------------------------------------------------------------

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "";
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    if (::access((fs::path(list.substr(at, end - at)) / program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}


orv::Command probe(const XDisplay& display, std::vector<std::string> args) {
  orv::Command c(ORV_UI_CLIPBOARD_PROBE);
  c.args(std::move(args)).env("DISPLAY", display.name()).env("QT_QPA_PLATFORM", "xcb").env_remove("WAYLAND_DISPLAY");
  return c;
}

// The first line a child writes, read to its end of line.
std::string first_line(int fd) {
  std::string line;
  for (char c; ::read(fd, &c, 1) == 1 && c != '\n';) line += c;
  return line;
}

// Reads with a second process until it sees `expected`; the copying process may still be taking
// the selection when the first read runs.
std::string read_until(const XDisplay& display, const std::string& what, const std::string& expected) {
  orv_gui::HangClock hang;
  std::string last;
  while (!hang.past(std::chrono::seconds(30))) {
    auto out = probe(display, {"read", what}).output();
    if (!out) return "the reader did not run: " + out.error().text();
    last = out->out;
    while (!last.empty() && last.back() == '\n') last.pop_back();
    if (last == expected) return last;
  }
  return last;
}

TEST(ClipboardBetweenProcesses, CopiesReadByAnotherProgram) {
  if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  XDisplay display("640x480x24");
  ASSERT_TRUE(display.error().empty()) << display.error();

  fs::path png = fs::temp_directory_path() / fmt::format("orv-ui-clipboard-{}.png", ::getpid());
  {
    auto bytes = encode_png_rgba(kPicture);
    ASSERT_TRUE(bytes);
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  }
  struct Case {
    std::vector<std::string> copy;
    std::vector<std::pair<std::string, std::string>> reads;  // what to read, what the reader prints
  };
  std::vector<Case> cases = {
      {{"copy", "text", "plain words, 中文"}, {{"text", "text plain words, 中文"}, {"html", "none"}}},
      {{"copy", "html", "<p><b>bold</b> text</p>", "bold text"},
       {{"html", "html <p><b>bold</b> text</p>"}, {"text", "text bold text"}}},
      {{"copy", "png", png.string()}, {{"picture", "picture 2x1 255,0,0,255 0,0,255,128"}}},
  };
  for (const auto& c : cases) {
    auto writer = probe(display, c.copy).stdin_from(orv::Stdio::Pipe).stdout_to(orv::Stdio::Pipe).spawn();
    ASSERT_TRUE(writer) << writer.error().text();
    int out = writer->take_stdout();
    EXPECT_EQ(first_line(out), "copied") << c.copy[1];
    for (const auto& [what, expected] : c.reads) EXPECT_EQ(read_until(display, what, expected), expected) << c.copy[1];
    ::close(writer->take_stdin());  // the writer may go now
    ::close(out);
    auto ended = writer->wait();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->success()) << ended->text();
  }
  fs::remove(png);
}

}  // namespace
