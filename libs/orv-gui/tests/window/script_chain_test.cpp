// The script names an element whose own id repeats by the ids of what holds it: "b>row:1" is the
// row 1 inside b, and the pointer and wait commands act on that one, not on the first row 1 drawn;
// a right click presses the secondary button on the element named.
#include "script_fixture.hpp"

#include <fmt/format.h>

namespace orv_gui {
namespace {

using testing::ScriptFixture;

struct ScriptChainTest : ScriptFixture {
  std::vector<std::string> clicks;

  // Two panels with the same row ids, the second holding a nested panel with the same ids again.
  void SetUp() override {
    ScriptFixture::SetUp();
    content = [this](Window&, App&) -> AnyElement {
      auto row = [this](std::string panel, int64_t r) {
        return div()
            .id(ElementId("row", r))
            .with_style([](StyleRefinement& s) {
              s.width = px(120);
              s.height = px(20);
            })
            .child(text(fmt::format("{} {}", panel, r)))
            .on_click([this, panel, r](const ClickEvent&, EventContext&) { clicks.push_back(fmt::format("{} {}", panel, r)); })
            .on_mouse_down([this, panel, r](const MouseDownEvent& e, EventContext&) {
              if (e.button == MouseButton::Right) clicks.push_back(fmt::format("secondary {} {}", panel, r));
            });
      };
      auto panel = [&](const char* id, std::optional<AnyElement> inner) {
        Div d = div().id(id).child(row(id, 0)).child(row(id, 1));
        if (!inner) return d;
        return Div(std::move(d).child(std::move(*inner)));
      };
      return div()
          .id("root")
          .child(panel("a", std::nullopt))
          .child(panel("b", AnyElement(panel("inner", std::nullopt))));
    };
    draw();
  }
};

TEST_F(ScriptChainTest, AChainNamesTheElementInsideItsHolders) {
  struct Case {
    const char* reference;
    const char* clicked;  // what a click on it reaches
  } cases[] = {
      {"row:1", "a 1"},  // a plain id is the first drawn, as before
      {"b>row:1", "b 1"},
      {"inner>row:0", "inner 0"},
      {"root>b>inner>row:1", "inner 1"},
      // Levels may be skipped: inside b, inside root, whatever lies between.
      {"root>row:0", "a 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    clicks.clear();
    auto end = run(fmt::format("wait-for {}\nclick {}\n", c.reference, c.reference));
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(clicks, std::vector<std::string>{c.clicked});
  }
  auto texts = run("wait-text b>row:1 b 1\nwait-text inner>row:1 inner 1\nhover b>row:0\n");
  EXPECT_TRUE(texts) << texts.error().text();
}

// The secondary button presses the element a chain names, and clicks nothing.
TEST_F(ScriptChainTest, ARightClickPressesTheSecondaryButtonThere) {
  auto end = run("right-click inner>row:1\nright-click row:0\n");
  ASSERT_TRUE(end) << end.error().text();
  EXPECT_EQ(clicks, (std::vector<std::string>{"secondary inner 1", "secondary a 0"}));
  auto missing = run("right-click b>missing\n");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "script line 1: no element b>missing");
}

TEST_F(ScriptChainTest, AChainThatNamesNothingFails) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      // The row is there, but not inside a: nested panels are inside b alone.
      {"click a>inner>row:0", "script line 1: no element a>inner>row:0"},
      {"hover missing>row:0", "script line 1: no element missing>row:0"},
      {"wait-gone b>row:0", "script line 1: the element b>row:0 stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_off_loop(c.line), c.error) << c.line;
  // The text must be held by the element the chain names, not by another with its id.
  EXPECT_EQ(failure_off_loop("wait-text a>row:1 b 1"), "script line 1: no element with id a>row:1 holds b 1");
  EXPECT_TRUE(clicks.empty()) << "nothing was pressed";
}

}  // namespace
}  // namespace orv_gui
