// What the editor window's choice controls report and what each choice means: the mode switch,
// the side pane's pane switch and search scope, a picked outline heading, the export format, text
// zoom with the wheel, and when the side pane's search is out of date. The listeners that own
// entities call these and change only their own entity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orv_zivu::menus {

// "visual", "source", "preview" as the view modes 0, 1, 2; any other value (say "Visual") is none.
std::optional<std::uint8_t> mode_of_choice(std::string_view value);

// The export formats in their fixed order: the control's value, the format number and the
// extension of the written file, and the label's catalogue key.
struct ExportFormatRow {
  std::string_view value;
  std::uint8_t number;
  std::string_view extension;
  std::string_view label;
};
std::span<const ExportFormatRow> export_formats();
// The format's row by its number 0 to 3, or null.
const ExportFormatRow* export_format_row(std::uint8_t number);
// The stored format 4 while the export panel is closed.
inline constexpr std::uint8_t kExportPanelClosed = 4;
// The stored format after a choice: a known value while the panel is open takes its number; an
// unknown value, or any choice while the panel is closed, leaves `stored` as it is.
std::uint8_t export_format_after_choice(std::uint8_t stored, std::string_view value);

// Whether the scope control's value asks for the folder: only "folder" does.
bool scope_is_folder(std::string_view value);

enum class Pane : std::uint8_t { Files, Outline, Search };
// "search" and "outline" compared whole, byte for byte; anything else is the file list.
Pane pane_of_choice(std::string_view value);

// The heading an outline value picks: an unsigned decimal (an optional "+", then digits only,
// within 64 bits) below `count`. Anything else picks nothing and logs at error level
// "zivu: the outline chose no heading".
// A row value read as a number: an optional "+", then digits only, without overflow.
std::optional<std::uint64_t> read_decimal(std::string_view value);
std::optional<std::size_t> outline_pick(std::string_view value, std::size_t count);

// How far a wheel event zooms: positive steps are `zivu::Larger`, negative `zivu::Smaller`.
// A delta in lines counts one step by its sign (none for zero or not a number); pixels add up in
// `rest`, 50 to a step, cut towards zero, the remainder kept for the next event.
inline constexpr float kWheelPixelsPerStep = 50.0f;
std::int64_t wheel_zoom_steps(bool in_lines, float delta_y, float& rest);

// Whether the side pane's search should run again when the desk announces a change: in folder
// scope when the desk took in another folder since the last search, in file scope when another
// tab (or none) is current; never while the last query was empty.
struct SearchKept {
  std::optional<std::uint64_t> tab;  // the desk's current tab at the last search
  std::uint64_t folder_revision = 0;
  bool query_empty = true;
};
bool search_is_stale(bool folder_scope, const SearchKept& kept, std::optional<std::uint64_t> current_tab,
                     std::uint64_t folder_revision);
bool search_wants_refresh(bool folder_scope, const SearchKept& kept, std::optional<std::uint64_t> current_tab,
                          std::uint64_t folder_revision);

}  // namespace orv_zivu::menus
