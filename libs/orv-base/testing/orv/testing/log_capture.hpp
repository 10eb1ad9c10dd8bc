// The log of one scope: a logger that keeps each line's message (without stamp, level and
// target), from every thread.
#pragma once

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::testing {

class LogCapture {
 public:
  explicit LogCapture(const char* filter = "info") {
    orv::reset_logger_for_tests();
    auto state = state_;
    auto installed = orv::install_logger(orv::LogFilter::parse(filter), {orv::LogSink{-1, false, [state](std::string_view line) {
                                           auto close = line.find("] ");
                                           std::lock_guard lock(state->mutex);
                                           state->messages.emplace_back(line.substr(close + 2, line.size() - close - 3));
                                         }}});
    EXPECT_TRUE(installed);
  }
  ~LogCapture() { orv::reset_logger_for_tests(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages logged since the last call.
  std::vector<std::string> take() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->messages, {});
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> messages;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace orv::testing
