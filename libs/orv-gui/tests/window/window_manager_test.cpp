// The test window's drawn chrome under a real window manager (openbox on Xvfb): a drag on the right edge
// and on the bottom-right corner grows the window, a drag on the title bar moves it, and a double
// click on the bar maximises it, as the window manager reports the window's geometry; its close
// key ends the program. Xvfb runs no compositor: the window lies edge to edge and the layer's grip
// along its outer edge starts the resizes, naming their edge as the drawn band would.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../support/shell_run.hpp"
#include <orv/testing/x_display.hpp>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifdef ORV_GUI_TEST_WINDOW_PATH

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

// Waits for openbox, the program's window and its first frame, then drags with the pointer as a user
// would: press and a first move, a moment apart, then on to the end until the window manager, which takes the drag
// over when the program asks it to, has moved or resized the window; release there. The window
// manager counts the drag from where the pointer was when it took over, before or after the first
// move, so each end lies far enough beyond it. Every geometry is read once two reads a moment
// apart agree.
constexpr const char* kSession = R"sh(
# Openbox may drop a window mapped while it is still starting: wait until it says it has started.
# Now and then it fails to open a display that has just started, and ends: it is started again.
start_wm() { openbox --startup "touch $SHOT.wm" >/dev/null 2>&1 & ob=$!; }
wm_up() { [ -e $SHOT.wm ] && return; case $(cut -d" " -f3 /proc/$ob/stat 2>/dev/null) in ""|Z) echo wm-ended; start_wm;; esac; return 1; }
start_wm; wait_until 60 wm_up || echo no-window-manager
rm -f $SHOT.wm
ORV_GUI_RENDERER=raster ORV_GUI_SHOT="$SHOT" timeout 120 "$PROGRAM" & p=$!
w=
shown() { w=$(xdotool search --onlyvisible --class orv-gui-test-window 2>/dev/null | head -n 1); [ -n "$w" ]; }
wait_until 60 shown || { echo no-window; kill $p $ob; exit 0; }
wait_until 60 png_done "$SHOT" || echo no-first-frame
at() { eval $(xdotool getwindowgeometry --shell $w); echo $X $Y $WIDTH $HEIGHT; }
still() { b=$(at); sleep 0.2; [ "$b" = "$(at)" ]; }
geom() { wait_until 30 still; eval $(xdotool getwindowgeometry --shell $w); echo geom $1 $X $Y $WIDTH $HEIGHT; }
changed() { [ "$(at)" != "$before" ]; }
drag() {
  before=$(at)
  xdotool mousemove $1 $2; sleep 0.1; xdotool mousedown 1; sleep 0.1; xdotool mousemove $3 $4
  to_end() { xdotool mousemove $(($5 + 1)) $6 mousemove $5 $6; changed; }
  wait_until 30 to_end $@ || echo drag-ignored
  xdotool mouseup 1
}
geom start
drag $((X+WIDTH-3)) $((Y+HEIGHT/2)) $((X+WIDTH+20)) $((Y+HEIGHT/2)) $((X+WIDTH+80)) $((Y+HEIGHT/2))
geom right
drag $((X+WIDTH-3)) $((Y+HEIGHT-3)) $((X+WIDTH+20)) $((Y+HEIGHT+20)) $((X+WIDTH+80)) $((Y+HEIGHT+70))
geom corner
# The first move already leaves the bar, as a quick drag does.
drag $((X+200)) $((Y+18)) $((X+230)) $((Y+60)) $((X+290)) $((Y+120))
geom moved
before=$(at)
xdotool mousemove $((X+300)) $((Y+18)) click --repeat 2 --delay 60 1
wait_until 30 changed || echo zoom-ignored
geom zoomed
# The close key of the window manager: the should-close hook lets the window go, and the program ends.
xdotool key --window $w alt+F4
wait_until 30 "! kill -0 $p 2>/dev/null"
wait $p; echo program-exit $?
kill $ob
)sh";

// The session goes to the shell in single quotes.
static_assert(std::string_view(kSession).find('\'') == std::string_view::npos);

TEST(TestWindowUnderWindowManager, DrawnEdgesResizeAndTheTitleBarMovesAndZooms) {
  if (auto m = shell_test::missing_tool({"Xvfb", "openbox", "xdotool", "xprop"}); !m.empty())
    GTEST_SKIP() << m << " is not installed";
  const orv::testing::XDisplay x("1280x1024x24");
  ASSERT_TRUE(x.error().empty()) << x.error();
  const std::string shot = fmt::format("/tmp/orv-gui-wm-{}.png", getpid());
  Ran r = run(fmt::format("env -u QT_QPA_PLATFORM DISPLAY={} PROGRAM={} SHOT={} sh -c '{}{}'", x.name(), ORV_GUI_TEST_WINDOW_PATH,
                          shot, shell_test::kShellWaits, kSession));
  std::remove(shot.c_str());
  for (const char* fault : {"no-window-manager", "no-window", "no-first-frame", "drag-ignored", "zoom-ignored"})
    ASSERT_EQ(r.output.find(fault), std::string::npos) << fault << "\n" << r.output;
  auto g = geometries(r.output);
  ASSERT_EQ(g.size(), 5u) << r.output;
  const Geometry start = g[0].second, right = g[1].second, corner = g[2].second, moved = g[3].second,
                 zoomed = g[4].second;
  EXPECT_EQ(start.width, 900) << r.output;
  EXPECT_EQ(start.height, 600) << r.output;

  EXPECT_NE(r.output.find("resize from Right"), std::string::npos) << r.output;
  EXPECT_GT(right.width, start.width + 40) << r.output;
  EXPECT_EQ(right.height, start.height) << r.output;
  EXPECT_EQ(right.x, start.x) << "a resize from the right keeps the left edge";

  EXPECT_NE(r.output.find("resize from BottomRight"), std::string::npos) << r.output;
  EXPECT_GT(corner.width, right.width + 20) << r.output;
  EXPECT_GT(corner.height, right.height + 20) << r.output;

  EXPECT_GT(moved.x, corner.x + 30) << r.output;
  EXPECT_GT(moved.y, corner.y + 30) << r.output;
  EXPECT_EQ(moved.width, corner.width) << "a move keeps the size";

  EXPECT_EQ(zoomed.width, 1280) << r.output;
  EXPECT_NE(r.output.find("program-exit 0"), std::string::npos) << "the desktop's close ends the program: " << r.output;
}

}  // namespace
}  // namespace orv_gui

#endif
