// The editor's own named commands: the document, table and format commands, the look, the view
// modes, copying and pasting, and the find command of the "office" family that only the editor
// answers. The file commands are the suite's (orv_ui::commands::office).
#pragma once

#include <orv_ui/commands/actions.hpp>

#include <orv_gui/input/action.hpp>

namespace orv_zivu {

namespace office {
using orv_ui::commands::office::CloseTab;
using orv_ui::commands::office::Export;
using orv_ui::commands::office::New;
using orv_ui::commands::office::Open;
using orv_ui::commands::office::Print;
using orv_ui::commands::office::Rename;
using orv_ui::commands::office::Save;
using orv_ui::commands::office::SaveAs;
ORV_GUI_ACTION(FindReplace, "office::FindReplace");
// Registered so that the suite's tables resolve them; nothing in this program binds or answers them.
ORV_GUI_ACTION(ZoomIn, "office::ZoomIn");
ORV_GUI_ACTION(ZoomOut, "office::ZoomOut");
ORV_GUI_ACTION(ActualSize, "office::ActualSize");
}  // namespace office

namespace zivu {
// The look.
ORV_GUI_ACTION(FocusMode, "zivu::FocusMode");
ORV_GUI_ACTION(Typewriter, "zivu::Typewriter");
ORV_GUI_ACTION(Narrow, "zivu::Narrow");
ORV_GUI_ACTION(Medium, "zivu::Medium");
ORV_GUI_ACTION(Wide, "zivu::Wide");
ORV_GUI_ACTION(Sans, "zivu::Sans");
ORV_GUI_ACTION(Serif, "zivu::Serif");
ORV_GUI_ACTION(Mono, "zivu::Mono");
ORV_GUI_ACTION(Larger, "zivu::Larger");
ORV_GUI_ACTION(Smaller, "zivu::Smaller");
ORV_GUI_ACTION(ActualSize, "zivu::ActualSize");
// Files and views.
ORV_GUI_ACTION(CheckDisk, "zivu::CheckDisk");
ORV_GUI_ACTION(ToggleSource, "zivu::ToggleSource");
ORV_GUI_ACTION(VisualMode, "zivu::VisualMode");
ORV_GUI_ACTION(SourceMode, "zivu::SourceMode");
ORV_GUI_ACTION(PreviewMode, "zivu::PreviewMode");
// Copy and paste.
ORV_GUI_ACTION(CopyMarkdown, "zivu::CopyMarkdown");
ORV_GUI_ACTION(PastePlain, "zivu::PastePlain");
ORV_GUI_ACTION(CopyRich, "zivu::CopyRich");
ORV_GUI_ACTION(CopyHtml, "zivu::CopyHtml");
ORV_GUI_ACTION(CopyPlain, "zivu::CopyPlain");
// Tables.
ORV_GUI_ACTION(InsertTable, "zivu::InsertTable");
ORV_GUI_ACTION(RowAbove, "zivu::RowAbove");
ORV_GUI_ACTION(RowBelow, "zivu::RowBelow");
ORV_GUI_ACTION(ColumnLeft, "zivu::ColumnLeft");
ORV_GUI_ACTION(ColumnRight, "zivu::ColumnRight");
ORV_GUI_ACTION(MoveRowUp, "zivu::MoveRowUp");
ORV_GUI_ACTION(MoveRowDown, "zivu::MoveRowDown");
ORV_GUI_ACTION(MoveColumnLeft, "zivu::MoveColumnLeft");
ORV_GUI_ACTION(MoveColumnRight, "zivu::MoveColumnRight");
ORV_GUI_ACTION(DeleteRow, "zivu::DeleteRow");
ORV_GUI_ACTION(DeleteColumn, "zivu::DeleteColumn");
ORV_GUI_ACTION(TidyTable, "zivu::TidyTable");
ORV_GUI_ACTION(DeleteTable, "zivu::DeleteTable");
// Blocks.
ORV_GUI_ACTION(Heading1, "zivu::Heading1");
ORV_GUI_ACTION(Heading2, "zivu::Heading2");
ORV_GUI_ACTION(Heading3, "zivu::Heading3");
ORV_GUI_ACTION(Heading4, "zivu::Heading4");
ORV_GUI_ACTION(Heading5, "zivu::Heading5");
ORV_GUI_ACTION(Heading6, "zivu::Heading6");
ORV_GUI_ACTION(Paragraph, "zivu::Paragraph");
ORV_GUI_ACTION(Promote, "zivu::Promote");
ORV_GUI_ACTION(Demote, "zivu::Demote");
ORV_GUI_ACTION(MathBlock, "zivu::MathBlock");
ORV_GUI_ACTION(CodeFences, "zivu::CodeFences");
ORV_GUI_ACTION(Quote, "zivu::Quote");
ORV_GUI_ACTION(OrderedList, "zivu::OrderedList");
ORV_GUI_ACTION(BulletList, "zivu::BulletList");
ORV_GUI_ACTION(TaskList, "zivu::TaskList");
ORV_GUI_ACTION(ParagraphBefore, "zivu::ParagraphBefore");
ORV_GUI_ACTION(ParagraphAfter, "zivu::ParagraphAfter");
ORV_GUI_ACTION(LinkReference, "zivu::LinkReference");
ORV_GUI_ACTION(Footnote, "zivu::Footnote");
ORV_GUI_ACTION(Rule, "zivu::Rule");
ORV_GUI_ACTION(Toc, "zivu::Toc");
ORV_GUI_ACTION(FrontMatter, "zivu::FrontMatter");
ORV_GUI_ACTION(DeleteBlock, "zivu::DeleteBlock");
// Inline formats.
ORV_GUI_ACTION(Strong, "zivu::Strong");
ORV_GUI_ACTION(Emphasis, "zivu::Emphasis");
ORV_GUI_ACTION(Underline, "zivu::Underline");
ORV_GUI_ACTION(InlineCode, "zivu::InlineCode");
ORV_GUI_ACTION(Strike, "zivu::Strike");
ORV_GUI_ACTION(Hyperlink, "zivu::Hyperlink");
ORV_GUI_ACTION(InsertImage, "zivu::InsertImage");
ORV_GUI_ACTION(ClearFormat, "zivu::ClearFormat");
}  // namespace zivu

// Registers every action above (and the suite's office actions) by its full name; a second call
// changes nothing.
void register_zivu_actions();

}  // namespace orv_zivu
