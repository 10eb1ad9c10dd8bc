// A match shown in the drawn document while its blocks are read again: the frame after the
// reading lands opens the match's cell and selects it there, unless the text changed meanwhile.
#include "../visual/visual_fixture.hpp"

namespace orv_tavu_component::documents::model::testing {
namespace {

class RevealInView : public VisualDocument {
 protected:
  // Long enough to be read on a background job, in short blocks so that a frame draws only a few,
  // with a table after them.
  static std::string long_text() {
    std::string text;
    while (text.size() <= kForegroundReadLimit) text += "x\n\n";
    return text + "| a | bc |\n| - | - |\n";
  }

  // Shows the "c" of the table as the window's find would, with no frame drawn after it.
  void reveal_c_while_reading() {
    make("start");
    doc.update(cx.app(), [&](MarkdownDocument& m, Cx& c) { m.replace_text(long_text(), c); });
    ASSERT_FALSE(d().reading_current(cx.app()));
    size_t at = long_text().find("c |");
    doc.update(cx.app(), [&](MarkdownDocument& m, Cx& c) { m.reveal_range(at, at + 1, c); });
    ASSERT_TRUE(d().waiting_match.has_value());
    ASSERT_EQ(d().open.kind, OpenBlock::Nothing);
  }
};

TEST_F(RevealInView, TheFrameAfterTheReadingShowsTheWaitingMatch) {
  reveal_c_while_reading();
  redraw();
  ASSERT_TRUE(d().reading_current(cx.app()));
  EXPECT_FALSE(d().waiting_match.has_value());
  ASSERT_EQ(d().open.kind, OpenBlock::Cell);
  EXPECT_EQ(d().open.cell, (document::CellIndex{0, 0, 1}));
  const forms::text::TextInput& in = d().open.input->read(cx.app());
  EXPECT_EQ(in.text(), "bc");
  EXPECT_EQ(in.selected_range(), (forms::text::ByteRange{1, 2}));
}

TEST_F(RevealInView, TypingBeforeTheReadingLandsDropsTheWaitingMatch) {
  reveal_c_while_reading();
  doc.update(cx.app(), [](MarkdownDocument& m, Cx& c) { m.insert_text("!", c); });
  redraw();
  ASSERT_TRUE(d().reading_current(cx.app()));
  EXPECT_FALSE(d().waiting_match.has_value());
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing
