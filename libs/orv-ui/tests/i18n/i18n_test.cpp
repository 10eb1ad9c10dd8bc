/*
 * Tests how the interface language is chosen and how texts are then looked up. The choice comes
 * from the environment and the stored setting, is reduced to en-US or zh-CN, logged in one line
 * and installed as the catalogue that lookups read. Environment and logger belong to the whole
 * process, so the fixture resets both after its test. The remaining tests name a locale directly
 * and need neither.
 */
#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/i18n/catalog.hpp>

#include <orv_gui/runtime.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace i18n = orv_ui::i18n;

// The locale variables of one case; unset ones are removed from the environment.
struct LocaleEnv {
  // Unset and empty are different inputs: an empty LC_ALL is passed over, but an empty ORV_LOCALE
  // still counts as a choice and leads to en-US.
  std::optional<std::string> orv_locale, lc_all, lc_messages, lang;
};

// Writes or removes all four variables each time, so nothing is left from the previous case or
// from the machine running the test.
void apply(const LocaleEnv& env) {
  auto put = [](const char* name, const std::optional<std::string>& v) {
    if (v) ::setenv(name, v->c_str(), 1);
    else ::unsetenv(name);
  };
  put("ORV_LOCALE", env.orv_locale);
  put("LC_ALL", env.lc_all);
  put("LC_MESSAGES", env.lc_messages);
  put("LANG", env.lang);
}

class LanguageChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::reset_logger_for_tests();
    orv::LogSink sink;
    // The callback holds this fixture's address, so TearDown resets the logger before lines_ is
    // destroyed.
    sink.callback = [this](std::string_view line) { lines_.emplace_back(line); };
    ASSERT_TRUE(orv::install_logger(orv::LogFilter(), {sink}).has_value());
  }
  void TearDown() override {
    orv::reset_logger_for_tests();
    apply({});
  }
  std::vector<std::string> lines_;
};

// In language, 0 follows the system, 1 is en-US and 2 is zh-CN. In log_line, the name before the
// arrow is the locale found and the one after it the catalogue installed.
struct MatrixCase {
  const char* what;
  std::uint8_t language;
  LocaleEnv env;
  const char* log_line;  // the message part of the one line logged
  const char* quit_text;
};

// ORV_LOCALE beats the setting, and the setting beats the system variables, which count only when
// it is 0. System names are tidied first (zh_TW.UTF-8 is logged as zh-TW), while ORV_LOCALE is
// logged as written, as "ZH" shows.
TEST_F(LanguageChoice, EnvironmentAndSettingPickTheLanguage) {
  const MatrixCase cases[] = {
      {"system, LANG zh_TW", 0, {{}, {}, {}, "zh_TW.UTF-8"}, "i18n: locale zh-TW -> zh-CN", "退出 {app}"},
      {"system, LC_ALL POSIX", 0, {{}, "POSIX", {}, "zh_CN.UTF-8"}, "i18n: locale en -> en-US", "Quit {app}"},
      {"system, nothing set", 0, {}, "i18n: locale en -> en-US", "Quit {app}"},
      {"system, empty LC_ALL skipped", 0, {{}, "", "zh_CN@pinyin", {}}, "i18n: locale zh-CN -> zh-CN", "退出 {app}"},
      {"zh-CN setting, ORV_LOCALE de-DE", 2, {"de-DE", {}, {}, {}}, "i18n: locale de-DE -> en-US", "Quit {app}"},
      {"zh-CN setting, empty ORV_LOCALE", 2, {"", {}, {}, {}}, "i18n: locale  -> en-US", "Quit {app}"},
      {"en-US setting beats LANG", 1, {{}, {}, {}, "zh_CN.UTF-8"}, "i18n: locale en-US -> en-US", "Quit {app}"},
      {"zh-CN setting beats LC_ALL", 2, {{}, "de_DE.UTF-8", {}, {}}, "i18n: locale zh-CN -> zh-CN", "退出 {app}"},
      {"ORV_LOCALE in capitals", 1, {"ZH", {}, {}, {}}, "i18n: locale ZH -> zh-CN", "退出 {app}"},
      {"ORV_LOCALE one letter", 0, {"z", {}, {}, "zh_CN.UTF-8"}, "i18n: locale z -> en-US", "Quit {app}"},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.what);
    lines_.clear();
    // The environment must be in place before i18n_init runs, since the choice is made in that
    // call.
    apply(c.env);
    orv_gui::TestAppContext cx;
    i18n::i18n_init(cx, c.language);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find(" INFO  orv_ui::i18n] "), std::string::npos) << lines_[0];
    EXPECT_TRUE(lines_[0].ends_with(std::string("] ") + c.log_line + "\n")) << lines_[0];
    std::string quit = c.quit_text;
    // Five is the length of "{app}", so "Quit {app}" becomes "Quit OrvZivu", the text the lookup
    // should return.
    quit.replace(quit.find("{app}"), 5, "OrvZivu");
    EXPECT_EQ(*i18n::text(cx, "menu.app.quit", {{"app", "OrvZivu"}}), quit);
  }
}

TEST(NormalizeLocale, ReducesEveryNameToOneOfTwoTags) {
  // Chinese is recognised in any letter case and for any region; empty, too short and other names
  // fall back to en-US. The last name begins with a letter two bytes long.
  const std::pair<const char*, const char*> cases[] = {
      {"", "en-US"},      {"z", "en-US"},      {"zh", "zh-CN"},    {"ZH", "zh-CN"},
      {"zH-tw", "zh-CN"}, {"zh_HK", "zh-CN"},  {"de-DE", "en-US"}, {"en", "en-US"},
      {"ja", "en-US"},    {"\xC3\xA9z", "en-US"},
  };
  for (auto [in, tag] : cases) EXPECT_EQ(i18n::normalize_locale(in), tag) << in;
}

TEST(CatalogueLookup, FillsPlaceholdersInTheChosenLanguage) {
  orv_gui::TestAppContext cx;
  i18n::install_catalogue("zh-CN", cx);
  EXPECT_EQ(*i18n::text(cx, "menu.app.quit", {{"app", "OrvZivu"}}), "退出 OrvZivu");
  EXPECT_EQ(*i18n::text(cx, "command.file.save_as"), "另存为…");
  // A value is inserted as it is, braces and all, and unused arguments are ignored.
  EXPECT_EQ(*i18n::text(cx, "updates.latest", {{"x", "y"}, {"version", "{app}"}, {"app", "A"}}),
            "A {app} 已是最新版本。");

  // Installing again replaces the holder.
  i18n::install_catalogue("en-US", cx);
  EXPECT_EQ(*i18n::text(cx, "menu.app.quit", {{"app", "OrvZivu"}}), "Quit OrvZivu");
  // Still two catalogues after the second installation: they were replaced, not added to.
  EXPECT_EQ(cx.app().global<orv_tavu_component::i18n::I18n>().catalogs().size(), 2u);
}

TEST(CatalogueLookupDeath, BrokenLookupsStopTheProgram) {
  // This style runs each death test in a freshly started copy of the test program instead of
  // carrying on from a bare fork, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The argument is called application, so {app} stays unfilled and the lookup ends the program.
  // The expected message is a regular expression, hence the escaped dots.
  EXPECT_DEATH(
      {
        orv_gui::TestAppContext cx;
        i18n::install_catalogue("zh-CN", cx);
        i18n::text(cx, "menu.app.quit", {{"application", "OrvZivu"}});
      },
      "menu\\.app\\.quit in zh-CN: no argument app");
  EXPECT_DEATH(
      {
        orv_gui::TestAppContext cx;
        i18n::install_catalogue("en-US", cx);
        i18n::text(cx, "menu.app.exit");
      },
      "no message menu\\.app\\.exit in en-US");
  // A lookup before the catalogue is installed.
  EXPECT_DEATH(
      {
        orv_gui::TestAppContext cx;
        i18n::text(cx, "menu.app.quit", {{"app", "OrvZivu"}});
      },
      "is not set");
}

}  // namespace
