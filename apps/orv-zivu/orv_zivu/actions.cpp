#include <orv_zivu/actions.hpp>

namespace orv_zivu {

namespace {

template <typename... A>
void add_all() {
  (orv_gui::ActionRegistry::global().add<A>(), ...);
}

}  // namespace

void register_zivu_actions() {
  orv_ui::commands::register_office_actions();
  using namespace zivu;
  add_all<office::FindReplace, FocusMode, Typewriter, Narrow, Medium, Wide, Sans, Serif, Mono, Larger, Smaller,
          ActualSize, CheckDisk, ToggleSource, VisualMode, SourceMode, PreviewMode, CopyMarkdown, PastePlain, CopyRich,
          CopyHtml, CopyPlain, InsertTable, RowAbove, RowBelow, ColumnLeft, ColumnRight, MoveRowUp, MoveRowDown,
          MoveColumnLeft, MoveColumnRight, DeleteRow, DeleteColumn, TidyTable, DeleteTable>();
  add_all<Heading1, Heading2, Heading3, Heading4, Heading5, Heading6, Paragraph, Promote, Demote, MathBlock, CodeFences,
          Quote, OrderedList, BulletList, TaskList, ParagraphBefore, ParagraphAfter, LinkReference, Footnote, Rule, Toc,
          FrontMatter, DeleteBlock, Strong, Emphasis, Underline, InlineCode, Strike, Hyperlink, InsertImage,
          ClearFormat>();
}

}  // namespace orv_zivu
