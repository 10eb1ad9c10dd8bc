// The document commands as the window's actions reach them: each of the listeners runs its own
// block or format command with its own value exactly once, and none runs without a document.
#include "../desk/desk_fixture.hpp"

#include <orv_tavu_component/documents/model/markdown_document.hpp>

namespace orv_zivu::test {
namespace {

namespace model = orv_tavu_component::documents::model;

constexpr std::string_view kDocument = "# Title\n\nA paragraph of words.\n\nAnother paragraph.\n";

struct Row {
  std::string action;
  std::function<void(orv_gui::Window&)> send;
  std::string command;  // the document's own name of the command it runs
};

template <typename A>
std::function<void(orv_gui::Window&)> send() {
  return [](orv_gui::Window& win) { win.dispatch_action(A{}); };
}

// In the order the desk attaches them.
std::vector<Row> rows() {
  return {
      {"Heading1", send<zivu::Heading1>(), "block Heading(1)"},
      {"Heading2", send<zivu::Heading2>(), "block Heading(2)"},
      {"Heading3", send<zivu::Heading3>(), "block Heading(3)"},
      {"Heading4", send<zivu::Heading4>(), "block Heading(4)"},
      {"Heading5", send<zivu::Heading5>(), "block Heading(5)"},
      {"Heading6", send<zivu::Heading6>(), "block Heading(6)"},
      {"Paragraph", send<zivu::Paragraph>(), "block Paragraph"},
      {"Promote", send<zivu::Promote>(), "block Promote"},
      {"Demote", send<zivu::Demote>(), "block Demote"},
      {"MathBlock", send<zivu::MathBlock>(), "block MathBlock"},
      {"CodeFences", send<zivu::CodeFences>(), "block CodeBlock"},
      {"Quote", send<zivu::Quote>(), "block Quote"},
      {"OrderedList", send<zivu::OrderedList>(), "block OrderedList"},
      {"BulletList", send<zivu::BulletList>(), "block BulletList"},
      {"TaskList", send<zivu::TaskList>(), "block TaskList"},
      {"ParagraphBefore", send<zivu::ParagraphBefore>(), "block ParagraphBefore"},
      {"ParagraphAfter", send<zivu::ParagraphAfter>(), "block ParagraphAfter"},
      {"LinkReference", send<zivu::LinkReference>(), "block LinkDefinition"},
      {"Footnote", send<zivu::Footnote>(), "block Footnote"},
      {"Rule", send<zivu::Rule>(), "block Rule"},
      {"Toc", send<zivu::Toc>(), "block Toc"},
      {"FrontMatter", send<zivu::FrontMatter>(), "block FrontMatter"},
      {"Strong", send<zivu::Strong>(), "format Strong"},
      {"Emphasis", send<zivu::Emphasis>(), "format Emphasis"},
      {"Underline", send<zivu::Underline>(), "format Underline"},
      {"InlineCode", send<zivu::InlineCode>(), "format Code"},
      {"Strike", send<zivu::Strike>(), "format Strike"},
      {"Hyperlink", send<zivu::Hyperlink>(), "format Link"},
      {"InsertImage", send<zivu::InsertImage>(), "format Image"},
      {"ClearFormat", send<zivu::ClearFormat>(), "format Clear"},
      {"DeleteBlock", send<zivu::DeleteBlock>(), "block Delete"},
  };
}

class DocumentCommands : public DeskTest {
 protected:
  bool idle() { return !view().document().read(cx.app()).command_running; }
};

TEST_F(DocumentCommands, EachActionRunsItsOwnCommandOnce) {
  open_text(std::string(kDocument), view::kSource);
  auto doc = view().document();
  for (const Row& r : rows()) {
    SCOPED_TRACE(r.action);
    // The same text each time, the caret in the first paragraph's second word.
    doc.update(cx.app(), [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
      d.replace_text(std::string(kDocument), dc);
      d.go_to_place(2, 3, dc);
    });
    cx.drain_until_idle();
    const size_t named = count("markdown document: " + r.command + " reads");
    const size_t read = count("bytes apart");
    const size_t refused = count("orv-zivu: No open document");
    r.send(*w->window);
    ASSERT_TRUE(settle_until([&] { return idle(); }));
    // The document names what it read the text apart for; the capture phase ran nothing.
    EXPECT_EQ(count("markdown document: " + r.command + " reads"), named + 1);
    EXPECT_EQ(count("bytes apart"), read + 1);
    EXPECT_EQ(count("orv-zivu: No open document"), refused);
  }
}

TEST_F(DocumentCommands, WithoutADocumentEachIsRefusedAndNothingRuns) {
  for (const Row& r : rows()) r.send(*w->window);
  w->settle();
  EXPECT_EQ(count("orv-zivu: No open document"), rows().size());
  EXPECT_EQ(count("markdown document: "), 0u);
}


}  // namespace
}  // namespace orv_zivu::test
