// Display rows and line measuring as tables: the row list with folds and decorations, the row of
// the caret, display lines with insertions, columns and x positions, colour runs, and what a
// Line row paints.
#include "editor_fixture.hpp"

#include <orv_tavu_component/editor/display_line.hpp>
#include <orv_tavu_component/editor/display_rows.hpp>
#include <orv_tavu_component/editor/line_runs.hpp>

#include <orv_gui/input/synthetic_input.hpp>

#include <fmt/format.h>

namespace orv_tavu_component::editor::testing {
namespace {

// Moves the string into a shared, immutable SharedText, the form in which lens titles, removed
// lines and ghost text are given in the tables below.
SharedText shared(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// Rows written as "L3" (line 3), "K0" (lens 0), "R0.1" (hunk 0, removed line 1), "G2", "C0", "S".
std::string rows_text(std::span<const DisplayRow> rows) {
  std::string out;
  for (const DisplayRow& r : rows) {
    if (!out.empty()) out += ' ';
    // The meaning of a depends on the kind: a line number for Line, an index into the lenses or
    // hunks for Lens and Removed, a running row number for Ghost and Chat. Only Removed also
    // prints b, the line within its hunk.
    switch (r.kind) {
      case RowKind::Line: out += fmt::format("L{}", r.a); break;
      case RowKind::Lens: out += fmt::format("K{}", r.a); break;
      case RowKind::Removed: out += fmt::format("R{}.{}", r.a, r.b); break;
      case RowKind::Ghost: out += fmt::format("G{}", r.a); break;
      case RowKind::Chat: out += fmt::format("C{}", r.a); break;
      case RowKind::Spacer: out += "S"; break;
    }
  }
  return out;
}

// One input document with its decorations and the rows expected from it. Folds are given by the
// line that opens them, the ghost by a byte offset, and the chat by the line it hangs under.
struct RowsCase {
  const char* name;
  std::string text;
  std::vector<std::uint64_t> folds;
  std::vector<CodeLens> lenses;
  std::vector<DiffHunk> hunks;
  std::optional<GhostText> ghost;
  std::optional<std::uint64_t> chat;
  const char* rows;
};

class Rows : public ::testing::TestWithParam<RowsCase> {};

// Runs the whole chain for one table entry: regions are found from the text, the mask marks the
// lines hidden by the chosen folds, and the layout merges the visible lines with the decorations
// into one list.
TEST_P(Rows, BuildFromFoldsAndDecorations) {
  const RowsCase& c = GetParam();
  TextBuffer buffer(c.text);
  FoldSet folds(c.folds.begin(), c.folds.end());
  std::vector<FoldRegion> regions = fold_regions(buffer);
  std::vector<std::uint8_t> mask = fold_mask(buffer.line_count(), regions, folds);
  // The source takes the addresses of folds and the ghost, so both have to stay alive until the
  // layout call below has returned.
  RowSource source{&folds, regions, c.lenses, c.hunks, &c.ghost, c.chat};
  EXPECT_EQ(rows_text(layout_line_rows(buffer, mask, source)), c.rows);
}

const std::string ten_lines = "a\nb\nc\nd\n  e\n    f\n    g\n  h\n  i\n  j\nk";

INSTANTIATE_TEST_SUITE_P(
    CodeEditor, Rows,
    ::testing::Values(
        RowsCase{"OneRowPerLine", "a\nb\n", {}, {}, {}, {}, {}, "L0 L1 L2"},
        RowsCase{"AFoldHidesItsBody", ten_lines, {3}, {{{shared("x")}, 5}}, {}, {}, {}, "L0 L1 L2 L3 L10"},
        RowsCase{"NestedFoldsAddUp", ten_lines, {4}, {}, {}, {}, {}, "L0 L1 L2 L3 L4 L7 L8 L9 L10"},
        RowsCase{"LensesAndRemovedLinesStandAbove", "a\nb", {}, {{{shared("x")}, 1}, {{shared("y")}, 1}},
                 {{{shared("old1"), shared("old2"), shared("old3")}, 1, 0}}, {}, {}, "L0 K0 K1 R0.0 R0.1 R0.2 L1"},
        RowsCase{"GhostLinesAndTheChatBelow", "ab\ncd", {}, {}, {}, GhostText{shared("x\ny\n"), 4}, 1, "L0 L1 G1 G2 C0 C1 C2"},
        RowsCase{"GhostWithoutABreakAddsNoRow", "ab", {}, {}, {}, GhostText{shared("xyz"), 1}, {}, "L0"},
        RowsCase{"ChatUnderTheLastLine", "a\nb", {}, {}, {}, {}, 1, "L0 L1 C0 C1 C2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayRows, GhostRowsCarryTheRestOfTheLine) {
  TextBuffer buffer("l0\nl1\nHEADtail\nl3");
  const std::optional<GhostText> ghost = GhostText{shared("a\nb\n"), 10};  // after "HEAD"
  EXPECT_EQ(line_shown_range(buffer, 2, ghost), (ByteRange{6, 10})) << "the line is cut at the ghost offset";
  std::string_view rest;
  EXPECT_EQ(ghost_row_piece(buffer, *ghost, 1, &rest), "b");
  EXPECT_EQ(rest, "");
  EXPECT_EQ(ghost_row_piece(buffer, *ghost, 2, &rest), "");
  EXPECT_EQ(rest, "tail") << "the last ghost row ends with the rest of the line";
  const std::optional<GhostText> inline_only = GhostText{shared("zz"), 10};
  EXPECT_EQ(line_shown_range(buffer, 2, inline_only), (ByteRange{6, 14})) << "without a break the line is whole";
}

// In text the bar marks the caret. The expected row is counted from zero over everything above the
// caret, spacers and lenses included.
struct CaretRowCase {
  const char* name;
  const char* text;
  std::vector<std::uint64_t> folds;
  std::uint64_t spacers;
  std::vector<CodeLens> lenses;
  std::uint64_t row;
};

class CaretRow : public EditorTest, public ::testing::WithParamInterface<CaretRowCase> {};

// The selection is read before folding and put back afterwards, so folding can't shift the caret
// the table asked for.
TEST_P(CaretRow, CountsTheRowsAboveAndTheSpacers) {
  const CaretRowCase& c = GetParam();
  open(c.text);
  edit([&](CodeEditor& e, Cx& cx2) {
    e.spacer_rows = c.spacers;
    e.code_lenses = c.lenses;
    const Selection keep = e.primary();
    for (std::uint64_t l : c.folds) e.toggle_fold_at_line(l, cx2);
    // The caret stays where the table puts it, even inside a fold the row rule steps over.
    std::vector<Selection> only{keep};
    e.set_cursors(only, cx2);
  });
  EXPECT_EQ(ed().cursor_row(), c.row);
}

INSTANTIATE_TEST_SUITE_P(CodeEditor, CaretRow,
                         ::testing::Values(CaretRowCase{"PlainLine", "a\nb\nc|", {}, 0, {}, 2},
                                           CaretRowCase{"WithSpacers", "a\nb|\nc", {}, 3, {}, 4},
                                           CaretRowCase{"BelowAFold", "a\n  b\n  c\nd|", {0}, 0, {}, 1},
                                           CaretRowCase{"LensesAboveCount", "a\nb|", {}, 0, {{{shared("x")}, 1}}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A shaped line of one 10 px advance per character.
ShapedDisplayLine mono(const std::string& text, float advance = 10) {
  MonoText system;
  // The run length is in bytes, not characters, so one run covers the whole text even when it
  // holds multi-byte characters.
  const orv_gui::TextRun run{static_cast<std::uint32_t>(text.size()), {}, std::nullopt};
  auto shaped = system.shape_line(text, std::span(&run, 1), orv_gui::ShapeOptions{});
  return {std::make_shared<const std::string>(text), std::make_shared<const orv_gui::ShapedLine>(std::move(*shaped)), advance};
}

// Run offsets shift by the bytes inserted before them. "fn" starts at display byte 6, after "I"
// and "ghost", and ends at 8. The text "<h>" starts at 14: 5 buffer bytes plus the 9 bytes of the
// three earlier insertions.
TEST(DisplayLine, InsertionsSpliceInAndRunsFollow) {
  const RunStyle keyword{.color = theme::Hsla{0.1f, 1, 0.5f, 1}};
  const RunStyle string{.color = theme::Hsla{0.3f, 1, 0.5f, 1}};
  const RunStyle hint{.color = theme::Hsla{0, 0, 0.5f, 1}, .background = theme::Hsla{0, 0, 0.9f, 1}};
  const std::vector<ColorRun> runs{{0, 2, keyword}, {3, 10, string}};
  // The entry at 5 is listed before the one at 2 on purpose for the splice to order them by
  // offset. At equal offsets the given order stands, so "I", put at the front of the list,
  // precedes "ghost".
  std::vector<InlineInsertion> ins{{"ghost", 0, {}}, {"<h>", 5, hint}, {"<i>", 2, hint}};
  ins.insert(ins.begin(), InlineInsertion{"I", 0, hint});
  DisplayLine d = layout_display_line("fn \"abcdef\"", ins, runs);
  EXPECT_EQ(*d.text, "Ighostfn<i> \"a<h>bcdef\"") << "an inlay before the ghost piece at one offset";
  // Each entry holds the buffer offset, then the inserted length in bytes and in characters. The
  // last two are equal here because the insertions are plain ASCII.
  EXPECT_EQ(d.insertions, (std::vector<InsertionEntry>{{0, 1, 1}, {0, 5, 5}, {2, 3, 3}, {5, 3, 3}}));
  // The keyword run only touches the insertion at 2: it stays on "fn".
  const auto fn = std::find_if(d.runs.begin(), d.runs.end(), [](const ColorRun& r) { return r.start == 6; });
  ASSERT_NE(fn, d.runs.end());
  EXPECT_EQ(fn->end, 8u);
  EXPECT_EQ(fn->style.color, keyword.color);
  // The string run spans the insertion at 5 and covers it, the insertion's background on top.
  const auto h = std::find_if(d.runs.begin(), d.runs.end(), [](const ColorRun& r) { return r.start == 14; });
  ASSERT_NE(h, d.runs.end());
  EXPECT_EQ(h->end, 17u);
  EXPECT_EQ(h->style.background, hint.background);

  DisplayLine plain = layout_display_line("abc", {}, runs);
  EXPECT_EQ(*plain.text, "abc");
  EXPECT_EQ(plain.runs, runs) << "without insertions the runs stay as they were";
}

// Columns count characters while insertion offsets count bytes. The two inserted characters push
// buffer column 2 to display column 4, whereas column 1, right at the insertion, stays before it.
// Columns past the end keep the same shift, so 9 becomes 11.
TEST(DisplayLine, ColumnsAndPositions) {
  const std::vector<InsertionEntry> ins{{1, 6, 2}};  // two three-byte characters after the first
  const std::string line = "a\xC3\xA9z";               // a, e acute, z
  struct Col {
    std::uint64_t buffer, display;
  };
  for (Col c : {Col{0, 0}, Col{1, 1}, Col{2, 4}, Col{3, 5}, Col{9, 11}}) {
    EXPECT_EQ(display_column(ins, line, c.buffer), c.display) << "buffer column " << c.buffer;
  }
  EXPECT_EQ(buffer_column(ins, line, 2), 1u) << "inside the insertion lands at its place";
  EXPECT_EQ(buffer_column(ins, line, 4), 2u);

  const ShapedDisplayLine empty = mono("", 7);
  EXPECT_FLOAT_EQ(x_for_display_column(empty, 3), 21) << "columns past the end step by the advance";
  // The literal is split because a hex escape takes in every hex digit that follows, and the
  // letter c is one. The text is three characters in five bytes, so column 2 is at 20 px, and
  // column 5 lies two advances past the end at 30.
  const ShapedDisplayLine abc = mono("a\xE4\xB8\xAD" "c");
  EXPECT_FLOAT_EQ(x_for_display_column(abc, 2), 20);
  EXPECT_FLOAT_EQ(x_for_display_column(abc, 3), 30);
  EXPECT_FLOAT_EQ(x_for_display_column(abc, 5), 50);
  // A position maps to the nearest boundary: 16 px is closer to 20 than to 10, which gives column
  // 2. Positions left of the text clamp to column 0.
  EXPECT_EQ(display_column_at_x(abc, 16), 2u);
  EXPECT_EQ(display_column_at_x(abc, -50), 0u);
}

// The bounds lo and hi are buffer offsets of the selection, with hi exclusive. The expected span
// is an x position and a width, not a start and an end, and is empty when nothing on the line is
// selected.
struct SpanCase {
  const char* name;
  std::uint64_t lo, hi;
  std::optional<SelectionSpan> span;
};

class SelectionSpans : public ::testing::TestWithParam<SpanCase> {};

// Line 1 of "ab\ncdef\ngh": bytes 3..7.
TEST_P(SelectionSpans, CoverTheLineAndItsBreak) {
  const SpanCase& c = GetParam();
  EXPECT_EQ(line_selection_span(c.lo, c.hi, {3, 7}, "cdef", {}, mono("cdef")), c.span);
}

// A selection running past byte 7 takes in the line break, shown as one extra advance. From 5 to 9
// the span starts at column 2, 20 px, and covers two characters plus the break, 30 px wide. Offset
// 8 already belongs to the next line.
INSTANTIATE_TEST_SUITE_P(CodeEditor, SelectionSpans,
                         ::testing::Values(SpanCase{"Inside", 4, 6, SelectionSpan{10, 20}},
                                           SpanCase{"FromAboveToInside", 1, 5, SelectionSpan{0, 20}},
                                           SpanCase{"OnPastTheEndShowsTheBreak", 5, 9, SelectionSpan{20, 30}},
                                           SpanCase{"ThroughTheWholeLine", 0, 11, SelectionSpan{0, 50}},
                                           SpanCase{"Empty", 5, 5, std::nullopt},
                                           SpanCase{"Before", 0, 2, std::nullopt},
                                           SpanCase{"After", 8, 10, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The run edges 0, 2, 3, 4, 6 and 8 cut the line into five pieces. Each piece merges the runs over
// it field by field, so from 3 to 4 the blue replaces the red while the weight of the middle run
// remains. The pieces from 4 to 6 and from 6 to 8 stay separate though both are blue.
TEST(LineRuns, FlattenLetsLaterRunsWin) {
  const theme::Hsla red{0, 1, 0.5f, 1}, blue{0.6f, 1, 0.5f, 1}, bg{0, 0, 0.9f, 1};
  const std::vector<ColorRun> runs{{0, 6, RunStyle{.color = red}}, {2, 4, RunStyle{.weight = 700.0f, .background = bg}},
                                   {3, 8, RunStyle{.color = blue}}};
  const std::vector<ColorRun> flat = flatten_runs(runs);
  ASSERT_EQ(flat.size(), 5u);
  EXPECT_EQ(flat[0], (ColorRun{0, 2, RunStyle{.color = red}}));
  EXPECT_EQ(flat[1], (ColorRun{2, 3, RunStyle{.color = red, .weight = 700.0f, .background = bg}}));
  EXPECT_EQ(flat[2].style.color, blue) << "an opaque later colour covers the earlier";
  EXPECT_EQ(flat[2].style.weight, 700.0f);
  EXPECT_EQ(flat[4], (ColorRun{6, 8, RunStyle{.color = blue}}));
}

struct BracketCase {
  const char* name;
  bool rainbow;
  bool current;
  std::vector<std::optional<theme::Hsla>> colours;  // of the bytes at the four brackets
};

class BracketColours : public ::testing::TestWithParam<BracketCase> {};

// Looks only at the four opening brackets, whose depths are 0 to 3. Each must begin a run of its
// own, since the lookup goes by exact start offset.
TEST_P(BracketColours, FollowDepthOnlyWhileTheCachesAreCurrent) {
  const BracketCase& c = GetParam();
  const theme::ThemeColors colors = theme::build_light_palette(false);
  TextBuffer buffer("(((())))");
  std::vector<BracketMark> marks = buffer.scan_brackets();
  LineRunSource src;
  src.shown = {0, 8};
  src.caches_current = c.current;
  // Bracket marks are passed only when the caches count as current; in the stale case the list
  // stays empty and the flag is false.
  if (c.current) src.brackets = marks;
  src.rainbow_brackets = c.rainbow;
  std::vector<ColorRun> runs = line_runs(tokenize_line_default(buffer.text(), colors.syntax), src, colors);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto r = std::find_if(runs.begin(), runs.end(), [&](const ColorRun& run) { return run.start == i; });
    ASSERT_NE(r, runs.end());
    EXPECT_EQ(r->style.color, c.colours[i]) << "bracket " << i;
  }
}

// Built with the same argument as the palette inside the test, so the expected colours can be
// compared exactly. With three rainbow colours, depth 3 wraps round to the first.
const theme::ThemeColors light = theme::build_light_palette(false);
INSTANTIATE_TEST_SUITE_P(
    CodeEditor, BracketColours,
    ::testing::Values(BracketCase{"RainbowByDepthModThree", true, true, {light.chart[0], light.chart[1], light.chart[2], light.chart[0]}},
                      BracketCase{"PunctuationWithoutRainbow", false, true,
                                  {light.syntax.punctuation, light.syntax.punctuation, light.syntax.punctuation, light.syntax.punctuation}},
                      BracketCase{"StaleCachesLeaveSyntaxColours", true, false,
                                  {light.syntax.punctuation, light.syntax.punctuation, light.syntax.punctuation, light.syntax.punctuation}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each diagnostic gives a start, an end and a severity from 0 to 3, which selects info, success,
// warning or danger in that order. The fifth covers bytes 9 to 12, outside the shown range of 0 to
// 4, so four runs remain.
TEST(LineRuns, DiagnosticsUnderlineBySeverity) {
  const theme::ThemeColors colors = theme::build_light_palette(false);
  const std::vector<Diagnostic> diags{{"", 0, 1, 0}, {"", 1, 2, 1}, {"", 2, 3, 2}, {"", 3, 4, 3}, {"", 9, 12, 3}};
  LineRunSource src;
  src.shown = {0, 4};
  src.diagnostics = diags;
  std::vector<ColorRun> runs = line_runs({}, src, colors);
  ASSERT_EQ(runs.size(), 4u) << "a diagnostic off the line adds nothing";
  const theme::Hsla tones[] = {colors.palette.info, colors.palette.success, colors.palette.warning, colors.palette.danger};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(runs[i].style.underline, (RunUnderline{tones[i], 1, true}));
}

TEST(LineRuns, IndentGuides) {
  TextBuffer buffer("a\n        b\n\n        c\nd");
  EXPECT_EQ(indent_guide_columns(buffer, 2, 4), (std::vector<std::uint64_t>{0, 4})) << "a blank line shows the guides below it";
  EXPECT_EQ(indent_guide_columns(buffer, 4, 4), (std::vector<std::uint64_t>{}));
  EXPECT_EQ(active_guide_column(buffer, fold_regions(buffer), 3), 0u);
}

TEST_F(EditorTest, LineRowPaintsSelectionCursorsAndChip) {
  open("a\n  [bc\n  de]f\n    g\n|");
  edit([&](CodeEditor& e, Cx& c) {
    e.cursor_shape = 1;
    e.toggle_fold_at_line(2, c);
  });
  // The primary (the caret on the last line) is outside the selection's lines.
  const LinePaint middle = edit([&](CodeEditor& e, Cx& c) { return e.line_paint(1, true, 16, c); });
  ASSERT_EQ(middle.selections.size(), 1u);
  EXPECT_FLOAT_EQ(middle.selections[0].x, 10 + 20) << "from the selection's column, after the inset";
  EXPECT_FLOAT_EQ(middle.selections[0].width, 20 + 10) << "to one column past the end";
  EXPECT_FALSE(middle.background.has_value()) << "not the cursor's line";
  const LinePaint folded = edit([&](CodeEditor& e, Cx& c) { return e.line_paint(2, true, 16, c); });
  ASSERT_TRUE(folded.fold_chip_x.has_value());
  EXPECT_FLOAT_EQ(*folded.fold_chip_x, 10 + 60) << "one blank column after the five characters";
  const LinePaint last = edit([&](CodeEditor& e, Cx& c) { return e.line_paint(4, true, 16, c); });
  ASSERT_EQ(last.cursors.size(), 1u);
  EXPECT_FLOAT_EQ(last.cursors[0].width, 10) << "a block at the line's end is one advance wide";
  EXPECT_TRUE(last.background.has_value()) << "the current line";
  // Without focus the selection is still painted, at half its opacity, but the cursors are left
  // out.
  const LinePaint unfocused = edit([&](CodeEditor& e, Cx& c) { return e.line_paint(1, false, 16, c); });
  EXPECT_FLOAT_EQ(unfocused.selections[0].color.a, middle.selections[0].color.a * 0.5f);
  EXPECT_TRUE(edit([&](CodeEditor& e, Cx& c) { return e.line_paint(4, false, 16, c); }).cursors.empty());
}

// The middle line is empty yet still yields a text primitive, which is why the count is three.
TEST_F(EditorTest, RowsAreDrawnAsElements) {
  open("fn main() {\n\n}|", rows_view());
  window->refresh();
  cx.drain_until_idle();
  const orv_gui::Frame& frame = window->last_frame();
  std::size_t texts = 0;
  for (const auto& item : frame.scene.items()) {
    if (std::holds_alternative<orv_gui::TextLinePrim>(item.prim)) ++texts;
  }
  EXPECT_EQ(texts, 3u) << "one shaped line per row";
  for (const char* id : {"editor-row:0", "editor-row:2", "code:2"}) EXPECT_NE(frame.find(id), nullptr) << id;
  // Checked with an assertion, because the next line dereferences the result and must not run on a
  // null pointer.
  ASSERT_NE(frame.find("editor-row:1"), nullptr);
  EXPECT_FLOAT_EQ(frame.find("editor-row:1")->bounds.size.height, 20) << "rows are row_height high";
  EXPECT_FLOAT_EQ(ed().text_left, frame.find("code:0")->bounds.origin.x + 10) << "the text column starts one advance in";
}

TEST_F(EditorTest, PressesReachTheRowsTheyHit) {
  open("ab|cd\n  ef\n    gh\nij", rows_view());
  edit([](CodeEditor& e, Cx& c) {
    e.code_lenses = {{{shared("run"), shared("debug")}, 1}};
    e.toggle_fold_at_line(1, c);
  });
  // Draws a frame after the edit so the lens, the fold chip and the shifted rows exist as elements
  // before the input looks them up by id.
  window->refresh();
  cx.drain_until_idle();
  orv_gui::SyntheticInput input(*window);

  // Rows: line 0, the lens, line 1 (folded over line 2), line 3. The text starts 10 px in.
  ASSERT_TRUE(input.click(orv_gui::PointerAt("code:3", orv_gui::Point{36, 5})));
  cx.drain_until_idle();
  EXPECT_EQ(shown(), "abcd\n  ef\n    gh\nij|") << "26 px into the text: the nearest boundary is the end";

  // The number in the id is the buffer line the lens belongs to. The queue is drained after each
  // click, before the events, messages or folds are read.
  ASSERT_TRUE(input.click("lens:1"));
  cx.drain_until_idle();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "LensClicked");
  EXPECT_EQ(messages().back(), "code lens: line 1, item 1");

  ASSERT_TRUE(input.click("unfold:1"));
  cx.drain_until_idle();
  EXPECT_TRUE(ed().folds().empty()) << "the chip unfolds its region";
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
