// The title bar under a real window manager (openbox on Xvfb): the gallery's chrome scene, a
// window that draws its own frame and title bar, is moved by pressing on the bar and dragging,
// as the window manager reports the window's new place; its size stays.
#include "wm_session.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::shell::title_bar {
namespace {

namespace wm = testing::wm;

// The press lands on the bar's empty left part, 19 px down the 38 px bar (Xvfb runs no
// compositor: the window has no frame band and the bar starts at its top edge); the
// pointer then nudges on to a point 180 px right and 151 px down until the window has followed.
constexpr const char* kMove = R"sh(
place 200 200
geom start
x2=$((X + 300)); y2=$((Y + 180))
followed() { xdotool mousemove $((x2 + 1)) $y2 mousemove $x2 $y2; set -- $(at); [ $1 -gt 300 ] && [ $2 -gt 280 ]; }
press_drag $((X + 110)) $((Y + 19)) $((X + 130)) $((Y + 35)) followed
geom moved
)sh";

static_assert(std::string_view(kMove).find('\'') == std::string_view::npos);

TEST(TitleBarUnderWindowManager, DraggingTheBarMovesTheWindow) {
  if (auto tool = wm::missing_tool()) GTEST_SKIP() << *tool << " is not installed";
  ASSERT_TRUE(wm::gallery_built());
  const std::string out = wm::run_session("chrome", kMove);
  for (std::string_view fault : wm::faults) ASSERT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
  const std::vector<wm::Geometry> g = wm::geometries(out);
  ASSERT_EQ(g.size(), 2u) << out;
  const wm::Geometry start = g[0], moved = g[1];
  EXPECT_EQ(start.x, 200) << out;
  EXPECT_EQ(start.y, 200) << out;
  EXPECT_GT(moved.x, start.x + 100) << out;
  EXPECT_GT(moved.y, start.y + 80) << out;
  EXPECT_EQ(moved.width, start.width) << "a move, not a resize: " << out;
  EXPECT_EQ(moved.height, start.height) << out;
  EXPECT_EQ(out.find("resize from"), std::string::npos) << out;
  EXPECT_EQ(out.find("window controls:"), std::string::npos) << "the press was the bar's: " << out;
}

}  // namespace
}  // namespace orv_tavu_component::shell::title_bar
