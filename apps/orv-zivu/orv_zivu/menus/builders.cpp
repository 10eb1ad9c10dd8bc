/*
 * Builds the items and submenus of the editor's menus in the current language. Most rows pair a
 * text key with an action, and action_menu_item turns them into items that show the bound keys and
 * dispatch the action when chosen. The cut, copy, paste and delete buttons send a fixed keystroke
 * instead, and copy_text_item writes to the clipboard itself. The levels are assembled from groups
 * of rows, with separators between the groups. Labels, shown keys and disabled states are fixed
 * when an item is built, so a menu has to be built anew to reflect a change.
 */
#include <orv_zivu/menus/builders.hpp>

#include <orv_zivu/actions.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/forms/text/text_input_element.hpp>

#include <orv_gui/input/keymap.hpp>
#include <orv_gui/input/key_label.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <utility>

namespace orv_zivu::menus {

namespace tm = orv_tavu_component::menus;

namespace {

std::string tr(const orv_gui::App& cx, std::string_view key) { return *orv_ui::i18n::text(cx, key); }

// The key and icon are views and own no text, so what they point to must outlive the row; the rows
// here use string literals.
struct Row {
  std::string_view key;
  orv_gui::BoxedAction action;
  std::string_view icon = {};
};

// An empty icon selects the overload that leaves the item's icon unset.
MenuItem row_item(const Row& r, orv_gui::Window& window, orv_gui::App& cx) {
  if (r.icon.empty()) return action_menu_item(tr(cx, r.key), r.action, window, cx);
  return action_menu_item(tr(cx, r.key), std::string(r.icon), r.action, window, cx);
}

std::vector<MenuItem> row_items(const std::vector<Row>& rows, orv_gui::Window& window, orv_gui::App& cx) {
  std::vector<MenuItem> items;
  for (const Row& r : rows) items.push_back(row_item(r, window, cx));
  return items;
}

// Groups of rows with a separator between groups.
MenuLevel grouped_level(const std::vector<std::vector<Row>>& groups, orv_gui::Window& window, orv_gui::App& cx) {
  MenuLevel level;
  for (const auto& group : groups) {
    // The test looks at the level, not at the group's position, so no separator comes before the
    // first entry.
    if (!level.entries.empty()) tm::push_separator(level);
    for (const Row& r : group) tm::push_menu_entry(level, row_item(r, window, cx));
  }
  return level;
}

}  // namespace

// Looks up the key binding in the window's present key context, so the same action may show other
// keys, or none, elsewhere. Without a keymap or a binding the item still works and just shows no
// keys.
MenuItem action_menu_item(std::string label, orv_gui::BoxedAction action, orv_gui::Window& window, orv_gui::App& cx) {
  MenuItem item(std::move(label));
  if (const auto* keymap = cx.try_global<orv_gui::Keymap>())
    if (const orv_gui::KeyBinding* b = keymap->binding_for_action(*action, window.input().key_context()))
      item = tm::with_keys(std::move(item), orv_gui::keystrokes_label(b->keystrokes));
  // The action moves into the handler only now, after the binding lookup has read it. The handler
  // owns it and so does not depend on the caller's copy.
  return tm::with_handler(std::move(item), [action = std::move(action)](orv_gui::Window& w, orv_gui::App&) {
    w.dispatch_action(*action);
  });
}

// Builds the item through the overload without an icon, so the key label and the handler are the
// same, and then sets the icon.
MenuItem action_menu_item(std::string label, std::string icon, orv_gui::BoxedAction action, orv_gui::Window& window,
                          orv_gui::App& cx) {
  MenuItem item = action_menu_item(std::move(label), std::move(action), window, cx);
  item.icon = std::move(icon);
  return item;
}

MenuItem keystroke_menu_item(std::string label, std::string icon, std::string_view keystroke, orv_gui::Window&) {
  auto parsed = orv_gui::parse_keystrokes(keystroke);
  // The text must parse to exactly one keystroke; a sequence of two stops here as well. The next
  // line takes the first element and needs this check.
  if (!parsed || parsed->size() != 1) orv::stop("a fixed keystroke");
  orv_gui::Keystroke k = (*parsed)[0];
  // The label comes from the fixed keystroke itself and not from the keymap, so it shows the very
  // key that the handler sends.
  MenuItem item = tm::with_keys(MenuItem(std::move(label), std::move(icon)), orv_gui::keystroke_label(k));
  // The keystroke is typed at the next frame, when the menu has closed and the editor has the focus again.
  return tm::with_handler(std::move(item), [k](orv_gui::Window& w, orv_gui::App&) { w.dispatch_keystroke(k); });
}

// The text is stored inside the handler, so the item copies what was passed when the menu was
// built, even if the document changes while the menu is open.
MenuItem copy_text_item(std::string label, std::string text) {
  return tm::with_handler(MenuItem(std::move(label)), [text = std::move(text)](orv_gui::Window&, orv_gui::App& cx) {
    orv_gui::ClipboardItem item;
    // Copied, not moved: the captured text is constant inside the handler and remains there for
    // another call.
    item.text = text;
    // A failed write is logged as a warning and ends the handler, so the line about copied bytes
    // appears only after a successful write.
    if (auto written = orv_tavu_component::forms::text::field_clipboard(cx).write(item); !written) {
      orv::log_warn("orv_zivu::view::menu", "zivu: the clipboard took nothing: {}", written.error().text());
      return;
    }
    orv::log_info("orv_zivu::view::menu", "zivu: {} bytes copied from the menu", text.size());
  });
}

// Makes the four buttons from a fixed table, in table order. The buttons stay in the list whatever
// the selection is; only their disabled state changes.
std::vector<MenuItem> edit_buttons(bool has_selection, orv_gui::Window& window, orv_gui::App& cx) {
  struct Button {
    std::string_view key, icon, keystroke;
    bool needs_selection;
  };
  static constexpr Button kButtons[] = {{"zivu.edit.cut", "scissors", "secondary-x", true},
                                        {"zivu.edit.copy", "copy", "secondary-c", true},
                                        {"zivu.edit.paste", "clipboard", "secondary-v", false},
                                        {"zivu.edit.delete", "trash-2", "backspace", true}};
  std::vector<MenuItem> items;
  for (const Button& b : kButtons) {
    MenuItem item = keystroke_menu_item(tr(cx, b.key), std::string(b.icon), b.keystroke, window);
    // Without a selection cut, copy and delete are disabled while paste stays enabled; with one,
    // all four are enabled.
    item.disabled = b.needs_selection && !has_selection;
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<MenuItem> copy_as_items(orv_gui::Window& window, orv_gui::App& cx) {
  return row_items({{"zivu.copy.plain", zivu::CopyPlain{}},
                    {"zivu.copy.markdown", zivu::CopyMarkdown{}},
                    {"zivu.copy.html", zivu::CopyHtml{}},
                    {"zivu.copy.rich", zivu::CopyRich{}}},
                   window, cx);
}

// Reuses the items of copy_as_items, so a format added there also appears here, above the
// separator and the plain paste.
MenuLevel copy_paste_submenu(orv_gui::Window& window, orv_gui::App& cx) {
  MenuLevel level;
  for (MenuItem& item : copy_as_items(window, cx)) tm::push_menu_entry(level, std::move(item));
  tm::push_separator(level);
  tm::push_menu_entry(level, row_item({"zivu.paste.plain", zivu::PastePlain{}}, window, cx));
  return level;
}

// The third value of each row is its icon name, which makes row_item choose the overload with an
// icon.
std::vector<MenuItem> format_buttons(orv_gui::Window& window, orv_gui::App& cx) {
  return row_items({{"zivu.format.strong", zivu::Strong{}, "bold"},
                    {"zivu.format.emphasis", zivu::Emphasis{}, "italic"},
                    {"zivu.format.code", zivu::InlineCode{}, "code"},
                    {"zivu.format.link", zivu::Hyperlink{}, "link"}},
                   window, cx);
}

std::vector<MenuItem> block_buttons(orv_gui::Window& window, orv_gui::App& cx) {
  return row_items({{"zivu.block.quote", zivu::Quote{}, "quote"},
                    {"zivu.block.ordered", zivu::OrderedList{}, "list-ordered"},
                    {"zivu.block.bullet", zivu::BulletList{}, "list"},
                    {"zivu.block.task", zivu::TaskList{}, "list-checks"}},
                   window, cx);
}

// Each inner list is one group, so the five groups give four separators. Inserting a table is
// absent here and is found in insert_submenu.
MenuLevel context_table_submenu(orv_gui::Window& window, orv_gui::App& cx) {
  return grouped_level({{{"zivu.table.row_above", zivu::RowAbove{}},
                         {"zivu.table.row_below", zivu::RowBelow{}},
                         {"zivu.table.column_left", zivu::ColumnLeft{}},
                         {"zivu.table.column_right", zivu::ColumnRight{}}},
                        {{"zivu.table.move_row_up", zivu::MoveRowUp{}},
                         {"zivu.table.move_row_down", zivu::MoveRowDown{}},
                         {"zivu.table.move_column_left", zivu::MoveColumnLeft{}},
                         {"zivu.table.move_column_right", zivu::MoveColumnRight{}}},
                        {{"zivu.table.delete_row", zivu::DeleteRow{}}, {"zivu.table.delete_column", zivu::DeleteColumn{}}},
                        {{"zivu.table.tidy", zivu::TidyTable{}}},
                        {{"zivu.table.delete", zivu::DeleteTable{}}}},
                       window, cx);
}

// The plain paragraph is a group of its own, so a separator sets it apart from the six headings.
MenuLevel heading_submenu(orv_gui::Window& window, orv_gui::App& cx) {
  return grouped_level({{{"zivu.block.h1", zivu::Heading1{}},
                         {"zivu.block.h2", zivu::Heading2{}},
                         {"zivu.block.h3", zivu::Heading3{}},
                         {"zivu.block.h4", zivu::Heading4{}},
                         {"zivu.block.h5", zivu::Heading5{}},
                         {"zivu.block.h6", zivu::Heading6{}}},
                        {{"zivu.block.paragraph", zivu::Paragraph{}}}},
                       window, cx);
}

// Collects the groups first, since their number depends on the argument: three with inline text,
// two without.
MenuLevel insert_submenu(bool inline_text, orv_gui::Window& window, orv_gui::App& cx) {
  std::vector<std::vector<Row>> groups;
  // When the image group is left out, the block group becomes the first one and no separator is
  // left above it.
  if (inline_text) groups.push_back({{"zivu.insert.image", zivu::InsertImage{}}});
  groups.push_back({{"zivu.block.footnote", zivu::Footnote{}},
                    {"zivu.block.link_reference", zivu::LinkReference{}},
                    {"zivu.block.rule", zivu::Rule{}},
                    {"zivu.menu.table", zivu::InsertTable{}},
                    {"zivu.block.code", zivu::CodeFences{}},
                    {"zivu.block.math", zivu::MathBlock{}},
                    {"zivu.block.toc", zivu::Toc{}},
                    {"zivu.block.front_matter", zivu::FrontMatter{}}});
  groups.push_back({{"zivu.insert.before", zivu::ParagraphBefore{}}, {"zivu.insert.after", zivu::ParagraphAfter{}}});
  return grouped_level(groups, window, cx);
}

// Uses the kind as an index into the key table, so the order of the keys must follow the kind
// numbers: kind 2 gives the quote label and kind 7 the table label.
std::string block_kind_label(uint8_t kind, uint8_t level, const orv_gui::App& cx) {
  static constexpr std::string_view kKeys[] = {
      "zivu.block.paragraph", "",  // a heading's key depends on its level
      "zivu.block.quote",     "zivu.kind.alert",     "zivu.kind.list",           "zivu.block.code",
      "zivu.block.math",      "zivu.menu.table",     "zivu.block.rule",          "zivu.kind.html",
      "zivu.block.footnote",  "zivu.block.link_reference", "zivu.block.front_matter", "zivu.block.toc",
      "zivu.block.paragraph"};
  // Headings are handled before the table is read, because their slot holds an empty key. The
  // level is clamped, so 0 gives the h1 label and 9 the h6 label.
  if (kind == 1) return tr(cx, fmt::format("zivu.block.h{}", std::clamp<int>(level, 1, 6)));
  // A kind past the end of the table gets the paragraph label, which also keeps the index below
  // within its 15 entries.
  if (kind >= std::size(kKeys)) return tr(cx, "zivu.block.paragraph");
  return tr(cx, kKeys[kind]);
}

}  // namespace orv_zivu::menus
