/*
 * Holds the state changes of an open menu cascade as plain functions over the cascade and the root
 * level. Only positions and labels are stored, so each call finds its entries again by walking the
 * marks down from the root. Keys and presses act through `mark_row` and `press`, while pointer
 * moves go through `on_aim_move`, whose result asks the caller to start or cancel a timer that
 * later ends in `on_row_timer`. Marking a row cuts off all deeper levels, so the open levels
 * always form one path.
 */
#include <orv_tavu_component/menus/cascade.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::menus {

// Callers pass a row that the stepping functions returned, so a separator, a disabled item or a
// row out of range is a programming error and stops the program. For a button row the mark lands
// on its first enabled button.
LevelMark LevelMark::at(const MenuLevel& level, std::size_t row) {
  if (row >= level.size()) orv::stop("a stepped row runs");
  LevelMark m;
  m.row = row;
  const MenuEntry& e = level.entries[row];
  if (const auto* i = std::get_if<ItemEntry>(&e)) {
    if (i->item.disabled) orv::stop("a stepped row runs");
    m.label = i->item.label;
    return m;
  }
  if (const auto* b = std::get_if<ButtonRow>(&e)) {
    auto [ok, spot] = menu_first_enabled(level, row);
    if (!ok) orv::stop("a stepped row runs");
    if (spot >= b->items.size()) orv::stop("its first spot");
    m.spot = spot;
    m.label = b->items[spot].label;
    return m;
  }
  orv::stop("a stepped row runs");
}

// Level 0 is the root, and each further level is the submenu under the mark above it. `k` may
// equal the number of open levels, which gives the submenu the deepest mark could open. An unset
// mark or one that is no submenu yields null.
const MenuLevel* level_entries(const Cascade& c, const MenuLevel& root, std::size_t k) {
  if (k > c.levels.size()) return nullptr;
  const MenuLevel* level = &root;
  for (std::size_t i = 0; i < k; ++i) {
    const LevelMark& m = c.levels[i];
    if (!m.row) return nullptr;
    const MenuItem* item = menu_item_at(*level, *m.row, m.spot);
    if (item == nullptr || !item->is_submenu()) return nullptr;
    level = &item->submenu();
  }
  return level;
}

// Starts over with a single root level, whatever was open before. If no row is enabled, the root
// stays unmarked even when `mark_first` is set. The host and anchor rectangles are left alone.
void open(Cascade& c, const MenuLevel& root, Placement placement, bool mark_first) {
  c.placement = placement;
  std::optional<std::size_t> first = menu_step_enabled(root, std::nullopt, 1);
  c.levels.assign(1, mark_first && first ? LevelMark::at(root, *first) : LevelMark{});
  c.hovered.reset();
  c.last_pointer.reset();
  c.pending.reset();
}

void close(Cascade& c) {
  c.placement = Closed{};
  c.levels.clear();
  c.hovered.reset();
  c.last_pointer.reset();
  c.pending.reset();
}

// Everything is looked up before the cascade is touched, so a stale level or row returns false and
// changes nothing. On success the levels below `k` are closed, even if the same row was marked
// already.
bool mark_row(Cascade& c, const MenuLevel& root, std::size_t k, std::size_t row, std::size_t spot, bool open_submenu) {
  if (k >= c.levels.size()) {
    orv::log_debug(menu_log_target, "menu: level {} closed before its mark", k);
    return false;
  }
  const MenuLevel* level = level_entries(c, root, k);
  if (level == nullptr) return false;
  const MenuItem* item = menu_item_at(*level, row, spot);
  if (item == nullptr) return false;
  c.levels.resize(k + 1);
  LevelMark& m = c.levels[k];
  // The old rectangle belongs to another row. Moving between buttons of one row keeps it.
  if (m.row != row) m.row_bounds = {};
  m.row = row;
  m.label = item->label;
  m.spot = spot;
  // A submenu opened this way starts without a marked row, unlike one opened by `press`.
  if (open_submenu && item->is_submenu()) c.levels.emplace_back();
  return true;
}

// The position may come from an older frame, so it is checked against the current data first.
// Nothing is run here: a runnable item is returned with its handler, and the cascade stays open
// until the caller closes it.
std::optional<Pressed> press(Cascade& c, const MenuLevel& root, std::size_t k, std::size_t row, std::size_t spot) {
  const MenuLevel* level = k < c.levels.size() ? level_entries(c, root, k) : nullptr;
  const MenuItem* found = level ? menu_item_at(*level, row, spot) : nullptr;
  if (found == nullptr) {
    orv::log_debug(menu_log_target, "menu: a press from an older frame found row {}:{} of level {} gone", row, spot, k);
    return std::nullopt;
  }
  const MenuItem item = *found;
  if (item.disabled) return std::nullopt;
  // Drops a waiting row timer, which could otherwise move the marks after the press.
  c.pending.reset();
  if (!item.is_submenu()) {
    orv::log_info(menu_log_target, "menu: {}", text_of(item.label));
    return Pressed{item.label, item.handler};
  }
  const MenuLevel& sub = item.submenu();
  std::optional<std::size_t> first = menu_step_enabled(sub, std::nullopt, 1);
  LevelMark next = first ? LevelMark::at(sub, *first) : LevelMark{};
  // Marking first cuts the levels down to `k + 1`, so the level pushed next lands directly below
  // the pressed row, even if a submenu was open there.
  mark_row(c, root, k, row, spot, false);
  c.levels.push_back(std::move(next));
  return std::nullopt;
}

// Keys act on the deepest open level only. A key left unhandled is meant for the caller: right on
// a plain row, or left on the root, is what the menu bar uses to move to the neighbouring title.
KeyResult on_key(Cascade& c, const MenuLevel& root, std::string_view key) {
  KeyResult out;
  if (c.levels.empty()) return out;
  const std::size_t deepest = c.levels.size() - 1;
  const MenuLevel* level = level_entries(c, root, deepest);
  if (level == nullptr) return out;
  c.pending.reset();
  const std::optional<std::size_t> marked = c.levels[deepest].row;
  if (key == "down" || key == "up") {
    if (auto r = menu_step_enabled(*level, marked, key == "down" ? 1 : -1)) {
      auto [ok, spot] = menu_first_enabled(*level, *r);
      if (!ok) orv::stop("a stepped row runs");
      mark_row(c, root, deepest, *r, spot, false);
    }
    // Handled even when there is no row to step to, so the key goes no further.
    out.handled = true;
    return out;
  }
  // The data may have shrunk since the row was marked, so the index is checked before it is used.
  if (marked && *marked < level->size()) {
    const std::size_t spot = c.levels[deepest].spot;
    const bool buttons = std::holds_alternative<ButtonRow>(level->entries[*marked]);
    if (key == "right") {
      if (buttons) {
        // Right moves along the buttons and counts as handled even without a next one.
        if (auto next = menu_next_enabled(*level, *marked, spot, 1)) mark_row(c, root, deepest, *marked, *next, false);
        out.handled = true;
        return out;
      }
      const MenuItem* item = menu_item_at(*level, *marked, spot);
      if (item != nullptr && item->is_submenu()) {
        press(c, root, deepest, *marked, spot);
        out.handled = true;
      }
      return out;
    }
    if (key == "enter" || key == "space") {
      out.pressed = press(c, root, deepest, *marked, spot);
      out.handled = true;
      return out;
    }
    // On a button row left moves between the buttons and never closes the level; escape does that.
    if (key == "left" && buttons) {
      auto prev = menu_next_enabled(*level, *marked, spot, -1);
      if (!prev) orv::stop("a row with a button");
      mark_row(c, root, deepest, *marked, *prev, false);
      out.handled = true;
      return out;
    }
  }
  if (key == "left") {
    // The root is not closed by left; the key goes back to the caller unhandled.
    if (c.levels.size() == 1) return out;
    c.levels.pop_back();
    out.handled = true;
    return out;
  }
  if (key == "escape") {
    // Escape closes one level at a time. On the root it only reports `close`, leaving the cascade
    // itself unchanged.
    if (c.levels.size() == 1)
      out.close = true;
    else
      c.levels.pop_back();
    out.handled = true;
  }
  return out;
}

bool deepest_is_button_row(const Cascade& c, const MenuLevel& root) {
  if (c.levels.empty()) return false;
  const MenuLevel* level = level_entries(c, root, c.levels.size() - 1);
  const auto& row = c.levels.back().row;
  return level != nullptr && row && *row < level->size() && std::holds_alternative<ButtonRow>(level->entries[*row]);
}

// Walks from the root and keeps marks as long as the row exists, is enabled and has the label it
// was marked with. The first mark that fails is cleared but its level stays open, and all deeper
// levels go. If "Recent" at row 2 becomes another item, its submenu closes and the parent level
// remains without a mark.
bool settle(Cascade& c, const MenuLevel& root) {
  std::vector<LevelMark> kept;
  const MenuLevel* level = &root;
  for (std::size_t k = 0; k < c.levels.size(); ++k) {
    LevelMark m = c.levels[k];
    if (!m.row) {
      kept.push_back(std::move(m));
      break;
    }
    const MenuItem* item = menu_item_at(*level, *m.row, m.spot);
    if (item == nullptr || item->disabled || text_of(item->label) != text_of(m.label)) {
      m.row.reset();
      m.label = share("");
      m.spot = 0;
      m.row_bounds = {};
      kept.push_back(std::move(m));
      break;
    }
    kept.push_back(std::move(m));
    // A row that is no longer a submenu cannot have open levels below it.
    if (!item->is_submenu() || k + 1 >= c.levels.size()) break;
    level = &item->submenu();
  }
  const bool same = kept.size() == c.levels.size() &&
                    std::equal(kept.begin(), kept.end(), c.levels.begin(),
                               [](const LevelMark& a, const LevelMark& b) { return a.same_mark(b); });
  if (same) return false;
  c.levels = std::move(kept);
  return true;
}

// The left side is used only if the right overflows and the left has room. With a row from 300 to
// 500, a width of 250 and a window of 700, 750 overflows and the panel starts at 50. With the
// row's left edge at 200 it would stay on the right.
SubmenuPlace submenu_place(orv_gui::Bounds r, float width, float window_width) {
  if (r.right() + width > window_width && r.left() >= width) return {{r.left() - width, r.top()}, -1};
  return {{r.right(), r.top()}, 1};
}

// The three-row floor applies to the room, not to the entries. With 24 px rows, 10 entries and a
// room of 200 give min(264, 200) = 200; a room of 40 gives 72; a single entry gets at most 48.
float anchored_max_height(std::size_t root_entries, float row_height_px, float room) {
  return std::min(static_cast<float>(root_entries + 1) * row_height_px, std::max(room, 3 * row_height_px));
}

namespace {
float cross(orv_gui::Point a, orv_gui::Point b) { return a.x * b.y - a.y * b.x; }
orv_gui::Point minus(orv_gui::Point a, orv_gui::Point b) { return {a.x - b.x, a.y - b.y}; }
bool is_zero(orv_gui::Bounds b) {
  return b.origin.x == 0 && b.origin.y == 0 && b.size.width == 0 && b.size.height == 0;
}
}  // namespace

// The cross products tell on which side of each triangle edge `p` lies; it is inside when none
// disagree in sign. Both signs are accepted because the winding flips with the panel's side. From
// (0, 0) towards an edge at x = 100 from y = -50 to 50, the point (50, 0) gives 5000, 2500, 2500
// and is inside, while (50, 40) gives 5000, 6500, -1500 and is outside.
bool aims_at(orv_gui::Point p0, orv_gui::Point p, orv_gui::Bounds panel) {
  const float edge = panel.left() >= p0.x ? panel.left() : panel.right();
  const orv_gui::Point p1{edge, panel.top()};
  const orv_gui::Point p2{edge, panel.bottom()};
  const float d0 = cross(minus(p2, p1), minus(p, p1));
  const float d1 = cross(minus(p1, p0), minus(p, p0));
  const float d2 = cross(minus(p0, p2), minus(p, p2));
  return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
}

AimResult on_aim_move(Cascade& c, const MenuLevel& root, Target target, bool has_submenu, orv_gui::Point p) {
  AimResult out;
  const std::optional<orv_gui::Point> previous = c.last_pointer;
  // The pointer and the hovered row are recorded before any return, since the next move and the
  // timer check depend on them.
  c.last_pointer = p;
  c.hovered = target;
  if (target.level >= c.levels.size()) return out;
  const LevelMark& mark = c.levels[target.level];
  const bool deeper = target.level + 1 < c.levels.size();
  if (mark.row == target.row && mark.spot == target.spot) {
    if (has_submenu && !deeper) {
      // A timer already waiting is left to run, so small moves within the row do not keep
      // postponing the submenu.
      if (!c.pending) out.schedule = std::make_pair(target, hover_delay);
    } else {
      out.cancel = true;
      c.pending.reset();
    }
    return out;
  }
  if (deeper && previous) {
    const orv_gui::Bounds child = c.levels[target.level + 1].panel_bounds;
    // An all-zero rectangle is taken as a panel with no known place, so there is nothing to aim
    // at. While the pointer aims at the open submenu, the marks stay and the crossed row only gets
    // the longer delay.
    if (!is_zero(child) && aims_at(*previous, p, child)) {
      orv::log_debug(aim_log_target, "menu: row {} of level {} waits on the aim", target.row, target.level);
      out.schedule = std::make_pair(target, aim_delay);
      return out;
    }
  }
  out.cancel = true;
  c.pending.reset();
  out.changed = mark_row(c, root, target.level, target.row, target.spot, false);
  if (has_submenu) out.schedule = std::make_pair(target, hover_delay);
  return out;
}

void on_hover_end(Cascade& c, Target target) {
  // The pointer may have entered another row before this one reports its end; clearing then would
  // cancel the new row's timer.
  if (c.hovered != target) return;
  c.hovered.reset();
  c.pending.reset();
}

// Serves both delays: a submenu row is marked and opened, while a plain row only takes the mark,
// which closes the submenu the pointer was aiming at.
bool on_row_timer(Cascade& c, const MenuLevel& root, Target target) {
  if (c.hovered != target) {
    orv::log_debug(aim_log_target, "menu: the pointer left row {} before it opened", target.row);
    return false;
  }
  c.pending.reset();
  return mark_row(c, root, target.level, target.row, target.spot, true);
}

}  // namespace orv_tavu_component::menus
