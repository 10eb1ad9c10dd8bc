/*
 * Checks how settings are derived from environment variables, the account's name field, the home
 * folder and a desktop query, and what gets logged on the way. The locale and name cases are plain
 * tables that compare return values. The other tests use a fixture that collects log lines,
 * because a fallback can return the same value for different reasons and only the log tells them
 * apart. Each case sets the variables it depends on, so the developer's own environment does not
 * decide the result.
 */
#include "test_support.hpp"

#include <orv_platform/accessibility.hpp>
#include <orv_platform/env.hpp>
#include <orv_platform/graphics.hpp>
#include <orv_platform/user.hpp>

#include <orv/log.hpp>

#include <sys/stat.h>

namespace {

using namespace orv_platform;
using namespace orv_platform_test;

class Facts : public ::testing::Test {
 protected:
  void SetUp() override { capture("trace"); }
  void TearDown() override { orv::reset_logger_for_tests(); }
  // Starts a fresh recording at the given filter level. The old logger goes first, then its
  // collected lines, so nothing from an earlier level is left in the list. A failed ASSERT here
  // leaves only this method, not the calling test.
  void capture(const char* spec) {
    orv::reset_logger_for_tests();
    lines.clear();
    // The sink holds `this`, which is why TearDown resets the logger while the fixture still
    // exists.
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse(spec),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
  }
  std::vector<std::string> lines;
};

TEST(Locale, OrderCutsAndDefaults) {
  using V = std::optional<std::string>;
  struct Case {
    V orv, all, messages, lang;
    std::string locale;
  };
  // The first source that counts wins: ORV_LOCALE, LC_ALL, LC_MESSAGES, then LANG. An empty LC_ALL
  // is passed over, but an empty ORV_LOCALE is an answer and is returned as it stands, like
  // "zh_CN" with its underscore. The others are cut at "." or "@" and get a hyphen:
  // "ja_JP.eucJP@x" becomes "ja-JP".
  const std::vector<Case> cases = {
      {{}, {}, {}, {}, "en"},
      {{}, "", {}, "zh_CN.UTF-8", "zh-CN"},
      {{}, {}, {}, "C.UTF-8", "en"},
      {{}, {}, {}, "POSIX", "en"},
      {{}, {}, "de_DE@euro", "fr_FR", "de-DE"},
      {{}, "ja_JP.eucJP@x", "de_DE", "fr_FR", "ja-JP"},
      {{}, {}, {}, ".UTF-8", ""},
      {"zh_CN", "de_DE", {}, {}, "zh_CN"},
      {"", "de_DE", {}, {}, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv env{{"ORV_LOCALE", c.orv}, {"LC_ALL", c.all}, {"LC_MESSAGES", c.messages}, {"LANG", c.lang}};
    EXPECT_EQ(read_locale(), c.locale) << c.lang.value_or("-");
  }
}

TEST(User, FullNameFieldBeforeTheFirstComma) {
  struct Case {
    std::string field, name;
  };
  // The text before the first comma is trimmed, so "  ,x" gives an empty name. The lone byte E9 is
  // not valid UTF-8 and comes out as U+FFFD.
  for (const Case& c : std::vector<Case>{{"Ada Lovelace,Room 12,,", "Ada Lovelace"},
                                         {"  ,x", ""},
                                         {"", ""},
                                         {" Grace Hopper ", "Grace Hopper"},
                                         {"Jos\xe9", "Jos\xEF\xBF\xBD"}}) {
    EXPECT_EQ(full_name_of(c.field), c.name) << c.field;
  }
}

TEST_F(Facts, OmarchyFolderNeedsAHome) {
  TempDir home;
  {
    ScopedEnv env{{"HOME", home.path().string()}, {"ORV_OMARCHY_DIR", std::nullopt}};
    EXPECT_EQ(omarchy_folder(), std::nullopt);
    fs::create_directories(home / ".local/state/omarchy/current");
    EXPECT_EQ(omarchy_folder(), home / ".local/state/omarchy/current");
  }
  ScopedEnv env{{"HOME", home.path().string()}, {"ORV_OMARCHY_DIR", ""}};
  // A variable that is set but empty still overrides the folder that now exists under the home:
  // the result is an empty path, not nullopt.
  EXPECT_EQ(omarchy_folder(), fs::path());
}

TEST_F(Facts, ReduceMotionFromVariableSettingAndDesktop) {
  TempDir bin;
  // The script works with PATH reduced to the temporary folder because /bin/sh is named in full
  // and `echo` and `exit` are shell built-ins.
  auto fake_gsettings = [&](const std::string& body) {
    write_text(bin / "gsettings", "#!/bin/sh\n" + body + "\n");
    fs::permissions(bin / "gsettings", fs::perms::owner_all);
  };
  std::string path = bin.path().string();  // the real gsettings must not answer
  struct Case {
    std::optional<std::string> variable;
    Motion setting;
    std::optional<std::string> gsettings;  // nullopt: no such program
    bool reduce;
    std::string line;  // the last log line, empty for none
  };
  // The variable decides first, then the setting, and only Motion::System asks gsettings. Its
  // answer says whether animations are enabled, so it is inverted: ' false ' is trimmed and gives
  // true. In the "yes" case the script's "true" would mean full motion, so the expected true can
  // only come from Motion::Reduce.
  const std::vector<Case> cases = {
      {"1", Motion::Full, "echo true", true, ""},
      {"0", Motion::Reduce, "echo false", false, ""},
      {"yes", Motion::Reduce, "echo true", true, "WARN  orv_platform::env] env: ORV_REDUCE_MOTION=yes is not 0 or 1, ignored"},
      {std::nullopt, Motion::Full, "echo false", false, ""},
      {std::nullopt, Motion::System, "echo ' false '", true, ""},
      {std::nullopt, Motion::System, "echo true", false, ""},
      {std::nullopt, Motion::System, "echo maybe", false,
       "INFO  orv_platform::accessibility] accessibility: no reduce-motion setting found, using full motion"},
      {std::nullopt, Motion::System, "exit 1", false,
       "INFO  orv_platform::accessibility] accessibility: no reduce-motion setting found, using full motion"},
      {std::nullopt, Motion::System, std::nullopt, false,
       "INFO  orv_platform::accessibility] accessibility: no reduce-motion setting found, using full motion"},
  };
  for (const Case& c : cases) {
    lines.clear();
    // Removes the previous case's script, or a case without a program would still find one.
    fs::remove(bin / "gsettings");
    if (c.gsettings) fake_gsettings(*c.gsettings);
    ScopedEnv env{{"ORV_REDUCE_MOTION", c.variable}, {"PATH", path}};
    EXPECT_EQ(reduce_motion_from_system(c.setting), c.reduce) << c.gsettings.value_or("none");
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << lines[0];
    } else {
      ASSERT_FALSE(lines.empty()) << c.line;
      // Looks at the last line because at trace level a debug line with the reason comes before
      // the INFO one.
      EXPECT_TRUE(lines.back().ends_with(c.line + "\n")) << lines.back();
    }
  }
  // The two quiet reasons are logged at debug level.
  lines.clear();
  fake_gsettings("exit 1");
  ScopedEnv env{{"ORV_REDUCE_MOTION", std::nullopt}, {"PATH", path}};
  reduce_motion_from_system(Motion::System);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("DEBUG orv_platform::accessibility] accessibility: gsettings has no enable-animations key\n"));
  lines.clear();
  fs::remove(bin / "gsettings");
  ScopedEnv nothing{{"PATH", bin.path().string()}};
  reduce_motion_from_system(Motion::System);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("] accessibility: gsettings did not run: gsettings: no such file or directory\n")) << lines[0];
}

TEST_F(Facts, GraphicsProbeOnlyLogs) {
  EXPECT_TRUE(probe_graphics());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("INFO  orv_platform::graphics] graphics: the backend is not probed on this OS\n"));
  // At "warn" the INFO line is filtered out, while the probe's result stays true.
  capture("warn");
  EXPECT_TRUE(probe_graphics());
  EXPECT_TRUE(lines.empty());
}

}  // namespace
