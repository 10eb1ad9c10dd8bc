// The merge view: its rows for each region kind, the headers of decided and open conflicts, the
// tints, line breaks kept out of the cells, and the take buttons.
#include "../../controls/controls_window.hpp"

#include <orv_tavu_component/git/three_way_merge.hpp>

namespace orv_tavu_component::git {
namespace {

TEST(MergeRows, HeadersBeforeConflictsAndOneRowPerLinePosition) {
  // A conflict whose sides have 1, 3 and 2 lines shows 3 rows; shorter sides show nothing.
  const std::vector<MergeRegion> regions{
      {{"a\r\n"}, {"a\r\n"}, {"a\r\n"}, RegionKind::Unchanged},
      {{"b\n"}, {"x\n", "y\n", "z\n"}, {"p\n", "q"}, RegionKind::Conflict},
      {{}, {}, {"t\n"}, RegionKind::Theirs},
      {{"c"}, {"C"}, {"K"}, RegionKind::Conflict},
  };
  // A region lists base, ours, theirs, while a row lists ours, base, theirs, with the base in the
  // middle. Breaks are cut off, and nullopt marks a side that has no line there, which is
  // different from an empty line.
  const std::vector<MergeRow> want{
      row::Line{"a", "a", "a", RegionKind::Unchanged},
      row::ConflictHeader{0},
      row::Line{"x", "b", "p", RegionKind::Conflict},
      row::Line{"y", std::nullopt, "q", RegionKind::Conflict},
      row::Line{"z", std::nullopt, std::nullopt, RegionKind::Conflict},
      row::Line{std::nullopt, std::nullopt, "t", RegionKind::Theirs},
      row::ConflictHeader{1},
      row::Line{"C", "c", "K", RegionKind::Conflict},
  };
  // Header numbers count conflicts, not regions: the conflicts are regions 1 and 3 but get headers
  // 0 and 1.
  EXPECT_EQ(merge_rows(regions), want);
  EXPECT_TRUE(merge_rows({}).empty());
  // Three equal texts: no header at all.
  for (const MergeRow& r : merge_rows(merge_three_way("a\nb\n", "a\nb\n", "a\nb\n")))
    EXPECT_TRUE(std::holds_alternative<row::Line>(r));
}

// The fixture plays the owner of the view: it holds the regions and choices, hands them over
// whenever the view is built, and changes the choices when a take button calls back.
struct MergeView : testing::ControlsWindow {
  std::shared_ptr<const std::vector<MergeRegion>> regions;
  MergeChoices choices;
  std::vector<std::pair<uint64_t, TakeSide>> taken;
  // Read while the view is being built, so a test must set it before show_merge.
  bool with_take = true;

  void show_merge(std::string base, std::string ours, std::string theirs) {
    regions = std::make_shared<const std::vector<MergeRegion>>(merge_three_way(base, ours, theirs));
    // The builder captures the fixture and reads choices when it runs, which is how a later draw
    // picks up a new choice.
    show([this] {
      std::shared_ptr<const TakeCallback> on_take;
      if (with_take)
        on_take = std::make_shared<const TakeCallback>([this](uint64_t k, TakeSide side, orv_gui::Window& w, orv_gui::App&) {
          taken.emplace_back(k, side);
          // Conflicts may be decided in any order. Taking side 1 first grows the list to two
          // entries, and entry 0 has to read as undecided.
          if (choices.size() <= k) choices.resize(k + 1, kUndecided);
          choices[k] = static_cast<uint8_t>(side);
          // choices is a plain vector, so the window has to be asked for a new frame.
          w.refresh();
        });
      return orv_gui::AnyElement(orv_gui::div()
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.width = orv_gui::px(360);
                                       s.height = orv_gui::px(220);
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                     })
                                     .child(ThreeWayMerge("zivu-compare", regions, {"Mine", "Base", "Disk"}, choices, on_take)));
    });
  }
  // The background of each of the three cells of a row.
  std::array<std::optional<orv_gui::Hsla>, 3> cell_tints(std::string_view row_id) {
    std::array<std::optional<orv_gui::Hsla>, 3> out;
    const orv_gui::ElementRecord* r = frame().find(row_id);
    EXPECT_NE(r, nullptr) << row_id;
    // EXPECT only records the failure and goes on, so a missing row must return here before r is
    // used.
    if (!r) return out;
    for (const orv_gui::PaintItem& item : frame().scene.items()) {
      const auto* q = std::get_if<orv_gui::Quad>(&item.prim);
      // Only filled quads that the row itself painted count, not those of other elements.
      if (!q || !q->background || item.owner != r->path) continue;
      const float third = r->bounds.size.width / 3;
      // The cell follows from the quad's left edge. In a row 360 wide each third is 120, so an
      // edge at 120 gives 121 / 120, cell 1. The added pixel keeps an edge at 119.9 from falling
      // into cell 0.
      const auto c = static_cast<size_t>((q->bounds.origin.x - r->bounds.origin.x + 1) / third);
      // A quad as wide as a third or wider is not taken for a cell, which leaves out a background
      // behind the whole row.
      if (c < 3 && q->bounds.size.width < third) out[c] = q->background;
    }
    return out;
  }
};

TEST_F(MergeView, ConflictsAtTheFirstAndLastLinesAndTheirButtons) {
  // This gives five rows: a header and a line for the first conflict, the kept line, then a header
  // and a line for the second.
  show_merge("a\nkeep\nz\n", "A\nkeep\nZ\n", "B\nkeep\nY\n");
  EXPECT_EQ(record("row-0").text, "Conflict 1\nTake ours\nTake theirs\nTake both");
  const theme::Palette& p = theme::Theme::global(cx.app()).colors.palette;
  theme::Hsla warn = p.warning;
  // Scales the colour's own alpha instead of setting it, so the expected tint follows the theme.
  warn.a *= 0.14f;
  for (const auto& tint : cell_tints("row-1")) EXPECT_EQ(tint, theme::to_gui(warn));
  for (const auto& tint : cell_tints("row-2")) EXPECT_FALSE(tint.has_value());
  EXPECT_TRUE(record("row-3").text->starts_with("Conflict 2"));

  // Button ids count conflicts from 0 while the headers count from 1, so take-1 belongs to
  // "Conflict 2".
  ASSERT_TRUE(input->click("zivu-compare/take-1-Theirs").has_value());
  // The header is read from the last drawn frame, so the new choice shows only after another draw.
  draw_now();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], std::make_pair(uint64_t(1), TakeSide::Theirs));
  EXPECT_TRUE(record("row-3").text->starts_with("Conflict 2 took theirs"));
  EXPECT_TRUE(record("row-0").text->starts_with("Conflict 1"));
  // The first conflict is still open and keeps its markers, while the second gives only the line
  // from theirs.
  EXPECT_EQ(merged_text(*regions, choices).text, "<<<<<<< ours\nA\n=======\nB\n>>>>>>> theirs\nkeep\nY\n");
}

TEST_F(MergeView, OneSidedAndAlikeChangesAreTintedGreenOnTheirSide) {
  // Only theirs changes the first line, and both sides change the third in the same way. The base
  // cell stays plain in either row.
  show_merge("a\nk\nb\nk2\nc\n", "a\nk\nB\nk2\nc\n", "A\nk\nB\nk2\nc\n");
  const theme::Palette& p = theme::Theme::global(cx.app()).colors.palette;
  theme::Hsla ok = p.success;
  ok.a *= 0.10f;
  const auto theirs_only = cell_tints("row-0");
  EXPECT_FALSE(theirs_only[0]);
  EXPECT_FALSE(theirs_only[1]);
  EXPECT_EQ(theirs_only[2], theme::to_gui(ok));
  const auto both = cell_tints("row-2");
  EXPECT_EQ(both[0], theme::to_gui(ok));
  EXPECT_FALSE(both[1]);
  EXPECT_EQ(both[2], theme::to_gui(ok));
  EXPECT_EQ(record("row-4").text, "c\nc\nc") << "no header, no break characters";
}

TEST_F(MergeView, WithoutATakeCallbackTheButtonsDoNothing) {
  // The take callback is then null. The buttons are still drawn and the click must land on one, so
  // the test covers the press itself.
  with_take = false;
  show_merge("a\n", "b\n", "c\n");
  ASSERT_TRUE(input->click("zivu-compare/take-0-Ours").has_value());
  settle();
  EXPECT_TRUE(taken.empty());
  // The break right after the number shows that the header names no side taken.
  EXPECT_TRUE(record("row-0").text->starts_with("Conflict 1\n"));
}

}  // namespace
}  // namespace orv_tavu_component::git
