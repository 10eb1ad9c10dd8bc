// The rules of one open menu cascade, kept apart from drawing: which levels are open and which
// row of each is marked (by position, re-checked against the data of every call), how keys and
// presses move and press the marks, how marks settle when the data changes, where a submenu goes,
// and the pointer's submenu aiming with its two delays. The `Open` entity of a host holds this
// state; the functions here never run handlers or timers themselves, they tell the caller to.
#pragma once

#include <orv_tavu_component/menus/model.hpp>

#include <orv_gui/layout/layout_geometry.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_tavu_component::menus {

inline constexpr std::string_view menu_log_target = "orv_tavu_component::menus::menu";
inline constexpr std::string_view aim_log_target = "orv_tavu_component::menus::aim";

// The delays of the pointer rule: a hovered submenu row opens after the first; a row crossed on
// the way into an open submenu takes the mark only after the second.
inline constexpr std::chrono::nanoseconds hover_delay{150'000'000};
inline constexpr std::chrono::nanoseconds aim_delay{300'000'000};

struct Target {
  std::size_t level = 0;
  std::size_t row = 0;
  std::size_t spot = 0;
  friend bool operator==(const Target&, const Target&) = default;
};

struct LevelMark {
  std::optional<std::size_t> row;
  Text label = share("");
  std::size_t spot = 0;
  orv_gui::Bounds row_bounds;
  orv_gui::Bounds panel_bounds;

  // The mark of row `row` found by the stepping rules; any other row stops the program.
  static LevelMark at(const MenuLevel& level, std::size_t row);
  // Same row, spot and label.
  bool same_mark(const LevelMark& o) const { return row == o.row && spot == o.spot && text_of(label) == text_of(o.label); }
};

struct Closed {};
struct Anchored {};
struct AtPoint {
  orv_gui::Point at;
};
using Placement = std::variant<Closed, Anchored, AtPoint>;

struct Cascade {
  std::optional<Target> hovered;
  std::vector<LevelMark> levels;
  // The scheduled row timer; dropping it cancels the timer.
  std::shared_ptr<void> pending;
  orv_gui::Bounds host_bounds;
  orv_gui::Bounds anchor;
  std::optional<orv_gui::Point> last_pointer;
  Placement placement = Closed{};

  bool is_open() const { return !std::holds_alternative<Closed>(placement); }
};

// A pressed runnable item: the caller logs "menu: {label}", closes the menu, then runs it.
struct Pressed {
  Text label;
  std::shared_ptr<MenuHandler> handler;
};

// The entries of level `k`, walking the marks of the levels above; none when the walk fails.
const MenuLevel* level_entries(const Cascade& c, const MenuLevel& root, std::size_t k);

void open(Cascade& c, const MenuLevel& root, Placement placement, bool mark_first);
void close(Cascade& c);
// Returns whether the cascade changed.
bool mark_row(Cascade& c, const MenuLevel& root, std::size_t level, std::size_t row, std::size_t spot,
              bool open_submenu);
// A press of (level, row, spot): a runnable item comes back to be run; a submenu opens.
std::optional<Pressed> press(Cascade& c, const MenuLevel& root, std::size_t level, std::size_t row, std::size_t spot);

struct KeyResult {
  bool handled = false;
  bool close = false;               // "escape" on the root: the caller runs its close callback
  std::optional<Pressed> pressed;   // "enter" or "space" on a runnable row
};
KeyResult on_key(Cascade& c, const MenuLevel& root, std::string_view key);

// Whether the deepest level's mark is a button row.
bool deepest_is_button_row(const Cascade& c, const MenuLevel& root);

// Drops the marks the data no longer bears out; true when anything was dropped.
bool settle(Cascade& c, const MenuLevel& root);

// --- placement ---
struct SubmenuPlace {
  orv_gui::Point origin;  // the panel's top-left corner, before its -0.25 rem top margin
  int direction = 1;      // +1 to the right of the parent row, -1 to its left
};
// Next to the parent row `r` for a panel `width` wide in a window `window_width` wide.
SubmenuPlace submenu_place(orv_gui::Bounds r, float width, float window_width);
// The most a dropped-down root panel may grow: (entries + 1) rows where `room` (the window's
// height on the anchor's roomier side) allows, else the room, but never under three rows.
float anchored_max_height(std::size_t root_entries, float row_height_px, float room);

// --- aiming ---
// Whether `p` lies in the triangle from `previous` to the near edge of `panel` (edges inside).
bool aims_at(orv_gui::Point previous, orv_gui::Point p, orv_gui::Bounds panel);

struct AimResult {
  bool cancel = false;                                          // drop the pending timer
  std::optional<std::pair<Target, std::chrono::nanoseconds>> schedule;  // start a row timer
  bool changed = false;                                         // the marks moved
};
AimResult on_aim_move(Cascade& c, const MenuLevel& root, Target target, bool has_submenu, orv_gui::Point p);
// The hover over `target` ended.
void on_hover_end(Cascade& c, Target target);
// The row timer for `target` fired; true when the marks changed.
bool on_row_timer(Cascade& c, const MenuLevel& root, Target target);

}  // namespace orv_tavu_component::menus
