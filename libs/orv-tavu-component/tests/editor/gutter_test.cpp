// The gutter: which diagnostic a line shows, what its number reads, what colours its change strip,
// and the presses on its marker and fold slots.
#include "view_fixture.hpp"

#include <orv_tavu_component/editor/gutter.hpp>
#include <orv_tavu_component/editor/view_geometry.hpp>

namespace orv_tavu_component::editor::testing {
namespace {

// The number is a code, not a rank: the cases below treat 0 as information, 1 as a hint, 2 as a
// warning and 3 as an error, with 0 beating 1.
Diagnostic diag(std::uint64_t start, std::uint64_t end, std::uint8_t severity) { return {"", start, end, severity}; }

struct MarkerCase {
  const char* name;
  std::vector<Diagnostic> diagnostics;
  std::optional<std::uint8_t> shown;
};

// The line spans bytes 10 to 20 (its "\n" at 20).
TEST(Gutter, TheWinningDiagnosticOfALine) {
  // Both ends of the line are inclusive. A diagnostic ending at 10 or starting at 20 touches the
  // line, while one ending at 9 or starting at 21 does not.
  for (const MarkerCase& c : {
           MarkerCase{"none", {}, std::nullopt},
           MarkerCase{"information beats a hint", {diag(10, 12, 0), diag(12, 14, 1)}, 0},
           MarkerCase{"a hint gives way whatever the order", {diag(12, 14, 1), diag(10, 12, 0)}, 0},
           MarkerCase{"an error beats a warning", {diag(10, 12, 2), diag(12, 14, 3)}, 3},
           MarkerCase{"a later one of equal rank wins", {diag(10, 12, 2), diag(14, 15, 2)}, 2},
           MarkerCase{"ending on the line's first byte counts", {diag(2, 10, 3)}, 3},
           MarkerCase{"starting on its line break counts", {diag(20, 25, 2)}, 2},
           MarkerCase{"before and after it does not", {diag(2, 9, 3), diag(21, 25, 3)}, std::nullopt},
       }) {
    EXPECT_EQ(marker_severity(c.diagnostics, 10, 20), c.shown) << c.name;
  }
}

TEST(Gutter, RelativeNumbersCountFromTheCurrentLine) {
  EXPECT_EQ(line_number_text(1, 7, 10), "3");
  EXPECT_EQ(line_number_text(1, 13, 10), "3");
  EXPECT_EQ(line_number_text(1, 10, 10), "11") << "the current line shows its own number";
  EXPECT_EQ(line_number_text(0, 7, 10), "8");
}

TEST(Gutter, AHunksReplacementOutranksALineMark) {
  const std::vector<DiffHunk> hunks{{{}, 4, 2}};
  const std::vector<LineMark> marks{{5, 1, 2}, {6, 1, 1}};
  EXPECT_EQ(change_kind(hunks, marks, 5), 0) << "inside the replacement: added";
  EXPECT_EQ(change_kind(hunks, marks, 6), 1) << "past it, the mark's kind";
  EXPECT_EQ(change_kind(hunks, marks, 3), std::nullopt);
}

TEST(Gutter, WidthsInAdvances) {
  EXPECT_FLOAT_EQ(gutter_width(9, 0, 10), 80);
  EXPECT_FLOAT_EQ(gutter_width(99, 1, 10), 80);
  EXPECT_FLOAT_EQ(gutter_width(1000, 0, 10), 100);
  EXPECT_FLOAT_EQ(gutter_width(123456, 2, 10), 50);
}

// Line 0 starts a region (0 to 2); line 2 only ends it.
TEST_F(ViewTest, MarkerAndFoldSlotsTakePresses) {
  show("|a:\n  b\n  c\nd", [](CodeEditor& e, Cx&) { e.diagnostics = {diag(0, 1, 3)}; });
  ASSERT_NE(find("fold:0"), nullptr) << "a chevron on the region's first line";
  EXPECT_EQ(find("fold:2"), nullptr) << "none on a line that only ends a region";
  // The slot can be clicked on every line tried here, but only a line that starts a region has a
  // chevron in it, so this click must leave the folds empty.
  ASSERT_TRUE(input->click("chevron:2"));
  settle();
  EXPECT_TRUE(ed().folds().empty()) << "its empty slot ignores presses";

  ASSERT_TRUE(input->click("breakpoint:0"));
  settle();
  EXPECT_EQ(ed().breakpoints(), (std::set<std::uint64_t>{0}));
  EXPECT_EQ(messages().back(), "code editor: breakpoints {0}");
  const orv_gui::ElementRecord* dot = find("dot");
  ASSERT_NE(dot, nullptr) << "the breakpoint hides the diagnostic";
  EXPECT_FLOAT_EQ(dot->bounds.size.width, 11) << "1.1 advances";
  ASSERT_TRUE(input->click("breakpoint:0"));
  settle();
  EXPECT_TRUE(ed().breakpoints().empty());
  // The diagnostic is still set, so this also shows that its marker is not drawn as a dot.
  EXPECT_EQ(find("dot"), nullptr);

  ASSERT_TRUE(input->click("chevron:0"));
  settle();
  EXPECT_EQ(ed().folds(), (FoldSet{0}));
  EXPECT_EQ(drawn_rows(), "L0 L3");
}

TEST_F(ViewTest, RemovedLinesGetTheirOwnGutter) {
  show("|a\nb", [](CodeEditor& e, Cx&) {
    e.line_numbers = 2;
    e.diff_hunks = {{{std::make_shared<const std::string>("old")}, 1, 1}};
  });
  // Rows: line 0, the removed line, line 1.
  const orv_gui::ElementRecord* g = find("gutter:1");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->text.value_or(""), "\u2212");
  EXPECT_FLOAT_EQ(g->bounds.size.width, 50) << "the narrow gutter";
  const auto& danger = theme::Theme::global(cx.app()).colors.palette.danger;
  ASSERT_TRUE(g->background.has_value());
  EXPECT_FLOAT_EQ(g->background->a, danger.a * 0.08f);
  // The replacement line is the bottom row, so its strip is taken as the last one in the frame.
  const orv_gui::ElementRecord* strip = frame().find_all("strip").back();
  ASSERT_TRUE(strip->background.has_value()) << "the replacement line's strip is marked";
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
