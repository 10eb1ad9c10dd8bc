// Soft wrapping in the code editor: the per-line wrap cache over edits, widths and fonts, the
// rows of wrapped lines, what a row of one paints, and through the view the gutter, movement by
// rows, presses, the input method's box, scrolling the caret's row into view, the row a caret
// where a line wraps stands on, added cursors and the minimap's rows.
#include "view_fixture.hpp"

#include <orv_tavu_component/editor/display_rows.hpp>
#include <orv_tavu_component/editor/long_lines.hpp>
#include <orv_tavu_component/editor/soft_wrap.hpp>
#include <orv_tavu_component/editor/view_geometry.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

#include <orv_gui/text/text.hpp>

#include <fmt/format.h>

#include <random>

namespace orv_tavu_component::editor::testing {
namespace {

// A stand-in measure: a row every `every` bytes of the line, counting the calls.
struct WrapEveryBytes {
  const TextBuffer* buffer;
  std::uint32_t every;
  // The functor's call is const, so it reports through a pointer. The test owns the list and
  // clears it between frames to count what one frame measured.
  std::vector<std::uint64_t>* measured;
  RowBreaks operator()(std::uint64_t line) const {
    measured->push_back(line);
    RowBreaks out;
    const std::uint64_t len = buffer->line_end(line) - buffer->line_start(line);
    // Breaks are byte offsets from the line's start, without 0 and without the line's length. With
    // rows of 5, a line of 16 bytes gives 5, 10, 15 and so four rows, while one of 10 bytes gives
    // just 5 and no empty row at its end.
    for (std::uint32_t at = every; at < len; at += every) out.push_back(at);
    return out;
  }
};

// Copies the breaks of each line into plain lists, so that two caches can be compared as a whole.
std::vector<RowBreaks> wrap_all_breaks(const LineWraps& w, std::uint64_t lines) {
  std::vector<RowBreaks> out;
  for (std::uint64_t l = 0; l < lines; ++l) out.emplace_back(w.breaks(l).begin(), w.breaks(l).end());
  return out;
}

TEST(LineWraps, EditsMeasureOnlyTheLinesTheyTouchAndMatchAFreshBuild) {
  TextBuffer buffer("short\nabcdefghijklmnop\n\nqrstuvwxyz0123\nend");
  std::vector<std::uint64_t> measured;
  LineWraps wraps;
  // The order matters: sync takes over the buffer's lines and edits, set_key says for which width
  // and font the breaks hold, and measure then asks the functor about the lines that have no valid
  // breaks.
  wraps.sync(buffer);
  wraps.set_key(WrapKey{100, 12, 10, "Mono", 0});
  wraps.measure(WrapEveryBytes{&buffer, 5, &measured});
  EXPECT_EQ(measured.size(), 5u) << "every line once";
  EXPECT_EQ(wraps.row_count(1), 4u) << "16 bytes in rows of 5";
  EXPECT_TRUE(wraps.any_wrapped());

  // Random edits: each frame measures only the lines an edit touched, and the cache equals one
  // built from nothing.
  std::mt19937 rng(7);
  const std::string pieces[] = {"x", "\n", "long piece of text", "a\nb", "\n\n", ""};
  for (int step = 0; step < 200; ++step) {
    const std::uint64_t len = buffer.len();
    std::uint64_t a = rng() % (len + 1), b = rng() % (len + 1);
    if (a > b) std::swap(a, b);
    // Keeps each removal to 8 bytes at most, so the text does not collapse. The texts are plain
    // ASCII, so any offset is a character boundary.
    if (b - a > 8) b = a + 8;
    const std::string& put = pieces[rng() % std::size(pieces)];
    const std::uint64_t lines_before = buffer.line_count();
    buffer.replace(a, b, put);
    // The replaced stretch ends up as one line more than the line breaks put in, however many
    // lines were joined by the removal. Putting in "a\nb" allows two measurements, a single letter
    // one.
    const std::uint64_t touched = static_cast<std::uint64_t>(std::count(put.begin(), put.end(), '\n')) + 1;
    measured.clear();
    const std::uint64_t generation = wraps.generation();
    wraps.sync(buffer);
    wraps.measure(WrapEveryBytes{&buffer, 5, &measured});
    EXPECT_LE(measured.size(), touched) << "step " << step;

    // The reference cache goes through the same three calls but has no history, so a difference
    // points to how the long-lived cache followed the edit.
    LineWraps fresh;
    std::vector<std::uint64_t> all;
    fresh.sync(buffer);
    fresh.set_key(WrapKey{100, 12, 10, "Mono", 0});
    fresh.measure(WrapEveryBytes{&buffer, 5, &all});
    ASSERT_EQ(wrap_all_breaks(wraps, buffer.line_count()), wrap_all_breaks(fresh, buffer.line_count())) << "step " << step;
    EXPECT_EQ(wraps.any_wrapped(), fresh.any_wrapped()) << "step " << step;
    if (buffer.line_count() != lines_before) {
      // The generation tells users of the cache that their row list is out of date. Here it must
      // move whenever the number of lines did; an edit that keeps the number is not checked.
      EXPECT_NE(wraps.generation(), generation) << "the row list changes: step " << step;
    }
  }

  // A new width or font measures every line again; the same key measures nothing.
  measured.clear();
  wraps.set_key(WrapKey{100, 12, 10, "Mono", 0});
  wraps.measure(WrapEveryBytes{&buffer, 5, &measured});
  EXPECT_TRUE(measured.empty());
  wraps.set_key(WrapKey{200, 12, 10, "Mono", 0});
  wraps.measure(WrapEveryBytes{&buffer, 5, &measured});
  EXPECT_EQ(measured.size(), buffer.line_count());
  // No width: no line wraps and nothing is measured.
  measured.clear();
  // A default key stands for wrapping switched off, and it must also drop the breaks measured for
  // the key before it.
  wraps.set_key(WrapKey{});
  wraps.measure(WrapEveryBytes{&buffer, 5, &measured});
  EXPECT_TRUE(measured.empty());
  EXPECT_FALSE(wraps.any_wrapped());
}

TEST(LineWraps, RowOfAByteAndTheBytesOfARow) {
  // Two breaks make three rows: 0..19, 19..40 and 40..48. A row's end is exclusive, so byte 18 is
  // on row 0 and byte 19 already on row 1.
  const RowBreaks breaks{19, 40};
  struct Case {
    std::uint64_t at, part;
  };
  for (const Case& c : {Case{0, 0}, {18, 0}, {19, 1}, {39, 1}, {40, 2}, {48, 2}}) {
    EXPECT_EQ(row_part_of(breaks, c.at), c.part) << "byte " << c.at << ": a byte where the line wraps starts the next row";
  }
  EXPECT_EQ(row_part_bytes(breaks, 0, 48), (std::pair<std::uint32_t, std::uint32_t>{0, 19}));
  EXPECT_EQ(row_part_bytes(breaks, 1, 48), (std::pair<std::uint32_t, std::uint32_t>{19, 40}));
  EXPECT_EQ(row_part_bytes(breaks, 2, 48), (std::pair<std::uint32_t, std::uint32_t>{40, 48}));
  EXPECT_EQ(row_part_bytes(breaks, 9, 48), (std::pair<std::uint32_t, std::uint32_t>{40, 48})) << "past the last row: the last";
  EXPECT_EQ(row_part_bytes({}, 0, 5), (std::pair<std::uint32_t, std::uint32_t>{0, 5}));
}

std::shared_ptr<const orv_gui::ShapedLine> wrap_mono(std::string_view text) {
  auto line = std::make_shared<orv_gui::ShapedLine>();
  line->text = std::string(text);
  float x = 0;
  for (std::uint32_t at = 0; at < text.size(); ++at) {
    // Skips the continuation bytes of UTF-8, so a letter of two bytes gets one stop and one
    // advance of 10, as the shaper would give it.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    line->stops.push_back({at, x});
    x += 10;
  }
  // The closing stop at the text's length gives the last character a right edge; width is the same
  // x.
  line->stops.push_back({static_cast<std::uint32_t>(text.size()), x});
  line->width = x;
  return line;
}

TEST(LineWraps, BreaksAtWordsElseBetweenCharacters) {
  struct Case {
    const char* text;
    float width;
    RowBreaks breaks;
  };
  // At 10 a character, 200 holds 20. The first row breaks at 19, after the space behind "four".
  // The second row, 19..40, has 21 characters: the space at its end may hang over the edge. In the
  // last case the word after "ab " is longer than a row, so it starts at 3 and breaks after four
  // letters of two bytes each, at 3 + 8 = 11.
  for (const Case& c : {Case{"one two three four five six seven eight nine ten", 200, {19, 40}},
                        Case{"fits in one", 200, {}},
                        Case{"abcdefghijklmnopqrstuvwxyz", 100, {10, 20}},
                        Case{"ab \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 40, {3, 11}}}) {
    EXPECT_EQ(wrap_breaks(wrap_mono(c.text), c.width), c.breaks) << c.text;
  }
}

TEST(LineWraps, ContinuationRowsFollowTheirLineBeforeItsGhostRows) {
  TextBuffer buffer("first long line\nb\nthird");
  LineWraps wraps;
  std::vector<std::uint64_t> measured;
  wraps.sync(buffer);
  wraps.set_key(WrapKey{100, 12, 10, "Mono", 0});
  // The first line has 15 bytes, so rows of 6 break it at 6 and 12 into three rows; the other two
  // lines stay whole.
  wraps.measure(WrapEveryBytes{&buffer, 6, &measured});
  std::optional<GhostText> ghost = GhostText{std::make_shared<const std::string>("x\ny"), 3};
  FoldSet folds;
  RowSource source{&folds, {}, {}, {}, &ghost, std::nullopt, &wraps};
  const std::vector<DisplayRow> rows = layout_line_rows(buffer, {}, source);
  const std::vector<DisplayRow> want{DisplayRow::line(0), DisplayRow::line(0, 1), DisplayRow::line(0, 2), {RowKind::Ghost, 1, 0},
                                     DisplayRow::line(1), DisplayRow::line(2)};
  EXPECT_EQ(rows, want);
  EXPECT_EQ(row_of_line(rows, 0, 0), 0u) << "a line's row is its first";
  EXPECT_EQ(row_of_line(rows, 1, 2), 6u);
}

TEST(LineWraps, ARowPaintsItsStretchOfTheLine) {
  LinePaint plan;
  plan.text_x = 10;
  plan.display = DisplayLine{std::make_shared<const std::string>("aaaa bbbb cccc"), {}, {}};
  // The plan is laid out as if the line did not wrap: text from x 10, ten a column. Cutting a row
  // out of it moves what belongs to the row left by the row's start.
  plan.shaped = ShapedDisplayLine{plan.display.text, wrap_mono(*plan.display.text), 10};
  plan.selections = {{10 + 20, 0, 80, 20, {}}};        // columns 2..10
  plan.cursors = {{10 + 50, 0, 2, 20, {}}, {10 + 100, 0, 2, 20, {}}};  // at the two breaks
  plan.guides = {{10, 0, 1, 20, {}}, {10 + 800, 0, 1, 20, {}}};
  // The count says how many entries at the front of guides are indent guides. Those are drawn on
  // the line's first row alone, while the rulers after them are drawn on each row and are not
  // moved.
  plan.indent_guides = 1;
  plan.fold_chip_x = 10 + 150;
  // Rows "aaaa " [0, 5), "bbbb " [5, 10), "cccc" [10, 14).
  const LinePaint first = cut_paint_to_row(plan, 0, 0, 5, false, 300);
  ASSERT_EQ(first.selections.size(), 1u);
  EXPECT_FLOAT_EQ(first.selections[0].x, 30);
  EXPECT_FLOAT_EQ(first.selections[0].width, 300 - 30) << "a selection running on is drawn to the right edge";
  EXPECT_TRUE(first.cursors.empty()) << "a caret where the line wraps stands on the next row";
  EXPECT_EQ(first.guides.size(), 2u);
  EXPECT_FALSE(first.fold_chip_x.has_value()) << "the chip follows the line's last row";

  const LinePaint middle = cut_paint_to_row(plan, 1, 5, 10, false, 300);
  EXPECT_EQ(middle.slice_start, 5u);
  EXPECT_EQ(middle.slice_end, std::optional<std::uint32_t>(10));
  // Row 1 starts at column 5, so everything moves by 50: the caret at 60 goes to 10. The caret at
  // column 10 is left for the next row, since this row's range ends before it.
  EXPECT_FLOAT_EQ(middle.slice_x, 50);
  ASSERT_EQ(middle.cursors.size(), 1u);
  EXPECT_FLOAT_EQ(middle.cursors[0].x, 10) << "moved to the row's start";
  ASSERT_EQ(middle.selections.size(), 1u);
  EXPECT_FLOAT_EQ(middle.selections[0].x, 10);
  ASSERT_EQ(middle.guides.size(), 1u) << "only the ruler";
  EXPECT_FLOAT_EQ(middle.guides[0].x, 810) << "rulers stay in place";

  const LinePaint last = cut_paint_to_row(plan, 2, 10, 14, true, 300);
  // The last row has no end for its slice, so it runs on to whatever the line ends with.
  EXPECT_EQ(last.slice_end, std::nullopt);
  ASSERT_EQ(last.cursors.size(), 1u);
  EXPECT_FLOAT_EQ(last.cursors[0].x, 10);
  EXPECT_TRUE(last.selections.empty()) << "the selection ended on the row before";
  ASSERT_TRUE(last.fold_chip_x.has_value());
  // The chip stood at 160 for the unwrapped line, and this row starts at column 10, so 160 - 100 =
  // 60.
  EXPECT_FLOAT_EQ(*last.fold_chip_x, 60);
}

// The view at 300 px: a gutter of 8 advances and an advance each side leave 20 characters a row.
class WrapView : public ViewTest {
 protected:
  // In rows of 20 characters these 48 bytes break at 19 and 40. The offsets expected in the tests
  // below follow from that.
  static constexpr const char* paragraph = "one two three four five six seven eight nine ten";
  void show_narrow(std::string_view marked, std::function<void(CodeEditor&, Cx&)> setup = {}) {
    show(marked, std::move(setup));
    // The resize comes after the text is shown, so the rows have to be measured again for the new
    // width; settle lets that happen before a test reads them.
    window->simulate_resize({300, 200});
    settle();
  }
  std::string row_parts() {
    std::string out;
    for (const DisplayRow& r : ed().rows) {
      if (!out.empty()) out += ' ';
      out += r.kind != RowKind::Line ? std::string("-") : r.b == 0 ? fmt::format("L{}", r.a) : fmt::format("L{}.{}", r.a, r.b);
    }
    return out;
  }
  // The texts the rows drew, top to bottom.
  std::vector<std::string> drawn_texts() {
    std::vector<std::pair<float, std::string>> found;
    for (const auto& item : frame().scene.items()) {
      // The limits keep out text above the row area, with half a pixel for rounding, and the line
      // numbers drawn in the gutter at the left.
      if (auto* t = std::get_if<orv_gui::TextLinePrim>(&item.prim); t && t->origin.y >= ed().viewport_top - 0.5f && t->origin.x > 60) {
        found.emplace_back(t->origin.y, std::string(t->text()));
      }
    }
    // Texts at the same height keep the order in which they were painted.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [y, text] : found) out.push_back(std::move(text));
    return out;
  }
  // A point on row `row` of the list, `column` advances into its text.
  orv_gui::Point at_row(std::uint64_t row, float column) {
    // A row that is not drawn has no record; the test then fails here and gets the origin instead
    // of reading through null. Columns may have a fraction, which lets a press land between two
    // characters or past the row's end.
    const orv_gui::ElementRecord* r = find(fmt::format("code:{}", row));
    EXPECT_NE(r, nullptr) << "row " << row << " is drawn";
    if (!r) return {};
    return {ed().text_left + column * ed().char_advance, r->bounds.origin.y + r->bounds.size.height / 2};
  }
};

TEST_F(WrapView, ALongLineTakesRowsAtWordsWithItsNumberOnTheFirst) {
  show_narrow(fmt::format("|{}\ntail", paragraph));
  EXPECT_EQ(row_parts(), "L0 L0.1 L0.2 L1");
  EXPECT_EQ(drawn_texts(), (std::vector<std::string>{"one two three four ", "five six seven eight ", "nine ten", "tail"}));
  ASSERT_NE(find("gutter:0"), nullptr);
  EXPECT_EQ(find("gutter:0")->text.value_or(""), "1");
  EXPECT_EQ(find("gutter:1")->text.value_or(""), "") << "a continuation row shows no number";
  EXPECT_EQ(find("gutter:3")->text.value_or(""), "2");

  // Wider, the rows are measured again; wide enough, the line is whole.
  window->simulate_resize({400, 200});
  settle();
  EXPECT_EQ(row_parts(), "L0 L0.1 L1");
  window->simulate_resize({800, 200});
  settle();
  EXPECT_EQ(row_parts(), "L0 L1");
}

TEST_F(WrapView, TypingReWrapsTheLineAndTheRowsFollow) {
  show_narrow(fmt::format("{}|\ntail", paragraph));
  ASSERT_EQ(row_parts(), "L0 L0.1 L0.2 L1");
  // The last row becomes "nine ten eleven ", as "twelve" would end at 22. It goes to a fourth row
  // together with "thirteen", and the caret goes with them.
  type(" eleven twelve thirteen");
  settle();
  EXPECT_EQ(row_parts(), "L0 L0.1 L0.2 L0.3 L1");
  EXPECT_EQ(ed().cursor_row(), 3u) << "the caret at the line's end is on its last row";
  keys("enter");
  EXPECT_EQ(row_parts(), "L0 L0.1 L0.2 L0.3 L1 L2");
}

TEST_F(WrapView, UpAndDownGoByRowsKeepingTheColumn) {
  show_narrow(fmt::format("on|e two three four five six seven eight nine ten\ntail"));
  keys("down");
  // The caret starts at column 2, and that goal is applied to the start of each row: 19, 40, then
  // 49 where the next line begins.
  EXPECT_EQ(ed().primary().head, 19u + 2) << "two characters into the second row";
  EXPECT_EQ(ed().cursor_line(), 0u);
  EXPECT_EQ(ed().cursor_row(), 1u);
  keys("down");
  EXPECT_EQ(ed().primary().head, 40u + 2);
  keys("down");
  EXPECT_EQ(ed().cursor_line(), 1u);
  EXPECT_EQ(ed().primary().head, 49u + 2);
  keys("up up");
  EXPECT_EQ(ed().primary().head, 19u + 2) << "the goal column is kept";
  keys("up up");
  EXPECT_EQ(ed().primary().head, 0u) << "up from the first row goes to the text's start";

  // A goal past a row's end stops before the character the next row starts with.
  edit([](CodeEditor& e, Cx& c) { e.set_cursors({Selection::caret(47)}, c); });
  keys("up");
  // The caret was placed anew, so the goal is taken from its own row: byte 47 is 7 columns into
  // the row that starts at 40, and 19 + 7 = 26.
  EXPECT_EQ(ed().primary().head, 26u) << "seven columns into row 1";
  keys("shift-down");
  EXPECT_EQ(ed().primary().head, 47u);
  EXPECT_EQ(ed().primary().anchor, 26u) << "Shift extends across rows";
}

TEST_F(WrapView, HomeAndEndGoToTheRowsEndsFirst) {
  show_narrow(fmt::format("one two three four five si|x seven eight nine ten\ntail"));
  keys("end");
  // The row covers 19..40 and its last byte is a space. Offset 40 would be drawn at the start of
  // the next row, so End stops at 39, which is still on this one. A second End, finding the caret
  // already there, goes on to the end of the line.
  EXPECT_EQ(ed().primary().head, 39u) << "before the space the next row starts after";
  keys("end");
  EXPECT_EQ(ed().primary().head, 48u) << "then the line's end";
  edit([](CodeEditor& e, Cx& c) { e.set_cursors({Selection::caret(26)}, c); });
  keys("home");
  EXPECT_EQ(ed().primary().head, 19u) << "the row's start";
  keys("home");
  EXPECT_EQ(ed().primary().head, 0u) << "then the line's start";
  keys("end");
  EXPECT_EQ(ed().primary().head, 18u) << "End on the first row";
}

TEST_F(WrapView, PagesGoTwentyRows) {
  std::string text;
  for (int i = 0; i < 15; ++i) text += fmt::format("{}\n", paragraph);
  show_narrow("|" + text);
  keys("pagedown");
  EXPECT_EQ(ed().cursor_row(), 20u);
  EXPECT_EQ(ed().cursor_line(), 6u) << "three rows a line";
  EXPECT_NE(drawn_rows().find("L6"), std::string::npos) << "the caret's row is in view";
  keys("pageup");
  EXPECT_EQ(ed().primary().head, 0u);
  keys("ctrl-end");
  const orv_gui::ElementRecord* row = find(fmt::format("editor-row:{}", ed().cursor_row()));
  ASSERT_NE(row, nullptr) << "the last row is drawn";
  const orv_gui::ElementRecord* area = find("row-area");
  EXPECT_LE(row->bounds.origin.y + row->bounds.size.height, area->bounds.origin.y + area->bounds.size.height + 0.5f)
      << "and inside the row area";
  // The scroll offset is zero or negative, so its negation divided by the row height, cut to a
  // whole number, is the index of the first row shown.
  EXPECT_EQ(ed().top_line(), ed().rows[static_cast<std::size_t>(-ed().scroll_handle().offset() / ed().row_height)].a)
      << "the first row shown names its source line";
}

TEST_F(WrapView, PressesAndDragsLandOnTheRowUnderThePointer) {
  show_narrow(fmt::format("|{}\ntail", paragraph));
  ASSERT_TRUE(input->click(at_row(1, 3)));
  settle();
  EXPECT_EQ(ed().primary().head, 22u);
  // Column 20.5 is beyond the last place a caret can take on this row, so the press gives 39, in
  // front of the space, and not 40 on the row below.
  ASSERT_TRUE(input->click(at_row(1, 20.5f)));
  settle();
  EXPECT_EQ(ed().primary().head, 39u) << "past a row's end: before the next row's first character";
  ASSERT_TRUE(input->click(at_row(2, 20.5f)));
  settle();
  EXPECT_EQ(ed().primary().head, 48u) << "past the last row's end: the line's end";

  ASSERT_TRUE(input->mouse_down(at_row(0, 4)));
  // The held button is passed with the move, which makes it a drag: the anchor stays at 4 and the
  // head goes to 40 + 4.
  ASSERT_TRUE(input->mouse_move(at_row(2, 4), {}, orv_gui::MouseButton::Left));
  ASSERT_TRUE(input->mouse_up(at_row(2, 4)));
  settle();
  EXPECT_EQ(ed().primary().anchor, 4u);
  EXPECT_EQ(ed().primary().head, 44u);
}

TEST_F(WrapView, TheInputMethodsBoxStandsOnTheCaretsRow) {
  show_narrow(fmt::format("|{}\ntail", paragraph));
  const float left = ed().text_left, rh = ed().row_height, top = ed().viewport_top;
  // The ranges count UTF-16 units, which equal bytes in this ASCII text. Offset 22 is 3 columns
  // into row 1, and 50 is one column into the next line, on row 3.
  auto box = ed().bounds_for_range({22, 22}, cx.app());
  ASSERT_TRUE(box.has_value());
  EXPECT_FLOAT_EQ(box->origin.x, left + 30);
  EXPECT_FLOAT_EQ(box->origin.y, top + rh);
  auto tail = ed().bounds_for_range({50, 50}, cx.app());
  ASSERT_TRUE(tail.has_value());
  EXPECT_FLOAT_EQ(tail->origin.y, top + 3 * rh) << "the next line below the three rows";
  // The way back: two and a half rows down is the row that starts at 40, and 31 pixels are nearest
  // to column 3.
  EXPECT_EQ(ed().character_index_for_point({left + 31, top + 2.5f * rh}, cx.app()), std::optional<std::uint32_t>(43));
}

TEST_F(WrapView, FoldedLinesHideAllTheirRows) {
  show_narrow(fmt::format("|fold:\n  {}\nend", paragraph), [](CodeEditor& e, Cx& c) { e.toggle_fold_at_line(0, c); });
  EXPECT_EQ(row_parts(), "L0 L2");
  edit([](CodeEditor& e, Cx& c) { e.toggle_fold_at_line(0, c); });
  settle();
  EXPECT_EQ(row_parts(), "L0 L1 L1.1 L1.2 L2");
  keys("down down down");
  EXPECT_EQ(ed().cursor_row(), 3u);
  EXPECT_EQ(ed().cursor_line(), 1u);
}

TEST_F(WrapView, TypewriterModeCentresTheCaretsRow) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += fmt::format("{}\n", paragraph);
  show_narrow("|" + text, [](CodeEditor& e, Cx& c) { e.set_look(1.0f, false, true, c); });
  for (int i = 0; i < 8; ++i) keys("down");
  // Typewriter mode puts spacer rows above the text, and they count in the row list, so the eighth
  // step down is at spacer_rows + 8. The centring below is allowed to be off by one row.
  EXPECT_EQ(ed().cursor_row(), ed().spacer_rows + 8);
  const orv_gui::ElementRecord* row = find(fmt::format("editor-row:{}", ed().cursor_row()));
  ASSERT_NE(row, nullptr);
  const orv_gui::ElementRecord* area = find("row-area");
  EXPECT_NEAR(row->bounds.origin.y + row->bounds.size.height / 2, area->bounds.origin.y + area->bounds.size.height / 2, ed().row_height);
}

// Every line is measured once; after that a frame shapes only what changed.
TEST_F(WrapView, AKeystrokeMeasuresItsLineAloneAndAStillFrameNothing) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += fmt::format("{} {}\n", i, paragraph);
  show_narrow("|" + text);
  orv_gui::TextLayouts* layouts = forms::text::field_text_layouts(cx.app());
  ASSERT_NE(layouts, nullptr);
  // Each line keeps to three rows with its number in front, and the empty line after the last
  // break adds one. The typed letter does not change that, so the count at the end is the same.
  ASSERT_EQ(ed().rows.size(), 300u * 3 + 1) << "every line measured";
  const std::size_t before = layouts->shaped_count();
  window->refresh();
  settle();
  EXPECT_EQ(layouts->shaped_count(), before) << "a frame with nothing new shapes nothing";
  type("x");
  settle();
  EXPECT_LE(layouts->shaped_count(), before + 2) << "the edited line, not the other 299";
  EXPECT_EQ(ed().rows.size(), 300u * 3 + 1);
}

TEST_F(WrapView, LongLinesKeepToOneRow) {
  // Ten bytes past the bound are enough to keep the first line on one row, while the paragraph
  // after it wraps as usual: the bound is applied line by line.
  show_narrow("|" + std::string(long_line_bytes + 10, 'a') + "\n" + paragraph);
  EXPECT_EQ(row_parts(), "L0 L1 L1.1 L1.2") << "a line past the long-line bound is not measured whole";
}


TEST(LineWraps, AnUpstreamCaretWhereTheLineWrapsStandsOnTheRowBefore) {
  const RowBreaks breaks{20, 40};
  struct Case {
    std::uint64_t at;
    Affinity side;
    std::uint64_t part;
  };
  // The side matters just where a line wraps: byte 20 is on row 0 upstream and on row 1
  // downstream. Elsewhere it changes nothing; 21 stays on row 1, and 0 has no row before it to go
  // to.
  for (const Case& c : {Case{20, Affinity::Upstream, 0}, {20, Affinity::Downstream, 1}, {21, Affinity::Upstream, 1},
                        {40, Affinity::Upstream, 1}, {0, Affinity::Upstream, 0}, {50, Affinity::Upstream, 2}}) {
    EXPECT_EQ(caret_row_part(breaks, c.at, c.side), c.part) << "byte " << c.at << (c.side == Affinity::Upstream ? " upstream" : "");
  }
  // Painted: an upstream caret at the first break ends row 0 and is not drawn on row 1.
  LinePaint plan;
  plan.text_x = 10;
  plan.display = DisplayLine{std::make_shared<const std::string>("aaaaabbbbbccc"), {}, {}};
  plan.shaped = ShapedDisplayLine{plan.display.text, wrap_mono(*plan.display.text), 10};
  // Upstream carets come in a list of their own, because at the same x a caret of either side may
  // be meant. The cut puts them among the cursors of the row they end.
  plan.upstream_cursors = {{10 + 50, 0, 2, 20, {}}};
  const LinePaint first = cut_paint_to_row(plan, 0, 0, 5, false, 300);
  ASSERT_EQ(first.cursors.size(), 1u);
  EXPECT_FLOAT_EQ(first.cursors[0].x, 60) << "at the row's end";
  EXPECT_TRUE(cut_paint_to_row(plan, 1, 5, 10, false, 300).cursors.empty());
}

// A row of a wrapped line shows its stretch of the line's minimap spans from the row's start.
TEST(LineWraps, AMinimapRowCutsTheSpansOfItsLine) {
  const theme::Hsla red{0, 1, 0.5f, 1}, blue{240, 1, 0.5f, 1};
  // A span is a start column, a length and a colour. The blue one covers 4..34, so a cut at 20
  // leaves 16 columns on the first row and 14 at the start of the second. The last red one starts
  // at 36 and so moves to 16.
  const std::vector<MinimapSpan> line{{0, 3, red}, {4, 30, blue}, {36, 4, red}};
  EXPECT_EQ(minimap_row_spans(line, 0, 20), (std::vector<MinimapSpan>{{0, 3, red}, {4, 16, blue}}));
  EXPECT_EQ(minimap_row_spans(line, 20, 40), (std::vector<MinimapSpan>{{0, 14, blue}, {16, 4, red}}));
  // The largest number serves as an open end for the line's last row.
  EXPECT_EQ(minimap_row_spans(line, 40, ~std::uint64_t{0}), std::vector<MinimapSpan>{});
}

// Words longer than a row wrap inside themselves, where no space gives a caret a place before the
// next row: line 0 is 50 letters in rows of 20 (breaks at 20 and 40); line 1 wraps after its
// hyphen, "short-" (51..57) and rows of x's (breaks at 57 and 77, its end at 82); then "tail".
class WrapAffinity : public WrapView {
 protected:
  static std::string affinity_text() {
    return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX\nshort-" + std::string(25, 'x') + "\ntail";
  }
  void show_words(std::uint64_t caret) {
    show_narrow(affinity_text());
    // The offsets in the tests below hold for exactly these breaks, so the layout is checked
    // before the caret is placed.
    ASSERT_EQ(row_parts(), "L0 L0.1 L0.2 L1 L1.1 L1.2 L2");
    edit([&](CodeEditor& e, Cx& c) { e.set_cursors({Selection::caret(caret)}, c); });
    settle();
  }
  // The carets drawn, as the row each stands on and its x from the text column's start in advances.
  std::vector<std::pair<std::size_t, float>> drawn_carets() {
    const orv_gui::Hsla focus = theme::to_gui(theme::Theme::global(cx.app()).colors.palette.focus);
    std::vector<std::pair<std::size_t, float>> out;
    for (const auto& item : frame().scene.items()) {
      const auto* q = std::get_if<orv_gui::Quad>(&item.prim);
      // A caret is recognised by its looks: a rectangle in the focus colour, exactly one row high.
      // Its row is then the one whose top is within half a pixel of its own.
      if (!q || q->background != focus || q->bounds.size.height != ed().row_height) continue;
      for (std::size_t i = 0; i < ed().rows.size(); ++i) {
        const orv_gui::ElementRecord* r = find(fmt::format("code:{}", i));
        if (r && q->bounds.origin.y >= r->bounds.origin.y - 0.5f && q->bounds.origin.y < r->bounds.origin.y + 0.5f) {
          out.emplace_back(i, (q->bounds.origin.x - ed().text_left) / ed().char_advance);
        }
      }
    }
    return out;
  }
};

TEST_F(WrapAffinity, TheCaretStaysOnTheRowTheMoveLeftItOn) {
  struct Case {
    const char* what;
    std::uint64_t from;
    const char* keys;
    std::uint64_t anchor, head;
    Affinity side;
    std::uint64_t row;
  };
  const Affinity up = Affinity::Upstream, down = Affinity::Downstream;
  // From 67, 10 columns into the row 57..77, Up meets the six characters of "short-" and stops at
  // 57 upstream; Down uses the kept goal and returns to 67. From 15, three steps down give 35,
  // then 50 as the row has ten letters, then 57.
  const Case cases[] = {
      {"End inside a word that wraps: the row's end", 5, "end", 20, 20, up, 0},
      {"End again: the line's end", 5, "end end", 50, 50, down, 2},
      {"Home from a row's end: the start of that row", 25, "end home", 20, 20, down, 1},
      {"Home from the first row's end: the line's start", 5, "end home", 0, 0, down, 0},
      {"Shift+End selects to the row's end", 25, "shift-end", 25, 40, up, 1},
      {"Left from a row's end", 5, "end left", 19, 19, down, 0},
      {"Right from a row's end", 5, "end right", 21, 21, down, 1},
      {"End on a row that ends in a hyphen", 53, "end", 57, 57, up, 3},
      {"Up to a shorter row: its end", 67, "up", 57, 57, up, 3},
      {"and Down again: the goal is kept", 67, "up down", 67, 67, down, 4},
      {"Down past a short last row to a shorter one", 15, "down down down", 57, 57, up, 3},
      {"Down from a row's end: the next row's end", 5, "end down", 40, 40, up, 1},
      {"Up from a row's end: the row before's end", 25, "end up", 20, 20, up, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show_words(c.from);
    keys(c.keys);
    EXPECT_EQ(ed().primary().anchor, c.anchor);
    EXPECT_EQ(ed().primary().head, c.head);
    EXPECT_EQ(ed().primary().affinity, c.side);
    // Offset and side alone would not show a caret painted on the wrong row, so the row is checked
    // both as the editor reports it and as it is drawn.
    EXPECT_EQ(ed().cursor_row(), c.row);
    const auto carets = drawn_carets();
    ASSERT_EQ(carets.size(), 1u) << "one caret drawn";
    EXPECT_EQ(carets[0].first, c.row) << "on the caret's row";
  }
}

TEST_F(WrapAffinity, TheCaretAtARowsEndIsDrawnAndBoxedThere) {
  show_words(5);
  keys("end");
  EXPECT_EQ(drawn_carets(), (std::vector<std::pair<std::size_t, float>>{{0, 20.0f}})) << "after the row's last letter";
  // Offset 20 is where the caret stands, so its box follows the upstream side: 20 advances of 10
  // into row 0. Offset 21 lies within row 1 and has one possible place.
  auto box = ed().bounds_for_range({20, 20}, cx.app());
  ASSERT_TRUE(box.has_value());
  EXPECT_FLOAT_EQ(box->origin.x, ed().text_left + 200) << "the input method's box follows the caret";
  EXPECT_FLOAT_EQ(box->origin.y, ed().viewport_top);
  auto next = ed().bounds_for_range({21, 21}, cx.app());
  ASSERT_TRUE(next.has_value());
  EXPECT_FLOAT_EQ(next->origin.y, ed().viewport_top + ed().row_height) << "a box of another offset keeps to its row";

  // Typing there puts the letter after the row's last one; the caret follows it, downstream.
  type("Z");
  settle();
  // The first row still holds 20 letters, so the Z at byte 20 begins the second row, and the caret
  // behind it is at column 1 there.
  EXPECT_EQ(ed().text().substr(0, 22), "abcdefghijklmnopqrstZu");
  EXPECT_EQ(ed().primary().head, 21u);
  EXPECT_EQ(ed().primary().affinity, Affinity::Downstream);
  EXPECT_EQ(drawn_carets(), (std::vector<std::pair<std::size_t, float>>{{1, 1.0f}})) << "the full row sent the Z on";
}

TEST_F(WrapAffinity, APressPastARowsEndStandsAtItsEnd) {
  struct Case {
    std::size_t row;
    float column;
    std::uint64_t head;
    Affinity side;
  };
  // A press is taken to the nearest column of its own row, so 19.8 on row 1 gives its end at 40,
  // upstream, and 0.2 gives its start at 20, downstream. The end at 82 closes the line, with no
  // row to tell apart, and stays downstream.
  for (const Case& c : {Case{0, 20.6f, 20, Affinity::Upstream}, {1, 19.8f, 40, Affinity::Upstream}, {1, 0.2f, 20, Affinity::Downstream},
                        {3, 12, 57, Affinity::Upstream}, {5, 12, 82, Affinity::Downstream}}) {
    show_words(0);
    ASSERT_TRUE(input->click(at_row(c.row, c.column)));
    settle();
    EXPECT_EQ(ed().primary().head, c.head) << "row " << c.row << ", column " << c.column;
    EXPECT_EQ(ed().primary().affinity, c.side) << "row " << c.row << ", column " << c.column;
    EXPECT_EQ(ed().cursor_row(), c.row) << "row " << c.row << ", column " << c.column;
  }
  // A drag to past a row's end ends the selection there.
  show_words(0);
  ASSERT_TRUE(input->mouse_down(at_row(0, 2)));
  ASSERT_TRUE(input->mouse_move(at_row(1, 20.6f), {}, orv_gui::MouseButton::Left));
  ASSERT_TRUE(input->mouse_up(at_row(1, 20.6f)));
  settle();
  EXPECT_EQ(ed().primary().anchor, 2u);
  EXPECT_EQ(ed().primary().head, 40u);
  EXPECT_EQ(ed().cursor_row(), 1u);
}

TEST_F(WrapAffinity, AddedCursorsGoByRowsWithoutAGoal) {
  auto heads = [&] {
    std::vector<std::uint64_t> out;
    for (const Selection& s : ed().cursors()) out.push_back(s.head);
    // The primary comes last in the list wherever it stands in the text, so the heads are sorted
    // before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  };
  show_words(15);
  keys("ctrl-alt-down ctrl-alt-down ctrl-alt-down ctrl-alt-down");
  // Each new cursor takes the column the last one really has: 15 gives 35, the ten letters of the
  // next row give 50, "short-" gives 57 at column 6, and column 6 of the row from 57 is 63, not
  // 72.
  EXPECT_EQ(heads(), (std::vector<std::uint64_t>{15, 35, 50, 57, 63}))
      << "rows of the line, its short last row, the hyphen row's end, then the column those shortened";
  EXPECT_EQ(ed().primary().head, 63u) << "the last added is the primary";
  EXPECT_EQ(ed().cursor_row(), 4u);
  // Each cursor goes down from its own place.
  keys("down");
  // The lowest cursor would go to 77 + 6 = 83, but its row ends at 82.
  EXPECT_EQ(heads(), (std::vector<std::uint64_t>{35, 50, 57, 63, 82}));

  show_words(85);
  keys("ctrl-alt-up ctrl-alt-up ctrl-alt-up ctrl-alt-up");
  EXPECT_EQ(heads(), (std::vector<std::uint64_t>{42, 53, 59, 79, 85})) << "two columns into each row above";
}

TEST_F(WrapView, TheMinimapDrawsAWrappedLineAsItsRows) {
  const theme::Hsla ink{0, 1, 0.5f, 1};
  // The minimap's column of twelve advances beside a row area as wide as the others' windows.
  auto show_mapped = [&](std::string_view marked, std::function<void(CodeEditor&, Cx&)> setup) {
    show(marked, std::move(setup));
    window->simulate_resize({421, 200});
    settle();
  };
  show_mapped(fmt::format("|{}\ntail", paragraph), [&](CodeEditor& e, Cx&) {
    e.show_minimap = true;
    // One span over the whole text makes each minimap row as long as its row's bytes: 19, 21 and 8
    // for the paragraph, the spaces at the breaks included.
    e.highlighter = [ink](std::string_view text, orv_gui::App&) { return std::vector<HighlightSpan>{{0, text.size(), {}, {}, ink}}; };
  });
  ASSERT_EQ(row_parts(), "L0 L0.1 L0.2 L1");
  const std::vector<std::vector<MinimapSpan>> want{{{0, 19, ink}}, {{0, 21, ink}}, {{0, 8, ink}}, {{0, 4, ink}}};
  EXPECT_EQ(ed().minimap_rows, want) << "each row its own stretch from the row's start";

  // The minimap maps the same rows as the list: a press on the first row of line 20 centres it.
  std::string text;
  for (int i = 0; i < 40; ++i) text += fmt::format("{}\n", paragraph);
  show_mapped("|" + text, [](CodeEditor& e, Cx&) { e.show_minimap = true; });
  ASSERT_EQ(ed().rows.size(), 40u * 3 + 1);
  const orv_gui::Bounds map = ed().minimap_bounds;
  const float m = minimap_row_height(map.size.height, ed().rows.size(), ed().row_height);
  ASSERT_TRUE(input->click(orv_gui::Point{map.origin.x + 5, map.origin.y + 60.5f * m}));
  settle();
  const float middle = ed().viewport_top + ed().viewport_height / 2;
  const std::optional<std::size_t> row = ed().line_row_at_y(middle);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(*row, 60u);
  EXPECT_EQ(ed().rows[*row], DisplayRow::line(20)) << "line 20's first row";
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
