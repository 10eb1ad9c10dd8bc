// Where each editor command lands: with the focus in the source editor, in an open block, in an
// open table cell, in the command palette and with no document open; the refusals they give and
// the source toggle, the mode commands and typing in each mode.
#include "desk_fixture.hpp"

#include <orv_ui/commands/actions.hpp>

#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <functional>

namespace orv_zivu::test {
namespace {

namespace model = orv_tavu_component::documents::model;
namespace document = orv_tavu_component::documents::document;

// The tests open blocks by their index here: the heading is 0, the paragraph 1 and the table 2. A
// block added or moved shifts those numbers in focus_on and in the open block test.
constexpr std::string_view kDocument = "# Title\n\nA paragraph of words.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";

enum class Focus { Source, OpenBlock, TableCell, Palette, NoDocument };

// An open block takes keys only where the document draws its own visual view.
template <typename D>
constexpr bool draws_open_blocks() {
  return orv_gui::Render<D>;
}
// Fixed at compile time by whether the document type meets the Render concept. Tests that need an
// open block read it and leave out those parts when it is false.
constexpr bool kOpenBlocksDrawn = draws_open_blocks<model::MarkdownDocument>();

std::string_view focus_name(Focus f) {
  static constexpr std::string_view names[] = {"source editor", "open block", "table cell", "palette", "no document"};
  // The enum value is the index, so the names must stand in the order of Focus: TableCell is 2 and
  // gives "table cell". A new enumerator needs its name at the same position, or the read goes to
  // the wrong entry or past the end.
  return names[static_cast<int>(f)];
}

class Routing : public DeskTest {
 protected:
  // Brings a fresh desk to the wanted focus. NoDocument opens nothing, Source needs only the mode,
  // and the other three start from the visual mode.
  void focus_on(Focus f) {
    if (f == Focus::NoDocument) return;
    if (f == Focus::Source) return open_text(std::string(kDocument), view::kSource);
    open_text(std::string(kDocument), view::kVisual);
    // The palette opens over a document that is there, so a command sent now shows whether the
    // focus keeps it from the document behind.
    if (f == Focus::Palette) return dispatch(orv_ui::commands::office::ToggleCommandPalette{});
    // The paragraph is block 1 and the table block 2 of the reading.
    const size_t block = f == Focus::OpenBlock ? 1 : 2;
    auto doc = view().document();
    doc.update(cx.app(), [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
      d.open_block(true, block, model::target::Last{}, dc);
    });
    w->settle();
    const auto& open = doc.read(cx.app()).open;
    // Checks the block indexes chosen above: the paragraph must open as a Block and the table as a
    // Cell. If kDocument changes shape, the row stops matching here and not in a puzzling routing
    // result.
    ASSERT_EQ(open.kind, f == Focus::OpenBlock ? model::OpenBlock::Block : model::OpenBlock::Cell);
    ASSERT_TRUE(open.input.has_value());
    // The block was opened by a call on the document and not by a press, so the test gives its
    // input the focus itself. Without this the row would not test the open block or cell it names.
    w->window->input().focus(open.input->read(cx.app()).focus_handle());
    w->settle();
  }
  // The count of this text is the sign that the document took a command. One more after sending
  // means taken, an unchanged count means it never got there.
  size_t commands_read() const { return count("bytes apart"); }
};

struct Row {
  std::string name;
  std::function<void(orv_gui::Window&)> send;
  Focus focus;
  // "ran": the document took the command; "" nothing at all; else the notice shown.
  std::string lands;
};

// Wraps an action type in a plain function, so rows with different action types fit one table. The
// lambda captures nothing and builds a new action at each call.
template <typename A>
std::function<void(orv_gui::Window&)> send() {
  return [](orv_gui::Window& win) { win.dispatch_action(A{}); };
}

TEST_F(Routing, EachCommandLandsOnTheDocumentOrGivesItsRefusal) {
  const std::string none = "No open document";
  const std::vector<Row> rows = {
      {"Strong", send<zivu::Strong>(), Focus::Source, "ran"},
      {"Strong", send<zivu::Strong>(), Focus::OpenBlock, "ran"},
      {"Strong", send<zivu::Strong>(), Focus::TableCell, "ran"},
      {"Strong", send<zivu::Strong>(), Focus::Palette, ""},
      {"Strong", send<zivu::Strong>(), Focus::NoDocument, none},
      {"Heading2", send<zivu::Heading2>(), Focus::Source, "ran"},
      {"Heading2", send<zivu::Heading2>(), Focus::OpenBlock, "ran"},
      {"Heading2", send<zivu::Heading2>(), Focus::NoDocument, none},
      {"RowBelow", send<zivu::RowBelow>(), Focus::TableCell, "ran"},
      {"RowBelow", send<zivu::RowBelow>(), Focus::Palette, ""},
      {"RowBelow", send<zivu::RowBelow>(), Focus::NoDocument, none},
      {"DeleteBlock", send<zivu::DeleteBlock>(), Focus::OpenBlock, "ran"},
      {"ToggleSource", send<zivu::ToggleSource>(), Focus::NoDocument, none},
      {"SourceMode", send<zivu::SourceMode>(), Focus::NoDocument, ""},
      {"VisualMode", send<zivu::VisualMode>(), Focus::NoDocument, ""},
      {"CloseTab", send<office::CloseTab>(), Focus::NoDocument, ""},
      {"Rename", send<office::Rename>(), Focus::NoDocument, ""},
      {"Save", send<office::Save>(), Focus::NoDocument, none},
      {"Export", send<office::Export>(), Focus::NoDocument, none},
      {"CopyMarkdown", send<zivu::CopyMarkdown>(), Focus::NoDocument, none},
      {"CopyPlain", send<zivu::CopyPlain>(), Focus::NoDocument, none},
      {"PastePlain", send<zivu::PastePlain>(), Focus::NoDocument, none},
  };
  for (const Row& r : rows) {
    // Without open blocks these two places cannot be focused, so their rows are passed over and
    // the rest still run.
    if (!kOpenBlocksDrawn && (r.focus == Focus::OpenBlock || r.focus == Focus::TableCell)) continue;
    SCOPED_TRACE(fmt::format("{} in {}", r.name, focus_name(r.focus)));
    // Each row gets a desk of its own: the one left by the row before, or by the framework for the
    // first row, is torn down and a new one set up. The last desk is left for the framework to
    // tear down, which keeps the calls paired. The lines are cleared in between so that counts
    // start afresh.
    TearDown();
    lines_.clear();
    SetUp();
    focus_on(r.focus);
    // Taken after the focus is set, so that whatever opening the document or block adds to the
    // count is not put down to the command.
    const size_t before = commands_read();
    r.send(*w->window);
    w->settle();
    if (r.lands == "ran") {
      // The document took it; what it then finds is its own answer, never the window's refusal.
      EXPECT_EQ(commands_read(), before + 1);
      for (const std::string& n : w->notices()) EXPECT_NE(n, none);
    } else {
      EXPECT_EQ(commands_read(), before);
      // The whole list is compared: an empty lands allows no notice at all, and a refusal must be
      // the only one.
      EXPECT_EQ(w->notices(), r.lands.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.lands});
    }
  }
}

// The three refusals share one window and their notices pile up, so each is checked by its place:
// 0, 1, then 2. A notice added earlier in the test would shift the later ones.
TEST_F(Routing, RefusalsAnsweredAtOnceAndFoundLaterShowTheirNotices) {
  // Preview refuses every document command at once.
  open_text(std::string(kDocument), view::kPreview);
  dispatch(zivu::Heading3{});
  EXPECT_EQ(w->notices(), std::vector<std::string>{"Preview is read-only; switch to visual or source to edit"});
  EXPECT_EQ(text(), kDocument);

  // A table command outside a table is taken, and refused once its edit is prepared.
  dispatch(zivu::SourceMode{});
  dispatch(zivu::RowAbove{});
  // This refusal comes only after the edit has been prepared, so the test waits for the second
  // notice to arrive.
  ASSERT_TRUE(settle_until([&] { return w->notices().size() == 2; }));
  EXPECT_EQ(w->notices()[1], "Put the caret in a table first");

  // A second command while the first is prepared is refused as busy.
  w->window->dispatch_action(zivu::Strong{});
  // Both commands go straight to the window with no settling between them, so the second arrives
  // while the first is still being prepared. Settling in between would let the first finish and no
  // refusal would come.
  w->window->dispatch_action(zivu::Strong{});
  ASSERT_TRUE(settle_until([&] { return w->notices().size() >= 3; }));
  EXPECT_EQ(w->notices()[2], "The last edit is still being read");
}

TEST_F(Routing, TheSourceToggleGoesFromPreviewToSourceAndBackToVisual) {
  open_text("Words.\n", view::kPreview);
  dispatch(zivu::ToggleSource{});
  EXPECT_EQ(view().mode(), view::kSource);
  dispatch(zivu::ToggleSource{});
  EXPECT_EQ(view().mode(), view::kVisual);
  // The view and the document each report a mode, and both must have followed the toggle.
  EXPECT_EQ(view().document().read(cx.app()).mode, model::ViewMode::Visual);
  dispatch(zivu::PreviewMode{});
  EXPECT_EQ(view().document().read(cx.app()).mode, model::ViewMode::Preview);
  // One switch comes from opening in preview and one from the last command; the two toggles add
  // none.
  EXPECT_EQ(count("zivu: switches to preview"), 2u);
}

// The shared text takes only the span a change covers; after each kind of change it must still be
// the source's text, byte for byte.
TEST_F(Routing, TheSharedTextFollowsEveryKindOfChangeOfTheSource) {
  namespace editor = orv_tavu_component::editor;
  open_text("alpha\nbeta\ngamma\n", view::kSource);
  orv_gui::SyntheticInput input(*w->window, w->clipboard);
  auto source = [&] { return view().document().read(cx.app()).source; };
  // Changes the editor directly, without keys, and settles so that the change has reached the
  // shared text before it is compared.
  auto run = [&](auto&& f) {
    source().update(cx.app(), [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { f(e, c); });
    w->settle();
  };
  auto key = [&](const char* k) {
    ASSERT_TRUE(input.key(k).has_value()) << k;
    w->settle();
  };
  struct Step {
    const char* what;
    std::function<void()> make;
  };
  // The steps run in order on one document and build on each other: the backspace needs the two
  // carets set before it, and the undos and the redo walk back and forth over the earlier edits.
  const Step steps[] = {
      {"a typed letter", [&] { input.type_text("x"); w->settle(); }},
      {"a batch at both ends and the middle", [&] {
         run([](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
           const std::uint64_t n = e.text().size();
           // Three separate spans change in one batch, with places counted from the length before
           // it. The text has 17 bytes and the typed letter makes it 18, so the edits replace byte
           // 0, insert at 9 and remove bytes 15 and 16. The inserted character takes three bytes,
           // which would show up a count made in characters.
           e.apply_edit_batch({{0, 1, "AB"}, {n / 2, n / 2, "\xE4\xB8\xAD\n"}, {n - 3, n - 1, ""}}, c);
         });
       }},
      {"two carets typing", [&] {
         run([](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.set_cursors({editor::Selection::caret(1), editor::Selection::caret(8)}, c); });
         input.type_text("yz");
         w->settle();
       }},
      {"a backspace at each caret", [&] { key("backspace"); }},
      {"undo", [&] { key("secondary-z"); }},
      {"undo again", [&] { key("secondary-z"); }},
      {"redo", [&] { key("secondary-shift-z"); }},
      {"the whole text set", [&] { run([](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.set_text("new\ntext", c); }); }},
      {"a letter after it", [&] { input.type_text("q"); w->settle(); }},
  };
  for (const Step& s : steps) {
    s.make();
    // The guard lives for one round only, so the lock is released before the next step edits the
    // source.
    auto guard = view().shared_text()->lock();
    EXPECT_EQ(guard.text(), source().read(cx.app()).text()) << s.what;
  }
}

// While a block or cell is open the shared text takes only the open text's span at each key; it
// must still be the document's text, and the source's once the block is written back or closed.
TEST_F(Routing, TheSharedTextFollowsTheOpenBlocksTyping) {
  if (!kOpenBlocksDrawn) GTEST_SKIP() << "the document draws no open blocks";
  open_text(std::string(kDocument), view::kVisual);
  orv_gui::SyntheticInput input(*w->window, w->clipboard);
  auto doc = [&] { return view().document(); };
  auto open = [&](size_t block, model::OpenTarget at) {
    doc().update(cx.app(), [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) { d.open_block(true, block, at, dc); });
    w->settle();
    ASSERT_TRUE(doc().read(cx.app()).open.input.has_value());
    w->window->input().focus(doc().read(cx.app()).open.input->read(cx.app()).focus_handle());
  };
  // Passing false asks for a new block after the last one instead of an existing block, which the
  // appended flag confirms.
  auto open_end = [&] {
    doc().update(cx.app(), [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) { d.open_block(false, 0, model::target::Last{}, dc); });
    w->settle();
    ASSERT_TRUE(doc().read(cx.app()).open.appended);
    w->window->input().focus(doc().read(cx.app()).open.input->read(cx.app()).focus_handle());
  };
  auto type = [&](const char* t) {
    input.type_text(t);
    w->settle();
  };
  auto key = [&](const char* k) {
    ASSERT_TRUE(input.key(k).has_value()) << k;
    w->settle();
  };
  struct Step {
    const char* what;
    std::function<void()> make;
  };
  // The paragraph opened in the first step stays open until the escape, so the steps between rely
  // on its input and focus. Reordering them would type into a closed block.
  const Step steps[] = {
      {"a letter in the paragraph", [&] { open(1, model::target::Last{}); type("x"); }},
      {"more letters", [&] { type("yz"); }},
      {"a backspace", [&] { key("backspace"); }},
      {"the line broken", [&] { key("enter"); type("next"); }},
      {"the paragraph written back", [&] { key("escape"); }},
      {"opened and closed unchanged", [&] { open(0, model::target::Last{}); key("escape"); }},
      {"a pipe typed in a cell, stored escaped", [&] { open(2, model::target::Last{}); type("|p"); }},
      {"the cell emptied", [&] { for (int i = 0; i < 4; ++i) key("backspace"); }},
      {"the cell written back", [&] { key("escape"); }},
      {"a block after the last", [&] { open_end(); type("End"); }},
      {"its text taken away again", [&] { for (int i = 0; i < 3; ++i) key("backspace"); }},
      {"and typed again", [&] { type("Last"); key("escape"); }},
      {"the file read again under an open block", [&] {
         open(1, model::target::Last{});
         type("gone");
         TextFile file;
         file.text = file.bytes = "Read again.\n\nLast";
         // The new text replaces the document while a block is open with typing not yet written
         // back. The shared text must then match what the document holds after the replacement.
         view_entity().update(cx.app(), [&](ZivuView& v, ZivuView::Cx& vc) { v.replace_text(file, vc); });
         w->settle();
       }},
      {"a letter in its first block", [&] { open(0, model::target::Last{}); type("!"); key("escape"); }},
  };
  for (const Step& s : steps) {
    s.make();
    const std::string want = doc().read(cx.app()).text(cx.app());
    auto guard = view().shared_text()->lock();
    EXPECT_EQ(guard.text(), want) << s.what;
  }
  EXPECT_EQ(doc().read(cx.app()).open.kind, model::OpenBlock::Nothing);
  auto guard = view().shared_text()->lock();
  // With nothing open any more, the source must hold the whole text, so it can be compared
  // directly.
  EXPECT_EQ(guard.text(), doc().read(cx.app()).source.read(cx.app()).text());
  // The word comes from the text read again, which replaced everything typed in the earlier steps.
  EXPECT_NE(guard.text().find("Last"), std::string::npos);
}

TEST_F(Routing, TypingChangesTheTextInSourceAndInAnOpenBlockButNotInPreview) {
  open_text("Words.\n", view::kSource);
  orv_gui::SyntheticInput input(*w->window, w->clipboard);
  input.type_text("New ");
  w->settle();
  EXPECT_NE(text().find("New "), std::string::npos) << text();
  // The shared text follows the document: saving and the banners read it.
  {
    auto guard = view().shared_text()->lock();
    EXPECT_EQ(guard.text(), text());
  }
  EXPECT_NE(text_of("zivu-state").find("Edited"), std::string::npos);

  if (kOpenBlocksDrawn) {
    dispatch(zivu::VisualMode{});
    auto doc = view().document();
    doc.update(cx.app(), [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
      d.open_block(true, 0, model::target::Last{}, dc);
    });
    w->settle();
    ASSERT_TRUE(doc.read(cx.app()).open.input.has_value());
    w->window->input().focus(doc.read(cx.app()).open.input->read(cx.app()).focus_handle());
    input.type_text(" more");
    w->settle();
    EXPECT_NE(text().find(" more"), std::string::npos) << text();
  }

  dispatch(zivu::PreviewMode{});
  // Read after the switch to preview, so the comparison covers only the typing that follows.
  const std::string shown = text();
  input.type_text("ignored");
  w->settle();
  EXPECT_EQ(text(), shown);
}

}  // namespace
}  // namespace orv_zivu::test
