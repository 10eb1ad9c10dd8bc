// The clipboard door over a fake clipboard: the three kinds of copy, the HTML read, the failures
// of opening, decoding, setting and reading, one operation at a time, and work handed to the
// clipboard's own thread.
#include "test_support.hpp"

#include <orv_platform/clipboard.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace orv_platform;
using namespace orv_platform_test;

// A 2 x 1 grey-and-alpha PNG: (0x40, opaque), (0xc0, half transparent).
const std::vector<std::uint8_t> kGreyPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x04, 0x00, 0x00, 0x00, 0x5e, 0x2b, 0xb7, 0x01, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x70, 0xf8, 0x7f, 0xa0, 0x01, 0x00, 0x06, 0x02, 0x02, 0x80,
    0xd9, 0x62, 0xd3, 0x4a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// The same picture as four RGBA bytes per pixel: the grey value is repeated for red, green and
// blue, and the alpha follows.
const ClipboardImage kGreyPixels{2, 1, {0x40, 0x40, 0x40, 0xff, 0xc0, 0xc0, 0xc0, 0x80}};

// What the fake clipboard holds and what it was asked, shared by its connections.
struct Board {
  // Guards the fields while a copy may be running on another thread; tests read them without it
  // once the copies have returned.
  std::mutex m;
  std::optional<std::string> text, html;
  std::optional<ClipboardImage> image;
  std::vector<std::string> calls;
  int opens = 0;
  int failing_opens = 0;  // the next this many opens fail
  std::optional<orv::Error> set_failure, read_failure;
  std::string bad_html;  // returned as the HTML when not empty
  // Blocks set_text of this text until released.
  std::string hold_text;
  // holding tells the test that set_text has arrived and is waiting; released lets it go on. cv
  // announces both changes.
  bool holding = false, released = false;
  std::condition_variable cv;
};

// Plays the system clipboard on the shared Board. A successful copy clears the forms it does not
// supply, so a test can see that nothing stale stays behind.
class FakeConnection : public ClipboardConnection {
 public:
  explicit FakeConnection(std::shared_ptr<Board> b) : b_(std::move(b)) {}
  orv::Result<> set_text(const std::string& text) override {
    std::unique_lock lock(b_->m);
    // Recorded ahead of the hold, the failure and the throw, so calls lists attempts and not
    // successes.
    b_->calls.push_back("text " + text);
    if (!b_->hold_text.empty() && text == b_->hold_text) {
      b_->holding = true;
      b_->cv.notify_all();
      // Waiting gives up the board's mutex, which lets the test look at calls while this copy is
      // stuck.
      b_->cv.wait(lock, [&] { return b_->released; });
    }
    if (b_->set_failure) return orv::fail(*b_->set_failure);
    // An exception instead of an error result, to break a copy off midway for the death test.
    if (text == "throw") throw std::runtime_error("the fake clipboard broke");
    b_->text = text;
    b_->html.reset();
    b_->image.reset();
    return {};
  }
  orv::Result<> set_html(const std::string& html, const std::string& plain) override {
    std::lock_guard lock(b_->m);
    b_->calls.push_back("html " + html);
    b_->text = plain;
    b_->html = html;
    b_->image.reset();
    return {};
  }
  orv::Result<> set_image(const ClipboardImage& image) override {
    std::lock_guard lock(b_->m);
    b_->calls.push_back("image");
    b_->image = image;
    b_->text.reset();
    b_->html.reset();
    return {};
  }
  orv::Result<std::optional<std::string>> get_html() override {
    std::lock_guard lock(b_->m);
    b_->calls.push_back("read");
    if (b_->read_failure) return orv::fail(*b_->read_failure);
    // Takes the place of the stored HTML, so a test can return bytes that no copy put there.
    if (!b_->bad_html.empty()) return std::optional<std::string>(b_->bad_html);
    return b_->html;
  }

 private:
  std::shared_ptr<Board> b_;
};

// Runs the work on the calling thread, as a call made on the clipboard's own thread does.
class DirectProvider : public ClipboardProvider {
 public:
  explicit DirectProvider(std::shared_ptr<Board> b) : b_(std::move(b)) {}
  orv::Result<> run_on_clipboard_thread(std::function<void()> work) override {
    work();
    return {};
  }
  orv::Result<std::unique_ptr<ClipboardConnection>> open() override {
    std::lock_guard lock(b_->m);
    // Failed opens count too.
    ++b_->opens;
    if (b_->failing_opens > 0) {
      --b_->failing_opens;
      return orv::fail(orv::ErrorKind::Other, "no display");
    }
    return std::make_unique<FakeConnection>(b_);
  }

 protected:
  std::shared_ptr<Board> b_;
};

// Hands the work to a thread of its own and waits, as the UI framework's foreground does.
class ThreadProvider : public DirectProvider {
 public:
  using DirectProvider::DirectProvider;
  // stop_ is set under the mutex so that the worker cannot miss it between its check and its wait.
  // The join keeps the members alive until the thread has left its loop.
  ~ThreadProvider() override {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
  }
  orv::Result<> run_on_clipboard_thread(std::function<void()> work) override {
    // Work started on the worker itself must run directly: once queued, it would wait for a job
    // that only this blocked thread could run.
    if (std::this_thread::get_id() == worker_.get_id()) {
      work();
      return {};
    }
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    {
      std::lock_guard lock(m_);
      // Checked under the lock that guards the queue, so no job gets in once close has returned.
      if (closed_) return orv::fail(orv::ErrorKind::Other, "the clipboard thread has ended");
      queue_.push_back([work = std::move(work), done] {
        work();
        done->set_value();
      });
    }
    cv_.notify_all();
    // Returning only after the job has run lets the work refer to the caller's locals.
    finished.wait();
    return {};
  }
  orv::Result<std::unique_ptr<ClipboardConnection>> open() override {
    opened_on.push_back(std::this_thread::get_id());
    return DirectProvider::open();
  }
  // Refuses new work only; the thread itself runs on until the destructor.
  void close() {
    std::lock_guard lock(m_);
    closed_ = true;
  }
  std::thread::id worker_id() const { return worker_.get_id(); }
  std::vector<std::thread::id> opened_on;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false, closed_ = false;
  // Declared last so that the mutex, the condition variable, the queue and the flags exist before
  // the thread starts to use them.
  std::thread worker_{[this] {
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // An empty queue after the wait means stop_ was set. Jobs still queued are run first, so
      // nobody is left waiting for one.
      if (queue_.empty()) return;
      auto job = std::move(queue_.front());
      queue_.pop_front();
      // Released during the job so that other threads can queue more work meanwhile.
      lock.unlock();
      job();
      lock.lock();
    }
  }};
};

// The clipboard functions take no handle, so their state is shared by the whole process. Resetting
// on both sides keeps one test's provider out of the next; the retry test needs its first copy to
// find none installed.
struct ClipboardFixture : ::testing::Test {
  ClipboardFixture() { reset_clipboard_for_tests(); }
  ~ClipboardFixture() override { reset_clipboard_for_tests(); }
  std::shared_ptr<Board> board = std::make_shared<Board>();
};

TEST_F(ClipboardFixture, RoundTripsOfTheThreeKinds) {
  LogCapture log;
  install_clipboard_provider(std::make_shared<DirectProvider>(board));
  struct Case {
    ClipboardContent content;
    std::optional<std::string> text, html;
    std::optional<ClipboardImage> image;
    std::string logged;
  };
  // Each case runs on the board the one before left, so the order matters: text after HTML shows
  // the HTML cleared, and the image after text shows the text cleared. The last case shows that
  // empty text is a real copy, not an absent one.
  std::vector<Case> cases = {
      {ClipboardHtml{"<p><b>bold</b> 中文</p>", "bold 中文"}, "bold 中文", "<p><b>bold</b> 中文</p>", std::nullopt,
       "clipboard: wrote html"},
      {ClipboardText{"plain"}, "plain", std::nullopt, std::nullopt, "clipboard: wrote text"},
      {ClipboardPng{kGreyPng}, std::nullopt, std::nullopt, kGreyPixels, "clipboard: wrote png"},
      {ClipboardText{""}, "", std::nullopt, std::nullopt, "clipboard: wrote text"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(clipboard_copy(c.content)) << c.logged;
    EXPECT_EQ(board->text, c.text) << c.logged;
    EXPECT_EQ(board->html, c.html) << c.logged;
    EXPECT_EQ(board->image, c.image) << c.logged;
    // A clipboard without HTML is a successful read of nullopt, not an error.
    auto html = clipboard_read_html();
    ASSERT_TRUE(html) << html.error().text();
    EXPECT_EQ(*html, c.html) << "the HTML read after a copy of " << c.logged;
    // Taken after the read, so the single line also shows that reading logs nothing.
    EXPECT_EQ(log.take(), std::vector<std::string>{c.logged});
  }
  EXPECT_EQ(board->opens, 1) << "one connection for the life of the process";
}

TEST_F(ClipboardFixture, FailuresAndWhatTheyLeave) {
  LogCapture log;
  install_clipboard_provider(std::make_shared<DirectProvider>(board));
  ASSERT_TRUE(clipboard_copy(ClipboardText{"before"}));
  // Drops the traces of the set-up copy, so the checks below see only what the failures leave.
  log.take();
  board->calls.clear();

  // Bytes of a JPEG file: refused before the clipboard is touched, and nothing logged.
  std::vector<std::uint8_t> jpeg = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  // Wrong format, no bytes at all, and a PNG cut short: the last 20 of its 70 bytes hold the
  // 12-byte end chunk and the tail of the image data.
  for (const auto& bytes : {jpeg, std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(kGreyPng.begin(), kGreyPng.end() - 20)}) {
    auto r = clipboard_copy(ClipboardPng{bytes});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with("the copied png decodes: ")) << r.error().text();
    ASSERT_NE(r.error().cause(), nullptr);
  }
  EXPECT_TRUE(board->calls.empty());
  EXPECT_EQ(board->text, "before");

  board->set_failure = orv::Error(orv::ErrorKind::Other, "the selection was refused");
  auto set = clipboard_copy(ClipboardText{"x"});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().text(), "the selection was refused") << "a setting failure is the clipboard's own";
  board->set_failure.reset();

  // Reading failures gain a prefix, unlike the setting failure above, which comes through
  // unchanged.
  board->read_failure = orv::Error(orv::ErrorKind::Other, "the owner did not answer");
  auto read = clipboard_read_html();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "the clipboard reads: the owner did not answer");
  board->read_failure.reset();

  // The byte 0xff occurs nowhere in valid UTF-8, so the read must refuse this even though the
  // connection reported success.
  board->bad_html = "<b>\xff</b>";
  read = clipboard_read_html();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "the clipboard reads: the html is not valid utf-8");
  EXPECT_TRUE(log.take().empty()) << "failures are the callers' to log";
}

TEST_F(ClipboardFixture, AFailedOpenIsTriedAgainByTheNextOperation) {
  auto none = clipboard_copy(ClipboardText{"x"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "the system clipboard opens: no clipboard is installed");

  // The copy and the read below use up one failure each. The third open succeeds and is kept, so
  // the fourth operation opens nothing and the count stays at 3.
  board->failing_opens = 2;
  install_clipboard_provider(std::make_shared<DirectProvider>(board));
  auto first = clipboard_copy(ClipboardText{"x"});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().text(), "the system clipboard opens: no display");
  auto second = clipboard_read_html();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "the system clipboard opens: no display");
  ASSERT_TRUE(clipboard_copy(ClipboardText{"now"}));
  ASSERT_TRUE(clipboard_copy(ClipboardText{"again"}));
  EXPECT_EQ(board->opens, 3);
  EXPECT_EQ(board->text, "again");
}

TEST_F(ClipboardFixture, TwoCopiesAtOnceTakeTurns) {
  install_clipboard_provider(std::make_shared<DirectProvider>(board));
  board->hold_text = "first";
  auto first = std::async(std::launch::async, [] { return clipboard_copy(ClipboardText{"first"}).has_value(); });
  {
    // Waits until the first copy is inside set_text; started earlier, the second might win the
    // lock.
    std::unique_lock lock(board->m);
    board->cv.wait(lock, [&] { return board->holding; });
  }
  auto second = std::async(std::launch::async, [] { return clipboard_copy(ClipboardText{"second"}).has_value(); });
  // The second copy waits for the lock; it reaches the clipboard only after the first is released.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  {
    std::lock_guard lock(board->m);
    // The timeout shows only that the second copy is unfinished; this shows that it has not
    // entered set_text either.
    EXPECT_EQ(board->calls, std::vector<std::string>{"text first"});
    board->released = true;
  }
  board->cv.notify_all();
  // Both copies are over once get returns, so the board can be read below without its mutex.
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(board->calls, (std::vector<std::string>{"text first", "text second"}));
  EXPECT_EQ(board->text, "second");
}

TEST_F(ClipboardFixture, WorkRunsOnTheClipboardsThread) {
  auto provider = std::make_shared<ThreadProvider>(board);
  install_clipboard_provider(provider);
  std::vector<std::future<bool>> copies;
  for (int i = 0; i < 8; ++i)
    copies.push_back(std::async(std::launch::async, [i] { return clipboard_copy(ClipboardText{fmt::format("copy {}", i)}).has_value(); }));
  for (auto& c : copies) EXPECT_TRUE(c.get());
  // The eight threads may arrive in any order, so only the number of calls is checked.
  EXPECT_EQ(board->calls.size(), 8u);
  ASSERT_EQ(provider->opened_on.size(), 1u);
  EXPECT_EQ(provider->opened_on[0], provider->worker_id());

  provider->close();
  // The connection is already open here; handing over the work is what fails, and that failure
  // carries the opening prefix too.
  auto gone = clipboard_read_html();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "the system clipboard opens: the clipboard thread has ended");
}

TEST_F(ClipboardFixture, PngCodecKeepsPixels) {
  // 3 x 2 pixels of 4 bytes make 24 bytes, and the largest value, 23 * 10 = 230, still fits in
  // one.
  ClipboardImage image{3, 2, {}};
  for (std::uint8_t i = 0; i < 24; ++i) image.rgba.push_back(static_cast<std::uint8_t>(i * 10));
  auto png = encode_png_rgba(image);
  ASSERT_TRUE(png) << png.error().text();
  auto back = decode_png_rgba(*png);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, image);
  // 23 bytes no longer match the stated size, so the encoder must refuse the image.
  image.rgba.pop_back();
  EXPECT_FALSE(encode_png_rgba(image));
}

using ClipboardDeathTest = ClipboardFixture;

// The first copy throws out of set_text and is caught, and the next operation must then end the
// process with this message instead of carrying on. The provider is installed inside the statement
// because that runs in the child process.
TEST_F(ClipboardDeathTest, AnOperationThatBrokeOffPoisonsTheLock) {
  // This style runs the test binary afresh for the child instead of only forking, since a fork
  // carries over just the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        install_clipboard_provider(std::make_shared<DirectProvider>(board));
        try {
          (void)clipboard_copy(ClipboardText{"throw"});
        } catch (const std::exception&) {
        }
        (void)clipboard_copy(ClipboardText{"after"});
      },
      "the clipboard lock");
}

}  // namespace
