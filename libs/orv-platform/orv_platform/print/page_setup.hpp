// The sheet a print job proposes before the dialog opens: a paper size that holds every page of
// the PDF in either direction, its orientation, and the page-setup dictionary sent to the portal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv_platform::print {

// Width and height in points.
struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Paper {
  std::string_view name;
  std::string_view display_name;
  double width_mm;
  double height_mm;
};

// In matching order.
const std::vector<Paper>& paper_table();

double mm_to_points(double mm);
double points_to_mm(double points);

// A value of a portal dictionary (D-Bus a{sv}), variants already unwrapped by the bus code.
struct OtherValue {
  std::string signature;
};
using PortalValue = std::variant<std::string, double, OtherValue>;
using PortalEntry = std::pair<std::string, PortalValue>;

// The sheet for these page sizes, or none for no pages.
std::optional<Size> choose_sheet_size(const std::vector<Size>& pages);

// Nine entries in this order: Name, DisplayName, Width, Height, the four margins, Orientation.
std::vector<PortalEntry> page_setup_for_portal(double width, double height);

}  // namespace orv_platform::print
