// The resize border under a real window manager (openbox on Xvfb): the gallery's forms scene, a
// window that draws its own frame, is resized by dragging its right edge, its bottom-right corner
// and its top-left corner with the pointer, as the window manager reports the geometry.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::shell::frame {
namespace {

// What a shell command printed (standard error too).
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

bool on_path(const char* tool) { return system(fmt::format("command -v {} >/dev/null 2>&1", tool).c_str()) == 0; }

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The "geom <step> x y w h" lines of the session, in order.
std::vector<Geometry> geometries(const std::string& out) {
  std::vector<Geometry> g;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    std::string tag, step;
    Geometry v;
    if (l >> tag >> step >> v.x >> v.y >> v.width >> v.height && tag == "geom") g.push_back(v);
  }
  return g;
}

// `wait_for S CMD` retries CMD every 0.1 s for at most S seconds. Each drag presses inside the band,
// moves a little, then keeps nudging the pointer to its end until the window manager, which takes
// the drag over once the program asks it to, has changed the geometry; a geometry counts once two
// reads a moment apart agree. No single quotes: the session goes to sh -c in them.
constexpr const char* kSession = R"sh(
wait_for() { n=$(($1 * 10)); shift; while ! eval "$*"; do n=$((n - 1)); [ $n -gt 0 ] || return 1; sleep 0.1; done; }
png_done() { [ "$(tail -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d " \n")" = 49454e44ae426082 ]; }
openbox --startup "touch $SHOT.wm" >/dev/null 2>&1 & ob=$!
wait_for 60 test -e $SHOT.wm || echo no-window-manager
ORV_GUI_RENDERER=raster ORV_GUI_SHOT="$SHOT" timeout 200 "$GALLERY" --scene forms --mode light & p=$!
w=
shown() { w=$(xdotool search --onlyvisible --class orv-kit-gallery 2>/dev/null | head -n 1); [ -n "$w" ]; }
wait_for 60 shown || { echo no-window; kill $p $ob; exit 0; }
wait_for 60 png_done "$SHOT" || echo no-first-frame
at() { eval $(xdotool getwindowgeometry --shell $w); echo $X $Y $WIDTH $HEIGHT; }
still() { b=$(at); sleep 0.2; [ "$b" = "$(at)" ]; }
geom() { wait_for 30 still; eval $(xdotool getwindowgeometry --shell $w); echo geom $1 $X $Y $WIDTH $HEIGHT; }
# grew KIND: the geometry moved on from $before as a drag of that kind moves it.
grew() {
  set -- $1 $before $(at)
  case $1 in
    right) [ $8 -gt $(($4 + 10)) ] ;;
    corner) [ $8 -gt $(($4 + 10)) ] && [ $9 -gt $(($5 + 10)) ] ;;
    top-left) [ $6 -lt $(($2 - 10)) ] && [ $7 -lt $(($3 - 10)) ] ;;
  esac
}
# drag KIND x0 y0 x1 y1 x2 y2: press at 0, move to 1, then on to 2 until the geometry grew.
drag() {
  kind=$1; shift
  before=$(at)
  to_end() { xdotool mousemove $(($5 + 1)) $6 mousemove $5 $6; grew $kind; }
  # A press can come before the program has laid itself out at the size the last drag left, or
  # while the window manager still settles that drag: it then starts nothing, so it is tried again.
  for try in 1 2 3 4 5; do
    xdotool mousemove $1 $2; sleep 0.1; xdotool mousedown 1; sleep 0.1; xdotool mousemove $3 $4
    if wait_for 6 to_end $@; then xdotool mouseup 1; return; fi
    xdotool mouseup 1; sleep 0.5
  done
  echo drag-ignored
}
# Away from the corner of the screen, so the top-left corner has room to grow into.
xdotool windowmove $w 300 300
moved() { [ "$(at | cut -d" " -f1-2)" = "300 300" ]; }
wait_for 30 moved || echo no-move
geom start
drag right $((X+WIDTH-3)) $((Y+HEIGHT/2)) $((X+WIDTH+20)) $((Y+HEIGHT/2)) $((X+WIDTH+80)) $((Y+HEIGHT/2))
geom right
drag corner $((X+WIDTH-3)) $((Y+HEIGHT-3)) $((X+WIDTH+20)) $((Y+HEIGHT+20)) $((X+WIDTH+80)) $((Y+HEIGHT+70))
geom corner
drag top-left $((X+3)) $((Y+3)) $((X-20)) $((Y-20)) $((X-60)) $((Y-50))
geom top-left
kill $p; wait $p
kill $ob
)sh";

static_assert(std::string_view(kSession).find('\'') == std::string_view::npos);

TEST(ResizeBorderUnderWindowManager, EdgesAndCornersResizeTheWindow) {
  for (const char* tool : {"xvfb-run", "Xvfb", "openbox", "xdotool"})
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  // The gallery is built beside this program.
  const std::string gallery = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orv-kit-gallery").string();
  ASSERT_TRUE(std::filesystem::exists(gallery)) << gallery;
  const std::string shot = fmt::format("/tmp/orv-kit-wm-{}.png", getpid());
  const std::string out = run(fmt::format(
      "env -u QT_QPA_PLATFORM GALLERY={} SHOT={} xvfb-run -a -s '-screen 0 1600x1200x24' sh -c '{}'", gallery, shot, kSession));
  std::remove(shot.c_str());
  std::remove((shot + ".wm").c_str());
  for (const char* fault : {"no-window-manager", "no-window", "no-first-frame", "no-move", "drag-ignored"})
    ASSERT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
  const std::vector<Geometry> g = geometries(out);
  ASSERT_EQ(g.size(), 4u) << out;
  const Geometry start = g[0], right = g[1], corner = g[2], top_left = g[3];
  EXPECT_EQ(start.width, 900) << out;
  EXPECT_EQ(start.height, 600) << out;

  EXPECT_NE(out.find("window: resize from Right"), std::string::npos) << out;
  EXPECT_GT(right.width, start.width + 40) << out;
  EXPECT_EQ(right.height, start.height) << out;
  EXPECT_EQ(right.x, start.x) << "a resize from the right keeps the left edge";

  EXPECT_NE(out.find("window: resize from BottomRight"), std::string::npos) << out;
  EXPECT_GT(corner.width, right.width + 20) << out;
  EXPECT_GT(corner.height, right.height + 20) << out;

  EXPECT_NE(out.find("window: resize from TopLeft"), std::string::npos) << out;
  EXPECT_LT(top_left.x, corner.x - 20) << out;
  EXPECT_LT(top_left.y, corner.y - 20) << out;
  EXPECT_GT(top_left.width, corner.width + 20) << "the right edge stays put: " << out;
  EXPECT_EQ(top_left.x + top_left.width, corner.x + corner.width) << out;
}

}  // namespace
}  // namespace orv_tavu_component::shell::frame
