/*
 * Builds the menus from fixed layouts of action names and converts them to the shell's menu types.
 * Each name is looked up in the catalogue, which supplies the label key, the action and the value
 * behind a check mark. Labels and marks are copied into the menus as they are built, so a change
 * of language or look shows only after the menus are built and installed again. Conversion follows
 * the same nesting as the data.
 */
#include <orv_zivu/menus/bar.hpp>

#include <orv_zivu/menus/catalogue.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/shell/root.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <initializer_list>
#include <string_view>

namespace orv_zivu::menus::bar {

namespace {

// A layout names its actions by full name; "---" is a separator and "table" the Table submenu.
using Layout = std::initializer_list<std::string_view>;
// These two words are compared before the catalogue is searched, so neither reaches the lookup as
// an action name.
constexpr std::string_view kSeparator = "---";
constexpr std::string_view kTable = "table";

std::string tr(const orv_gui::App& cx, std::string_view key) { return *orv_ui::i18n::text(cx, key); }

// A row is marked only if it is a Look request and its value matches the current look. The width
// and the font are each one number, so at most one of their three rows is marked: width 1 marks
// Medium alone.
bool checked(const CatalogueRow& row, const features::Look* look) {
  if (!look || row.request != Request::Look) return false;
  switch (static_cast<LookChange>(row.value)) {
    case LookChange::Focus: return look->focus;
    case LookChange::Typewriter: return look->typewriter;
    case LookChange::Narrow: return look->width == 0;
    case LookChange::Medium: return look->width == 1;
    case LookChange::Wide: return look->width == 2;
    case LookChange::Sans: return look->font == 0;
    case LookChange::Serif: return look->font == 1;
    case LookChange::Mono: return look->font == 2;
    default: return false;  // the text size has no mark
  }
}

// Goes through the layout in order and makes one item per name. Without a look no entry is marked,
// which is how the menus other than View are built.
Menu build(std::string_view name_key, Layout layout, const orv_gui::App& cx, const features::Look* look = nullptr) {
  Menu menu{tr(cx, name_key), {}};
  for (std::string_view name : layout) {
    if (name == kSeparator) {
      menu.items.push_back(Item{Separator{}});
    } else if (name == kTable) {
      // The submenu is built by a nested call of this function, so the Table layout must not name
      // itself.
      menu.items.push_back(Item{table_menu(cx)});
    } else {
      const CatalogueRow* row = find_row(name);
      // A layout name must have a catalogue row with a label. The next line reads through the
      // pointer, so this check has to come first.
      if (!row || row->label.empty()) orv::stop(fmt::format("{} has a menu label", name));
      menu.items.push_back(Item{Entry{tr(cx, row->label), row->make(), checked(*row, look)}});
    }
  }
  return menu;
}

// Calls to_shell_menu for a submenu, which calls back here for each of its items, so any depth of
// nesting is converted. The last get is valid because the other two alternatives have been ruled
// out.
orv_ui::commands::MenuItem to_shell_item(const Item& item) {
  if (std::holds_alternative<Separator>(item.item)) return {orv_ui::commands::MenuSeparator{}};
  if (const auto* sub = std::get_if<Menu>(&item.item)) return {to_shell_menu(*sub)};
  const Entry& e = std::get<Entry>(item.item);
  return {orv_ui::commands::MenuAction{e.label, e.action, false, e.checked}};
}

}  // namespace

Menu edit_menu(const orv_gui::App& cx) {
  return build("menu.edit",
               {"zivu::CopyPlain", "zivu::CopyMarkdown", "zivu::CopyHtml", "zivu::CopyRich", "zivu::PastePlain",
                kSeparator, "office::FindReplace"},
               cx);
}

Menu paragraph_menu(const orv_gui::App& cx) {
  return build("zivu.menu.paragraph",
               {"zivu::Heading1",   "zivu::Heading2",        "zivu::Heading3",      "zivu::Heading4",
                "zivu::Heading5",   "zivu::Heading6",        kSeparator,            "zivu::Paragraph",
                kSeparator,         "zivu::Promote",         "zivu::Demote",        kSeparator,
                kTable,             "zivu::MathBlock",       "zivu::CodeFences",    kSeparator,
                "zivu::Quote",      kSeparator,              "zivu::OrderedList",   "zivu::BulletList",
                "zivu::TaskList",   kSeparator,              "zivu::ParagraphBefore", "zivu::ParagraphAfter",
                kSeparator,         "zivu::LinkReference",   "zivu::Footnote",      kSeparator,
                "zivu::Rule",       "zivu::Toc",             "zivu::FrontMatter"},
               cx);
}

Menu table_menu(const orv_gui::App& cx) {
  return build("zivu.menu.table",
               {"zivu::InsertTable", kSeparator, "zivu::RowAbove", "zivu::RowBelow", "zivu::ColumnLeft",
                "zivu::ColumnRight", kSeparator, "zivu::MoveRowUp", "zivu::MoveRowDown", "zivu::MoveColumnLeft",
                "zivu::MoveColumnRight", kSeparator, "zivu::DeleteRow", "zivu::DeleteColumn", kSeparator,
                "zivu::TidyTable", kSeparator, "zivu::DeleteTable"},
               cx);
}

Menu format_menu(const orv_gui::App& cx) {
  return build("zivu.menu.format",
               {"zivu::Strong", "zivu::Emphasis", "zivu::Underline", "zivu::InlineCode", kSeparator, "zivu::Strike",
                kSeparator, "zivu::Hyperlink", "zivu::InsertImage", kSeparator, "zivu::ClearFormat"},
               cx);
}

// The address of the look is used only during the build; the finished menu keeps plain true or
// false marks and no pointer to it.
Menu view_menu(const features::Look& look, const orv_gui::App& cx) {
  return build("menu.view",
               {"zivu::ToggleSource", "zivu::VisualMode", "zivu::SourceMode", "zivu::PreviewMode", kSeparator,
                "zivu::FocusMode", "zivu::Typewriter", kSeparator, "zivu::Narrow", "zivu::Medium", "zivu::Wide",
                kSeparator, "zivu::Sans", "zivu::Serif", "zivu::Mono", kSeparator, "zivu::ActualSize",
                "zivu::Larger", "zivu::Smaller", kSeparator, "zivu::CheckDisk"},
               cx, &look);
}

std::vector<Menu> build_menus(const features::Look& look, const orv_gui::App& cx) {
  return {edit_menu(cx), paragraph_menu(cx), format_menu(cx), view_menu(look, cx)};
}

orv_ui::commands::Menu to_shell_menu(const Menu& menu) {
  orv_ui::commands::Menu out{menu.name, {}};
  for (const Item& item : menu.items) out.items.push_back(to_shell_item(item));
  return out;
}

// All menus are converted before the single refresh call, which receives the whole list with the
// file commands.
void install_menus(orv_platform::AppId app, const std::vector<Menu>& menus, orv_gui::App& cx) {
  std::vector<orv_ui::commands::Menu> shell;
  for (const Menu& m : menus) shell.push_back(to_shell_menu(m));
  orv_ui::shell::refresh_app_menus(app, orv_ui::commands::file_commands(), std::move(shell), cx);
}

}  // namespace orv_zivu::menus::bar
