// The demo's drawn chrome under a real window manager (openbox on Xvfb): a drag on the right edge
// and on the bottom-right corner grows the window, a drag on the title bar moves it, and a double
// click on the bar maximises it, as the window manager reports the window's geometry; its close
// key ends the demo.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "shell_run.hpp"

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifdef ORV_GUI_DEMO_PATH

namespace orv_gui {
namespace {

using shell_test::Ran;
using shell_test::run;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The "geom <step> x y w h" lines the session script prints, by step.
std::vector<std::pair<std::string, Geometry>> geometries(const std::string& out) {
  std::vector<std::pair<std::string, Geometry>> g;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    std::string tag, step;
    Geometry v;
    if (l >> tag >> step >> v.x >> v.y >> v.width >> v.height && tag == "geom") g.emplace_back(step, v);
  }
  return g;
}

// Waits for openbox and the demo's window, then drags with the pointer as a user would: press,
// two moves, release, each a moment apart so that the window manager takes over the drag.
constexpr const char* kSession = R"(
openbox >/dev/null 2>&1 & ob=$!
for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
ORV_GUI_RENDERER=raster timeout 40 "$DEMO" & p=$!
w=
for i in $(seq 150); do w=$(xdotool search --onlyvisible --class orv-gui-demo 2>/dev/null | head -n 1); [ -n "$w" ] && break; sleep 0.2; done
[ -n "$w" ] || { echo no-window; kill $p $ob; exit 0; }
sleep 0.5
geom() { eval $(xdotool getwindowgeometry --shell $w); echo geom $1 $X $Y $WIDTH $HEIGHT; }
drag() { xdotool mousemove $1 $2; sleep 0.2; xdotool mousedown 1; sleep 0.2; xdotool mousemove $3 $4; sleep 0.2; xdotool mousemove $5 $6; sleep 0.2; xdotool mouseup 1; sleep 0.4; }
geom start
drag $((X+WIDTH-3)) $((Y+HEIGHT/2)) $((X+WIDTH+20)) $((Y+HEIGHT/2)) $((X+WIDTH+80)) $((Y+HEIGHT/2))
geom right
drag $((X+WIDTH-3)) $((Y+HEIGHT-3)) $((X+WIDTH+20)) $((Y+HEIGHT+20)) $((X+WIDTH+50)) $((Y+HEIGHT+40))
geom corner
# The first move already leaves the bar, as a quick drag does.
drag $((X+200)) $((Y+18)) $((X+230)) $((Y+60)) $((X+290)) $((Y+120))
geom moved
xdotool mousemove $((X+300)) $((Y+18)); sleep 0.2; xdotool click --repeat 2 --delay 60 1; sleep 0.6
geom zoomed
# The close key of the window manager: the should-close hook of the demo lets the window go, and it ends.
xdotool key --window $w alt+F4
for i in $(seq 50); do kill -0 $p 2>/dev/null || break; sleep 0.1; done
wait $p; echo demo-exit $?
kill $ob
)";

// The session goes to the shell in single quotes.
static_assert(std::string_view(kSession).find('\'') == std::string_view::npos);

TEST(DemoUnderWindowManager, DrawnEdgesResizeAndTheTitleBarMovesAndZooms) {
  if (run("command -v xvfb-run && command -v openbox && command -v xdotool && command -v xprop").status != 0)
    GTEST_SKIP() << "xvfb-run, openbox, xdotool or xprop is not installed";
  Ran r = run(fmt::format("env -u QT_QPA_PLATFORM DEMO={} xvfb-run -a -s '-screen 0 1280x1024x24' sh -c '{}'",
                          ORV_GUI_DEMO_PATH, kSession));
  if (r.output.find("draws with") == std::string::npos) GTEST_SKIP() << "no X server could be started: " << r.output;
  ASSERT_EQ(r.output.find("no-window"), std::string::npos) << r.output;
  auto g = geometries(r.output);
  ASSERT_EQ(g.size(), 5u) << r.output;
  const Geometry start = g[0].second, right = g[1].second, corner = g[2].second, moved = g[3].second,
                 zoomed = g[4].second;
  EXPECT_EQ(start.width, 900) << r.output;
  EXPECT_EQ(start.height, 600) << r.output;

  EXPECT_NE(r.output.find("window: resize from Right"), std::string::npos) << r.output;
  EXPECT_GT(right.width, start.width + 40) << r.output;
  EXPECT_EQ(right.height, start.height) << r.output;
  EXPECT_EQ(right.x, start.x) << "a resize from the right keeps the left edge";

  EXPECT_NE(r.output.find("window: resize from BottomRight"), std::string::npos) << r.output;
  EXPECT_GT(corner.width, right.width + 20) << r.output;
  EXPECT_GT(corner.height, right.height + 20) << r.output;

  EXPECT_GT(moved.x, corner.x + 30) << r.output;
  EXPECT_GT(moved.y, corner.y + 30) << r.output;
  EXPECT_EQ(moved.width, corner.width) << "a move keeps the size";

  EXPECT_EQ(zoomed.width, 1280) << r.output;
  EXPECT_NE(r.output.find("demo-exit 0"), std::string::npos) << "the desktop's close ends the demo: " << r.output;
}

}  // namespace
}  // namespace orv_gui

#endif
