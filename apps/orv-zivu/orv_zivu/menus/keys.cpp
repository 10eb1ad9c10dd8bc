/*
 * Lists the editor's default keystrokes in four tables and binds them to an application once.
 * `bind_zivu_keys` is the entry point; it checks a flag kept in the application, then adds the
 * tables in order.
 */
#include <orv_zivu/menus/keys.hpp>

#include <orv_zivu/actions.hpp>

#include <orv_gui/input/dispatch.hpp>

namespace orv_zivu::menus {

namespace {

// Stored as an application global, so each application has its own flag and a second one in the
// same process still gets its keys.
struct ZivuKeysBound {
  bool done = false;
};

// A function of its own because both the full list and `zivu_keymap` need this table.
std::vector<orv_gui::KeyBindingRow> block_and_format_keys() {
  return {
      {"secondary-1", zivu::Heading1{}, "office"},     {"secondary-2", zivu::Heading2{}, "office"},
      {"secondary-3", zivu::Heading3{}, "office"},     {"secondary-4", zivu::Heading4{}, "office"},
      {"secondary-5", zivu::Heading5{}, "office"},     {"secondary-6", zivu::Heading6{}, "office"},
      {"secondary-0", zivu::Paragraph{}, "office"},    {"secondary-=", zivu::Promote{}, "office"},
      {"secondary--", zivu::Demote{}, "office"},       {"secondary-shift-m", zivu::MathBlock{}, "office"},
      {"secondary-shift-k", zivu::CodeFences{}, "office"}, {"secondary-shift-q", zivu::Quote{}, "office"},
      {"secondary-{", zivu::OrderedList{}, "office"},  {"secondary-}", zivu::BulletList{}, "office"},
      {"secondary-shift-x", zivu::TaskList{}, "office"}, {"secondary-b", zivu::Strong{}, "office"},
      {"secondary-i", zivu::Emphasis{}, "office"},     {"secondary-u", zivu::Underline{}, "office"},
      {"secondary-~", zivu::InlineCode{}, "office"},   {"alt-%", zivu::Strike{}, "office"},
      {"secondary-k", zivu::Hyperlink{}, "office"},    {"secondary-shift-i", zivu::InsertImage{}, "office"},
      {"secondary-\\", zivu::ClearFormat{}, "office"},
  };
}

}  // namespace

// The positions matter: `bind_zivu_keys` picks tables by index, so a table moved or inserted here
// must be followed there.
std::vector<std::vector<orv_gui::KeyBindingRow>> zivu_key_tables() {
  return {
      {
          {"secondary-/", zivu::ToggleSource{}, "office"},
          {"secondary-/", zivu::ToggleSource{}, "OrvEditor"},
          {"f8", zivu::FocusMode{}, "office"},
          {"f9", zivu::Typewriter{}, "office"},
          {"secondary-+", zivu::Larger{}, "office"},
          {"secondary-_", zivu::Smaller{}, "office"},
          {"secondary-)", zivu::ActualSize{}, "office"},
          {"secondary-f", office::FindReplace{}, "office"},
      },
      block_and_format_keys(),
      {
          {"secondary-t", zivu::InsertTable{}, "office"},
          {"secondary-enter", zivu::RowBelow{}, "office"},
          {"secondary-enter", zivu::RowBelow{}, "MarkdownDocument > OrvInput"},
          {"alt-up", zivu::MoveRowUp{}, "office"},
          {"alt-down", zivu::MoveRowDown{}, "office"},
          {"alt-left", zivu::MoveColumnLeft{}, "office"},
          {"alt-right", zivu::MoveColumnRight{}, "office"},
          {"secondary-shift-backspace", zivu::DeleteRow{}, "office"},
      },
      {
          {"secondary-shift-c", zivu::CopyMarkdown{}, "office"},
          {"secondary-shift-v", zivu::PastePlain{}, "office"},
      },
  };
}

// Binds without looking at the flag, so calling it directly as well as `bind_zivu_keys` adds these
// rows twice.
void zivu_keymap(orv_gui::App& cx) { orv_gui::bind_keys(cx, block_and_format_keys()); }

void bind_zivu_keys(orv_gui::App& cx) {
  if (cx.global_or_default<ZivuKeysBound>().done) return;
  // Set before the first table goes in, so a nested call would return at once.
  cx.set_global(ZivuKeysBound{true});
  std::vector<std::vector<orv_gui::KeyBindingRow>> tables = zivu_key_tables();
  orv_gui::bind_keys(cx, std::move(tables[0]));
  // Stands in for `tables[1]`, which holds the same rows and is left unused, so the second place
  // in the order is kept.
  zivu_keymap(cx);
  orv_gui::bind_keys(cx, std::move(tables[2]));
  orv_gui::bind_keys(cx, std::move(tables[3]));
}

}  // namespace orv_zivu::menus
