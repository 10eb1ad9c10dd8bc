// Element trees far deeper than the stack could walk draw and free: past the depth bound a
// container's descendants are drawn flattened as its own children, in tree order, and freeing a
// tree never recurses.
#include "../support/element_fixture.hpp"

#include <string>

namespace orv_gui {
namespace {

using testing::ElementFixture;

// `depth` columns each 1 px padded at the top, holding a text leaf (with `leaf_each_level`) and
// the next column; the innermost holds the text "deepest".
AnyElement deep_columns(size_t depth, bool leaf_each_level) {
  AnyElement inner = text("deepest").id("deepest");
  for (size_t level = depth; level-- > 0;) {
    Div d = div().with_style([](StyleRefinement& s) {
      s.flex_direction = FlexDirection::Column;
      s.padding.top = px(1);
    });
    if (leaf_each_level) d = Div(std::move(d).child(text("w").id(ElementId("level", static_cast<int64_t>(level)))));
    inner = std::move(d).child(std::move(inner));
  }
  return inner;
}

TEST_F(ElementFixture, DeepChainsDrawFlattenedPastTheBound) {
  struct Case {
    size_t depth;
    float deepest_y;  // one pixel a level, as far as the bound
  };
  const Case cases[] = {
      {10, 10},
      {kElementDepth, static_cast<float>(kElementDepth)},
      {20000, static_cast<float>(kElementDepth)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    content = [&](Window&, App&) -> AnyElement { return deep_columns(c.depth, false); };
    const Frame& f = draw();
    const ElementRecord* deepest = f.find("deepest");
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->bounds.origin.y, c.deepest_y);
    EXPECT_EQ(deepest->text, "deepest");
  }
}

TEST_F(ElementFixture, LeavesPastTheBoundKeepTreeOrder) {
  const size_t depth = kElementDepth + 300;
  content = [&](Window&, App&) -> AnyElement { return deep_columns(depth, true); };
  const Frame& f = draw();
  // From the bound's container on, the leaves stack one line apart in its column.
  const ElementRecord* first = f.find(ElementId("level", static_cast<int64_t>(kElementDepth - 1)).debug());
  ASSERT_NE(first, nullptr);
  float y = first->bounds.origin.y;
  for (size_t level = kElementDepth; level < depth; ++level) {
    const ElementRecord* r = f.find(ElementId("level", static_cast<int64_t>(level)).debug());
    ASSERT_NE(r, nullptr) << level;
    ASSERT_EQ(r->bounds.origin.y, y + 16) << level;
    y = r->bounds.origin.y;
  }
  const ElementRecord* deepest = f.find("deepest");
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->bounds.origin.y, y + 16);
  // A second frame takes the same nodes again.
  EXPECT_EQ(draw().find("deepest")->bounds.origin.y, y + 16);
}

TEST(ElementDepth, FreeingADeepTreeDoesNotRecurse) {
  for (int round = 0; round < 2; ++round) {
    AnyElement tree = deep_columns(50000, round == 1);
    ASSERT_FALSE(tree.is_empty());
  }
  // A deep tree assigned over another frees the old one the same way.
  Div holder = div().child(deep_columns(50000, false));
  holder = div().child(deep_columns(50000, false));
  SUCCEED();
}

}  // namespace
}  // namespace orv_gui
