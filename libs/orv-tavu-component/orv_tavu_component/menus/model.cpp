/*
 * Builds menu levels and answers the questions an open menu puts to them by row and by spot within
 * a row. The push functions append entries in display order, and the with functions take an item
 * by value and hand it back changed, so calls can be nested. The readers treat a row number past
 * the end as nothing to mark or run, while separators and headings hold a position but are stepped
 * over. Cloning walks nested submenus through two functions that call each other.
 */
#include <orv_tavu_component/menus/model.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_tavu_component::menus {

// The reference points into the level the item shares ownership of, so it must not outlive the
// last item holding that level.
const MenuLevel& MenuItem::submenu() const {
  const auto* s = std::get_if<Submenu>(&kind);
  ORV_ASSERT(s != nullptr && s->level != nullptr, "a submenu item has its level");
  return *s->level;
}

// The state mark takes the place of the item's own icon; an unchecked or unselected item falls
// through to its own icon, if it has one.
std::optional<std::string> MenuItem::shown_icon() const {
  if (const auto* c = std::get_if<Check>(&kind); c && c->checked) return "check";
  if (const auto* r = std::get_if<Radio>(&kind); r && r->selected) return "dot";
  return icon;
}

MenuItem with_keys(MenuItem item, std::string keys) {
  item.keys = share(std::move(keys));
  return item;
}

MenuItem with_handler(MenuItem item, MenuHandler handler) {
  // The handler sits behind a shared pointer, so copies of the item, clones included, run the same
  // function object and share its captured state.
  item.handler = std::make_shared<MenuHandler>(std::move(handler));
  return item;
}

MenuItem with_submenu(MenuItem item, MenuLevel level) {
  // This replaces the item's kind, so a check or radio state set earlier is lost.
  item.kind = Submenu{std::make_shared<MenuLevel>(std::move(level))};
  return item;
}

void push_menu_entry(MenuLevel& level, MenuEntry entry) { level.entries.push_back(std::move(entry)); }
// Built in place: g++ 12 at -O2 warns falsely about a moved-from variant temporary.
void push_menu_entry(MenuLevel& level, MenuItem item) {
  level.entries.emplace_back(std::in_place_type<ItemEntry>, ItemEntry{std::move(item)});
}
void push_separator(MenuLevel& level) { level.entries.emplace_back(std::in_place_type<Separator>); }
void push_heading(MenuLevel& level, std::string text) {
  level.entries.emplace_back(std::in_place_type<Heading>, Heading{share(std::move(text))});
}

void menu_button_row(MenuLevel& level, std::vector<MenuItem> items) {
  if (items.empty()) orv::stop("a button row holds buttons");
  // All buttons are checked before the row is appended. Disabled ones pass, so a row may have no
  // enabled button.
  for (const MenuItem& i : items)
    if (!i.icon || !std::holds_alternative<Run>(i.kind))
      orv::stop(fmt::format("menu button {} needs an icon and runs", text_of(i.label)));
  level.entries.emplace_back(std::in_place_type<ButtonRow>, ButtonRow{std::move(items)});
}

bool entry_enabled(const MenuEntry& entry) {
  if (const auto* i = std::get_if<ItemEntry>(&entry)) return !i->item.disabled;
  if (const auto* b = std::get_if<ButtonRow>(&entry)) {
    for (const MenuItem& i : b->items)
      if (!i.disabled) return true;
  }
  return false;
}

namespace {
// The remainder with the sign of the divisor: always in 0..n-1.
std::int64_t wrap(std::int64_t v, std::int64_t n) {
  // In C++ the remainder takes the sign of the dividend: -1 % 5 is -1, and adding 5 gives 4, the
  // last of five rows.
  std::int64_t r = v % n;
  return r < 0 ? r + n : r;
}
}  // namespace

std::optional<std::size_t> menu_step_enabled(const MenuLevel& level, std::optional<std::size_t> current,
                                             std::int64_t step) {
  const auto n = static_cast<std::int64_t>(level.size());
  if (n == 0) return std::nullopt;
  // Without a current row the start lies just outside the list: with four rows, step 1 starts at
  // -1 and tries row 0 first, step -1 starts at 4 and tries row 3.
  std::int64_t pos = current ? static_cast<std::int64_t>(*current) : (step <= 0 ? n : -1);
  // The limit of n tries ends the search when nothing is enabled. With a step of 1 or -1 the last
  // try is the current row itself, so a sole enabled row is returned again. Larger steps may miss
  // rows: of four rows, step 2 from row 0 visits only 2 and 0.
  for (std::int64_t tries = 0; tries < n; ++tries) {
    pos = wrap(pos + step, n);
    if (entry_enabled(level.entries[static_cast<std::size_t>(pos)])) return static_cast<std::size_t>(pos);
  }
  return std::nullopt;
}

std::pair<bool, std::size_t> menu_first_enabled(const MenuLevel& level, std::size_t row) {
  if (row >= level.size()) return {false, 0};
  const MenuEntry& e = level.entries[row];
  if (const auto* i = std::get_if<ItemEntry>(&e)) return {!i->item.disabled, 0};
  if (const auto* b = std::get_if<ButtonRow>(&e)) {
    for (std::size_t k = 0; k < b->items.size(); ++k)
      if (!b->items[k].disabled) return {true, k};
    // The spot is one past the last button here, which menu_item_at answers with null.
    return {false, b->items.size()};
  }
  return {false, 0};
}

std::optional<std::size_t> menu_next_enabled(const MenuLevel& level, std::size_t row, std::size_t spot,
                                             std::int64_t step) {
  if (row >= level.size()) return std::nullopt;
  const auto* b = std::get_if<ButtonRow>(&level.entries[row]);
  if (b == nullptr || b->items.empty()) return std::nullopt;
  const auto m = static_cast<std::int64_t>(b->items.size());
  auto pos = static_cast<std::int64_t>(spot);
  for (std::int64_t tries = 0; tries < m; ++tries) {
    pos = wrap(pos + step, m);
    if (!b->items[static_cast<std::size_t>(pos)].disabled) return static_cast<std::size_t>(pos);
  }
  return std::nullopt;
}

const MenuItem* menu_item_at(const MenuLevel& level, std::size_t row, std::size_t spot) {
  if (row >= level.size()) return nullptr;
  const MenuEntry& e = level.entries[row];
  // A plain item has only spot 0. The pointer returned leads into the level's own storage, so it
  // holds only while the level lives and its entries are not changed.
  if (const auto* i = std::get_if<ItemEntry>(&e)) return spot == 0 ? &i->item : nullptr;
  if (const auto* b = std::get_if<ButtonRow>(&e)) return spot < b->items.size() ? &b->items[spot] : nullptr;
  return nullptr;
}

namespace {
MenuItem clone_item(const MenuItem& item) {
  MenuItem copy = item;
  // The plain copy still shares the submenu's level with the source, so a fresh level is built
  // from cloned entries. The level pointer is used unchecked and must not be null.
  if (const auto* s = std::get_if<Submenu>(&item.kind))
    copy.kind = Submenu{std::make_shared<MenuLevel>(MenuLevel{clone_menu_entries(s->level->entries)})};
  return copy;
}
}  // namespace

std::vector<MenuEntry> clone_menu_entries(const std::vector<MenuEntry>& entries) {
  std::vector<MenuEntry> out;
  out.reserve(entries.size());
  for (const MenuEntry& e : entries) {
    if (const auto* i = std::get_if<ItemEntry>(&e)) {
      out.emplace_back(std::in_place_type<ItemEntry>, ItemEntry{clone_item(i->item)});
    } else if (const auto* b = std::get_if<ButtonRow>(&e)) {
      ButtonRow row;
      for (const MenuItem& it : b->items) row.items.push_back(clone_item(it));
      out.emplace_back(std::in_place_type<ButtonRow>, std::move(row));
    } else {
      out.push_back(e);
    }
  }
  return out;
}

}  // namespace orv_tavu_component::menus
