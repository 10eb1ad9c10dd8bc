// The editor's commands as one table: every `zivu::` action with what its handler asks of the
// active tab, the catalogue key of its menu label, and its default keystrokes; beside it the
// suite's office and application actions with their default key and menu entry. Menus, key tables,
// registration and tests all read these rows, so a name or a label lives in one place.
#pragma once

#include <orv_gui/input/action.hpp>

#include <cstdint>
#include <span>
#include <string_view>

namespace orv_zivu::menus {

// What the handler of an action does with the active tab.
enum class Request : std::uint8_t {
  Block,         // MarkdownDocument::block_command with `value` (and `level` for a heading)
  Table,         // MarkdownDocument::table_command with `value`
  Format,        // MarkdownDocument::format_command with `value`
  InsertTable,   // MarkdownDocument::insert_table
  Mode,          // the view goes to mode `value`: 0 visual, 1 source, 2 preview
  ToggleSource,  // source mode goes to visual, anything else to source
  Look,          // the look changes by `value`, a `LookChange`
  CopyAs,        // copy as rich text (0), HTML code (1) or plain text (2)
  CopyMarkdown,
  PastePlain,
  CheckDisk,
  FindReplace,
};

enum class LookChange : std::uint8_t { Focus, Typewriter, Narrow, Medium, Wide, Sans, Serif, Mono, Larger, Smaller, Actual };

// One default keystroke and the key context it is bound in; an empty keystroke is none.
struct DefaultKey {
  std::string_view keystroke;
  std::string_view context = "office";
  bool empty() const { return keystroke.empty(); }
};

struct CatalogueRow {
  std::string_view name;  // "zivu::Heading1"
  orv_gui::BoxedAction (*make)();
  Request request;
  std::uint8_t value = 0;
  std::uint8_t level = 0;
  // The menu bar's label; empty for the action that only the context menu offers.
  std::string_view label;
  // The context menu's own label where it differs from the menu bar's, else empty.
  std::string_view context_label = {};
  DefaultKey key = {};
  DefaultKey also = {};  // a second binding of the same keystroke in another context

  // Whether a document command with no open tab is refused with "command.blocked.no_document".
  bool needs_document() const;
};

// The 65 editor actions, then office::FindReplace, which the editor binds and shows too.
std::span<const CatalogueRow> catalogue();
// The row of an action's full name, or null.
const CatalogueRow* find_row(std::string_view name);
const CatalogueRow& row_of(const orv_gui::Action& action);

// Where the suite offers an office or application action.
enum class Offered : std::uint8_t {
  AppMenu,    // the application menu
  SwitchMenu, // the application menu's switch submenu
  FileMenu,
  EditMenu,   // the editor's Edit menu
  Nowhere,    // key or palette only, or registered only
};

struct OfficeRow {
  std::string_view name;
  orv_gui::BoxedAction (*make)();
  std::string_view key;    // in the context "office", empty for none
  std::string_view entry;  // catalogue key of the menu entry's label, empty for none
  Offered offered = Offered::Nowhere;
};

// The office and application actions in the order they are registered.
std::span<const OfficeRow> office_catalogue();

// Registers every action of both tables once, before the first window opens; a second call adds
// nothing.
void register_catalogue();

}  // namespace orv_zivu::menus
