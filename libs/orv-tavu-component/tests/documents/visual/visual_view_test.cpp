// The document's view around the editing: mode changes that keep the place, where the focus goes,
// the keys that leave a block, the trailing area, drops, pastes and undo.
#include "visual_fixture.hpp"

#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/primitives/focus.hpp>

namespace orv_tavu_component::documents::model::testing {
namespace {

// Paragraphs "Paragraph 0" to "Paragraph {n-1}", one every other line.
std::string paragraphs(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += fmt::format("Paragraph {}\n\n", i);
  return out;
}

TEST_F(VisualDocument, AKeptTopLineGoesToTheTopEvenWhenItAlreadyShows) {
  make(paragraphs(80));
  with_doc([](MarkdownDocument& m, Cx&) { m.block_list->scroll_to({2, 0}); });
  EXPECT_EQ(d().top_line(cx.app()), 4u);
  with_doc([](MarkdownDocument& m, Cx& c) { m.set_mode(ViewMode::Source, c); });
  EXPECT_EQ(d().source.read(cx.app()).top_line(), 4u) << "line 4 shows from the top as well";
  with_doc([](MarkdownDocument& m, Cx& c) { m.set_top_line(6, c); });
  EXPECT_EQ(d().source.read(cx.app()).top_line(), 6u);
}

TEST_F(VisualDocument, SwitchingModesKeepsTheTopLine) {
  make(paragraphs(80));
  with_doc([](MarkdownDocument& m, Cx&) { m.block_list->scroll_to({30, 0}); });
  EXPECT_EQ(d().top_line(cx.app()), 60u);
  with_doc([](MarkdownDocument& m, Cx& c) { m.set_mode(ViewMode::Source, c); });
  EXPECT_EQ(d().source.read(cx.app()).top_line(), 60u);
  EXPECT_TRUE(window->input().is_focused(d().source.read(cx.app()).focus_handle()));
  EXPECT_FALSE(d().place_sync.has_value()) << "the restore ends once the next frame has been drawn";

  with_doc([](MarkdownDocument& m, Cx& c) {
    // The source editor is scrolled on its own here, so the way back has to take its place from
    // the editor and not from the position the list had before.
    m.source.update(c, [](editor::CodeEditor& e, editor::CodeEditor::Cx&) { e.scroll_to_line(40); });
  });
  with_doc([](MarkdownDocument& m, Cx& c) { m.set_mode(ViewMode::Visual, c); });
  EXPECT_EQ(d().block_list->logical_scroll_top().item, 20u);
  EXPECT_EQ(d().top_line(cx.app()), 40u);
  EXPECT_TRUE(window->input().is_focused(d().focus_handle));

  // This is a copy taken before the change, compared as a whole, so the offset inside the item has
  // to survive as well as the item itself.
  const orv_gui::ListOffset before = d().block_list->logical_scroll_top();
  with_doc([](MarkdownDocument& m, Cx& c) { m.set_mode(ViewMode::Preview, c); });
  EXPECT_EQ(d().block_list->logical_scroll_top(), before) << "between block modes the list stays where it was";
  EXPECT_FALSE(d().place_sync.has_value());
}

TEST_F(VisualDocument, TheTopLineFollowsTheScrollInsideATallBlock) {
  std::string text = paragraphs(10);
  for (int i = 0; i < 10; ++i) text += fmt::format("line {} of a long paragraph\n", i);
  make(text + "\n" + paragraphs(30));
  const float top = d().block_list->item_top(10);
  // The block's height is the distance between its own top and the top of the item after it. The
  // check that follows makes sure it is really tall, so that a point inside it can stand for a
  // line other than its first.
  const float height = d().block_list->item_top(11) - top;
  ASSERT_GT(height, 100.0f);
  // Half way down a block of ten lines is five lines in, so the top line is 20 + 5 = 25.
  with_doc([&](MarkdownDocument& m, Cx&) { m.block_list->scroll_to({10, height / 2}); });
  EXPECT_EQ(d().top_line(cx.app()), 25u);
}

TEST_F(VisualDocument, FocusGoesWhereTheOpenBlockLeavesIt) {
  make("first\n\n| a | b |\n| - | - |\n| 1 | 2 |\n");
  press(inside("block:0"));
  ASSERT_TRUE(d().open.input.has_value());
  EXPECT_TRUE(window->input().is_focused(d().open.input->read(cx.app()).focus_handle())) << "the input takes the focus";

  // This press comes while the first block is still open, so one block has to close and the cell's
  // input has to take the focus in the same step.
  press(inside("cell-0-1-0"));
  ASSERT_EQ(d().open.kind, OpenBlock::Cell);
  EXPECT_TRUE(window->input().is_focused(d().open.input->read(cx.app()).focus_handle()));
  keys("enter");
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing) << "Enter in a cell writes it back";
  EXPECT_TRUE(window->input().is_focused(d().focus_handle));

  keys("escape");
  // Opening and closing both a block and a cell without typing must leave no write in the log,
  // since an unchanged block has nothing to give back to the source.
  EXPECT_FALSE(logged("written back")) << "nothing was typed, nothing is written";
  EXPECT_TRUE(window->input().is_focused(d().focus_handle));

  // A press beside the blocks takes the focus from the input, which writes the block back.
  press(inside("block:0", frame().find("block:0")->bounds.size.width - 6));
  type("!");
  // Moving the focus directly stands in for that press: the input loses the focus and has to write
  // its text back, although no key such as Escape asked for it.
  window->input().focus(d().focus_handle);
  redraw();
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(source_text(), "first!\n\n| a | b |\n| - | - |\n| 1 | 2 |\n");
}

// The position after the keys is checked through the start of the open range in the source, which
// tells blocks and cells apart without looking at the frame. When no caret is given, the one set
// by the press is used.
struct LeaveCase {
  std::string name;
  std::string text;
  std::string pressed;          // the element pressed first
  std::optional<size_t> caret;  // put into the open input before the keys
  std::string keys;
  size_t open_start;  // where the open range starts in the source afterwards
  bool cell;
};

TEST_F(VisualDocument, UpAndDownLeaveTheBlockAtItsFirstAndLastLine) {
  // The table starts at offset 7 and each of its rows takes 10 bytes, so the body row starts at 27
  // and its second cell, the "2", at 33. That row ends at 36, a blank line follows, and "below"
  // starts at 38.
  const std::string table = "above\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\nbelow\n";
  const std::vector<LeaveCase> cases = {
      {"down from the last line opens the next block", "one\n\ntwo\n", "block:0", std::nullopt, "down", 5, false},
      {"up from the first line opens the block above", "one\n\ntwo\n", "block:1", std::nullopt, "up", 0, false},
      {"up in the first block stays", "one\n\ntwo\n", "block:0", std::nullopt, "up", 0, false},
      {"down in the last block stays", "one\n\ntwo\n", "block:1", std::nullopt, "down", 5, false},
      {"up from a second line moves inside the block", "a\nb\n\nc\n", "block:0", 3, "up", 0, false},
      {"down from a first line moves inside the block", "a\nb\n\nc\n", "block:0", 0, "down", 0, false},
      {"down in a cell opens the cell below", table, "cell-0-0-1", std::nullopt, "down", 33, true},
      {"down in the last row leaves the table", table, "cell-0-1-1", std::nullopt, "down", 38, false},
      {"up in the head row leaves the table", table, "cell-0-0-0", std::nullopt, "up", 0, false},
  };
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.text);
    press(inside(c.pressed, 4));
    ASSERT_NE(d().open.kind, OpenBlock::Nothing);
    // In "a\nb" caret 3 is the end of the second line and caret 0 the start of the first, so up
    // and down each have a line to go to within the block. The expected start stays 0 there;
    // leaving downwards would have opened "c" at 5.
    if (c.caret) {
      d().open.input->update(cx.app(), [&](forms::text::TextInput& in, orv_gui::Context<forms::text::TextInput>& ic) {
        in.select_range({*c.caret, *c.caret}, ic);
      });
      redraw();
    }
    keys(c.keys);
    // The keys may move to another block or cell but must not leave everything closed, or the
    // start compared next would belong to no open range.
    ASSERT_NE(d().open.kind, OpenBlock::Nothing);
    EXPECT_EQ(d().open.start, c.open_start);
    EXPECT_EQ(d().open.kind == OpenBlock::Cell, c.cell);
  }
}

TEST_F(VisualDocument, TheTrailingAreaOpensANewBlockAfterTheLast) {
  // The text has no line break at its end, so the write-back has to add the blank line that parts
  // the new block from "text". In the empty document below there is nothing to part it from, and
  // the typed words become the whole source.
  make("text");
  press(inside("more"));
  ASSERT_TRUE(d().open.appended);
  type("new");
  keys("escape");
  EXPECT_EQ(source_text(), "text\n\nnew");

  make("");
  EXPECT_EQ(frame().find("block:0"), nullptr) << "an empty document shows only the trailing area";
  press(inside("more"));
  ASSERT_TRUE(d().open.appended);
  type("first words");
  keys("escape");
  EXPECT_EQ(source_text(), "first words");
}

TEST_F(VisualDocument, EscapeWithNothingOpenLetsTheKeyGoOn) {
  make("one\n");
  // Nothing has been pressed in this test, so the focus is given to the document by hand for the
  // key to reach it.
  window->input().focus(d().focus_handle);
  redraw();
  keys("escape");
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(source_text(), "one\n");
}

TEST_F(VisualDocument, DroppedFilesGoOutAsOneEventInDropOrder) {
  make("one\n");
  ASSERT_TRUE(input->drop_files(inside("block:0"), {"/tmp/a.png", "/tmp/b.png", "/tmp/c.txt"}));
  redraw();
  // Three paths must come as a single event, so that whoever listens can handle the drop as one
  // and keep its order.
  ASSERT_EQ(external.size(), 1u);
  const auto* dropped = std::get_if<external::DroppedFiles>(&external[0]);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->paths, (std::vector<std::string>{"/tmp/a.png", "/tmp/b.png", "/tmp/c.txt"}));
  EXPECT_TRUE(logged("markdown document: 3 files dropped"));
}

// A drop names its place: in the block list the gap nearest the point, before the block under it
// over its upper half and after it over the lower; in the source the end of the line under it.
// The pictures then go there as a block of their own.
TEST_F(VisualDocument, DroppedPicturesGoBetweenTheBlocksWhereTheyLand) {
  const std::string text = "one\n\ntwo\n\nthree\n";
  enum class Spot { Upper, Lower, Line };
  // The places are checked by inserting "P" where the event says and comparing the whole source,
  // so a wrong gap shows up as a "P" between the wrong neighbours.
  struct Case {
    const char* what;
    std::string text;
    ViewMode mode;
    const char* at;  // an element id, or the start of a painted line for Spot::Line
    Spot spot;
    std::string want;
    float room_above = 0;  // px of the window above the document
    size_t scrolled_to = 0;  // the block at the list's top
  };
  std::string scrolled = paragraphs(40);
  // The numbers stop at 39, so "Paragraph 21" is found just once. Dropping on the upper half of
  // block 21 has to put the new block right in front of it.
  scrolled.insert(scrolled.find("Paragraph 21"), "P\n\n");
  // Front matter is the exception to the rule of halves: a drop on its upper half still goes after
  // it, because front matter counts as such only at the very top of the text. The cases with room
  // above or a scrolled list make sure that the drop point is measured from where the document and
  // its blocks are really drawn.
  const Case cases[] = {
      {"upper half of the second block", text, ViewMode::Visual, "block:1", Spot::Upper, "one\n\nP\n\ntwo\n\nthree\n"},
      {"lower half of the second block", text, ViewMode::Visual, "block:1", Spot::Lower, "one\n\ntwo\n\nP\n\nthree\n"},
      {"upper half of the first block", text, ViewMode::Visual, "block:0", Spot::Upper, "P\n\none\n\ntwo\n\nthree\n"},
      {"lower half of the last block", text, ViewMode::Visual, "block:2", Spot::Lower, "one\n\ntwo\n\nthree\n\nP\n"},
      {"the area after the last block", text, ViewMode::Visual, "more", Spot::Upper, "one\n\ntwo\n\nthree\n\nP\n"},
      {"over front matter", "---\nt: 1\n---\n\none\n", ViewMode::Visual, "block:0", Spot::Upper,
       "---\nt: 1\n---\n\nP\n\none\n"},
      {"the list pane of the split view", text, ViewMode::Split, "block:1", Spot::Lower, "one\n\ntwo\n\nP\n\nthree\n"},
      {"a line of the source", text, ViewMode::Source, "two", Spot::Line, "one\n\ntwo\n\nP\n\nthree\n"},
      {"the first line of the source", text, ViewMode::Source, "one", Spot::Line, "one\n\nP\n\ntwo\n\nthree\n"},
      {"a document lower in its window", text, ViewMode::Visual, "block:1", Spot::Upper, "one\n\nP\n\ntwo\n\nthree\n", 150},
      {"a scrolled list", paragraphs(40), ViewMode::Visual, "block:21", Spot::Upper, scrolled, 0, 20},
      {"a source lower in its window", text, ViewMode::Source, "two", Spot::Line, "one\n\ntwo\n\nP\n\nthree\n", 150},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    make(k.text, k.mode);
    // The wrapper goes in after the document is made, because making it sets the window's content
    // to the bare document. The room is captured by value, as the content is called again for
    // later frames.
    if (k.room_above > 0) {
      content = [this, room = k.room_above] {
        return orv_gui::AnyElement(orv_gui::div()
                                       .with_style([](orv_gui::StyleRefinement& s) {
                                         s.flex_direction = orv_gui::FlexDirection::Column;
                                         s.width = orv_gui::full();
                                         s.height = orv_gui::full();
                                       })
                                       .child(orv_gui::div().with_style(
                                           [&](orv_gui::StyleRefinement& s) { s.min_height = orv_gui::px(room); }))
                                       .child(orv_gui::view_element(orv_gui::AnyView(doc))));
      };
      redraw();
    }
    // Block 20 goes to the top of the list, which brings block 21 into view to be dropped on.
    if (k.scrolled_to > 0) with_doc([&](MarkdownDocument& m, Cx&) { m.block_list->scroll_to({k.scrolled_to, 0}); });
    // Making a new document replaces the subscription but keeps the events collected so far, so
    // they are cleared for the count below to mean this drop alone.
    external.clear();
    orv_gui::Point at;
    if (k.spot == Spot::Line) {
      at = line_start(k.at);
    } else {
      const orv_gui::ElementRecord* r = frame().find(k.at);
      ASSERT_NE(r, nullptr) << k.at;
      // Three pixels from the upper or lower edge is well inside the chosen half of the frame,
      // without touching the neighbouring block.
      at = {r->bounds.origin.x + 4, k.spot == Spot::Upper ? r->bounds.top() + 3 : r->bounds.bottom() - 3};
    }
    ASSERT_TRUE(input->drop_files(at, {"/tmp/a.png"}));
    redraw();
    ASSERT_EQ(external.size(), 1u);
    const auto* dropped = std::get_if<external::DroppedFiles>(&external[0]);
    ASSERT_NE(dropped, nullptr);
    ASSERT_TRUE(dropped->at.has_value());
    // The place named by the event is handed on unchanged, so the drop and the insertion have to
    // agree on what an offset means.
    with_doc([&](MarkdownDocument& m, Cx& c) { EXPECT_TRUE(m.insert_block(*dropped->at, "P", c)); });
    EXPECT_EQ(source_text(), k.want);
  }
}

// The preview takes no pictures: its drop names no place.
TEST_F(VisualDocument, ADropOnThePreviewNamesNoPlace) {
  make("one\n", ViewMode::Preview);
  ASSERT_TRUE(input->drop_files(inside("block:0"), {"/tmp/a.png"}));
  redraw();
  ASSERT_EQ(external.size(), 1u);
  const auto* dropped = std::get_if<external::DroppedFiles>(&external[0]);
  ASSERT_NE(dropped, nullptr);
  EXPECT_FALSE(dropped->at.has_value());
}

// The block's place holds whatever the text around it: mid-line places move to the line's end,
// and blank lines part the new block from both neighbours without doubling those there.
TEST_F(VisualDocument, AnInsertedBlockStandsApart) {
  // Offset 1 in "one\ntwo\n" is inside the first line, so the place moves to its end at 3; the
  // single line break there becomes a blank line on either side of "P", which splits the paragraph
  // in two. An offset past the end, here the largest there is, counts as the end of the text. A
  // last line without a break gains one.
  struct Case {
    const char* text;
    uint64_t at;
    const char* want;
  };
  const Case cases[] = {
      {"one\n", 3, "one\n\nP\n"},
      {"one\n", 4, "one\n\nP\n"},
      {"one", 3, "one\n\nP\n"},
      {"one\ntwo\n", 1, "one\n\nP\n\ntwo\n"},
      {"one\n\ntwo\n", 3, "one\n\nP\n\ntwo\n"},
      {"one\n\ntwo\n", 5, "one\n\nP\n\ntwo\n"},
      {"one\n\ntwo", UINT64_MAX, "one\n\ntwo\n\nP\n"},
      {"", 0, "P\n"},
  };
  for (const Case& k : cases) {
    make(k.text);
    with_doc([&](MarkdownDocument& m, Cx& c) { EXPECT_TRUE(m.insert_block(k.at, "P", c)); });
    EXPECT_EQ(source_text(), k.want) << k.text << " at " << k.at;
  }
}

TEST_F(VisualDocument, PasteTakesAPictureFirstAndElseTheText) {
  make("one\n");
  // The text pasted later comes out as "pasted one", so this press has to leave the caret in front
  // of "one".
  press(inside("block:0", 14));
  // This item carries a picture and no text. The document only reports it, and the one who listens
  // decides what goes into the source.
  clipboard->write(orv_gui::ClipboardItem{std::nullopt, std::nullopt, orv_gui::ClipboardPicture{"png", {1, 2, 3}, "id-1"}});
  keys("ctrl-v");
  ASSERT_EQ(external.size(), 1u);
  const auto* picture = std::get_if<external::PastedPicture>(&external[0]);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->format, "png");
  EXPECT_EQ(picture->id, "id-1");
  EXPECT_EQ(open_text(), "one") << "the picture is not put into the text here";

  // With no picture in the clipboard, the same keys put the text into the open input and send no
  // event.
  clipboard->write(orv_gui::ClipboardItem{std::string("pasted "), std::nullopt, std::nullopt});
  keys("ctrl-v");
  EXPECT_EQ(open_text(), "pasted one");
  keys("escape");

  // With nothing open the text goes in at the source caret.
  keys("ctrl-v");
  // The first paste reached the source when Escape wrote the block back; the second goes straight
  // into the source, as no input is open to take it.
  EXPECT_EQ(source_text(), "pasted pasted one\n");

  clipboard->write(orv_gui::ClipboardItem{});
  keys("ctrl-v");
  EXPECT_TRUE(logged("markdown document: nothing to paste"));
}

TEST_F(VisualDocument, UndoWritesTheOpenBlockBackFirst) {
  make("one\n\ntwo\n");
  press(inside("block:1", 14));
  type("new ");
  // One key does two things in order: the open block is written back as an edit of the source, and
  // that edit is then undone. This is why redo can bring "new two" back although the input that
  // held it is gone.
  keys("ctrl-z");
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(source_text(), "one\n\ntwo\n");
  EXPECT_TRUE(window->input().is_focused(d().focus_handle));
  keys("ctrl-shift-z");
  EXPECT_EQ(source_text(), "one\n\nnew two\n") << "what was typed went through the source's history";
}

TEST_F(VisualDocument, TypewriterPadsTheListByHalfItsHeightAndCentresTheCaretsBlock) {
  make(paragraphs(3));
  with_doc([](MarkdownDocument& m, Cx& c) {
    DocumentLook look;
    look.typewriter = true;
    m.set_look(look, c);
  });
  const orv_gui::Bounds view = d().block_list->viewport_bounds();
  // Without this padding the first and last blocks could not reach the middle, since a list cannot
  // scroll past its own ends.
  EXPECT_FLOAT_EQ(d().typewriter_pad, view.size.height / 2);
  const orv_gui::ElementRecord* first = frame().find("block:0");
  ASSERT_NE(first, nullptr);
  const orv_gui::ElementRecord* list = frame().find("visual");
  ASSERT_NE(list, nullptr);
  // Nothing has been pressed, so the caret's block is the first one. The middles of block and list
  // are compared, with two pixels allowed for rounding.
  EXPECT_NEAR(first->bounds.origin.y + first->bounds.size.height / 2, list->bounds.origin.y + list->bounds.size.height / 2, 2.0f);
}

TEST_F(VisualDocument, FocusModeDimsEveryBlockButTheCaretsOne) {
  make("one\n\ntwo\n\nthree\n");
  with_doc([](MarkdownDocument& m, Cx& c) {
    DocumentLook look;
    look.focus = true;
    m.set_look(look, c);
  });
  press(inside("block:1", 4));
  // Escape closes the block but the caret stays in it, so block 1 keeps its full opacity even with
  // nothing open.
  keys("escape");
  EXPECT_FLOAT_EQ(frame().find("block:0")->opacity, 0.35f);
  EXPECT_FLOAT_EQ(frame().find("block:1")->opacity, 1.0f);
  EXPECT_FLOAT_EQ(frame().find("block:2")->opacity, 0.35f);
}

// A word wider than the column wraps inside its block, in a paragraph and in a list's item, rather
// than run past the frame's edge.
TEST_F(VisualDocument, AWordWiderThanTheColumnWrapsInsideItsBlock) {
  // With 200 letters and no space the word offers no place to break, so it has to be cut between
  // letters to fit the 640 px window.
  const std::string word(200, 'w');
  for (ViewMode mode : {ViewMode::Visual, ViewMode::Preview}) {
    for (const std::string& text : {"Before " + word + " after\n", "- first\n- " + word + "\n"}) {
      SCOPED_TRACE(fmt::format("{} {}", view_mode_name(mode), text.substr(0, 8)));
      make(text, mode);
      const orv_gui::ElementRecord* block = frame().find("block:0");
      ASSERT_NE(block, nullptr);
      size_t lines = 0;
      for (const auto* l : painted<orv_gui::TextLinePrim>()) {
        // Only lines holding a piece of the long word are measured; the words around it contain no
        // "www".
        if (l->text().find("www") == std::string::npos) continue;
        ++lines;
        EXPECT_LE(l->bounds().right(), block->bounds.right() + 0.5f) << l->text();
      }
      // More than one line proves that the word was cut, and also that the loop found something to
      // measure, since the check on the edges passes by itself when no line matches.
      EXPECT_GT(lines, 1u) << "the word is cut over several lines";
    }
  }
}

TEST_F(VisualDocument, PreviewAndSplitTakeNoPresses) {
  for (ViewMode mode : {ViewMode::Preview, ViewMode::Split}) {
    SCOPED_TRACE(view_mode_name(mode));
    make("one\n\ntwo\n", mode);
    // The trailing area exists to open a new block, so it is not drawn in modes where a press
    // opens nothing.
    EXPECT_EQ(frame().find("more"), nullptr);
    press(inside("block:1", 4));
    EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing

namespace orv_tavu_component::documents::model::testing {
namespace {

TEST_F(VisualDocument, AnOverlayBorrowsTheOpenBlocksFocusAndGivesItBack) {
  make("one\n\ntwo\n");
  press(inside("block:1", 14));
  // The typed letter marks the input's text, so the source at the end shows whether the block was
  // written back.
  type("x");
  // An overlay of this window entered with its own handle, as a menu opened from the block does.
  orv_gui::FocusHandle menu;
  auto takeover = cx.app().new_entity<primitives::Takeover>([&](orv_gui::Context<primitives::Takeover>&) {
    primitives::Takeover t;
    t.handle = menu;
    t.entered = true;
    return t;
  });
  cx.app().update_default_global<primitives::TakeoverList>([&](primitives::TakeoverList& l, orv_gui::App&) {
    // The record ties the menu's focus handle to this window. The document can then tell a focus
    // borrowed by an overlay from one that has moved away for good.
    l.records.push_back(primitives::TakenFocus{takeover.downgrade(), std::nullopt, window->id(), menu, std::nullopt});
  });
  window->input().focus(menu);
  redraw();
  EXPECT_EQ(d().open.kind, OpenBlock::Block) << "the block stays open while the overlay holds the focus";
  EXPECT_TRUE(logged("markdown document: an overlay borrows the open block's focus"));

  window->input().focus(d().open.input->read(cx.app()).focus_handle());
  redraw();
  EXPECT_EQ(d().open.kind, OpenBlock::Block) << "closing the menu back into the input keeps it open";

  window->input().focus(menu);
  redraw();
  // The overlay is marked closed before the focus moves. While it counted as entered, the move
  // could still pass for borrowing and the block would stay open.
  takeover.update(cx.app(), [](primitives::Takeover& t, orv_gui::Context<primitives::Takeover>&) { t.closed = true; });
  window->input().focus(d().focus_handle);
  redraw();
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing) << "focus going elsewhere with no overlay left writes the block back";
  EXPECT_EQ(source_text(), "one\n\nxtwo\n");
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing

namespace orv_tavu_component::documents::model::testing {
namespace {

TEST_F(VisualDocument, APressWhileTheTextIsReadAgainOpensOnceTheReadingLands) {
  // Past the size read at once, so that the write-back before the opening is read in the background.
  make("first\n\nsecond\n\n" + paragraphs(11000));
  press(line_start("first"));
  type("1");
  // This press first has to write "1first" back, which makes the known blocks out of date. The
  // press is therefore kept until the new reading is there, and the redraws in the helper give it
  // the frames it needs.
  press(line_start("second"));
  EXPECT_TRUE(logged("markdown document: a block opens once its text is read"));
  ASSERT_EQ(d().open.kind, OpenBlock::Block) << "the frames after the reading carried the press out";
  // In the first text "second" starts at 7, after "first" and two line breaks; the typed "1" moves
  // it to 8.
  EXPECT_EQ(d().open.start, 8u) << "the second block's start moved by what the first one gained";
  type("2");
  keys("escape");
  EXPECT_EQ(source_text().substr(0, 16), "1first\n\n2second\n");
}

TEST_F(VisualDocument, AWaitingPressLapsesWhenTheTextChangesMeanwhile) {
  make("first\n\nsecond\n\n" + paragraphs(11000));
  press(line_start("first"));
  type("1");
  // The press and a foreign edit in the same update, before any frame could carry the press out.
  with_doc([](MarkdownDocument& m, Cx& c) {
    // The typed "1" is written back by this call, so the text has to be read again and the wish to
    // open block 1 must wait.
    m.open_block(true, 1, target::First{}, c);
    ASSERT_TRUE(m.waiting_press.has_value());
    // The edit replaces an empty range at 0, so it inserts "#" and shifts what follows. The
    // waiting press was meant for the text before that edit, so it has to be dropped and not
    // opened at a place that may no longer fit.
    m.source.update(c, [](editor::CodeEditor& e, editor::CodeEditor::Cx& ec) { e.apply_edit(editor::TextEdit{0, 0, "#"}, ec); });
  });
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_TRUE(logged("markdown document: a waiting block lapsed with its text"));
}

TEST_F(VisualDocument, AClosedInputsFocusPassesToTheDocument) {
  make("one\n\ntwo\n");
  press(line_start("two"));
  ASSERT_TRUE(window->input().is_focused(d().open.input->read(cx.app()).focus_handle()));
  // Replacing the whole text drops the open input without a key or press. Its focus has to move to
  // the document, or the keys would go to an input that is no longer drawn.
  with_doc([](MarkdownDocument& m, Cx& c) { m.replace_text("new text\n", c); });
  EXPECT_TRUE(logged("markdown document: a dropped block's focus passes to the document"));
  EXPECT_TRUE(window->input().is_focused(d().focus_handle));
}

TEST_F(VisualDocument, ARightPressOnATableReportsTheTable) {
  make("text\n\n| a | b |\n| - | - |\n| 1 | 2 |\n");
  std::vector<document::PointContext> pressed;
  orv_gui::Subscription s = cx.app().subscribe<DocumentEvent>(doc, [&](orv_gui::Entity<MarkdownDocument>, const DocumentEvent& e, orv_gui::App&) {
    if (const auto* p = std::get_if<event::SecondaryPress>(&e)) pressed.push_back(p->context);
  });
  // The cell is not open when the right button goes down: the press reports the table around the
  // point, and it must not open the cell as a left press would.
  press(inside("cell-0-1-1", 4), orv_gui::MouseButton::Right);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_TRUE(pressed[0].in_table);
  // The context holds the kind as a plain byte, so the enumerator is cast for the comparison.
  EXPECT_EQ(pressed[0].block_kind, static_cast<uint8_t>(document::BlockKind::Table));
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
}

// The number after "render:" is the index of the outermost block, so a picture inside a quote or a
// list item is still found under that quote or list. The link is set only where the picture itself
// stands inside a link.
struct PicturePressCase {
  std::string name;
  std::string text;
  std::string image;  // the own id of the pressed picture's element, a child of its block's drawing
  std::optional<std::string> address;
  std::optional<std::string> link;
};

TEST_F(VisualDocument, ARightPressOnAPictureReportsItsAddressAndTheDocumentTakesTheKeys) {
  const std::vector<PicturePressCase> cases = {
      {"a picture alone", "text\n\n![a cat](pictures/cat.png)\n", "render:1/image-0", "pictures/cat.png", std::nullopt},
      {"a picture in a quote", "text\n\n> ![a dog](dog.png)\n", "render:1/image-0", "dog.png", std::nullopt},
      {"a picture in a list item", "- one\n- ![pic](https://example.org/p.png)\n", "render:0/image-0",
       "https://example.org/p.png", std::nullopt},
      {"a linked picture", "[![pic](p.png)](https://example.org)\n", "render:0/image-0", "p.png", "https://example.org"},
  };
  for (const PicturePressCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.text);
    std::vector<document::PointContext> pressed;
    orv_gui::Subscription s = cx.app().subscribe<DocumentEvent>(doc, [&](orv_gui::Entity<MarkdownDocument>, const DocumentEvent& e, orv_gui::App&) {
      if (const auto* p = std::get_if<event::SecondaryPress>(&e)) pressed.push_back(p->context);
    });
    // The focus is taken away first, so that the check at the end can hold only if the press
    // itself gave it to the document.
    window->input().blur();
    redraw();
    press(inside(c.image, 4), orv_gui::MouseButton::Right);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].image, c.address);
    EXPECT_EQ(pressed[0].link, c.link);
    EXPECT_TRUE(window->input().is_focused(d().focus_handle)) << "the press hands the keys to the document";
  }
  // A press on the text beside a picture names none.
  make("words\n\n![a cat](cat.png)\n");
  std::vector<document::PointContext> pressed;
  orv_gui::Subscription s = cx.app().subscribe<DocumentEvent>(doc, [&](orv_gui::Entity<MarkdownDocument>, const DocumentEvent& e, orv_gui::App&) {
    if (const auto* p = std::get_if<event::SecondaryPress>(&e)) pressed.push_back(p->context);
  });
  press(line_start("words"), orv_gui::MouseButton::Right);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].image, std::nullopt);
}

TEST_F(VisualDocument, PageKeysScrollAndTheDocumentsEndsOpenItsLastAndFirstBlock) {
  make(paragraphs(80));
  window->input().focus(d().focus_handle);
  redraw();
  EXPECT_EQ(frame().find("blocks-scroll/scrollbar-y/thumb"), nullptr) << "the bar waits for a movement";
  keys("pagedown");
  const orv_gui::ListOffset paged = d().block_list->logical_scroll_top();
  // The bounds are loose on purpose: how many paragraphs fit on a page depends on the font, while
  // a page of 480 px surely holds more than three and fewer than twenty.
  EXPECT_GT(paged.item, 3u) << "a page down goes most of a page on";
  EXPECT_LT(paged.item, 20u) << "and no further";
  const orv_gui::ElementRecord* thumb = frame().find("blocks-scroll/scrollbar-y/thumb");
  ASSERT_NE(thumb, nullptr) << "the movement shows where the page stands";
  EXPECT_GT(thumb->bounds.top(), 0.0f);
  EXPECT_LT(thumb->bounds.size.height, 480.0f / 4) << "eighty paragraphs are many pages";
  // Dragged to the track's end, the thumb takes the list to its end.
  const orv_gui::Point grab{thumb->bounds.origin.x + 3, thumb->bounds.origin.y + 4};
  ASSERT_TRUE(input->drag(grab, orv_gui::Point{grab.x, 479}, 8));
  redraw();
  EXPECT_GT(d().block_list->logical_scroll_top().item, 60u);
  with_doc([](MarkdownDocument& m, Cx&) { m.block_list->scroll_to({0, 0}); });
  keys("pagedown");
  // Paging from the top must end at the same block as the first time, so the drag in between has
  // left nothing behind in the list.
  ASSERT_EQ(d().block_list->logical_scroll_top().item, paged.item);
  keys("pagedown");
  EXPECT_GT(d().block_list->logical_scroll_top().item, paged.item);
  keys("pageup");
  keys("pageup");
  // Two pages down and two up have to cancel out, and the offset inside the item is checked too,
  // since a small remainder would hide the top of the first block.
  EXPECT_EQ(d().block_list->logical_scroll_top().item, 0u) << "two pages up come back to the top";
  EXPECT_NEAR(d().block_list->logical_scroll_top().offset_in_item, 0.0f, 0.5f);
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing) << "paging opens nothing";

  // From here the keys open blocks: the end key has to scroll to block 79, the last of the eighty,
  // and open it with the caret at its end, so that the "!" typed below follows the text.
  keys("secondary-end");
  ASSERT_EQ(d().open.kind, OpenBlock::Block);
  EXPECT_EQ(open_text(), "Paragraph 79");
  const orv_gui::ElementRecord* open = frame().find("open-block");
  ASSERT_NE(open, nullptr) << "the last block shows";
  EXPECT_LE(open->bounds.bottom(), 480.5f);
  type("!");
  // Leaving for the first block has to write "Paragraph 79!" back on the way. The caret lands at
  // the start there, which is why the X comes before the text.
  keys("secondary-home");
  EXPECT_EQ(open_text(), "Paragraph 0");
  EXPECT_EQ(d().block_list->logical_scroll_top().item, 0u);
  type("X");
  keys("escape");
  EXPECT_TRUE(source_text().starts_with("XParagraph 0\n\nParagraph 1\n"));
  EXPECT_TRUE(source_text().ends_with("Paragraph 78\n\nParagraph 79!\n\n"));

  // An empty document gets a new block at either end, ready for typing.
  make("");
  window->input().focus(d().focus_handle);
  redraw();
  // A new empty document may already have a block open; closing it makes sure that the end key
  // itself opens the one typed into.
  if (d().open.kind != OpenBlock::Nothing) keys("escape");
  keys("secondary-end");
  ASSERT_EQ(d().open.kind, OpenBlock::Block);
  type("first");
  keys("escape");
  EXPECT_EQ(source_text(), "first");
}

TEST_F(VisualDocument, LinksGoToTheHandlerTheWindowSet) {
  make("see [the site](https://example.org) here\n", ViewMode::Preview);
  std::vector<std::string> opened;
  with_doc([&](MarkdownDocument& m, Cx&) {
    m.set_link_handler([&](const std::string& url, orv_gui::Window&, orv_gui::App&) { opened.push_back(url); });
  });
  const orv_gui::Point at = line_start("see");
  // Forty pixels to the right of "see" is meant to fall on the words "the site", as only the
  // painted title can be pressed and the address is not shown.
  ASSERT_TRUE(input->click(orv_gui::Point{at.x + 40, at.y}));
  redraw();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org"}));
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing

namespace orv_tavu_component::documents::model::testing {
namespace {

TEST_F(VisualDocument, TheSourceEditorsPasteTakesAPictureInSourceModeOnly) {
  struct Case {
    ViewMode mode;
    bool taken;
  };
  for (const Case& c : {Case{ViewMode::Source, true}, Case{ViewMode::Split, false}}) {
    SCOPED_TRACE(view_mode_name(c.mode));
    // Events from the previous mode are still in the list, so they have to go before this mode's
    // are counted.
    external.clear();
    make("one\n", c.mode);
    // The keys must go to the source editor's own input, which both modes show, so the focus is
    // set there and not on the document.
    window->input().focus(d().source.read(cx.app()).focus_handle());
    redraw();
    clipboard->write(orv_gui::ClipboardItem{std::nullopt, std::nullopt, orv_gui::ClipboardPicture{"png", {1}, "p"}});
    keys("ctrl-v");
    // In source mode the picture goes out as an event, while the split view lets it pass without
    // one.
    EXPECT_EQ(external.size(), c.taken ? 1u : 0u);
    clipboard->write(orv_gui::ClipboardItem{std::string("x"), std::nullopt, std::nullopt});
    keys("ctrl-v");
    // The same result in both modes also shows that the picture pasted before left nothing in the
    // text, and that the caret was still at the start.
    EXPECT_EQ(source_text(), "xone\n") << "text is the editor's own paste";
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing
