// The clipboard service: round trips of text, HTML and pictures, the HTML read after a text copy,
// calls from background threads marshalled to the foreground, and an unopenable clipboard.
#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <orv_gui/runtime/detail/app_state.hpp>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace orv_gui {
namespace {

// Drives ClipboardService over an in-memory backend, with the test app's scheduler as its way to
// the foreground. Each kind of write is read back through the service, a write from another thread
// is followed to the thread on which the backend runs it, and a backend marked broken shows how a
// failure reaches the caller.
TEST(Clipboard, RoundTrips) {
  TestAppContext t;
  auto mem = std::make_shared<MemoryClipboard>();
  ClipboardService cb(mem, *t.app().state().scheduler);
  ASSERT_TRUE(cb.write_html("<b>bold</b>", "bold"));
  EXPECT_EQ(*cb.read_html(), "<b>bold</b>");
  EXPECT_EQ(cb.read()->text, "bold");
  ASSERT_TRUE(cb.write_text("plain"));
  EXPECT_EQ(*cb.read_html(), std::nullopt) << "after a text copy the HTML read gives nothing";
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  ASSERT_TRUE(cb.write_png(png));
  auto item = cb.read();
  ASSERT_TRUE(item && item->picture);
  // Each write replaces the whole item, so the earlier text is gone once the picture is written.
  EXPECT_FALSE(item->text.has_value());
  EXPECT_EQ(item->picture->format, "png");
  EXPECT_EQ(item->picture->bytes, png);
  EXPECT_EQ(item->picture->id, picture_id(png));
  EXPECT_NE(picture_id(png), picture_id({1, 2, 3}));
}

TEST(Clipboard, BackgroundCallsRunOnTheForeground) {
  TestAppContext t;
  auto mem = std::make_shared<MemoryClipboard>();
  ClipboardService cb(mem, *t.app().state().scheduler);
  std::thread::id ran_on;
  // Notes the thread that runs write() before handing the item to the base, which still stores it.
  struct Probe : MemoryClipboard {
    std::thread::id* on;
    orv::Result<void> write(const ClipboardItem& i) override {
      *on = std::this_thread::get_id();
      return MemoryClipboard::write(i);
    }
  };
  auto probe = std::make_shared<Probe>();
  probe->on = &ran_on;
  cb.set_backend(probe);
  // The write waits for the foreground to run it, so it starts on another thread while this one
  // turns the queue. Calling done.get() before the loop would leave both threads waiting for each
  // other.
  auto done = std::async(std::launch::async, [&] { return cb.write_text("from a job").has_value(); });
  // The foreground turns its queue until the call has run.
  while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) t.run_ready_foreground();
  EXPECT_TRUE(done.get());
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(probe->writes.back().text, "from a job");
}

TEST(Clipboard, UnopenableClipboardIsAnError) {
  TestAppContext t;
  auto mem = std::make_shared<MemoryClipboard>();
  mem->broken = true;
  ClipboardService cb(mem, *t.app().state().scheduler);
  auto r = cb.write_text("x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "the system clipboard opens: no clipboard");
}

}  // namespace
}  // namespace orv_gui
