// The uniform list element in a window: of 100,000 rows only those in view are built and laid out,
// at their offsets inside the clipped list, and the scroll offset persists across frames.
#include "../support/element_fixture.hpp"

#include <orv_gui/elements/list_element.hpp>

namespace orv_gui {
namespace {

using testing::ElementFixture;

struct Rows : ElementFixture {
  std::vector<std::pair<size_t, size_t>> built;
  std::optional<UniformListScrollHandle> tracked;
  void SetUp() override {
    ElementFixture::SetUp();
    content = [&](Window&, App&) -> AnyElement {
      auto list = uniform_list("rows", 100000, 20, [&](size_t first, size_t last) {
                    built.emplace_back(first, last);
                    std::vector<AnyElement> out;
                    for (size_t i = first; i < last; ++i)
                      out.push_back(div().id(ElementId("row", int64_t(i))).with_style([](StyleRefinement& s) {
                        s.height = px(20);
                      }));
                    return out;
                  }).with_style([](StyleRefinement& s) {
        s.width = px(300);
        s.height = px(200);
      });
      if (tracked) list = std::move(list).track_scroll(*tracked);
      return div().id("root").with_style([](StyleRefinement& s) { s.padding = Edges<std::optional<Length>>::all(px(10)); })
          .child(std::move(list));
    };
  }
};

TEST_F(Rows, OnlyTheRowsInViewAreBuilt) {
  draw();  // the first frame guesses from the window's height, then settles
  draw();
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(built.back(), (std::pair<size_t, size_t>{0, 10}));
  const Frame& f = window->last_frame();
  ASSERT_NE(f.find("row:0"), nullptr);
  EXPECT_EQ(f.find("row:0")->bounds, (Bounds{{10, 10}, {300, 20}}));
  EXPECT_EQ(f.find("row:9")->bounds.origin.y, 190);
  EXPECT_EQ(f.find("row:10"), nullptr);
  EXPECT_LE(f.elements.size(), 14u) << "the frame holds the visible rows only";
}

TEST_F(Rows, TheOffsetPersistsAndScrollsRowsIntoView) {
  tracked = UniformListScrollHandle();
  draw();
  draw();
  tracked->set_offset(-1000010);
  draw();
  EXPECT_EQ(built.back(), (std::pair<size_t, size_t>{50000, 50011}));
  const Frame& f = window->last_frame();
  ASSERT_NE(f.find("row:50000"), nullptr);
  EXPECT_EQ(f.find("row:50000")->bounds.origin.y, 0) << "10 px above the list's top, which is at 10";
  draw();  // a redraw keeps the place
  EXPECT_EQ(built.back().first, 50000u);
  tracked->scroll_to_item(99999, ScrollStrategy::Bottom);
  draw();
  EXPECT_EQ(built.back().second, 100000u);
  EXPECT_FLOAT_EQ(tracked->offset(), -(2000000.0f - 200));
  EXPECT_EQ(window->last_frame().find("row:99999")->bounds.origin.y, 190);
}

TEST_F(ElementFixture, VariableListBuildsAndMeasuresOnlyWhatIsPlaced) {
  auto state = std::make_shared<ListState>(100000, /*overdraw=*/40, 20);
  size_t measured = 0, built = 0;
  content = [&](Window&, App&) -> AnyElement {
    return div().id("root").child(list("blocks", state,
                                       [&](size_t i, float) {
                                         ++measured;
                                         return i % 2 ? 30.0f : 10.0f;
                                       },
                                       [&](size_t i) -> AnyElement {
                                         ++built;
                                         float h = i % 2 ? 30.0f : 10.0f;  // as measured
                                         return div().id(ElementId("block", int64_t(i))).with_style([h](StyleRefinement& s) {
                                           s.height = px(h);
                                         });
                                       })
                                      .with_style([](StyleRefinement& s) {
                                        s.width = px(300);
                                        s.height = px(100);
                                      }));
  };
  draw();
  draw();
  const Frame& f = window->last_frame();
  ASSERT_NE(f.find("block:1"), nullptr);
  EXPECT_EQ(f.find("block:1")->bounds, (Bounds{{0, 10}, {300, 30}}));
  // The first frame places with the window's size, then the list's own: a few dozen at most.
  EXPECT_LT(measured, 60u);
  EXPECT_LT(built, 60u);
  state->scroll_to({70001, 0});
  draw();
  EXPECT_EQ(window->last_frame().find("block:70001")->bounds.origin.y, 0);
  EXPECT_LT(measured, 100u) << "rows between were never measured";
}

// Both lists hand their text style to their items, as a div hands its own to its children: six
// words of 32 px break into two lines in 100 px unless the list keeps its text on one line.
TEST_F(ElementFixture, ListItemsTakeTheListsTextStyle) {
  const std::string words = "aaaa bbbb cccc dddd eeee ffff";
  auto item = [&](int64_t i) { return AnyElement(div().id(ElementId("item", i)).child(text(words))); };
  auto state = std::make_shared<ListState>(3, /*overdraw=*/0, 40);
  for (bool one_line : {false, true}) {
    SCOPED_TRACE(one_line ? "no wrap" : "wrap");
    auto sized = [one_line](StyleRefinement& s) {
      s.width = px(100);
      s.height = px(200);
      if (one_line) s.text.white_space = WhiteSpace::NoWrap;
    };
    content = [&](Window&, App&) -> AnyElement {
      return div()
          .id("root")
          .child(uniform_list("rows", 3, 40,
                              [&](size_t first, size_t last) {
                                std::vector<AnyElement> out;
                                for (size_t i = first; i < last; ++i) out.push_back(item(int64_t(i)));
                                return out;
                              })
                     .with_style(sized))
          .child(list("blocks", state, [](size_t, float) { return 40.0f; }, [&](size_t i) { return item(int64_t(100 + i)); })
                     .with_style(sized));
    };
    draw();
    const Frame& f = draw();
    for (const char* id : {"item:0", "item:100"}) {
      const ElementRecord* r = f.find(id);
      ASSERT_NE(r, nullptr) << id;
      EXPECT_FLOAT_EQ(r->bounds.size.height, one_line ? 16.0f : 32.0f) << id;
    }
  }
}

}  // namespace
}  // namespace orv_gui
