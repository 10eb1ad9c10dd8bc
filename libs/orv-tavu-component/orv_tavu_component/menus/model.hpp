// Menus as plain data: a `MenuLevel` is an ordered list of entries (items, rows of icon buttons,
// separators, headings); an item may carry a whole level as its submenu. Owners build a level
// afresh whenever the menu changes and hand it to a host; the open cascade addresses rows only by
// position and re-reads the level it is given, so nothing here is ever changed in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::menus {

using Text = std::shared_ptr<const std::string>;
inline Text share(std::string s) { return std::make_shared<const std::string>(std::move(s)); }
inline const std::string& text_of(const Text& t) {
  static const std::string empty;
  return t ? *t : empty;
}

// A byte range of a label, start inclusive, end exclusive.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

using MenuHandler = std::function<void(orv_gui::Window&, orv_gui::App&)>;

struct MenuLevel;

struct Run {};
struct Check {
  bool checked = false;
};
struct Radio {
  bool selected = false;
};
struct Submenu {
  std::shared_ptr<MenuLevel> level;  // never null once built
};
using MenuItemKind = std::variant<Run, Check, Radio, Submenu>;

struct MenuItem {
  Text label;
  std::vector<ByteRange> highlights;
  std::optional<Text> keys;
  // The icon's name in the kit's icon set.
  std::optional<std::string> icon;
  MenuItemKind kind = Run{};
  bool disabled = false;
  std::shared_ptr<MenuHandler> handler;

  MenuItem(std::string label, std::optional<std::string> icon = std::nullopt)
      : label(share(std::move(label))), icon(std::move(icon)) {}

  bool is_submenu() const { return std::holds_alternative<Submenu>(kind); }
  // The submenu's entries; only for a submenu item.
  const MenuLevel& submenu() const;
  // The icon the row shows: "check" for a checked check item, "dot" for a selected radio item,
  // otherwise its own.
  std::optional<std::string> shown_icon() const;
};

struct ItemEntry {
  MenuItem item;
};
struct ButtonRow {
  std::vector<MenuItem> items;
};
struct Separator {};
struct Heading {
  Text text;
};
using MenuEntry = std::variant<ItemEntry, ButtonRow, Separator, Heading>;

struct MenuLevel {
  std::vector<MenuEntry> entries;
  std::size_t size() const { return entries.size(); }
};

// --- building ---
MenuItem with_keys(MenuItem item, std::string keys);
MenuItem with_handler(MenuItem item, MenuHandler handler);
MenuItem with_submenu(MenuItem item, MenuLevel level);
void push_menu_entry(MenuLevel& level, MenuEntry entry);
void push_menu_entry(MenuLevel& level, MenuItem item);
void push_separator(MenuLevel& level);
void push_heading(MenuLevel& level, std::string text);
// Every button needs an icon and must run; a row without buttons stops the program too.
void menu_button_row(MenuLevel& level, std::vector<MenuItem> items);

// --- reading ---
// Items when not disabled; button rows when one of their buttons is not; never the rest.
bool entry_enabled(const MenuEntry& entry);
// The next enabled row in the direction of `step`, wrapping around; from before the first row
// (step > 0) or after the last (step <= 0) when there is no current row.
std::optional<std::size_t> menu_step_enabled(const MenuLevel& level, std::optional<std::size_t> current,
                                             std::int64_t step);
// Whether the row can be marked, and the first enabled button of a button row (0 for an item).
std::pair<bool, std::size_t> menu_first_enabled(const MenuLevel& level, std::size_t row);
// The next enabled button of a button row in the direction of `step`, wrapping around.
std::optional<std::size_t> menu_next_enabled(const MenuLevel& level, std::size_t row, std::size_t spot,
                                             std::int64_t step);
// The item at (row, spot): an item with spot 0, or a button of a button row.
const MenuItem* menu_item_at(const MenuLevel& level, std::size_t row, std::size_t spot);

// A deep copy: nested submenus are copied too, texts and handlers are shared.
std::vector<MenuEntry> clone_menu_entries(const std::vector<MenuEntry>& entries);

}  // namespace orv_tavu_component::menus
