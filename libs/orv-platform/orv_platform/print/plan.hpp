// The print plan: what the print dialog's answer (its settings and page setup) asks the sheet
// builder to lay out, read in full or refused with the first wrong entry.
#pragma once

#include <orv_platform/print/page_setup.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_platform::print {

// Pages counted from 0; `last` = to_the_end runs to the document's end.
struct PageRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const PageRange&) const = default;
};
inline constexpr std::uint32_t to_the_end = 4294967295u;

enum class PageSet { All, Even, Odd };

// The order in which pages fill the cells of a sheet.
struct NupLayout {
  bool rows_first = true;
  bool right_to_left = false;
  bool bottom_to_top = false;
  bool operator==(const NupLayout&) const = default;
};

struct PrintPlan {
  std::optional<std::vector<PageRange>> page_ranges;
  PageSet page_set = PageSet::All;
  double scale = 1.0;
  double sheet_width = 0;   // points, orientation applied
  double sheet_height = 0;
  std::uint32_t copies = 1;
  std::uint32_t number_up = 1;
  bool reverse = false;
  bool collate = true;
  NupLayout layout;
  bool upside_down = false;
};

using PortalDict = std::map<std::string, PortalValue>;

orv::Result<PrintPlan> read_portal_print_settings(const PortalDict& settings, const PortalDict& page_setup);

orv::Result<std::optional<std::string>> print_setting_text(const PortalDict& settings, std::string_view key);
orv::Result<bool> print_setting_flag(const PortalDict& settings, std::string_view key, bool fallback);
orv::Result<std::uint32_t> print_setting_count(const PortalDict& settings, std::string_view key);
orv::Result<NupLayout> parse_nup_layout(std::string_view text);
// Millimetres in the dictionary, points out.
orv::Result<double> page_setup_number(const PortalDict& page_setup, std::string_view key);
orv::Result<std::vector<PageRange>> parse_page_ranges(std::string_view text);

}  // namespace orv_platform::print
