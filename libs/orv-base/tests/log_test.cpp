/*
 * Checks the path of a log message from filter to finished line, then two users of it: env_flag,
 * which warns through the log, and stop, which ends the process. The filter and layout tests call
 * their functions directly. The CapturedLog fixture installs a process-wide logger whose sink
 * collects lines in a vector, so it must be reset around each test.
 */
#include <orv/env.hpp>
#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using orv::Level;

TEST(LogFilter, DirectivesTable) {
  struct Case {
    const char* spec;
    const char* target;
    Level level;
    bool enabled;
  };
  // An empty spec means info. The longest matching target decides, whatever the order:
  // orv_platform::door stays at error beside orv_platform=debug. A target without a level enables
  // even trace, and a directive with an unknown level is dropped, so "bogus=loud,warn" leaves warn
  // for bogus too.
  const std::vector<Case> cases = {
      {"", "orv_platform::x", Level::Info, true},
      {"", "orv_platform::x", Level::Debug, false},
      {"warn", "a", Level::Info, false},
      {"WARN", "a", Level::Warn, true},
      {"off", "a", Level::Error, false},
      {"info,orv_platform=debug", "orv_platform::settings", Level::Debug, true},
      {"info,orv_platform=debug", "orv_files", Level::Debug, false},
      {"orv_platform=debug,orv_platform::door=error", "orv_platform::door", Level::Warn, false},
      {"orv_platform::door=error,orv_platform=debug", "orv_platform::door", Level::Warn, false},
      {"orv_platform::door=error,orv_platform=debug", "orv_platform::x", Level::Debug, true},
      {"orv_gui", "orv_gui::window", Level::Trace, true},
      {" error , orv_gui = trace ", "orv_gui", Level::Trace, true},
      {"bogus=loud,warn", "x", Level::Warn, true},
      {"bogus=loud,warn", "bogus", Level::Info, false},
      {"debug/needle", "x", Level::Debug, true},
  };
  for (const Case& c : cases) {
    auto f = orv::LogFilter::parse(c.spec);
    EXPECT_EQ(f.enabled(c.level, c.target), c.enabled) << c.spec << " " << c.target;
  }
}

TEST(LogFilter, PatternKeepsOnlyMatchingMessages) {
  // What follows the slash is a regular expression for the message, not part of the level.
  auto f = orv::LogFilter::parse("info/sav(e|ing)");
  EXPECT_TRUE(f.message_matches("settings: saving"));
  EXPECT_FALSE(f.message_matches("door: open"));
  EXPECT_TRUE(orv::LogFilter::parse("info").message_matches("anything"));
}

TEST(LogLine, LayoutPadsTheLevelToFive) {
  // INFO is padded to five letters, which gives two spaces before the target; ERROR gets one.
  EXPECT_EQ(orv::format_log_line(1769850902, Level::Info, "orv_platform::logging", "OrvZivu 0.1.8 started"),
            "[2026-01-31T09:15:02Z INFO  orv_platform::logging] OrvZivu 0.1.8 started\n");
  EXPECT_EQ(orv::format_log_line(0, Level::Error, "t", "m"), "[1970-01-01T00:00:00Z ERROR t] m\n");
  // A leap day in a century year, and an empty message that still leaves the space after the
  // bracket.
  EXPECT_EQ(orv::format_log_line(951782400, Level::Warn, "t", ""), "[2000-02-29T00:00:00Z WARN  t] \n");
}

class CapturedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // A logger left installed would make install_logger refuse this one.
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
  }
  // The sink captures this fixture, so the logger has to let go of it before the fixture is
  // destroyed.
  void TearDown() override { orv::reset_logger_for_tests(); }
  std::vector<std::string> lines;
};

TEST_F(CapturedLog, SecondLoggerIsRefusedAndFirstStays) {
  auto again = orv::install_logger(orv::LogFilter(), {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "a logger is already set");
  orv::log_info("t", "still {}", "here");
  orv::log_debug("t", "hidden");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" INFO  t] still here\n"));
}

TEST_F(CapturedLog, EnvFlagTakesOnlyZeroAndOne) {
  struct Case {
    const char* value;  // nullptr: unset
    std::optional<bool> flag;
    bool warned;
  };
  for (const Case& c : std::vector<Case>{{nullptr, std::nullopt, false},
                                         {"0", false, false},
                                         {"1", true, false},
                                         {"", std::nullopt, true},
                                         {" 1", std::nullopt, true},
                                         {"true", std::nullopt, true}}) {
    // Emptied for each case, so that the count below is that of one call.
    lines.clear();
    if (c.value) setenv("ORV_TEST_FLAG", c.value, 1);
    else unsetenv("ORV_TEST_FLAG");
    EXPECT_EQ(orv::env_flag("ORV_TEST_FLAG"), c.flag) << (c.value ? c.value : "unset");
    // Unset is silent, but an empty value counts as set and is warned about.
    ASSERT_EQ(lines.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_TRUE(lines[0].ends_with(std::string("orv_platform::env] env: ORV_TEST_FLAG=") + c.value +
                                     " is not 0 or 1, ignored\n"));
    }
  }
  unsetenv("ORV_TEST_FLAG");
}

TEST(StopDeathTest, StopRunsTheHooksAndExits101) {
  // The threadsafe style runs the test program anew for the child, so the child does not inherit
  // the state of threads it has no copy of.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        orv::PanicHook previous = orv::take_panic_hook();
        orv::set_panic_hook([previous](const orv::PanicInfo& info) {
          std::string m = "hooked " + std::string(info.message) + "\n";
          (void)!write(2, m.data(), m.size());
          // Calling the earlier hook keeps its work; the pattern expects the hooked line before
          // the panic line.
          previous(info);
        });
        orv::stop("a rule broke");
      },
      ::testing::ExitedWithCode(101), "hooked a rule broke(.|\n)*panic: log_test.cpp:[0-9]+: a rule broke");
}

}  // namespace
