// The resize border under a real window manager (openbox on Xvfb): the gallery's forms scene, a
// window that draws its own frame, is resized by dragging its right edge, its bottom-right corner
// and its top-left corner with the pointer, as the window manager reports the geometry. Xvfb runs
// no compositor, so the window lies edge to edge and the framework's grip along its outer edge
// takes the presses the band would take under a compositor: both name the edge they resize from.
#include "wm_session.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::shell::frame {
namespace {

namespace wm = testing::wm;

// Each drag presses inside the band, moves a little, then nudges the pointer to its end until
// the geometry has changed as that kind of drag changes it.
constexpr const char* kDrags = R"sh(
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
  kind=$1; x2=$6; y2=$7
  before=$(at)
  to_end() { xdotool mousemove $((x2 + 1)) $y2 mousemove $x2 $y2; grew $kind; }
  press_drag $2 $3 $4 $5 to_end
}
# Away from the corner of the screen, so the top-left corner has room to grow into.
place 300 300
geom start
drag right $((X+WIDTH-3)) $((Y+HEIGHT/2)) $((X+WIDTH+20)) $((Y+HEIGHT/2)) $((X+WIDTH+80)) $((Y+HEIGHT/2))
geom right
drag corner $((X+WIDTH-3)) $((Y+HEIGHT-3)) $((X+WIDTH+20)) $((Y+HEIGHT+20)) $((X+WIDTH+80)) $((Y+HEIGHT+70))
geom corner
drag top-left $((X+3)) $((Y+3)) $((X-20)) $((Y-20)) $((X-60)) $((Y-50))
geom top-left
)sh";

static_assert(std::string_view(kDrags).find('\'') == std::string_view::npos);

TEST(ResizeBorderUnderWindowManager, EdgesAndCornersResizeTheWindow) {
  if (auto tool = wm::missing_tool()) GTEST_SKIP() << *tool << " is not installed";
  ASSERT_TRUE(wm::gallery_built());
  const std::string out = wm::run_session("forms", kDrags);
  for (std::string_view fault : wm::faults) ASSERT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
  const std::vector<wm::Geometry> g = wm::geometries(out);
  ASSERT_EQ(g.size(), 4u) << out;
  const wm::Geometry start = g[0], right = g[1], corner = g[2], top_left = g[3];
  EXPECT_EQ(start.width, 900) << out;
  EXPECT_EQ(start.height, 600) << out;

  EXPECT_NE(out.find("resize from Right"), std::string::npos) << out;
  EXPECT_GT(right.width, start.width + 40) << out;
  EXPECT_EQ(right.height, start.height) << out;
  EXPECT_EQ(right.x, start.x) << "a resize from the right keeps the left edge";

  EXPECT_NE(out.find("resize from BottomRight"), std::string::npos) << out;
  EXPECT_GT(corner.width, right.width + 20) << out;
  EXPECT_GT(corner.height, right.height + 20) << out;

  EXPECT_NE(out.find("resize from TopLeft"), std::string::npos) << out;
  EXPECT_LT(top_left.x, corner.x - 20) << out;
  EXPECT_LT(top_left.y, corner.y - 20) << out;
  EXPECT_GT(top_left.width, corner.width + 20) << "the right edge stays put: " << out;
  EXPECT_EQ(top_left.x + top_left.width, corner.x + corner.width) << out;
}

}  // namespace
}  // namespace orv_tavu_component::shell::frame
