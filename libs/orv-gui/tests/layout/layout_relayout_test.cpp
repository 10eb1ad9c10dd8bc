// Relayout after a change revisits only what the change reaches, and lands where a layout from
// scratch of the changed tree lands.
#include "../support/layout_fake_measurer.hpp"

#include <orv_gui/layout/layout.hpp>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

using testing::FakeMeasurer;

// A column of rows of measured leaves, as a list of words would be.
struct Grid {
  LayoutEngine engine;
  LayoutId root = 0;
  std::vector<std::vector<LayoutId>> leaves;
  std::vector<std::vector<std::shared_ptr<FakeMeasurer>>> measurers;
  std::vector<LayoutId> rows;

  Grid(int row_count, int per_row, float first_word = 30) {
    for (int r = 0; r < row_count; ++r) {
      std::vector<LayoutId> ids;
      std::vector<std::shared_ptr<FakeMeasurer>> ms;
      for (int i = 0; i < per_row; ++i) {
        auto m = std::make_shared<FakeMeasurer>(std::vector<float>{r == 3 && i == 4 ? first_word : 30, 20}, 12);
        Style s;
        s.margin.right = px(2);
        ids.push_back(engine.add_leaf(s, m));
        ms.push_back(m);
      }
      Style row;
      row.column_gap = px(3);
      row.padding = Edges<Length>::all(px(1));
      rows.push_back(engine.add_node(row, ids));
      leaves.push_back(ids);
      measurers.push_back(ms);
    }
    Style col;
    col.flex_direction = FlexDirection::Column;
    col.row_gap = rem(0.25f);
    root = engine.add_node(col, rows);
  }
  void lay_out(float rem_px = 16, float width = 2000) {
    engine.compute(root, AvailableSpace::definite(width), AvailableSpace::definite(1000), rem_px);
  }
  int calls_except(size_t row, size_t leaf) const {
    int n = 0;
    for (size_t r = 0; r < measurers.size(); ++r)
      for (size_t i = 0; i < measurers[r].size(); ++i)
        if (r != row || i != leaf) n += measurers[r][i]->calls;
    return n;
  }
  void reset_calls() {
    for (auto& row : measurers)
      for (auto& m : row) m->calls = 0;
  }
};

void expect_same_boxes(const Grid& a, const Grid& b) {
  for (size_t r = 0; r < a.leaves.size(); ++r) {
    EXPECT_EQ(a.engine.bounds(a.rows[r]), b.engine.bounds(b.rows[r])) << "row " << r;
    for (size_t i = 0; i < a.leaves[r].size(); ++i)
      EXPECT_EQ(a.engine.bounds(a.leaves[r][i]), b.engine.bounds(b.leaves[r][i])) << "row " << r << " leaf " << i;
  }
  EXPECT_EQ(a.engine.bounds(a.root), b.engine.bounds(b.root));
}

TEST(LayoutRelayout, OneChangedLeafRemeasuresOnlyItself) {
  Grid g(20, 10);
  g.lay_out();
  const uint64_t first = g.engine.computations();
  g.reset_calls();

  g.measurers[3][4]->set_words({90, 20, 20});
  g.engine.mark_dirty(g.leaves[3][4]);
  g.lay_out();

  EXPECT_EQ(g.calls_except(3, 4), 0) << "clean leaves were measured again";
  EXPECT_GT(g.measurers[3][4]->calls, 0);
  // The leaf, its row and the root, and the row's other leaves moved but not resized.
  EXPECT_LT(g.engine.computations() - first, 20u);

  Grid fresh(20, 10, 90);
  fresh.measurers[3][4]->set_words({90, 20, 20});
  fresh.lay_out();
  expect_same_boxes(g, fresh);
}

TEST(LayoutRelayout, UnchangedTreeIsNotVisitedAgain) {
  Grid g(5, 5);
  g.lay_out();
  const uint64_t first = g.engine.computations();
  g.lay_out();
  EXPECT_EQ(g.engine.computations(), first);

  // A paint-only style change keeps every box.
  Style s = g.engine.style(g.leaves[1][1]);
  s.background = Hsla::white();
  s.opacity = 0.5f;
  g.engine.set_style(g.leaves[1][1], s);
  g.lay_out();
  EXPECT_EQ(g.engine.computations(), first);

  // A layout change does not.
  s.padding.left = px(10);
  g.engine.set_style(g.leaves[1][1], s);
  g.lay_out();
  EXPECT_GT(g.engine.computations(), first);
  EXPECT_EQ(g.engine.layout(g.leaves[1][1]).size.width, 50 + 10);
}

TEST(LayoutRelayout, NewRemSizeRelaysEverything) {
  Grid g(3, 3);
  g.lay_out(16);
  float y16 = g.engine.bounds(g.rows[2]).origin.y;
  g.lay_out(20);
  float y20 = g.engine.bounds(g.rows[2]).origin.y;
  // Two row gaps of 0.25 rem each grow by 1 px.
  EXPECT_FLOAT_EQ(y20 - y16, 2.0f);
}

TEST(LayoutRelayout, ReplacedChildrenAreLaidOut) {
  Grid g(3, 3);
  g.lay_out();
  std::vector<LayoutId> two(g.leaves[0].begin(), g.leaves[0].begin() + 2);
  g.engine.set_children(g.rows[0], two);
  g.lay_out();
  // Two leaves of 50 px with 2 px margins, a 3 px gap and 1 px padding on each side.
  EXPECT_FLOAT_EQ(g.engine.layout(g.rows[0]).size.width, 2000);
  EXPECT_FLOAT_EQ(g.engine.bounds(g.leaves[0][1]).origin.x, 1 + 52 + 3);
  EXPECT_EQ(g.engine.parent(g.leaves[0][2]), kNoLayoutNode);
}

TEST(LayoutRelayout, AReleasedNodeLeavesItsTreeAndItsIdComesBackClean) {
  Grid g(3, 3);
  g.lay_out();
  // A leaf of row 0 released: the row lays out without it.
  const LayoutId gone = g.leaves[0][1];
  g.engine.release(gone);
  g.engine.release(gone);
  g.lay_out();
  EXPECT_FLOAT_EQ(g.engine.bounds(g.leaves[0][2]).origin.x, 1 + 52 + 3);

  // Its id comes back for a leaf of the same style in the same place, asked the same questions:
  // what it answers is its own text's size, not the one kept for the leaf before.
  const Style leaf_style = g.engine.style(g.leaves[0][0]);
  const LayoutId wide = g.engine.add_leaf(leaf_style, std::make_shared<FakeMeasurer>(std::vector<float>{70}, 12));
  EXPECT_EQ(wide, gone);
  std::vector<LayoutId> row0{g.leaves[0][0], wide, g.leaves[0][2]};
  g.engine.set_children(g.rows[0], row0);
  g.lay_out();
  EXPECT_FLOAT_EQ(g.engine.layout(wide).size.width, 70);
  EXPECT_FLOAT_EQ(g.engine.bounds(g.leaves[0][2]).origin.x, 1 + 52 + 3 + 72 + 3);

  // A released row: its leaves have no parent, and the root closes the gap.
  const float row2_y = g.engine.bounds(g.rows[2]).origin.y;
  g.engine.release(g.rows[1]);
  g.lay_out();
  EXPECT_EQ(g.engine.parent(g.leaves[1][0]), kNoLayoutNode);
  EXPECT_FLOAT_EQ(g.engine.bounds(g.rows[2]).origin.y, row2_y - 14 - 4);
}

TEST(LayoutRelayout, ViewportsInTurnLandAsFreshLayouts) {
  // Each width adds answers to the nodes' kept sizes until those of earlier layouts are dropped;
  // whatever is kept or dropped, every layout lands where one from scratch lands.
  Grid g(4, 6);
  const float widths[] = {200, 240, 90, 310, 120, 175, 60, 400, 145, 220};
  for (int round = 0; round < 3; ++round)
    for (float w : widths) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", width " << w);
      g.lay_out(16, w);
      Grid fresh(4, 6);
      fresh.lay_out(16, w);
      expect_same_boxes(g, fresh);
    }
}

// Containers of automatic size nested `depth` deep, rows and columns in turn, around one leaf.
uint64_t chain_computations(int depth) {
  LayoutEngine e;
  LayoutId node = e.add_leaf(Style{}, std::make_shared<FakeMeasurer>(std::vector<float>{30, 20, 40}, 14));
  for (int i = 0; i < depth; ++i) {
    Style s;
    s.flex_direction = i % 2 ? FlexDirection::Column : FlexDirection::Row;
    s.padding = Edges<Length>::all(px(1));
    LayoutId kids[] = {node};
    node = e.add_node(s, kids);
  }
  Style root;
  root.align_items = AlignItems::Start;
  LayoutId kids[] = {node};
  LayoutId top = e.add_node(root, kids);
  e.compute(top, AvailableSpace::definite(300), AvailableSpace::definite(200), 16);
  return e.computations();
}

TEST(LayoutRelayout, NestingCostsTheSameAtEveryDepth) {
  // Each level asks its child a handful of questions, each answered once: a level deeper down
  // costs no more than one near the top, so the cost grows with the depth, not its square.
  const uint64_t at4 = chain_computations(4), at8 = chain_computations(8), at16 = chain_computations(16);
  EXPECT_LE((at16 - at8) / 8, (at8 - at4) / 4) << at4 << ", " << at8 << ", " << at16;
}

}  // namespace
}  // namespace orv_gui
