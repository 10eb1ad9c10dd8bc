/*
 * Picks one sheet size for a whole document and describes it to the print portal. Sizes come in as
 * points, while the paper table and the portal's entries use millimetres. Papers are compared with
 * short side to short side and long to long, so orientation never affects the match and is
 * reported separately.
 */
#include <orv_platform/print/page_setup.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace orv_platform::print {

namespace {

// A side may be up to 2 mm short of the paper's or half a point over it.
const double kShortBy = 2 * 72 / 25.4;
constexpr double kLongBy = 0.5;

// A4's long side is 841.89 points, so about 836.22 to 842.39 is accepted.
bool side_matches(double side, double paper) { return paper - kShortBy <= side && side <= paper + kLongBy; }

// Whole millimetres, an exact half going to the even neighbour.
long whole_mm(double points) { return std::lrint(points_to_mm(points)); }

}  // namespace

const std::vector<Paper>& paper_table() {
  static const std::vector<Paper> table = {
      {"iso_a3", "A3", 297, 420},          {"iso_a4", "A4", 210, 297},
      {"iso_a5", "A5", 148, 210},          {"iso_b5", "B5", 176, 250},
      {"na_letter", "US Letter", 215.9, 279.4}, {"na_legal", "US Legal", 215.9, 355.6},
  };
  return table;
}

double mm_to_points(double mm) { return mm * 72 / 25.4; }
double points_to_mm(double points) { return points * 25.4 / 72; }

// The sheet takes the longest long side and the longest short side, which may come from different
// pages. Pages of 595x842 and 1000x300 give 595x1000, upright because the first has the larger
// area.
std::optional<Size> choose_sheet_size(const std::vector<Size>& pages) {
  if (pages.empty()) return std::nullopt;
  double long_side = 0, short_side = 0, largest_area = 0;
  const Size* largest = nullptr;
  bool any_wide = false;
  for (const Size& p : pages) {
    long_side = std::max(long_side, std::max(p.width, p.height));
    short_side = std::max(short_side, std::min(p.width, p.height));
    double area = p.width * p.height;
    if (area > largest_area) {
      largest_area = area;
      largest = &p;
    }
    any_wide = any_wide || p.width > p.height;
  }
  // When the largest page is square, or no page has an area, one wide page is enough for
  // landscape.
  bool landscape = largest && largest->width != largest->height ? largest->width > largest->height : any_wide;
  return landscape ? Size{long_side, short_side} : Size{short_side, long_side};
}

std::vector<PortalEntry> page_setup_for_portal(double width, double height) {
  double short_side = std::min(width, height), long_side = std::max(width, height);
  std::string name, display;
  for (const Paper& p : paper_table()) {
    if (side_matches(long_side, mm_to_points(p.height_mm)) && side_matches(short_side, mm_to_points(p.width_mm))) {
      name = p.name;
      display = p.display_name;
      break;
    }
  }
  // A sheet of 500x700 points matches no paper and becomes custom_176x247mm.
  if (name.empty()) {
    name = fmt::format("custom_{}x{}mm", whole_mm(short_side), whole_mm(long_side));
    display = fmt::format("{} \u00d7 {} mm", whole_mm(short_side), whole_mm(long_side));
  }
  // Width is the short side even for landscape: 842x595 points is sent as about 209.9 by 297.0 mm.
  // A square sheet counts as portrait.
  return {
      {"Name", name},
      {"DisplayName", display},
      {"Width", points_to_mm(short_side)},
      {"Height", points_to_mm(long_side)},
      {"MarginTop", 0.0},
      {"MarginBottom", 0.0},
      {"MarginLeft", 0.0},
      {"MarginRight", 0.0},
      {"Orientation", std::string(width > height ? "landscape" : "portrait")},
  };
}

}  // namespace orv_platform::print
