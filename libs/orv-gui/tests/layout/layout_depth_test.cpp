// Chains of containers far deeper than the stack could walk lay out: past the depth bound the
// nodes without children are laid out as items of the container at the bound, in tree order,
// and the containers between take its box.
#include "../support/layout_fake_measurer.hpp"

#include <orv_gui/layout/layout.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace orv_gui {
namespace {

using testing::FakeMeasurer;

constexpr float kDeepPad = 1;

// `depth` containers, each holding the next (and, with `leaf_each_level`, a leaf before it); the
// innermost holds a leaf of one 40 px word.
struct Chain {
  LayoutEngine engine;
  LayoutId root = kNoLayoutNode;
  LayoutId innermost_leaf = kNoLayoutNode;
  std::vector<LayoutId> side_leaves;  // outermost first
  std::shared_ptr<FakeMeasurer> word = std::make_shared<FakeMeasurer>(std::vector<float>{40}, 10);

  Chain(size_t depth, FlexDirection direction, bool leaf_each_level) {
    Style container;
    container.flex_direction = direction;
    container.padding = Edges<Length>::all(px(kDeepPad));
    innermost_leaf = engine.add_leaf(Style{}, word);
    LayoutId inner = innermost_leaf;
    for (size_t level = 0; level < depth; ++level) {
      if (leaf_each_level) {
        const LayoutId side = engine.add_leaf(Style{}, std::make_shared<FakeMeasurer>(std::vector<float>{8}, 10));
        const LayoutId kids[] = {side, inner};
        inner = engine.add_node(container, kids);
        side_leaves.push_back(side);
      } else {
        const LayoutId kids[] = {inner};
        inner = engine.add_node(container, kids);
      }
    }
    root = inner;
    std::reverse(side_leaves.begin(), side_leaves.end());
  }

  void lay_out() { engine.compute(root, AvailableSpace::definite(100000), AvailableSpace::max_content(), 16); }
};

TEST(LayoutDepth, ChainsPastTheBoundLayOutFlattened) {
  struct Case {
    size_t depth;
    FlexDirection direction;
  };
  const Case cases[] = {
      {50, FlexDirection::Row},          {50, FlexDirection::Column},
      {kLayoutDepth, FlexDirection::Row}, {kLayoutDepth + 1, FlexDirection::Column},
      {100000, FlexDirection::Row},      {20000, FlexDirection::Column},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.depth << (c.direction == FlexDirection::Row ? " rows" : " columns"));
    Chain chain(c.depth, c.direction, false);
    chain.lay_out();
    // Every container up to the bound keeps its padding; the ones past it add nothing.
    const float nested = static_cast<float>(std::min(c.depth, kLayoutDepth)) * kDeepPad;
    const Bounds leaf = chain.engine.bounds(chain.innermost_leaf);
    EXPECT_EQ(leaf.origin.x, nested);
    EXPECT_EQ(leaf.origin.y, nested);
    EXPECT_EQ(leaf.size.height, 10);
    EXPECT_EQ(chain.engine.layout(chain.root).size.height, 10 + 2 * nested);
  }
}

TEST(LayoutDepth, LeavesPastTheBoundKeepTreeOrderAndFollowChanges) {
  const size_t depth = kLayoutDepth + 500;
  Chain chain(depth, FlexDirection::Column, true);
  chain.lay_out();
  // Within the bound each leaf sits one padding further in; past it they stack in the bound's column.
  const Bounds first_flat = chain.engine.bounds(chain.side_leaves[kLayoutDepth - 1]);
  EXPECT_EQ(first_flat.origin.x, static_cast<float>(kLayoutDepth) * kDeepPad);
  float y = first_flat.origin.y;
  for (size_t level = kLayoutDepth; level < depth; ++level) {
    const Bounds b = chain.engine.bounds(chain.side_leaves[level]);
    ASSERT_EQ(b.origin.x, first_flat.origin.x) << level;
    ASSERT_EQ(b.origin.y, y + 10) << level;
    y = b.origin.y;
  }
  EXPECT_EQ(chain.engine.bounds(chain.innermost_leaf).origin.y, y + 10);

  // A leaf far past the bound that grows a line grows the chain's root by one line.
  const float before = chain.engine.layout(chain.root).size.height;
  chain.word->set_words({60000, 60000});
  chain.engine.mark_dirty(chain.innermost_leaf);
  chain.lay_out();
  EXPECT_EQ(chain.engine.layout(chain.root).size.height, before + 10);
}

}  // namespace
}  // namespace orv_gui
