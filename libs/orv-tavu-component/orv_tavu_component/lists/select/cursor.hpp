// The selectable list's keyboard rules over its `Cursor`: arrows and Home/End over enabled rows
// without wrapping, Space to toggle, the command modifier with A for all, type-ahead that
// restarts after 800 ms of quiet, and Enter that activates only when both its press and its
// release reach the list. The element of the list wires these to its key listeners.
#pragma once

#include <orv_tavu_component/icons/icon_name.hpp>

#include <orv_gui/input/keystroke.hpp>
#include <orv_gui/runtime/clock.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::lists::select {

inline constexpr orv_gui::Duration typeahead_reset = std::chrono::milliseconds(800);

struct ListRow {
  std::string id;
  std::string label;
  bool disabled = false;
  // Drawn before the label when set.
  icons::IconName icon = icons::IconName::None;
  // The row's element id; "row:{index}" when empty.
  std::string element_id;
  // A second, smaller line under the label (the row's folder, a hit's place); none when empty.
  std::string detail;
};

enum class SelectMode : std::uint8_t { Replace = 0, Toggle = 1, Range = 2, All = 3 };

struct Cursor {
  std::string typeahead;
  std::optional<std::vector<std::string>> selection;
  std::optional<orv_gui::Instant> last_typed;
  std::string active_id;
  std::string anchor_id;
  std::size_t active = 0;
  std::size_t anchor = 0;
  bool enter_armed = false;
};

struct KeyOutcome {
  bool stop = false;                                           // the event goes no further
  std::optional<std::pair<std::size_t, SelectMode>> select;    // what to select
};

// A key-down on a list of `rows`; `text` is what the key produces.
KeyOutcome key_down(Cursor& cursor, const std::vector<ListRow>& rows, const orv_gui::Keystroke& key,
                    std::string_view text, orv_gui::Instant now);
// A key-up; the row to activate, when Enter was armed on the list and the active row is enabled.
// `stop` tells whether the release was the list's.
std::optional<std::size_t> key_up(Cursor& cursor, const std::vector<ListRow>& rows, const orv_gui::Keystroke& key,
                                  bool& stop);

// Selects row `index` by `mode`: updates the cursor's active and anchor rows and its selection
// and returns the selected ids in row order; none when the list ignores the mode (select-all in a
// single-selection list).
std::optional<std::vector<std::string>> select(Cursor& cursor, const std::vector<ListRow>& rows, std::size_t index,
                                               SelectMode mode, bool multiple);

}  // namespace orv_tavu_component::lists::select
