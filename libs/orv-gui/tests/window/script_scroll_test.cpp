// The script's scroll-to: the wheel turned over a list, a line at a time, until the row asked for
// lies wholly inside it, whichever way it lies; a row the wheel cannot bring in fails by name.
#include "script_fixture.hpp"

#include <orv_gui/elements/scroll_element.hpp>

#include <fmt/format.h>

namespace orv_gui {
namespace {

using testing::ScriptFixture;

struct ScriptScrollTest : ScriptFixture {
  std::vector<std::string> clicks;

  // A list 100 px high over 20 rows of 20 px, and a row beside it that no wheel moves.
  void SetUp() override {
    ScriptFixture::SetUp();
    content = [this](Window&, App&) -> AnyElement {
      ScrollArea rows = scroll_area("rows").with_style([](StyleRefinement& s) {
        s.width = full();
        s.height = full();
        s.flex_direction = FlexDirection::Column;
      });
      for (int64_t r = 0; r < 20; ++r)
        (void)std::move(rows).child(div()
                                        .id(ElementId("row", r))
                                        .with_style([](StyleRefinement& s) {
                                          s.height = px(20);
                                          s.flex_shrink = 0;
                                        })
                                        .on_click([this, r](const ClickEvent&, EventContext&) {
                                          clicks.push_back(fmt::format("row {}", r));
                                        }));
      Div list = div().id("list").with_style([](StyleRefinement& s) {
        s.width = px(120);
        s.height = px(100);
      });
      return div()
          .id("root")
          .child(Div(std::move(list).child(std::move(rows))))
          .child(div().id("beside").with_style([](StyleRefinement& s) {
            s.width = px(50);
            s.height = px(400);
          }));
    };
    draw();
  }

  bool inside(std::string_view id) {
    const ElementRecord* r = window->last_frame().find(id);
    const ElementRecord* l = window->last_frame().find("list");
    return r && l && r->bounds.top() >= l->bounds.top() && r->bounds.bottom() <= l->bounds.bottom();
  }
};

TEST_F(ScriptScrollTest, TheWheelTurnsUntilTheRowIsInsideTheList) {
  ASSERT_FALSE(inside("row:17")) << "the row starts below the list's end";
  // Down to a row below, press it there; back up to the first, press it too.
  auto end = run("scroll-to list row:17\nclick list>row:17\nscroll-to list row:0\nclick list>row:0\n");
  ASSERT_TRUE(end) << end.error().text();
  EXPECT_EQ(clicks, (std::vector<std::string>{"row 17", "row 0"}));
  EXPECT_TRUE(inside("row:0"));
  // A row already inside needs no turn.
  auto still = run("scroll-to list row:2\n");
  ASSERT_TRUE(still) << still.error().text();
}

TEST_F(ScriptScrollTest, WhatTheWheelCannotBringInFails) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      // Taller than the list, and outside its scrolling: no turn moves it.
      {"scroll-to list beside", "script line 1: the element beside stays outside list"},
      {"scroll-to list row:40", "script line 1: no element row:40"},
      {"scroll-to nowhere row:3", "script line 1: no element nowhere"},
  };
  for (const Case& c : cases) {
    auto r = run(c.line);
    ASSERT_FALSE(r) << c.line;
    EXPECT_EQ(r.error().text(), c.error);
  }
  EXPECT_TRUE(clicks.empty());
}

}  // namespace
}  // namespace orv_gui
