// A banner's message and action in a strip too narrow for both: the action moves to a line of its
// own under the whole message, which wraps inside the strip; with room they share one line.
#include "../controls/controls_window.hpp"

#include <orv_tavu_component/feedback/messages.hpp>

namespace orv_tavu_component::feedback {
namespace {

using orv_gui::AnyElement;

struct BannerWrapTest : testing::ControlsWindow {
  // The painted lines of `message`, top to bottom.
  std::vector<orv_gui::Bounds> message_lines(std::string_view message) {
    std::vector<orv_gui::Bounds> out;
    for (const orv_gui::TextLinePrim* l : painted<orv_gui::TextLinePrim>())
      if (!l->text().empty() && message.find(l->text()) != std::string_view::npos) out.push_back(l->bounds());
    return out;
  }
};

TEST_F(BannerWrapTest, TheActionTakesALineOfItsOwnUnderAMessageThatDoesNotLeaveItRoom) {
  struct Case {
    float width;
    std::string message;
    bool own_line;
    bool message_wraps;
  };
  const Case cases[] = {
      {300, "This document is very large, so some features are turned off", true, true},
      {600, "This document is very large, so some features are turned off", true, false},
      {600, "Saved elsewhere", false, false},
  };
  for (const Case& c : cases) {
    show([&] {
      // The window's root gives the text its family; the strip takes the width it is given.
      return AnyElement(orv_gui::div()
                            .with_style([&](orv_gui::StyleRefinement& s) {
                              s.width = orv_gui::px(c.width);
                              s.flex_direction = orv_gui::FlexDirection::Column;
                              s.text.font_family = "DejaVu Sans";
                            })
                            .child(messages::Banner("long", Tone::Info, c.message).action("Turn on anyway", nullptr)));
    });
    const orv_gui::Bounds strip = record("long").bounds, action = record("long/action").bounds;
    const std::vector<orv_gui::Bounds> lines = message_lines(c.message);
    ASSERT_FALSE(lines.empty()) << c.width << " " << c.message;
    EXPECT_EQ(lines.size() > 1, c.message_wraps) << c.width << " " << c.message;
    for (const orv_gui::Bounds& l : lines) {
      EXPECT_GT(l.size.width, 0) << c.message;
      EXPECT_LE(l.right(), strip.right() - 40 + 0.5f) << "inside the strip's padding";
    }
    EXPECT_LE(action.right(), strip.right());
    EXPECT_LE(action.bottom(), strip.bottom());
    if (c.own_line) {
      EXPECT_GE(action.top(), lines.back().bottom()) << c.width << ": the whole message stands above the action";
      EXPECT_NEAR(action.left(), lines.front().left(), 0.5f) << c.width << ": the action starts its own line";
    } else {
      EXPECT_LT(action.top(), lines.front().bottom()) << "with room they share a line";
      EXPECT_GT(action.left(), lines.front().right());
    }
  }
}

}  // namespace
}  // namespace orv_tavu_component::feedback
