/*
 * Holds two fixed tables that pair an action's full name with a function that builds it, and hands
 * them to the rest of the editor. Menu and handler code gets views of the tables or looks up a
 * single row by name, then reads from the row what to ask of the active tab. Registration walks
 * the same rows and gives the global action registry a builder for each name. The tables are
 * constant, so the spans, pointers and references handed out stay valid while the program runs.
 * Registration has to come before any code that builds these actions by name through the registry.
 */
#include <orv_zivu/menus/catalogue.hpp>

#include <orv_zivu/actions.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <array>

namespace orv_zivu::menus {

namespace {

// Each table row stores the address of one instance of this template. A row thus carries a plain
// function pointer of one common type, whatever action it stands for, and an action object exists
// only once somebody calls the pointer.
template <typename A>
orv_gui::BoxedAction make() {
  // The empty braces mean that an action must be constructible without arguments to have a row.
  // Anything that varies between commands, such as a heading's level, is kept in the row and not
  // in the action.
  return orv_gui::BoxedAction(A{});
}

// A scoped enum does not convert to an integer by itself, and a row's `value` is a plain byte
// because other requests put their command numbers there. The byte is the enumerator's position:
// Focus gives 0, Narrow gives 2 and Actual gives 10. The same byte means different things under
// different requests, so `value` can be read only together with `request`: 2 is Narrow under Look,
// but Promote under Block and preview under Mode.
constexpr std::uint8_t look(LookChange c) { return static_cast<std::uint8_t>(c); }

// Block, table and format values are the document model's command numbers.
const std::array<CatalogueRow, 66> kRows{{
    {zivu::Heading1::action_name, &make<zivu::Heading1>, Request::Block, 0, 1, "zivu.block.h1", "", {"secondary-1", "office"}, {}},
    {zivu::Heading2::action_name, &make<zivu::Heading2>, Request::Block, 0, 2, "zivu.block.h2", "", {"secondary-2", "office"}, {}},
    {zivu::Heading3::action_name, &make<zivu::Heading3>, Request::Block, 0, 3, "zivu.block.h3", "", {"secondary-3", "office"}, {}},
    {zivu::Heading4::action_name, &make<zivu::Heading4>, Request::Block, 0, 4, "zivu.block.h4", "", {"secondary-4", "office"}, {}},
    {zivu::Heading5::action_name, &make<zivu::Heading5>, Request::Block, 0, 5, "zivu.block.h5", "", {"secondary-5", "office"}, {}},
    {zivu::Heading6::action_name, &make<zivu::Heading6>, Request::Block, 0, 6, "zivu.block.h6", "", {"secondary-6", "office"}, {}},
    {zivu::Paragraph::action_name, &make<zivu::Paragraph>, Request::Block, 1, 0, "zivu.block.paragraph", "", {"secondary-0", "office"}, {}},
    {zivu::Promote::action_name, &make<zivu::Promote>, Request::Block, 2, 0, "zivu.block.promote", "", {"secondary-=", "office"}, {}},
    {zivu::Demote::action_name, &make<zivu::Demote>, Request::Block, 3, 0, "zivu.block.demote", "", {"secondary--", "office"}, {}},
    {zivu::Quote::action_name, &make<zivu::Quote>, Request::Block, 4, 0, "zivu.block.quote", "", {"secondary-shift-q", "office"}, {}},
    {zivu::OrderedList::action_name, &make<zivu::OrderedList>, Request::Block, 5, 0, "zivu.block.ordered", "", {"secondary-{", "office"}, {}},
    {zivu::BulletList::action_name, &make<zivu::BulletList>, Request::Block, 6, 0, "zivu.block.bullet", "", {"secondary-}", "office"}, {}},
    {zivu::TaskList::action_name, &make<zivu::TaskList>, Request::Block, 7, 0, "zivu.block.task", "", {"secondary-shift-x", "office"}, {}},
    {zivu::Rule::action_name, &make<zivu::Rule>, Request::Block, 8, 0, "zivu.block.rule", "", {}, {}},
    {zivu::CodeFences::action_name, &make<zivu::CodeFences>, Request::Block, 9, 0, "zivu.block.code", "", {"secondary-shift-k", "office"}, {}},
    {zivu::MathBlock::action_name, &make<zivu::MathBlock>, Request::Block, 10, 0, "zivu.block.math", "", {"secondary-shift-m", "office"}, {}},
    {zivu::Toc::action_name, &make<zivu::Toc>, Request::Block, 11, 0, "zivu.block.toc", "", {}, {}},
    {zivu::FrontMatter::action_name, &make<zivu::FrontMatter>, Request::Block, 12, 0, "zivu.block.front_matter", "", {}, {}},
    {zivu::Footnote::action_name, &make<zivu::Footnote>, Request::Block, 13, 0, "zivu.block.footnote", "", {}, {}},
    {zivu::LinkReference::action_name, &make<zivu::LinkReference>, Request::Block, 14, 0, "zivu.block.link_reference", "", {}, {}},
    {zivu::ParagraphBefore::action_name, &make<zivu::ParagraphBefore>, Request::Block, 15, 0, "zivu.block.before", "zivu.insert.before", {}, {}},
    {zivu::ParagraphAfter::action_name, &make<zivu::ParagraphAfter>, Request::Block, 16, 0, "zivu.block.after", "zivu.insert.after", {}, {}},
    {zivu::DeleteBlock::action_name, &make<zivu::DeleteBlock>, Request::Block, 17, 0, "", "zivu.block.delete", {}, {}},
    {zivu::InsertTable::action_name, &make<zivu::InsertTable>, Request::InsertTable, 0, 0, "zivu.table.insert", "zivu.menu.table", {"secondary-t", "office"}, {}},
    {zivu::RowAbove::action_name, &make<zivu::RowAbove>, Request::Table, 0, 0, "zivu.table.row_above", "", {}, {}},
    {zivu::RowBelow::action_name, &make<zivu::RowBelow>, Request::Table, 1, 0, "zivu.table.row_below", "", {"secondary-enter", "office"}, {"secondary-enter", "MarkdownDocument > OrvInput"}},
    {zivu::ColumnLeft::action_name, &make<zivu::ColumnLeft>, Request::Table, 2, 0, "zivu.table.column_left", "", {}, {}},
    {zivu::ColumnRight::action_name, &make<zivu::ColumnRight>, Request::Table, 3, 0, "zivu.table.column_right", "", {}, {}},
    {zivu::DeleteRow::action_name, &make<zivu::DeleteRow>, Request::Table, 4, 0, "zivu.table.delete_row", "", {"secondary-shift-backspace", "office"}, {}},
    {zivu::DeleteColumn::action_name, &make<zivu::DeleteColumn>, Request::Table, 5, 0, "zivu.table.delete_column", "", {}, {}},
    {zivu::MoveRowUp::action_name, &make<zivu::MoveRowUp>, Request::Table, 6, 0, "zivu.table.move_row_up", "", {"alt-up", "office"}, {}},
    {zivu::MoveRowDown::action_name, &make<zivu::MoveRowDown>, Request::Table, 7, 0, "zivu.table.move_row_down", "", {"alt-down", "office"}, {}},
    {zivu::MoveColumnLeft::action_name, &make<zivu::MoveColumnLeft>, Request::Table, 8, 0, "zivu.table.move_column_left", "", {"alt-left", "office"}, {}},
    {zivu::MoveColumnRight::action_name, &make<zivu::MoveColumnRight>, Request::Table, 9, 0, "zivu.table.move_column_right", "", {"alt-right", "office"}, {}},
    {zivu::TidyTable::action_name, &make<zivu::TidyTable>, Request::Table, 10, 0, "zivu.table.tidy", "", {}, {}},
    {zivu::DeleteTable::action_name, &make<zivu::DeleteTable>, Request::Table, 11, 0, "zivu.table.delete", "", {}, {}},
    {zivu::Strong::action_name, &make<zivu::Strong>, Request::Format, 0, 0, "zivu.format.strong", "", {"secondary-b", "office"}, {}},
    {zivu::Emphasis::action_name, &make<zivu::Emphasis>, Request::Format, 1, 0, "zivu.format.emphasis", "", {"secondary-i", "office"}, {}},
    {zivu::InlineCode::action_name, &make<zivu::InlineCode>, Request::Format, 2, 0, "zivu.format.code", "", {"secondary-~", "office"}, {}},
    {zivu::Strike::action_name, &make<zivu::Strike>, Request::Format, 3, 0, "zivu.format.strike", "", {"alt-%", "office"}, {}},
    {zivu::Underline::action_name, &make<zivu::Underline>, Request::Format, 4, 0, "zivu.format.underline", "", {"secondary-u", "office"}, {}},
    {zivu::Hyperlink::action_name, &make<zivu::Hyperlink>, Request::Format, 5, 0, "zivu.format.link", "", {"secondary-k", "office"}, {}},
    {zivu::InsertImage::action_name, &make<zivu::InsertImage>, Request::Format, 6, 0, "zivu.format.image", "zivu.insert.image", {"secondary-shift-i", "office"}, {}},
    {zivu::ClearFormat::action_name, &make<zivu::ClearFormat>, Request::Format, 7, 0, "zivu.format.clear", "", {"secondary-\\", "office"}, {}},
    {zivu::VisualMode::action_name, &make<zivu::VisualMode>, Request::Mode, 0, 0, "zivu.mode.visual", "", {}, {}},
    {zivu::SourceMode::action_name, &make<zivu::SourceMode>, Request::Mode, 1, 0, "zivu.mode.source", "", {}, {}},
    {zivu::PreviewMode::action_name, &make<zivu::PreviewMode>, Request::Mode, 2, 0, "zivu.mode.preview", "", {}, {}},
    {zivu::ToggleSource::action_name, &make<zivu::ToggleSource>, Request::ToggleSource, 0, 0, "zivu.view.source", "", {"secondary-/", "office"}, {"secondary-/", "OrvEditor"}},
    {zivu::FocusMode::action_name, &make<zivu::FocusMode>, Request::Look, look(LookChange::Focus), 0, "zivu.look.focus", "", {"f8", "office"}, {}},
    {zivu::Typewriter::action_name, &make<zivu::Typewriter>, Request::Look, look(LookChange::Typewriter), 0, "zivu.look.typewriter", "", {"f9", "office"}, {}},
    {zivu::Narrow::action_name, &make<zivu::Narrow>, Request::Look, look(LookChange::Narrow), 0, "zivu.look.narrow", "", {}, {}},
    {zivu::Medium::action_name, &make<zivu::Medium>, Request::Look, look(LookChange::Medium), 0, "zivu.look.medium", "", {}, {}},
    {zivu::Wide::action_name, &make<zivu::Wide>, Request::Look, look(LookChange::Wide), 0, "zivu.look.wide", "", {}, {}},
    {zivu::Sans::action_name, &make<zivu::Sans>, Request::Look, look(LookChange::Sans), 0, "zivu.look.sans", "", {}, {}},
    {zivu::Serif::action_name, &make<zivu::Serif>, Request::Look, look(LookChange::Serif), 0, "zivu.look.serif", "", {}, {}},
    {zivu::Mono::action_name, &make<zivu::Mono>, Request::Look, look(LookChange::Mono), 0, "zivu.look.mono", "", {}, {}},
    {zivu::Larger::action_name, &make<zivu::Larger>, Request::Look, look(LookChange::Larger), 0, "zivu.look.larger", "", {"secondary-+", "office"}, {}},
    {zivu::Smaller::action_name, &make<zivu::Smaller>, Request::Look, look(LookChange::Smaller), 0, "zivu.look.smaller", "", {"secondary-_", "office"}, {}},
    {zivu::ActualSize::action_name, &make<zivu::ActualSize>, Request::Look, look(LookChange::Actual), 0, "zivu.look.actual", "", {"secondary-)", "office"}, {}},
    {zivu::CopyRich::action_name, &make<zivu::CopyRich>, Request::CopyAs, 0, 0, "zivu.copy.rich", "", {}, {}},
    {zivu::CopyHtml::action_name, &make<zivu::CopyHtml>, Request::CopyAs, 1, 0, "zivu.copy.html", "", {}, {}},
    {zivu::CopyPlain::action_name, &make<zivu::CopyPlain>, Request::CopyAs, 2, 0, "zivu.copy.plain", "", {}, {}},
    {zivu::CopyMarkdown::action_name, &make<zivu::CopyMarkdown>, Request::CopyMarkdown, 0, 0, "zivu.copy.markdown", "", {"secondary-shift-c", "office"}, {}},
    {zivu::PastePlain::action_name, &make<zivu::PastePlain>, Request::PastePlain, 0, 0, "zivu.paste.plain", "", {"secondary-shift-v", "office"}, {}},
    {zivu::CheckDisk::action_name, &make<zivu::CheckDisk>, Request::CheckDisk, 0, 0, "zivu.outside.check", "", {}, {}},
    {office::FindReplace::action_name, &make<office::FindReplace>, Request::FindReplace, 0, 0, "office.find.open", "",
     {"secondary-f", "office"}, {}},
}};

namespace oc = orv_ui::commands;

// The order of the rows is the order of registration. The array size must equal the number of
// rows: with a larger size the code still compiles, but the extra rows at the end have an empty
// name and a null `make`, which `register_catalogue` would call. Key and menu entry are
// independent of each other: CloseTab has a key but no entry, CheckForUpdates an entry but no key,
// and the switch rows have neither and are told apart by name. FindReplace has a row in both
// tables, so its key and label key need to be kept the same in both.
const std::array<OfficeRow, 24> kOfficeRows{{
    {oc::office::New::action_name, &make<oc::office::New>, "secondary-n", "command.file.new", Offered::FileMenu},
    {oc::office::Open::action_name, &make<oc::office::Open>, "secondary-o", "command.file.open", Offered::FileMenu},
    {oc::office::Save::action_name, &make<oc::office::Save>, "secondary-s", "command.file.save", Offered::FileMenu},
    {oc::office::SaveAs::action_name, &make<oc::office::SaveAs>, "secondary-shift-s", "command.file.save_as",
     Offered::FileMenu},
    {oc::office::Rename::action_name, &make<oc::office::Rename>, "f2", "command.file.rename", Offered::FileMenu},
    {oc::office::Print::action_name, &make<oc::office::Print>, "secondary-p", "command.file.print", Offered::FileMenu},
    {oc::office::Export::action_name, &make<oc::office::Export>, "secondary-e", "command.file.export",
     Offered::FileMenu},
    {oc::office::CloseTab::action_name, &make<oc::office::CloseTab>, "secondary-w", "", Offered::Nowhere},
    {oc::office::Quit::action_name, &make<oc::office::Quit>, "secondary-q", "menu.app.quit", Offered::AppMenu},
    {oc::office::OpenSettings::action_name, &make<oc::office::OpenSettings>, "secondary-,", "menu.app.settings",
     Offered::AppMenu},
    {oc::office::CheckForUpdates::action_name, &make<oc::office::CheckForUpdates>, "", "menu.app.updates",
     Offered::AppMenu},
    {oc::office::ToggleCommandPalette::action_name, &make<oc::office::ToggleCommandPalette>, "secondary-shift-p", "",
     Offered::Nowhere},
    {office::FindReplace::action_name, &make<office::FindReplace>, "secondary-f", "office.find.open",
     Offered::EditMenu},
    {office::ZoomIn::action_name, &make<office::ZoomIn>, "", "", Offered::Nowhere},
    {office::ZoomOut::action_name, &make<office::ZoomOut>, "", "", Offered::Nowhere},
    {office::ActualSize::action_name, &make<office::ActualSize>, "", "", Offered::Nowhere},
    {oc::apps::OpenOrvDoc::action_name, &make<oc::apps::OpenOrvDoc>, "", "", Offered::SwitchMenu},
    {oc::apps::OpenOrvPdf::action_name, &make<oc::apps::OpenOrvPdf>, "", "", Offered::SwitchMenu},
    {oc::apps::OpenOrvMail::action_name, &make<oc::apps::OpenOrvMail>, "", "", Offered::SwitchMenu},
    {oc::apps::OpenOrvZivu::action_name, &make<oc::apps::OpenOrvZivu>, "", "", Offered::SwitchMenu},
    {oc::apps::OpenOrvShow::action_name, &make<oc::apps::OpenOrvShow>, "", "", Offered::SwitchMenu},
    {oc::apps::OpenOrvTree::action_name, &make<oc::apps::OpenOrvTree>, "", "", Offered::SwitchMenu},
    {oc::apps::OpenOrvAgent::action_name, &make<oc::apps::OpenOrvAgent>, "", "", Offered::SwitchMenu},
    {oc::apps::OpenOrvTable::action_name, &make<oc::apps::OpenOrvTable>, "", "", Offered::SwitchMenu},
}};

// Registers one action under its full name. The registry needs the action's runtime type as well
// as a way to build it, and a row stores only the builder, so the type is taken from an instance
// made here.
void add(std::string_view name, orv_gui::BoxedAction (*build)()) {
  // This instance serves only to report its type and is gone when the function returns. The
  // callback captures the function pointer and not the sample, so each later request by name gets
  // a fresh action.
  const orv_gui::BoxedAction sample = build();
  // Unit actions: whatever data comes with a name builds the same action.
  orv_gui::ActionRegistry::global().add(name, sample->type(),
                                        [build](std::string_view) -> orv::Result<orv_gui::BoxedAction> { return build(); });
}

}  // namespace

// Sorts the requests by kind, so that one answer covers every row with that request. CopyHtml is a
// CopyAs row and gives true, while CopyMarkdown has a request of its own and gives false.
bool CatalogueRow::needs_document() const {
  // The default branch also catches enumerators added later: a new request counts as not needing a
  // document until it is listed among the cases, and the compiler is unlikely to point that out.
  switch (request) {
    case Request::Block:
    case Request::Table:
    case Request::Format:
    case Request::InsertTable:
    case Request::CopyAs: return true;
    default: return false;
  }
}

// The view keeps the order in which the rows are written, with the block commands first and
// FindReplace last. The key columns are spelled out a second time in the tables of keys.cpp, so a
// changed keystroke or context has to be changed in both places.
std::span<const CatalogueRow> catalogue() { return kRows; }

// Searches the editor table only. An action that stands just in the office table, such as ZoomIn,
// gives null here, while FindReplace is found because it has a row in both.
const CatalogueRow* find_row(std::string_view name) {
  // A scan from the front that compares whole names, case included. If two rows had the same name,
  // the first would win and the second could never be reached, so names must stay unique within
  // this table.
  for (const CatalogueRow& r : kRows)
    if (r.name == name) return &r;
  // An unknown name is an ordinary result here, which callers must test for; `row_of` is the
  // variant for callers that already know the action belongs to the editor.
  return nullptr;
}

// For callers that hold an action which must have a row. It returns a reference into the table, so
// there is no null to check and nothing to free.
const CatalogueRow& row_of(const orv_gui::Action& action) {
  // The lookup goes by the action's own name, so it works only while the name a row takes from
  // `action_name` equals what `name()` reports for an instance of the same type.
  const CatalogueRow* row = find_row(action.name());
  // A missing row is a programming error and not a user error, for example a new action bound to a
  // handler before it got its row. The message names the action, which shows which row to add.
  if (!row) orv::stop(fmt::format("{} is an editor action", action.name()));
  // The dereference relies on the call above not coming back when the row is null.
  return *row;
}

// Unlike the editor rows, these carry no request: they say where the suite offers an action, not
// what it asks of a tab.
std::span<const OfficeRow> office_catalogue() { return kOfficeRows; }

// Feeds both tables to the registry. It keeps no flag of its own, so what happens to a name that
// arrives again is settled by the registry.
void register_catalogue() {
  // The office rows go first. FindReplace therefore arrives here and again as the last editor row,
  // both times with the same name, type and builder, so either registration builds the same
  // action.
  for (const OfficeRow& r : kOfficeRows) add(r.name, r.make);
  // A new editor action needs nothing more than its row to be registered, since the loop takes
  // whatever the table holds.
  for (const CatalogueRow& r : kRows) add(r.name, r.make);
}

}  // namespace orv_zivu::menus
