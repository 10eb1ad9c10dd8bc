// Copy as Markdown and paste as plain text in an editor window of the framework's test mode: what
// is copied from each mode and selection, what a paste changes, the notices, and a field of a
// dialog that keeps the focus taking the copy and the paste itself.
#include "../desk/desk_fixture.hpp"

#include <orv_zivu/copy/clip.hpp>

#include <orv_ui/clipboard_bridge.hpp>

#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_platform/clipboard.hpp>

#include <orv_gui/runtime/detail/app_state.hpp>

namespace orv_zivu::test {
namespace {

namespace model = orv_tavu_component::documents::model;
using features::NoticeKind;
using features::NoticeRequest;

// Runs copy and paste against the window's memory clipboard. The helpers call the two functions
// directly, so a returned notice is the command's whole answer and `nullopt` means it had nothing
// to say.
class Clip : public DeskTest {
 protected:
  // Built anew for each call, so it follows the tab and focus handles of that moment. Without a
  // tab the document and view focus keep their defaults, which is the state the "no document" test
  // needs.
  copy::ClipScope scope() {
    copy::ClipScope s;
    if (tab()) {
      s.document = view().document();
      s.view_focus = view().focus_handle();
    }
    s.own_focus = w->state().office.focus;
    return s;
  }
  std::optional<NoticeRequest> copy_now() { return copy::copy_from_view(scope(), *w->window, cx.app()); }
  std::optional<NoticeRequest> paste_now() {
    auto n = copy::paste_into_view(scope(), *w->window, cx.app());
    // Pending work runs before the return, so a test may read the text straight after a paste.
    w->settle();
    return n;
  }
  std::optional<std::string> clipboard_text() {
    // The last write counts, including one made by `put_on_clipboard`, so a copy has to be checked
    // before the next text is put there. An item without text also gives `nullopt`.
    return w->clipboard->writes.empty() ? std::nullopt : w->clipboard->writes.back().text;
  }
  void put_on_clipboard(std::optional<std::string> text) {
    orv_gui::ClipboardItem item;
    item.text = std::move(text);
    ASSERT_TRUE(w->clipboard->write(item));
  }
  // `from` and `to` are byte offsets into the source, as `std::string::find` gives them.
  void select_source(std::uint64_t from, std::uint64_t to) {
    view().document().read(cx.app()).source.update(cx.app(), [&](auto& e, auto& c) { e.select_range({from, to}, c); });
    w->settle();
  }
};

TEST_F(Clip, WithoutADocumentBothCommandsSayThereIsNone) {
  const NoticeRequest none{NoticeKind::Warning, "command.blocked.no_document", {}};
  // The window's own focus, and then no focus anywhere.
  for (bool blurred : {false, true}) {
    // The blur is not undone, so the pass with the window's own focus has to come first.
    if (blurred) w->window->input().blur();
    EXPECT_EQ(copy_now(), none) << blurred;
    EXPECT_EQ(paste_now(), none) << blurred;
  }
  // A refused copy must leave the clipboard untouched, not write an empty item over what the user
  // had there.
  EXPECT_TRUE(w->clipboard->writes.empty());
}

TEST_F(Clip, CopyTakesTheSelectionOrTheWholeText) {
  const std::string doc = "# Head\n\nSome *soft* 中文 words.\n";
  open_text(doc, view::kSource);
  EXPECT_EQ(copy_now(), std::nullopt);
  EXPECT_EQ(clipboard_text(), doc) << "an empty selection copies the whole document";
  EXPECT_EQ(count("zivu: " + std::to_string(doc.size()) + " bytes copied as Markdown"), 1u);

  const std::size_t at = doc.find("*soft* 中文");
  // The selection runs from byte 13 to byte 26: 6 bytes for `*soft*`, 1 for the space and 3 for
  // each of the two Chinese characters. That is 13 bytes but 9 characters, which tells the two
  // ways of counting apart in the log line below.
  select_source(at, at + std::string("*soft* 中文").size());
  EXPECT_EQ(copy_now(), std::nullopt);
  EXPECT_EQ(clipboard_text(), "*soft* 中文") << "the selection's Markdown source, markers and all";
  EXPECT_EQ(count("zivu: 13 bytes copied as Markdown"), 1u) << "the count is of bytes, not characters";
}

TEST_F(Clip, CopyTakesTheOpenBlocksUnsavedTyping) {
  open_text("First.\n\nSecond.\n", view::kVisual);
  auto doc = view().document();
  doc.update(cx.app(), [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
    d.open_block(true, 0, orv_tavu_component::documents::model::target::Last{}, dc);
  });
  // The block's input is looked for after the window has settled; the assertion then guards the
  // dereferences that follow.
  w->settle();
  ASSERT_TRUE(doc.read(cx.app()).open.input);
  doc.read(cx.app()).open.input->update(cx.app(), [&](auto& in, auto& c) { in.set_text("First, retyped.", c); });
  w->settle();
  // The block is still open here, so the copy has to include typing that no closing of the block
  // has committed.
  EXPECT_EQ(copy_now(), std::nullopt);
  EXPECT_EQ(clipboard_text(), "First, retyped.\n\nSecond.\n");
}

TEST_F(Clip, PastePutsTheTextInAsItIs) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::optional<std::string> clipboard;
    bool picture_only;
    std::optional<NoticeRequest> notice;
    std::string text;  // the document afterwards
  };
  const std::string start = "ab\n";
  // With "a" of "ab\n" selected, the first paste leaves its own text followed by "b\n". The
  // refused source cases keep the same selection, so a paste that removed it before finding no
  // text would show up as "b\n".
  const Case cases[] = {
      {"markup stays characters", view::kSource, "**not bold** <i>\n", false, std::nullopt, "**not bold** <i>\nb\n"},
      {"an empty clipboard", view::kSource, std::nullopt, false,
       NoticeRequest{NoticeKind::Information, "zivu.paste.none", {}}, start},
      {"a picture without text", view::kSource, std::nullopt, true,
       NoticeRequest{NoticeKind::Information, "zivu.paste.none", {}}, start},
      {"preview takes nothing", view::kPreview, "x", false,
       NoticeRequest{NoticeKind::Information, "zivu.preview.read_only", {}}, start},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens a file name of its own, "paste-0.md" onwards, so no case starts from a
    // document an earlier one changed.
    open_text(start, c.mode, "paste-" + std::to_string(n++) + ".md");
    if (c.mode == view::kSource) select_source(0, 1);  // "a" selected: the paste replaces it
    orv_gui::ClipboardItem item;
    item.text = c.clipboard;
    if (c.picture_only) item.picture = orv_gui::ClipboardPicture{"png", {1, 2, 3}, "id"};
    ASSERT_TRUE(w->clipboard->write(item));
    EXPECT_EQ(paste_now(), c.notice);
    EXPECT_EQ(text(), c.text);
  }
}

TEST_F(Clip, AFocusedDialogFieldTakesTheCopyAndThePaste) {
  open_text("Document words.\n", view::kSource);
  dispatch(office::Rename{});
  ASSERT_TRUE(w->state().rename_field.has_value());
  auto field = *w->state().rename_field;
  w->window->input().focus(field.read(cx.app()).focus_handle());
  // The field copies its selection, so the whole name is selected first. Had the document's copy
  // run instead, the clipboard would hold "Document words.\n".
  field.update(cx.app(), [&](auto& in, auto& c) { in.select_all(c); });
  w->settle();
  EXPECT_FALSE(copy::focus_in_document(scope(), *w->window, cx.app()));

  EXPECT_EQ(copy_now(), std::nullopt);
  EXPECT_EQ(clipboard_text(), "doc.md") << "the field's own copy ran";

  put_on_clipboard("other.md");
  // Selected again so that the paste replaces "doc.md" as a whole instead of adding to it.
  field.update(cx.app(), [&](auto& in, auto& c) { in.select_all(c); });
  EXPECT_EQ(paste_now(), std::nullopt);
  EXPECT_EQ(field.read(cx.app()).text(), "other.md");
  EXPECT_EQ(text(), "Document words.\n") << "the document is left alone";

  // Back in the document's view or its source editor, the commands are the document's again.
  w->window->input().focus(view().focus_handle());
  // Two different focus handles count as being in the document: the view's own here, and the
  // source editor's below.
  EXPECT_TRUE(copy::focus_in_document(scope(), *w->window, cx.app()));
  w->window->input().focus(view().document().read(cx.app()).source.read(cx.app()).focus_handle());
  EXPECT_TRUE(copy::focus_in_document(scope(), *w->window, cx.app()));
}

TEST_F(Clip, TheWindowsCommandsReachTheClipboard) {
  // The platform's clipboard door over the window's memory clipboard, as the program has it over
  // the system's.
  orv_platform::reset_clipboard_for_tests();
  orv_platform::install_clipboard_provider(std::make_shared<orv_ui::ClipboardBridge>(w->clipboard, cx.app().state().scheduler));
  // The provider is global to the process and shares this window's clipboard. A destructor removes
  // it even when a failed assertion leaves the test early, before the fixture is torn down.
  struct Reset {
    ~Reset() { orv_platform::reset_clipboard_for_tests(); }
  } reset;
  // These eight bytes are just the PNG signature, enough to recognise in the rich copy as
  // `iVBORw0KGgo=`. "gone.png" is never written, so it is the missing one.
  write("pic.png", "\x89PNG\r\n\x1a\n");
  const std::string doc = "# T\n\n![p](pic.png) ![q](gone.png)\n";
  open_text(doc, view::kSource);

  auto copied = [&](const orv_gui::Action& a) {
    // The write may come after the dispatch returns, so the number of writes is taken first and
    // the wait ends when it grows. Comparing texts would not do, since two formats can put the
    // same text there.
    std::size_t before = w->clipboard->writes.size();
    dispatch(a);
    EXPECT_TRUE(settle_until([&] { return w->clipboard->writes.size() > before; }));
    // The wait is an `EXPECT`, which lets the lambda go on after a time-out, so `back()` has to be
    // guarded against an empty list.
    return w->clipboard->writes.empty() ? orv_gui::ClipboardItem{} : w->clipboard->writes.back();
  };
  EXPECT_EQ(copied(zivu::CopyMarkdown{}).text, doc);
  EXPECT_EQ(copied(zivu::CopyPlain{}).text, "T\n\np q\n");
  EXPECT_EQ(copied(zivu::CopyHtml{}).text,
            "<h1 id=\"h-0\">T</h1><img src=\"pic.png\" alt=\"p\"><img src=\"gone.png\" alt=\"q\">");
  // Checked before the rich copy, which adds a notice of its own.
  EXPECT_TRUE(w->notices().empty()) << "HTML code keeps addresses and misses no picture";

  // Rich text finds the picture beside the document's file and embeds it; the one that is not
  // there is reported once the copy is on the clipboard.
  orv_gui::ClipboardItem rich = copied(zivu::CopyRich{});
  EXPECT_EQ(rich.text, doc);
  ASSERT_TRUE(rich.html);
  EXPECT_NE(rich.html->find("<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"p\">"), std::string::npos) << *rich.html;
  EXPECT_TRUE(settle_until([&] { return !w->notices().empty(); }));
  EXPECT_EQ(w->notices(), std::vector<std::string>{"Exported without these images: gone.png."});

  put_on_clipboard("<pasted>");
  dispatch(zivu::PastePlain{});
  // Nothing was selected and the caret is still at the start, so the text goes in front. The rest
  // equals `doc`, which also shows that the four copies changed nothing in it.
  EXPECT_EQ(text(), "<pasted>" + doc);
}

TEST_F(Clip, AnUnknownActionNameIsLogged) {
  copy::dispatch_action_by_name("orv_input::NoSuchThing", *w->window);
  // The name appears twice because the log line gives the name asked for and then the error's own
  // text, which repeats it.
  EXPECT_EQ(count("zivu: no action orv_input::NoSuchThing: no action named orv_input::NoSuchThing"), 1u);
}

}  // namespace
}  // namespace orv_zivu::test
