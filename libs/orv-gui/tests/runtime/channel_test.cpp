// Channels between plain threads and foreground tasks, and one-shot answers.
#include <orv_gui/runtime/channel.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orv_gui {
namespace {

using namespace std::chrono_literals;

// Exercises the sending and receiving ends from plain threads and from foreground tasks, and
// checks what each side learns when the other is gone. The cases with tasks spawn a reader, drain
// so that it reaches its await, act from outside, and drain again before looking at the locals the
// task wrote by reference. An end is closed by moving it into a local that dies at once.
TEST(Channel, ManySendersOnThreadsAndTheTaskSeesTheEndWhenTheLastGoes) {
  TestAppContext t;
  auto [tx, rx] = channel<int>();
  std::vector<int> got;
  bool ended = false;
  auto reader = t.app().spawn([&, rx = std::move(rx)](AsyncApp) mutable -> Task<void> {
    while (auto v = co_await rx.recv()) got.push_back(*v);
    ended = true;
  });
  t.drain_until_idle();
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    // Each thread owns a copy of the sender, destroyed with the thread's closure, so after the
    // joins only tx is left. The value carries its origin: k = 3 and i = 42 send 3042, which v /
    // 1000 and v % 1000 take apart again.
    threads.emplace_back([tx = tx, k] {
      for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(k * 1000 + i).has_value());
    });
  }
  for (auto& th : threads) th.join();
  t.drain_until_idle();
  EXPECT_EQ(got.size(), 400u);
  EXPECT_FALSE(ended);  // one sender is still held here
  { auto last = std::move(tx); }
  t.drain_until_idle();
  EXPECT_TRUE(ended);
  // Each thread's values keep their order.
  std::vector<int> last_of(4, -1);
  // Values of different threads may interleave freely, so the order is checked per thread.
  // Starting at -1 lets the first value, 0, pass the strict comparison.
  for (int v : got) {
    EXPECT_GT(v % 1000, last_of[v / 1000]);
    last_of[v / 1000] = v % 1000;
  }
}

TEST(Channel, DrainTakesWhatIsQueuedAndSendAfterTheReceiverFails) {
  auto [tx, rx] = channel<std::string>();
  EXPECT_TRUE(rx.drain().empty());
  ASSERT_TRUE(tx.send("a").has_value());
  ASSERT_TRUE(tx.send("b").has_value());
  EXPECT_EQ(rx.drain(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(rx.try_recv().has_value());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  auto r = tx.send("c");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "the receiver is gone");
}

TEST(Oneshot, PlainThreadWaitsWithATimeOutAndADroppedSenderIsARefusal) {
  struct Case {
    const char* name;
    int answer;  // >0: sent after a short while; 0: never sent but kept; -1: sender dropped
    const char* expect;
  };
  const std::vector<Case> cases = {
      {"answered", 7, "7"}, {"no answer in time", 0, "timed out"}, {"sender dropped", -1, "cancelled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [tx, rx] = oneshot<int>();
    // Keeps the unused sender alive past its moved-from original, so that the wait ends by time
    // and not by cancellation.
    std::optional<OneshotSender<int>> kept;
    std::thread answerer;
    if (c.answer > 0) {
      answerer = std::thread([tx = std::move(tx), v = c.answer]() mutable {
        std::this_thread::sleep_for(2ms);
        (void)std::move(tx).send(v);
      });
    } else if (c.answer == 0) {
      kept.emplace(std::move(tx));
    } else {
      answerer = std::thread([tx = std::move(tx)]() mutable { auto gone = std::move(tx); });
    }
    std::string out;
    std::thread waiter([&, rx = std::move(rx)]() mutable {
      // Only the 20 ms are meant to run out. The 5 s are an upper bound for the cases where an
      // answer or a dropped sender ends the wait.
      auto r = rx.wait_for(c.answer == 0 ? 20ms : 5s);
      out = r ? std::to_string(*r) : r.error().text();
    });
    waiter.join();
    if (answerer.joinable()) answerer.join();
    EXPECT_EQ(out, c.expect);
    if (c.answer == 0) {
      // The receiver lived in the waiter's closure and went with that thread, so a late answer is
      // refused.
      auto r = std::move(*kept).send(1);
      EXPECT_EQ(r.error().text(), "the receiver is gone");
    }
  }
}

TEST(Oneshot, ATaskAwaitsAnAnswerFromAThread) {
  TestAppContext t;
  auto [tx, rx] = oneshot<std::string>();
  std::string got;
  auto task = t.app().spawn([&, rx = std::move(rx)](AsyncApp) mutable -> Task<void> {
    auto r = co_await rx;
    got = r ? *r : r.error().text();
  });
  t.drain_until_idle();
  std::thread([tx = std::move(tx)]() mutable { (void)std::move(tx).send("printed"); }).join();
  t.drain_until_idle();
  EXPECT_EQ(got, "printed");

  // The second round reuses got, which still holds "printed", so the final check also shows that
  // the task resumed and wrote the error text.
  auto [tx2, rx2] = oneshot<std::string>();
  auto task2 = t.app().spawn([&, rx = std::move(rx2)](AsyncApp) mutable -> Task<void> {
    auto r = co_await rx;
    got = r ? *r : r.error().text();
  });
  t.drain_until_idle();
  { auto gone = std::move(tx2); }
  t.drain_until_idle();
  EXPECT_EQ(got, "cancelled");
}

}  // namespace
}  // namespace orv_gui
