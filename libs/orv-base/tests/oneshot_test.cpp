// The one-shot answer: how an answer, a dropped sender and a gone receiver each reach the other
// side, the wake-up left by a receiver, and the real-time wait.
#include <orv/oneshot.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Oneshot, TheEndOfTheSenderWakesTheReceiverOnce) {
  struct Case {
    const char* name;
    bool answers;  // sends a value, or is dropped without one
    std::optional<std::string> taken;
  };
  const std::vector<Case> cases = {{"answered", true, "printed"}, {"dropped", false, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [tx, rx] = orv::oneshot<std::string>();
    int woken = 0;
    ASSERT_TRUE(rx.wake_when_ready([&] { ++woken; }));
    EXPECT_FALSE(rx.ready());
    EXPECT_FALSE(rx.take());
    std::thread([tx = std::move(tx), answers = c.answers]() mutable {
      if (answers) {
        EXPECT_TRUE(std::move(tx).send("printed"));
      } else {
        auto gone = std::move(tx);
      }
    }).join();
    EXPECT_EQ(woken, 1);
    EXPECT_TRUE(rx.ready());
    EXPECT_TRUE(rx.wait_for(0s));
    EXPECT_EQ(rx.take(), c.taken);
    EXPECT_FALSE(rx.take()) << "an answer is taken once";
    // Once ready, a wake-up is refused and never called.
    EXPECT_FALSE(rx.wake_when_ready([&] { ++woken; }));
    EXPECT_EQ(woken, 1);
  }
}

TEST(Oneshot, AGoneReceiverRefusesTheAnswerAndIsNeverWoken) {
  int woken = 0;
  std::optional<orv::OneshotSender<int>> tx;
  {
    auto ends = orv::oneshot<int>();
    tx.emplace(std::move(ends.first));
    orv::OneshotReceiver<int> rx = std::move(ends.second);
    ASSERT_TRUE(rx.wake_when_ready([&] { ++woken; }));
    EXPECT_FALSE(tx->receiver_gone());
  }
  EXPECT_TRUE(tx->receiver_gone());
  EXPECT_FALSE(std::move(*tx).send(7));
  EXPECT_EQ(woken, 0);

  // A sender replaced by another one ends the first one's channel.
  auto [first_tx, first_rx] = orv::oneshot<int>();
  auto [second_tx, second_rx] = orv::oneshot<int>();
  first_tx = std::move(second_tx);
  EXPECT_TRUE(first_rx.ready());
  EXPECT_FALSE(first_rx.take());
  EXPECT_TRUE(std::move(first_tx).send(3));
  EXPECT_EQ(second_rx.take(), 3);
}

TEST(Oneshot, AWaitEndsWithTheAnswerOrWhenItsTimeRunsOut) {
  auto [tx, rx] = orv::oneshot<int>();
  EXPECT_FALSE(rx.wait_for(10ms));
  std::thread answerer([tx = std::move(tx)]() mutable { EXPECT_TRUE(std::move(tx).send(5)); });
  EXPECT_TRUE(rx.wait_for(60s));
  answerer.join();
  EXPECT_EQ(rx.take(), 5);
}

}  // namespace
