// Captures the log lines of one test and a temporary HOME/XDG_DATA_HOME of its own.
#pragma once

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace orv_ui::test {

class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::reset_logger_for_tests();
    orv::LogSink sink;
    sink.callback = [this](std::string_view line) { lines_.emplace_back(line); };
    ASSERT_TRUE(orv::install_logger(orv::LogFilter(), {sink}).has_value());
    char tmpl[] = "/tmp/orv-ui-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  void TearDown() override {
    orv::reset_logger_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // The application folder of orv-zivu under the temporary data home.
  std::filesystem::path app_folder() const { return root_ / "data" / "OrvOffice" / "orv-zivu"; }
  void write_app_settings(const std::string& text) const {
    std::filesystem::create_directories(app_folder());
    FILE* f = std::fopen((app_folder() / "settings.json").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  // How many captured lines hold `text`.
  size_t count(std::string_view text) const {
    size_t n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }

  std::vector<std::string> lines_;
  std::filesystem::path root_;
};

}  // namespace orv_ui::test
