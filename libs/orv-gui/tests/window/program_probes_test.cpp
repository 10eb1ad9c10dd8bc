// The test window through its probes: the dump's bounds and texts of its cards and its input
// facts, pixel probes of its shot (colours, borders, shadow falloff), and real windows under Xvfb
// and Weston.
#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_gui/scene/paint.hpp>

#include <gtest/gtest.h>

#include "../support/shell_run.hpp"
#include <nlohmann/json.hpp>
#include <orv/process.hpp>
#include <orv/testing/x_display.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#ifdef ORV_GUI_TEST_WINDOW_PATH

namespace orv_gui {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const bool probes_offscreen = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}();

using shell_test::Ran;
using shell_test::run;

struct TestWindowShot : ::testing::Test {
  static inline fs::path dir;
  static inline nlohmann::json dump;
  static inline RgbaImage shot;
  static inline Ran result;

  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / fmt::format("orv-gui-probes-{}", getpid());
    fs::create_directories(dir);
    result = run(fmt::format("QT_QPA_PLATFORM=offscreen ORV_GUI_DUMP={} {} --cards --shot {}", (dir / "dump.json").string(),
                             ORV_GUI_TEST_WINDOW_PATH, (dir / "shot.png").string()));
    std::ifstream in(dir / "dump.json");
    std::stringstream ss;
    ss << in.rdbuf();
    if (!ss.str().empty()) dump = nlohmann::json::parse(ss.str());
    if (auto img = read_png((dir / "shot.png").string())) shot = std::move(*img);
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  static const nlohmann::json* element(const std::string& id) {
    for (const auto& e : dump["windows"][0]["elements"])
      if (e["id"] == id) return &e;
    return nullptr;
  }
  static std::array<float, 4> bounds(const std::string& id) {
    const auto* e = element(id);
    if (!e) return {};
    return {(*e)["bounds"][0], (*e)["bounds"][1], (*e)["bounds"][2], (*e)["bounds"][3]};
  }
};

// A shell line that waits (at most 60 s) until the probe has written the whole PNG at `path`.
std::string wait_for_png(const std::string& path) {
  return fmt::format("{}wait_until 60 png_done {} || echo no-shot", shell_test::kShellWaits, path);
}

int shade(Rgba8 p) { return (p.r + p.g + p.b) / 3; }

TEST_F(TestWindowShot, DumpHoldsTheBoxesWithTheirBoundsAndTexts) {
  ASSERT_EQ(result.status, 0) << result.output;
  ASSERT_TRUE(dump.contains("windows")) << result.output;
  const auto& w = dump["windows"][0];
  EXPECT_EQ(w["renderer"], "raster");
  EXPECT_EQ(w["viewport"], nlohmann::json::parse("[900,600]"));
  auto root = bounds("page");
  EXPECT_EQ(root, (std::array<float, 4>{0, 0, 900, 600}));
  auto latin = bounds("card-latin"), chinese = bounds("card-chinese"), borders = bounds("card-borders");
  // The card and the column grow 2:1 from a zero basis across 900 - 2 * 24 padding - 16 gap;
  // the card's own padding and borders (2 * 16 + 2 * 1) are not shared out.
  EXPECT_NEAR(latin[2], 34 + (900 - 48 - 16 - 34) * 2.0 / 3, 0.5);
  EXPECT_NEAR(chinese[2], (900 - 48 - 16 - 34) / 3.0, 0.5);
  EXPECT_NEAR(chinese[0], latin[0] + latin[2] + 16, 0.5);
  EXPECT_NEAR(borders[1], chinese[1] + chinese[3] + 16, 0.5) << "the column stacks with a 1 rem gap";
  EXPECT_NEAR(latin[1] + latin[3], 600 - 24, 0.5) << "the row fills the height";

  const auto* body = element("card-chinese-body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ((*body)["text"], "这是一段足够长的中文文本，用来检查在卡片宽度之内按字符换行的效果，以及与拉丁文字混排时的行高。");
  EXPECT_GE((*body)["lines"].size(), 3u) << "Chinese wraps between characters";
  const auto* latin_body = element("card-latin-body");
  ASSERT_NE(latin_body, nullptr);
  EXPECT_GE((*latin_body)["lines"].size(), 2u);
  for (const auto& line : (*latin_body)["lines"]) EXPECT_NE(line.get<std::string>().back(), ' ');
  const auto* card = element("card-latin");
  EXPECT_EQ((*card)["style"]["background"], "#ffffffff");
  EXPECT_EQ((*card)["style"]["corner_radii"], nlohmann::json::parse("[12,12,12,12]"));
  EXPECT_EQ((*card)["text"].get<std::string>().rfind("Wrapped Latin text\n", 0), 0u) << "a card's texts in order";
  const auto* chips = element("chips");
  ASSERT_NE(chips, nullptr);
  EXPECT_EQ((*element("chip-7"))["style"]["font_weight"], 500);
}

// The input facts of the window and its elements: the field holds the focus from the start, and
// the pointer has not entered the window.
TEST_F(TestWindowShot, DumpHoldsTheInputFactsOfTheWindow) {
  ASSERT_EQ(result.status, 0) << result.output;
  ASSERT_TRUE(dump.contains("windows")) << result.output;
  EXPECT_EQ(dump["version"], 2);
  const auto& w = dump["windows"][0];
  // The field's input node and its element share one path: the element record carries the facts.
  const auto* field = element("field");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(w["focused"], (*field)["path"]);
  EXPECT_EQ((*field)["focused"], true);
  EXPECT_EQ((*field)["cursor"], "ibeam");
  EXPECT_EQ((*field)["a11y"]["role"], "text field");
  EXPECT_EQ((*field)["a11y"]["name"], "Message");
  const auto* send = element("send");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ((*send)["a11y"]["role"], "button");
  EXPECT_EQ((*send)["a11y"]["name"], "Send");
  EXPECT_EQ((*send)["focused"], false);
  EXPECT_EQ(w["cursor"], "arrow");
  ASSERT_FALSE(w["key_contexts"].empty());
  EXPECT_EQ(w["key_contexts"].back(), "DemoField") << "the focused field's context comes last";
  // The window's key table starts with its field's keys; whatever follows is in the same form.
  ASSERT_GE(w["bindings"].size(), 2u);
  EXPECT_EQ(w["bindings"][0], nlohmann::json::parse(R"({"keystrokes": "enter", "action": "orv_gui_demo::Submit", "context": "DemoField"})"));
  EXPECT_EQ(w["bindings"][1], nlohmann::json::parse(R"({"keystrokes": "escape", "action": "orv_gui_demo::Clear", "context": "DemoField"})"));
  for (const auto& b : w["bindings"]) {
    EXPECT_TRUE(b["keystrokes"].is_string() && b["action"].is_string()) << b;
    EXPECT_TRUE(b["context"].is_string() || b["context"].is_null()) << b;
  }
  EXPECT_TRUE(w["pending_timers"].is_number_unsigned());
  EXPECT_TRUE(w["notify_counts"].is_object());
  const auto* root = element("page");
  ASSERT_NE(root, nullptr);
  for (const char* key : {"hovered", "active", "focused"}) EXPECT_EQ((*root)[key], false) << key;
  for (const char* key : {"cursor", "key_context", "a11y"}) EXPECT_TRUE((*root)[key].is_null()) << key;
}

TEST_F(TestWindowShot, ShotShowsColoursBordersAndShadowFalloff) {
  ASSERT_EQ(shot.width, 900u) << result.output;
  ASSERT_EQ(shot.height, 600u);
  auto latin = bounds("card-latin");
  auto borders = bounds("card-borders");
  Rgba8 page = shot.at(5, 5);
  EXPECT_EQ(page, shot.at(895, 5)) << "one page colour";
  EXPECT_GT(shade(page), 230);
  EXPECT_EQ(shot.at(uint32_t(latin[0] + 100), uint32_t(latin[1] + latin[3] - 20)), (Rgba8{255, 255, 255, 255}))
      << "inside the white card";
  // Its 1 px border on the left edge is darker than both the card and the page.
  Rgba8 edge = shot.at(uint32_t(latin[0]), uint32_t(latin[1] + 100));
  EXPECT_LT(shade(edge), shade(page) - 10);
  // Below the card the shadow (offset 4, blur 16) darkens the page and fades out.
  uint32_t x = uint32_t(latin[0] + latin[2] / 2);
  int near_ = shade(shot.at(x, uint32_t(latin[1] + latin[3] + 2)));
  int far_ = shade(shot.at(x, uint32_t(latin[1] + latin[3] + 14)));
  EXPECT_LT(near_, shade(page) - 5);
  EXPECT_LT(near_, far_);
  EXPECT_LE(far_, shade(page));
  // The bordered card: a 6 px accent border on the left, 1 px on top.
  Rgba8 left = shot.at(uint32_t(borders[0] + 3), uint32_t(borders[1] + borders[3] / 2));
  EXPECT_GT(left.b, 150);
  EXPECT_LT(left.r, 100);
  Rgba8 inside = shot.at(uint32_t(borders[0] + 8), uint32_t(borders[1] + borders[3] / 2));
  EXPECT_EQ(inside, (Rgba8{255, 255, 255, 255}));
}

// Whether the probe has written the whole PNG at `path`: it ends with the end chunk.
bool png_done(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.seekg(-8, std::ios::end)) return false;
  char tail[8] = {};
  return in.read(tail, 8) && std::string_view(tail, 8) == std::string_view("IEND\xae\x42\x60\x82", 8);
}

// Xvfb offers no direct rendering, so OpenGL there could only be Mesa's software rasteriser: a real
// window draws with raster and loads no OpenGL driver at all. Asked for, OpenGL draws all the same;
// without any, asking for it fails.
TEST(TestWindowProgram, OnXvfbDrawsWithRasterUnlessOpenGLIsAskedFor) {
  if (auto m = shell_test::missing_tool({"Xvfb"}); !m.empty()) GTEST_SKIP() << m << " is not installed";
  const orv::testing::XDisplay x("1280x1024x24");
  ASSERT_TRUE(x.error().empty()) << x.error();
  auto dir = fs::temp_directory_path() / fmt::format("orv-gui-probes-x-{}", getpid());
  fs::create_directories(dir);
  for (const char* renderer : {"auto", "gl"}) {
    SCOPED_TRACE(renderer);
    const fs::path shot = dir / fmt::format("{}.png", renderer);
    auto program = orv::Command(ORV_GUI_TEST_WINDOW_PATH)
                    .env_remove("QT_QPA_PLATFORM")
                    .env("DISPLAY", x.name())
                    .env("ORV_GUI_RENDERER", renderer)
                    .env("ORV_GUI_SHOT", shot.string())
                    .stdout_to(orv::Stdio::Null)
                    .stderr_to(orv::Stdio::Pipe)
                    .spawn();
    ASSERT_TRUE(program.has_value()) << program.error().text();
    bool shown = false;
    const orv_gui::HangClock hang;
    while (!shown && !hang.past(std::chrono::seconds(60))) {
      auto ended = program->try_wait();
      if (!ended || *ended) break;
      shown = png_done(shot);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string driver = orv::testing::gl_driver_mapped(program->pid());
    (void)program->kill();
    auto out = program->wait_with_output();
    const std::string log = out ? out->err : out.error().text();
    ASSERT_TRUE(shown) << log;
    auto img = read_png(shot.string());
    ASSERT_TRUE(img.has_value()) << log;
    EXPECT_EQ(img->width, 900u);
    if (std::string_view(renderer) == "auto") {
      EXPECT_NE(log.find("gui: desktop windows draw with raster: the X server offers no direct"), std::string::npos)
          << log;
      EXPECT_NE(log.find("gui: window 1 draws with raster"), std::string::npos) << log;
      EXPECT_EQ(driver, "") << "an OpenGL driver was loaded";
    } else {
      EXPECT_NE(log.find("gui: window 1 draws with OpenGL"), std::string::npos) << log;
      EXPECT_NE(driver, "") << "the driver's libraries are where this test looks for them";
    }
  }
  fs::remove_all(dir);

  Ran gl = run(fmt::format("QT_QPA_PLATFORM=offscreen ORV_GUI_RENDERER=gl timeout 10 {}", ORV_GUI_TEST_WINDOW_PATH));
  EXPECT_EQ(gl.status, 1);
  EXPECT_NE(gl.output.find("the window did not open: no OpenGL context"), std::string::npos) << gl.output;
}

// ORV_GUI_HEADLESS=1 stands for the offscreen platform: no display is needed, none is opened.
TEST(TestWindowProgram, HeadlessAliasRunsOffscreenWithoutADisplay) {
  auto dir = fs::temp_directory_path() / fmt::format("orv-gui-probes-headless-{}", getpid());
  fs::create_directories(dir);
  std::string shot = (dir / "h.png").string();
  Ran r = run(fmt::format("(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY ORV_GUI_HEADLESS=1 ORV_GUI_SHOT={0} "
                          "timeout 90 {1} & p=$!; {2}; kill $p)",
                          shot, ORV_GUI_TEST_WINDOW_PATH, wait_for_png(shot)));
  EXPECT_NE(r.output.find("gui: window 1 draws with raster"), std::string::npos) << r.output;
  auto img = read_png(shot);
  ASSERT_TRUE(img.has_value()) << r.output;
  EXPECT_EQ(img->width, 900u);
  fs::remove_all(dir);
}

// Under X11 the application id is the window's class, both halves, as the window manager reads it
// when the window is mapped (the class is set between the window's creation and its mapping).
TEST(TestWindowProgram, ApplicationIdIsTheX11WindowClass) {
  if (auto m = shell_test::missing_tool({"Xvfb", "xprop", "xdotool"}); !m.empty())
    GTEST_SKIP() << m << " is not installed";
  const orv::testing::XDisplay x("1280x1024x24");
  ASSERT_TRUE(x.error().empty()) << x.error();
  Ran r = run(fmt::format("env -u QT_QPA_PLATFORM DISPLAY={} ORV_GUI_RENDERER=raster sh -c "
                          "'{}timeout 90 {} & p=$!; w=; shown() {{ w=$(xdotool search --onlyvisible --name "
                          "\"orv-gui test window\" | head -n 1); [ -n \"$w\" ]; }}; wait_until 60 shown; xprop -id $w WM_CLASS; kill $p'",
                          x.name(), shell_test::kShellWaits, ORV_GUI_TEST_WINDOW_PATH));
  EXPECT_NE(r.output.find(R"(WM_CLASS(STRING) = "orv-gui-test-window", "orv-gui-test-window")"), std::string::npos) << r.output;
}

// Keys a user types on a real X server reach the focused field, and "enter" submits what it holds.
TEST(TestWindowProgram, TypingIntoTheFieldAndEnterSubmitsIt) {
  if (auto m = shell_test::missing_tool({"Xvfb", "xdotool"}); !m.empty())
    GTEST_SKIP() << m << " is not installed";
  const orv::testing::XDisplay x("1280x1024x24");
  ASSERT_TRUE(x.error().empty()) << x.error();
  // Keys go to the window once it has painted its first frame; the program logs what it submits.
  auto dir = fs::temp_directory_path() / fmt::format("orv-gui-probes-keys-{}", getpid());
  fs::create_directories(dir);
  std::string shot = (dir / "first.png").string(), log = (dir / "program.log").string();
  constexpr const char* kTyping = R"sh(
timeout 90 "$PROGRAM" >"$LOG" 2>&1 & p=$!
w=
shown() { w=$(xdotool search --onlyvisible --name "orv-gui test window" | head -n 1); [ -n "$w" ]; }
wait_until 60 shown; echo window "$w"
wait_until 60 png_done "$ORV_GUI_SHOT"
timeout 20 xdotool windowfocus --sync $w
xdotool type --delay 30 hello; xdotool key Return
wait_until 60 grep -q submit "$LOG"
kill $p; cat "$LOG"
)sh";
  static_assert(std::string_view(kTyping).find('\'') == std::string_view::npos);
  Ran r = run(fmt::format("env -u QT_QPA_PLATFORM DISPLAY={} ORV_GUI_RENDERER=raster ORV_GUI_SHOT={} LOG={} PROGRAM={} "
                          "sh -c '{}{}'",
                          x.name(), shot, log, ORV_GUI_TEST_WINDOW_PATH, shell_test::kShellWaits, kTyping));
  fs::remove_all(dir);
  EXPECT_NE(r.output.find("test window: submit hello"), std::string::npos) << r.output;
}

// Weston's headless backend: the program runs on Qt's Wayland platform plugin and draws its frame.
TEST(TestWindowProgram, RunsOnWaylandUnderHeadlessWeston) {
  if (auto m = shell_test::missing_tool({"weston"}); !m.empty()) GTEST_SKIP() << m << " is not installed";
  auto dir = fs::temp_directory_path() / fmt::format("orv-gui-probes-wl-{}", getpid());
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  std::string shot = (dir / "wl.png").string();
  std::string socket = fmt::format("orv-gui-probes-{}", getpid());
  Ran r = run(fmt::format("(cd {0} && export XDG_RUNTIME_DIR={0}; {5}weston --backend=headless-backend.so --socket={1} "
                          "--idle-time=0 >weston.log 2>&1 & w=$!; wait_until 60 [ -S {0}/{1} ] && echo weston-up; "
                          "env -u DISPLAY WAYLAND_DISPLAY={1} QT_QPA_PLATFORM=wayland ORV_GUI_SHOT={2} "
                          "timeout 90 {3} & p=$!; {4}; kill $p; kill $w; cat weston.log)",
                          dir.string(), socket, shot, ORV_GUI_TEST_WINDOW_PATH, wait_for_png(shot), shell_test::kShellWaits));
  EXPECT_NE(r.output.find("weston-up"), std::string::npos) << "weston did not start: " << r.output;
  EXPECT_NE(r.output.find("gui: window 1 draws with"), std::string::npos) << r.output;
  auto img = read_png(shot);
  ASSERT_TRUE(img.has_value()) << r.output;
  EXPECT_EQ(img->width, 900u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orv_gui

#endif
