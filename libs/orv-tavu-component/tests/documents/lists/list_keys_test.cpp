// Enter, Tab and Shift+Tab in lists as the document handles them: in the open block's input, in
// the source editor (also through the editor's own Enter key), and in an open table cell.
#include "marked_document.hpp"

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/documents/document/drive.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>

#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/input/synthetic_input.hpp>

#include <memory>

namespace orv_tavu_component::documents::model::testing {
namespace {

using document::MarkedText;
using document::parse_marked;
using document::render_marked;
using forms::text::TextInput;

// The tests call the handlers on the document itself, where a false answer leaves the key to the
// input or the editor. The last test sends keys through a window, to cover the way from the key to
// the handler.
class ListKeysTest : public MarkedDocumentTest {
 protected:
  // The offsets are bytes of the input's own text, not of the document; equal ones make a caret.
  void select_in_input(size_t a, size_t b) {
    d().open.input->update(cx.app(), [&](TextInput& in, orv_gui::Context<TextInput>& c) { in.select_range({a, b}, c); });
  }
  // A frame now, and the frames its effects ask for.
  void settle(orv_gui::Window& window) {
    // Drawing can ask for another frame, so this goes on while the window is dirty. It stops after
    // four rounds, so that a window that never settles cannot hang the test.
    window.refresh();
    cx.drain_until_idle();
    for (int round = 0; round < 4 && window.is_dirty(); ++round) {
      window.draw();
      cx.drain_until_idle();
    }
  }
  // Several ranges make several cursors. The span is used before the call returns, so a caller may
  // point it at a local range.
  void source_caret(std::span<const editor::ByteRange> ranges) {
    with_doc([&](MarkdownDocument& m, Cx& c) {
      m.source.update(c, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& ec) { e.select_ranges(ranges, ec); });
    });
  }
};

// Where `handled` is false, the input with its selection and the source are expected unchanged.
struct BlockEnterCase {
  std::string name;
  std::string text;  // the document, its block 1 opened with the marked caret
  std::string input;
  bool handled;
  std::string input_after;
  std::string source_after;  // after the write-back
};

TEST_F(ListKeysTest, EnterInTheOpenBlock) {
  // The line end of a new item comes from the document: "- [x] a" has none of its own, yet gets CR
  // LF. The number goes up, a ticked box is followed by an unticked one, and text after the caret
  // moves to the new item. With a selection, or outside a list, nothing is done.
  const std::vector<BlockEnterCase> cases = {
      {"a bullet", "x\n\n- a", "- a‸", true, "- a\n- ‸", "x\n\n- a\n- "},
      {"a second number in CR LF", "x\r\n\r\n1. a\r\n2. b", "1. a\r\n2. b‸", true, "1. a\r\n2. b\r\n3. ‸",
       "x\r\n\r\n1. a\r\n2. b\r\n3. "},
      {"a one-line item in a CR LF document", "x\r\n\r\n- [x] a", "- [x] a‸", true, "- [x] a\r\n- [ ] ‸",
       "x\r\n\r\n- [x] a\r\n- [ ] "},
      {"a CR document", "x\r\r* a", "* a‸", true, "* a\r* ‸", "x\r\r* a\r* "},
      {"an empty item ends", "x\n\n- a\n- b", "- a\n- b‸", true, "- a\n- b\n- ‸", "x\n\n- a\n- b\n- "},
      {"chinese", "x\n\n- 中文", "- 中‸文", true, "- 中\n- ‸文", "x\n\n- 中\n- 文"},
      {"a selection", "x\n\n- ab", "- ⟨ab⟩", false, "- ⟨ab⟩", "x\n\n- ab"},
      {"no list", "x\n\npara", "para‸", false, "para‸", "x\n\npara"},
  };
  for (const BlockEnterCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.text);
    // Block 0 is the "x" paragraph and the list is block 1, so the write-back below must also hit
    // the right place behind other text.
    with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 1, target::Last{}, x); });
    ASSERT_EQ(d().open.kind, OpenBlock::Block);
    MarkedText marked = parse_marked(c.input);
    ASSERT_EQ(d().open.input->read(cx.app()).text(), marked.text);
    select_in_input(marked.start, marked.end);
    bool handled = with_doc([](MarkdownDocument& m, Cx& x) { return m.list_enter_in_block(x); });
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(marked_input(), c.input_after);
    EXPECT_EQ(logged("markdown document: a list goes on in a block"), c.handled);
    // Puts the input's text into the source, which shows that the new item keeps its marker and
    // line end there too.
    with_doc([](MarkdownDocument& m, Cx& x) { m.write_back(x); });
    cx.drain_until_idle();
    EXPECT_EQ(source_text(), c.source_after);
    // Otherwise the log line of a handled case would count for a later one that is not handled.
    lines.clear();
  }
}

TEST_F(ListKeysTest, EnterEndsAnEmptyItemInTheBlock) {
  make("- a\n- ");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::Last{}, x); });
  // The block ends at the marker; the blank after it stays in the source.
  type(" ");
  // The typed blank completes the empty item. Enter then takes the marker away and leaves a blank
  // line in its place, so "- a\n- " becomes "- a\n\n" and the list is over.
  EXPECT_TRUE(with_doc([](MarkdownDocument& m, Cx& x) { return m.list_enter_in_block(x); }));
  EXPECT_EQ(marked_input(), "- a\n\n‸");
}

// The cell's text "- a" looks like a list item, but a table row is one line of source, so no
// second item could follow inside the cell.
TEST_F(ListKeysTest, EnterInAnOpenCellIsTheInputs) {
  make("| - a | b |\n| --- | --- |\n| c | d |");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::First{}, x); });
  ASSERT_EQ(d().open.kind, OpenBlock::Cell);
  EXPECT_FALSE(with_doc([](MarkdownDocument& m, Cx& x) { return m.list_enter_in_block(x); }));
}

struct SourceEnterCase {
  std::string name;
  std::string before;  // the source with its caret
  bool handled;
  std::string after;
};

TEST_F(ListKeysTest, NewlineInTheSource) {
  // The new item repeats what stands in front of the old one: the quote mark and indent of a
  // nested item, and the `)` of a number, so "1)" leads to "2)". An empty item is ended instead.
  // The last four cases are left to the editor; in the fenced one the caret is inside an item, but
  // in its code.
  const std::vector<SourceEnterCase> cases = {
      {"a bullet", "- a‸", true, "- a\n- ‸"},
      {"the second of two blocks", "para\n\n1) a‸\n\nend", true, "para\n\n1) a\n2) ‸\n\nend"},
      {"an empty item after its blank", "- a\n- ‸", true, "- a\n\n‸"},
      {"a nested item in a quote", "> - a\n>   - b‸", true, "> - a\n>   - b\n>   - ‸"},
      {"CR LF", "x\r\n\r\n- a‸\r\n", true, "x\r\n\r\n- a\r\n- ‸\r\n"},
      {"CR", "- a‸\r- b", true, "- a\r- ‸\r- b"},
      {"emoji", "- 😀‸", true, "- 😀\n- ‸"},
      {"a paragraph", "para‸", false, "para‸"},
      {"the blank line after a list", "- a\n‸", false, "- a\n‸"},
      {"a selection", "- ⟨a⟩", false, "- ⟨a⟩"},
      {"code in an item", "- ```\n  co‸de\n  ```", false, "- ```\n  co‸de\n  ```"},
  };
  for (const SourceEnterCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedText before = parse_marked(c.before);
    make(before.text, ViewMode::Source);
    editor::ByteRange range{before.start, before.end};
    source_caret(std::span(&range, 1));
    bool handled = with_doc([](MarkdownDocument& m, Cx& x) { return m.list_newline_in_source(x); });
    EXPECT_EQ(handled, c.handled);
    cx.drain_until_idle();
    EXPECT_EQ(marked_source(), c.after);
    EXPECT_EQ(logged("markdown document: a list goes on in source"), c.handled);
    // The line break and the marker must go in as one edit, or this single undo would leave part
    // of them behind.
    if (c.handled) {
      // One step of the source's history takes the continuation back.
      undo_in_source();
      EXPECT_EQ(source_text(), before.text);
    }
    lines.clear();
  }
}

// The carets stand at the ends of both items, bytes 3 and 7. With more than one cursor the
// document answers false and changes nothing, even though each caret alone would continue its
// list.
TEST_F(ListKeysTest, NewlineWithSeveralCursorsIsTheEditors) {
  make("- a\n- b", ViewMode::Source);
  const editor::ByteRange carets[] = {{3, 3}, {7, 7}};
  source_caret(carets);
  EXPECT_FALSE(with_doc([](MarkdownDocument& m, Cx& x) { return m.list_newline_in_source(x); }));
  EXPECT_EQ(source_text(), "- a\n- b");
}

TEST_F(ListKeysTest, NewlineWaitsForNoLongReading) {
  // The first paragraph alone is over the limit, so the list item at the end is not known until
  // the background job lands.
  std::string text = std::string(kForegroundReadLimit + 10, 'x') + "\n\n- a";
  make("", ViewMode::Source);
  with_doc([&](MarkdownDocument& m, Cx& c) { m.replace_text(text, c); });
  editor::ByteRange end{text.size(), text.size()};
  source_caret(std::span(&end, 1));
  // The source mode reads in the background, and this text is too long to read at once.
  ASSERT_FALSE(d().reading_current(cx.app()));
  // While the blocks of the present text are unknown, the key is declined at once; it is neither
  // held back nor answered by reading a long text on the spot. After the drain the same call
  // continues the list.
  EXPECT_FALSE(with_doc([](MarkdownDocument& m, Cx& x) { return m.list_newline_in_source(x); }));
  EXPECT_TRUE(logged("markdown document: Enter while a long text is read"));
  EXPECT_EQ(source_text(), text);
  cx.drain_until_idle();
  ASSERT_TRUE(d().reading_current(cx.app()));
  EXPECT_TRUE(with_doc([](MarkdownDocument& m, Cx& x) { return m.list_newline_in_source(x); }));
  EXPECT_EQ(source_text(), text + "\n- ");
}

// The text is set on the editor itself, so the document's reading is still that of "para". Being
// short, the new text is read again inside the call, and the item is found. Going by the old
// reading, the handler would see a paragraph and decline.
TEST_F(ListKeysTest, NewlineRereadsAStaleShortReading) {
  make("para", ViewMode::Source);
  with_doc([](MarkdownDocument& m, Cx& x) {
    m.source.update(x, [](editor::CodeEditor& e, editor::CodeEditor::Cx& ec) { e.set_text("- a", ec); });
  });
  editor::ByteRange end{3, 3};
  source_caret(std::span(&end, 1));
  ASSERT_FALSE(d().reading_current(cx.app()));
  EXPECT_TRUE(with_doc([](MarkdownDocument& m, Cx& x) { return m.list_newline_in_source(x); }));
  EXPECT_EQ(source_text(), "- a\n- ");
}

struct ShiftCase {
  std::string name;
  std::string input;  // block 0 of the document is the input's text, with the marked selection
  bool indent;
  std::string after;
};

TEST_F(ListKeysTest, TabShiftsTheOpenBlocksLines) {
  // Indenting adds four spaces to each selected line; outdenting takes away one tab, or the spaces
  // that are there, here two. The selection moves with its text, so its start stays right before
  // the first marker, behind the new spaces. A caret shifts its own line alone.
  const std::vector<ShiftCase> cases = {
      {"three lines", "⟨- a\n- b\n- c⟩", true, "    ⟨- a\n    - b\n    - c⟩"},
      {"a caret", "- a\n- b‸", true, "- a\n    - b‸"},
      {"a tab", "- a\n\t- b‸", false, "- a\n- b‸"},
      {"two spaces", "- a\n  - b‸", false, "- a\n- b‸"},
      {"CR LF lines", "⟨- a\r\n- b⟩", true, "    ⟨- a\r\n    - b⟩"},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedText marked = parse_marked(c.input);
    make(marked.text);
    with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::Last{}, x); });
    select_in_input(marked.start, marked.end);
    with_doc([&](MarkdownDocument& m, Cx& x) { m.indent_or_outdent(c.indent, x); });
    EXPECT_EQ(marked_input(), c.after);
  }
}

// A move leaves one cell's input for another's, so typed text must reach the source on the way:
// "a" becomes "a!" there. Before the first cell there is none to go to; the document logs this and
// keeps the cell open.
TEST_F(ListKeysTest, TabMovesBetweenCells) {
  make("| a | b |\n| --- | --- |\n| c | d |");
  with_doc([](MarkdownDocument& m, Cx& x) { m.open_block(true, 0, target::First{}, x); });
  ASSERT_EQ(d().open.kind, OpenBlock::Cell);
  type("!");
  with_doc([](MarkdownDocument& m, Cx& x) { m.indent_or_outdent(true, x); });
  ASSERT_EQ(d().open.kind, OpenBlock::Cell);
  // The index is table, row and column, so Tab went one column to the right in the same row.
  EXPECT_EQ(d().open.cell, (document::CellIndex{0, 0, 1}));
  EXPECT_EQ(d().open.input->read(cx.app()).text(), "b");
  // The cell left behind was written back.
  EXPECT_EQ(source_text().substr(0, 9), "| a! | b ");
  with_doc([](MarkdownDocument& m, Cx& x) { m.indent_or_outdent(false, x); });
  EXPECT_EQ(d().open.cell, (document::CellIndex{0, 0, 0}));
  with_doc([](MarkdownDocument& m, Cx& x) { m.indent_or_outdent(false, x); });
  EXPECT_TRUE(logged("markdown document: no cell Previous of CellAt { table: 0, row: 0, column: 0 }"));
  EXPECT_EQ(d().open.kind, OpenBlock::Cell);
  EXPECT_EQ(d().open.cell, (document::CellIndex{0, 0, 0}));
}

TEST_F(ListKeysTest, TabWithNothingOpenDoesNothing) {
  make("- a");
  // Closes whatever is open first, so that Tab meets no input. It must not fall through to the
  // source, where it could indent the list line.
  with_doc([](MarkdownDocument& m, Cx& x) {
    m.discard_open_block(x);
    m.indent_or_outdent(true, x);
  });
  EXPECT_EQ(d().open.kind, OpenBlock::Nothing);
  EXPECT_EQ(source_text(), "- a");
}

// The source editor drawn inside the document's key handling, as the source mode shows it.
struct SourceHost {
  // A handle to the document, so the host draws the same one that the test changes.
  orv_gui::Entity<MarkdownDocument> doc;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<SourceHost>& cx) {
    auto editor = doc.read(cx).source;
    return orv_gui::AnyElement(orv_gui::layered_root(doc.update(cx, [&](MarkdownDocument& d, MarkdownDocument::Cx& c) {
      // The editor is a child of the element that carries the list keys, so an Enter pressed in
      // the focused editor can be taken by the document.
      return d.source_list_keys(orv_gui::div()
                                                 .id("document")
                                                 .with_style([](orv_gui::StyleRefinement& st) {
                                                   st.width = orv_gui::px(600);
                                                   st.height = orv_gui::px(300);
                                                 })
                                                 .child(orv_gui::AnyView(editor)), c);
    })));
  }
};

TEST_F(ListKeysTest, TheEditorsEnterKeyContinuesListsInSourceMode) {
  // Actions and key bindings are set up before a key is sent; without a binding, "enter" would
  // start no action.
  actions::register_actions();
  keys::bind_editor_keys(cx.app());
  orv_gui::Entity<MarkdownDocument> document;
  orv_gui::WindowOptions o;
  o.size = {600, 300};
  orv_gui::Window* window = nullptr;
  // The document takes the window in its constructor, so it is made in this callback. The window's
  // pointer and the document's handle are kept for use after it returns.
  auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
    window = &w;
    document = app.new_entity<MarkdownDocument>([&](Cx& c) { return MarkdownDocument("- a", ViewMode::Source, w, c); });
    return orv_gui::AnyView(app.new_entity<SourceHost>([&](orv_gui::Context<SourceHost>&) { return SourceHost{document}; }));
  });
  ASSERT_TRUE(h.has_value());
  // The fixture's helpers work on `doc`, so from here source_caret and marked_source speak of the
  // document in this window.
  doc = document;
  editor::ByteRange end{3, 3};
  source_caret(std::span(&end, 1));
  settle(*window);
  // Keys go to what has the focus, so without this the Enter would not reach the editor.
  window->input().focus(d().source.read(cx.app()).focus_handle());
  settle(*window);
  orv_gui::SyntheticInput input(*window);
  ASSERT_TRUE(input.key("enter"));
  settle(*window);
  EXPECT_EQ(marked_source(), "- a\n- ‸");
  // Outside a list the editor breaks the line itself.
  ASSERT_TRUE(input.key("backspace backspace enter"));
  settle(*window);
  // The two backspaces took the blank and the marker, leaving the caret on an empty line after "-
  // a". That line is in no item, so the document declined the Enter and the editor added a plain
  // line break.
  EXPECT_EQ(marked_source(), "- a\n\n‸");
}

}  // namespace
}  // namespace orv_tavu_component::documents::model::testing
