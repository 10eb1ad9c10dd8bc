// A line of megabytes in the code editor: each frame shapes only the part of it that can be in
// sight, and the caret's place, presses and typing at its middle and its end still land on the
// right bytes; where the shown part of a long line ends.
#include "view_fixture.hpp"

#include <orv_tavu_component/editor/bracket_index.hpp>
#include <orv_tavu_component/editor/long_lines.hpp>

#include <algorithm>
#include <string>

namespace orv_tavu_component::editor::testing {
namespace {

// A few megabytes of code on one line, without the cursor marks of the fixture's notation.
std::string long_line(std::size_t bytes) {
  constexpr std::string_view kPiece = "call(first, {second: 2}) + value_of(third) * 4; ";
  std::string out;
  out.reserve(bytes + kPiece.size());
  while (out.size() < bytes) out += kPiece;
  return out;
}

// What a frame may hand the shaper for one row: the shown part and a cluster past it.
constexpr std::size_t kShapedBound = long_line_bytes + 256;

// The fixture's monospace shaping, keeping the longest text it was handed.
class RecordingText final : public orv_gui::TextSystem {
 public:
  orv::Result<void> register_fonts(std::span<const std::span<const std::byte>> fonts) override { return mono_.register_fonts(fonts); }
  bool has_family(std::string_view family) override { return mono_.has_family(family); }
  std::vector<std::string> registered_families() const override { return mono_.registered_families(); }
  orv::Result<orv_gui::ShapedLine> shape_line(std::string_view text, std::span<const orv_gui::TextRun> runs,
                                              const orv_gui::ShapeOptions& options) override {
    longest = std::max<std::size_t>(longest, text.size());
    return mono_.shape_line(text, runs, options);
  }
  std::size_t longest = 0;

 private:
  MonoText mono_;
};

class LongLineView : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    text_system = std::make_shared<RecordingText>();
    forms::text::install_field_text_system(cx.app(), text_system);
    line = long_line(3u << 20);
    show(line + "\nsecond line");
  }
  std::shared_ptr<RecordingText> text_system;
  std::string line;
};

TEST_F(LongLineView, AFrameShapesOnlyThePartInSight) {
  EXPECT_GT(text_system->longest, 0u) << "the rows were shaped";
  EXPECT_LE(text_system->longest, kShapedBound);
  EXPECT_NE(find("code:0"), nullptr) << "the long line has its row";
  const LinePaint paint = edit([&](CodeEditor& e, Cx& c) { return e.line_paint(0, true, 16, c); });
  EXPECT_EQ(*paint.display.text, line.substr(0, long_line_bytes));
}

TEST_F(LongLineView, CaretHitTestAndTypingLandAtTheMiddleAndTheEnd) {
  // A press in sight lands on the column under it, as on any line.
  ASSERT_TRUE(input->click(at_line(0, 7)));
  EXPECT_EQ(ed().cursors().back().head, 7u);
  const LinePaint near = edit([&](CodeEditor& e, Cx& c) { return e.line_paint(0, true, 16, c); });
  ASSERT_EQ(near.cursors.size(), 1u);
  EXPECT_FLOAT_EQ(near.cursors[0].x, 10 + 7 * 10) << "the inset, then seven advances";

  struct Case {
    const char* name;
    bool at_end;  // else the caret stands a little past the middle
  };
  for (const Case& c : {Case{"middle", false}, Case{"end", true}}) {
    SCOPED_TRACE(c.name);
    const std::uint64_t at = c.at_end ? line.size() : line.size() / 2 + 3;
    edit([&](CodeEditor& e, Cx& cx2) { e.set_cursors({Selection::caret(at)}, cx2); });
    settle();
    // The caret's box (what the input method is told) stands its column of advances in.
    const auto utf16 = static_cast<std::uint32_t>(at);
    const std::optional<orv_gui::Bounds> box = ed().bounds_for_range({utf16, utf16}, cx.app());
    ASSERT_TRUE(box.has_value());
    EXPECT_FLOAT_EQ(box->origin.x, ed().text_left + 10.0f * static_cast<float>(at));
    const LinePaint paint = edit([&](CodeEditor& e, Cx& cx2) { return e.line_paint(0, true, 16, cx2); });
    EXPECT_TRUE(paint.cursors.empty()) << "the caret is beyond the row's right edge";
    text_system->longest = 0;
    keys("x");
    EXPECT_LE(text_system->longest, kShapedBound);
    line.insert(at, "x");
    EXPECT_EQ(ed().cursors().back().head, at + 1);
    ASSERT_EQ(ed().text().size(), line.size() + std::string_view("\nsecond line").size());
    EXPECT_TRUE(ed().text() == line + "\nsecond line") << "the typed character stands at its caret";
  }
  // The key that ends the document takes the caret past the long line, and the next line's
  // text still shows and is hit-tested in full.
  keys("ctrl-end");
  EXPECT_EQ(ed().cursors().back().head, ed().text().size());
  ASSERT_TRUE(input->click(at_line(1, 3)));
  EXPECT_EQ(ed().cursors().back().head, line.size() + 1 + 3);
}

TEST_F(LongLineView, ASelectionIntoTheUnshownPartRunsToTheRowsEnd) {
  edit([&](CodeEditor& e, Cx& c) { e.set_cursors({Selection::range(5, line.size() - 5)}, c); });
  settle();
  const LinePaint paint = edit([&](CodeEditor& e, Cx& c) { return e.line_paint(0, true, 16, c); });
  ASSERT_EQ(paint.selections.size(), 1u);
  EXPECT_FLOAT_EQ(paint.selections[0].x, 10 + 5 * 10);
  // One column past the shown part: past the right edge of any window.
  EXPECT_FLOAT_EQ(paint.selections[0].width, 10.0f * static_cast<float>(long_line_bytes - 5 + 1));
}

TEST_F(LongLineView, BracketsAndOccurrencesAreLookedForInTheShownPartOnly) {
  const TextBuffer& buffer = ed().buffer();
  BracketIndex index;
  const std::vector<BracketMark> marks = index.marks(buffer, 0, buffer.line_count());
  ASSERT_FALSE(marks.empty());
  EXPECT_LT(marks.back().offset, long_line_bytes);
  EXPECT_EQ(marks, buffer.scan_brackets()) << "the index and the whole-text scan agree";
  const std::vector<ByteRange> found = buffer.find_occurrences("value_of", 0, buffer.line_count());
  ASSERT_FALSE(found.empty());
  EXPECT_LT(found.back().end, long_line_bytes);
}

TEST(ShownPart, LongLinesEndOnACharacterAndAClusterBoundary) {
  const std::string e_acute = "e\xCC\x81";  // e and a combining acute: one cluster of three bytes
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t shown;
  };
  auto repeated = [](std::string_view piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
  };
  const Case cases[] = {
      {"short line whole", std::string(100, 'a'), 100},
      {"at the limit whole", std::string(long_line_bytes, 'a'), long_line_bytes},
      {"one byte over", std::string(long_line_bytes + 1, 'a'), long_line_bytes},
      // 'a' then two-byte letters: the limit falls inside one of them.
      {"inside a character", "a" + repeated("\xC3\xA9", 2 * long_line_bytes), long_line_bytes + 1},
      // The limit falls between an e and its accent.
      {"inside a cluster", repeated(e_acute, 2 * long_line_bytes), long_line_bytes + 2},
      // An e with accents to no end: cut after a character, within the accents.
      {"a cluster without end", std::string(long_line_bytes - 6, 'a') + "e" + repeated("\xCC\x81", 4 * long_line_bytes),
       long_line_bytes + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown_part_length(c.text), c.shown);
  }
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
