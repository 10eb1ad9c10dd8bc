// A session under a real window manager for the shell's tests: a private Xvfb on a display of its own, with
// openbox, one gallery scene in a window that draws its own frame, and xdotool to drive the
// pointer. A test gives the shell lines to run once the window is shown and its first frame is
// drawn, and reads what they print ("geom <step> x y w h" lines, fault words, the gallery's log).
#pragma once

#include <fmt/format.h>
#include <orv/testing/x_display.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::testing::wm {

// What a shell command printed (standard error too).
inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

inline bool on_path(const char* tool) { return system(fmt::format("command -v {} >/dev/null 2>&1", tool).c_str()) == 0; }

// The first of the session's programs that is not installed, if any.
inline std::optional<std::string> missing_tool() {
  for (const char* tool : {"Xvfb", "openbox", "xdotool"})
    if (!on_path(tool)) return std::string(tool);
  return std::nullopt;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The "geom <step> x y w h" lines of the session, in order.
inline std::vector<Geometry> geometries(const std::string& out) {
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

// Words the session prints when something it waits for never happens.
inline constexpr std::string_view faults[] = {"no-window-manager", "no-window", "no-first-frame", "no-move", "drag-ignored"};

// Before the test's lines: `wait_for S CMD` retries CMD every 0.1 s for at most S seconds; the
// window is $w once shown; `at` prints its geometry, `geom STEP` prints it once two reads a moment
// apart agree, `place X Y` moves it there and waits until it is, `press_drag` drags (below). No single quotes: the session
// goes to sh -c in them.
inline constexpr const char* kStart = R"sh(
wait_for() { n=$(($1 * 10)); shift; while ! eval "$*"; do n=$((n - 1)); [ $n -gt 0 ] || return 1; sleep 0.1; done; }
png_done() { [ "$(tail -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d " \n")" = 49454e44ae426082 ]; }
# Now and then openbox fails to open a display that has just started, and ends: it is started again.
start_wm() { openbox --startup "touch $SHOT.wm" >/dev/null 2>&1 & ob=$!; }
wm_up() { [ -e $SHOT.wm ] && return; case $(cut -d" " -f3 /proc/$ob/stat 2>/dev/null) in ""|Z) echo wm-ended; start_wm;; esac; return 1; }
start_wm; wait_for 60 wm_up || echo no-window-manager
ORV_GUI_RENDERER=raster ORV_GUI_SHOT="$SHOT" timeout 200 "$GALLERY" --scene $SCENE --mode light & p=$!
w=
# A gallery that has ended (a scene it does not know) ends the wait at once.
shown() { kill -0 $p 2>/dev/null || return 0; w=$(xdotool search --onlyvisible --class orv-kit-gallery 2>/dev/null | head -n 1); [ -n "$w" ]; }
wait_for 60 shown; [ -n "$w" ] || { echo no-window; kill $p $ob; exit 0; }
wait_for 60 png_done "$SHOT" || echo no-first-frame
at() { eval $(xdotool getwindowgeometry --shell $w); echo $X $Y $WIDTH $HEIGHT; }
still() { b=$(at); sleep 0.2; [ "$b" = "$(at)" ]; }
geom() { wait_for 30 still; eval $(xdotool getwindowgeometry --shell $w); echo geom $1 $X $Y $WIDTH $HEIGHT; }
place() { xdotool windowmove $w $1 $2; px=$1; py=$2; placed() { [ "$(at | cut -d" " -f1-2)" = "$px $py" ]; }; wait_for 30 placed || echo no-move; }
# press_drag X0 Y0 X1 Y1 DONE: press at 0, move to 1, then run DONE (it nudges the pointer on to
# the end of the drag and tells whether the window manager, which takes the drag over once the program
# asks it to, has done it) until it says so. A press can come before the program has laid itself
# out at the size the last drag left, or while the window manager still settles that drag: it
# then starts nothing, so it is tried again.
press_drag() {
  for try in 1 2 3 4 5; do
    xdotool mousemove $1 $2; sleep 0.1; xdotool mousedown 1; sleep 0.1; xdotool mousemove $3 $4
    if wait_for 6 $5; then xdotool mouseup 1; return; fi
    xdotool mouseup 1; sleep 0.5
  done
  echo drag-ignored
}
)sh";

inline constexpr const char* kEnd = R"sh(
kill $p; wait $p
kill $ob
)sh";

static_assert(std::string_view(kStart).find('\'') == std::string_view::npos);
static_assert(std::string_view(kEnd).find('\'') == std::string_view::npos);

// Runs the gallery's `scene` with `lines` in the session and returns what it printed.
inline std::string run_session(std::string_view scene, std::string_view lines) {
  // The gallery is built beside the test program.
  const std::string gallery = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orv-kit-gallery").string();
  const std::string shot = fmt::format("/tmp/orv-kit-wm-{}-{}.png", scene, getpid());
  const std::string script = fmt::format("{}{}{}", kStart, lines, kEnd);
  const orv::testing::XDisplay x("1600x1200x24");
  if (!x.error().empty()) return "no-window-manager: Xvfb did not start: " + x.error();
  const std::string out = run(fmt::format("env -u QT_QPA_PLATFORM DISPLAY={} GALLERY={} SHOT={} SCENE={} sh -c '{}'",
                                          x.name(), gallery, shot, scene, script));
  std::remove(shot.c_str());
  std::remove((shot + ".wm").c_str());
  return out;
}

inline bool gallery_built() {
  return std::filesystem::exists(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orv-kit-gallery");
}

}  // namespace orv_tavu_component::testing::wm
