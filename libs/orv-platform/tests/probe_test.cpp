// The probe answers from a shell what the library answers in process.
#include "test_support.hpp"

namespace {

using namespace orv_platform_test;

// The rows run in order against one data folder, and some lean on earlier ones: settings-load
// reads back what the settings-save row before it wrote, with the version key added by the save.
TEST(Probe, CommandsAnswerOnTheirStreams) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<const char*, std::string>> env;
    int status;
    std::string out, err;
  };
  std::string suite = (dir / "OrvOffice").string();
  // This file lies under x, outside OrvOffice, so saving to it leaves the suite's own settings
  // absent and the shared-settings row prints the defaults.
  std::string file = (dir / "x/settings.json").string();
  const std::vector<Case> cases = {
      {{"folders"}, {}, 0,
       "suite: " + suite + "\napp: " + suite + "/orv-zivu\napp settings: " + suite +
           "/orv-zivu/settings.json\nshared settings: " + suite + "/settings.json\n", ""},
      {{"--app", "5", "folders"}, {}, 0,
       "suite: " + suite + "\napp: " + suite + "/orv-tree\napp settings: " + suite +
           "/orv-tree/settings.json\nshared settings: " + suite + "/settings.json\n", ""},
      {{"locale"}, {{"LANG", "zh_CN.UTF-8"}}, 0, "zh-CN\n", ""},
      {{"env-flag", "ORV_X"}, {{"ORV_X", "1"}}, 0, "true\n", ""},
      {{"env-flag", "ORV_X"}, {{"ORV_X", "on"}, {"ORV_LOG", "off"}}, 0, "none\n", ""},
      {{"settings-save", file, "appearance", "\"dark\""}, {{"ORV_LOG", "warn"}}, 0, "", ""},
      {{"settings-load", file}, {}, 0, "{\n  \"appearance\": \"dark\",\n  \"version\": 1\n}\n", ""},
      {{"settings-save", file, "n", "[1,"}, {}, 2, "", ""},
      {{"shared-settings"}, {}, 0, "appearance 0 language 0 motion 0 check_updates 0 omarchy_sync 1 author \n", ""},
      {{"nonsense"}, {}, 2, "", ""},
  };
  for (const Case& c : cases) {
    auto cmd = probe(c.args);
    // Variables inherited from the caller are taken out first and the row's own are set after, so
    // a row can put ORV_LOG back. LC_ALL and LC_MESSAGES outrank LANG and would otherwise decide
    // the locale row.
    cmd.env("XDG_DATA_HOME", dir.path().string()).env_remove("ORV_LOG").env_remove("LC_ALL").env_remove("LC_MESSAGES").env_remove("ORV_LOCALE");
    for (auto& [k, v] : c.env) cmd.env(k, v);
    auto out = cmd.output();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status.code, c.status) << c.args[0] << " " << out->err;
    EXPECT_EQ(out->out, c.out) << c.args[0];
    // Standard error is compared only for rows that succeed. The rows ending with status 2 leave
    // it unchecked, and their empty err says nothing about the message.
    if (c.status == 0) {
      EXPECT_EQ(out->err, c.err) << c.args[0];
    }
  }
  // Warnings reach standard error through the logger, as ORV_LOG lets them.
  auto out = probe({"env-flag", "ORV_X"}).env("ORV_X", "on").env_remove("ORV_LOG").output();
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->err.ends_with(" WARN  orv_platform::env] env: ORV_X=on is not 0 or 1, ignored\n")) << out->err;
}

}  // namespace
