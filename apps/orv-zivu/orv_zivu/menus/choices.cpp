/*
 * Turns the text values and wheel deltas that the window's controls report into modes, panes,
 * numbers and zoom steps. The functions keep no state: what must last between calls, such as the
 * wheel remainder or the facts of the last search, belongs to the caller and is passed in. Unknown
 * input gives none, a default or the old value.
 */
#include <orv_zivu/menus/choices.hpp>

#include <orv/log.hpp>

#include <array>
#include <cmath>
#include <limits>

namespace orv_zivu::menus {

namespace {

// A row's position must equal its number, because `export_format_row` uses the number as an index.
constexpr std::array<ExportFormatRow, 4> kExportFormats{{
    {"page", 0, "html", "zivu.export.page"},
    {"linked", 1, "html", "zivu.export.linked"},
    {"pdf", 2, "pdf", "zivu.export.pdf"},
    {"text", 3, "txt", "zivu.export.text"},
}};

}  // namespace

std::optional<std::uint64_t> read_decimal(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. After
    // 1844674407370955161 a digit 5 still fits, giving the 64-bit maximum, while a 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<std::uint8_t> mode_of_choice(std::string_view value) {
  if (value == "visual") return 0;
  if (value == "source") return 1;
  if (value == "preview") return 2;
  return std::nullopt;
}

std::span<const ExportFormatRow> export_formats() { return kExportFormats; }

const ExportFormatRow* export_format_row(std::uint8_t number) {
  return number < kExportFormats.size() ? &kExportFormats[number] : nullptr;
}

std::uint8_t export_format_after_choice(std::uint8_t stored, std::string_view value) {
  if (stored == kExportPanelClosed) return stored;
  for (const ExportFormatRow& row : kExportFormats)
    if (row.value == value) return row.number;
  return stored;
}

bool scope_is_folder(std::string_view value) { return value == "folder"; }

Pane pane_of_choice(std::string_view value) {
  if (value == "search") return Pane::Search;
  if (value == "outline") return Pane::Outline;
  return Pane::Files;
}

std::optional<std::size_t> outline_pick(std::string_view value, std::size_t count) {
  const std::optional<std::uint64_t> n = read_decimal(value);
  if (!n || *n >= count) {
    orv::log_error("orv_zivu::side", "zivu: the outline chose no heading");
    return std::nullopt;
  }
  return static_cast<std::size_t>(*n);
}

std::int64_t wheel_zoom_steps(bool in_lines, float delta_y, float& rest) {
  if (in_lines) {
    if (std::isnan(delta_y) || delta_y == 0.0f) return 0;
    return delta_y > 0.0f ? 1 : -1;
  }
  const float sum = rest + delta_y;
  // A delta that is not a number would poison every later event; it moves nothing.
  if (!std::isfinite(sum)) return 0;
  // With 30 kept and a delta of 40 the sum is 70: one step, and 20 stays in `rest`. A sum of -70
  // gives -1 and leaves -20.
  const auto steps = static_cast<std::int64_t>(std::trunc(sum / kWheelPixelsPerStep));
  rest = sum - static_cast<float>(steps) * kWheelPixelsPerStep;
  return steps;
}

bool search_is_stale(bool folder_scope, const SearchKept& kept, std::optional<std::uint64_t> current_tab,
                     std::uint64_t folder_revision) {
  if (folder_scope) return kept.folder_revision != folder_revision;
  // Two empty optionals compare equal, so having no tab then and now is not stale.
  return kept.tab != current_tab;
}

bool search_wants_refresh(bool folder_scope, const SearchKept& kept, std::optional<std::uint64_t> current_tab,
                          std::uint64_t folder_revision) {
  return !kept.query_empty && search_is_stale(folder_scope, kept, current_tab, folder_revision);
}

}  // namespace orv_zivu::menus
