// ORV_GUI_SCRIPT against the built test window program on the offscreen platform: a script types into
// the field, submits it, waits for its last frame on the screen, writes the dump and the shot and
// quits with status 0; a script with a bad line ends the program with a non-zero status and names
// the line.
#include <orv_gui/scene/paint.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../support/shell_run.hpp"
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef ORV_GUI_TEST_WINDOW_PATH

namespace orv_gui {
namespace {

namespace fs = std::filesystem;

using shell_test::Ran;
using shell_test::run;

struct ScriptProgram : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          fmt::format("orv-script-{}-{}", getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  Ran run_script(const std::string& script) {
    fs::path path = dir / "probe.script";
    std::ofstream(path) << script;
    // The time-out only guards against a hang: a script that ends quits the program.
    return run(fmt::format("QT_QPA_PLATFORM=offscreen ORV_GUI_SCRIPT={} timeout 30 {}", path.string(), ORV_GUI_TEST_WINDOW_PATH));
  }
};

TEST_F(ScriptProgram, TypesSubmitsWritesTheProbesAndQuits) {
  std::string dump = (dir / "dump.json").string(), shot = (dir / "shot.png").string();
  Ran r = run_script(fmt::format(
      "# into the field that has the focus from the start\n"
      "type hello\n"
      "key enter\n"
      "advance 50\n"
      "wait-parked\n"
      "wait-shown\n"
      "dump {}\n"
      "shot {}\n"
      "quit\n",
      dump, shot));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("test window: submit hello"), std::string::npos) << r.output;

  std::ifstream in(dump);
  std::stringstream ss;
  ss << in.rdbuf();
  auto json = nlohmann::json::parse(ss.str(), nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << ss.str();
  bool field_seen = false;
  for (const auto& e : json["elements"])
    if (e["id"] == "field") field_seen = true;
  EXPECT_TRUE(field_seen) << "the dump holds the window's elements";
  auto img = read_png(shot);
  ASSERT_TRUE(img.has_value()) << r.output;
  EXPECT_EQ(img->width, 900u);
}

TEST_F(ScriptProgram, ABadLineEndsTheProgramWithAFailureNamingIt) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"type hi\nclick no-such-button\nquit\n", "script line 2: no element with id no-such-button"},
      {"# read before anything runs\n\njump 3\n", "script line 3: unknown command jump"},
      {"key secondary-shoft\n", "script line 1: bad keystroke secondary-shoft: unknown key shoft"},
  };
  for (const auto& c : cases) {
    Ran r = run_script(c.script);
    EXPECT_NE(r.status, 0) << c.script << r.output;
    EXPECT_NE(r.status, 124) << "the program quit by itself: " << c.script;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("test window: submit"), std::string::npos) << r.output;
  }
  Ran missing = run(fmt::format("QT_QPA_PLATFORM=offscreen ORV_GUI_SCRIPT={} timeout 30 {}",
                                (dir / "none.script").string(), ORV_GUI_TEST_WINDOW_PATH));
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_NE(missing.output.find("ORV_GUI_SCRIPT: cannot read"), std::string::npos) << missing.output;
}

}  // namespace
}  // namespace orv_gui

#endif
