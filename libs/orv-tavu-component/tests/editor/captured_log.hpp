// A fixture that installs a logger whose lines the test can read.
#pragma once

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_tavu_component::editor::testing {

class CapturedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("debug"),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
  }
  void TearDown() override { orv::reset_logger_for_tests(); }

  // The messages logged so far, without the time stamp, level and target in front.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      auto at = l.find("] ");
      std::string m = at == std::string::npos ? l : l.substr(at + 2);
      if (!m.empty() && m.back() == '\n') m.pop_back();
      out.push_back(m);
    }
    return out;
  }

  std::vector<std::string> lines;
};

}  // namespace orv_tavu_component::editor::testing
