// The sheets' arithmetic: which pages, where each one goes and in what order the sheets come; the
// PDF itself is written by the sheet module (sheet_pdf.cpp), which the program opens when it prints.
#include <orv_platform/print/sheets.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace orv_platform::print {

using orv::ErrorKind;

// The order matters because m1's shift also passes through m2. A shift by 10 followed by a
// doubling gives e = 20; the doubling followed by the shift gives e = 10.
Matrix concat_matrix(const Matrix& m1, const Matrix& m2) {
  return {m1.a * m2.a + m1.b * m2.c,       m1.a * m2.b + m1.b * m2.d,       m1.c * m2.a + m1.d * m2.c,
          m1.c * m2.b + m1.d * m2.d,       m1.e * m2.a + m1.f * m2.c + m2.e, m1.e * m2.b + m1.f * m2.d + m2.f};
}

double PageGeometry::displayed_width() const {
  double w = (x1 - x0) * user_unit, h = (y1 - y0) * user_unit;
  // A quarter turn swaps the sides; a half turn leaves them as they are.
  return rotation == 90 || rotation == 270 ? h : w;
}
double PageGeometry::displayed_height() const {
  double w = (x1 - x0) * user_unit, h = (y1 - y0) * user_unit;
  return rotation == 90 || rotation == 270 ? w : h;
}

// Each case turns the box clockwise and then shifts it back to the origin. For rotation 90, a box
// of 0 0 600 800 and unit 1, the matrix is {0, -1, 1, 0, 0, 600}: the corner (0, 0) goes to (0,
// 600), the top left of the 800 by 600 result, and (600, 0) goes to (0, 0).
Matrix page_matrix(const PageGeometry& g) {
  double u = g.user_unit, wp = (g.x1 - g.x0) * u, hp = (g.y1 - g.y0) * u;
  switch (g.rotation) {
    case 90: return {0, -u, u, 0, -g.y0 * u, g.x0 * u + wp};
    case 180: return {-u, 0, 0, -u, g.x0 * u + wp, g.y0 * u + hp};
    case 270: return {0, u, -u, 0, g.y0 * u + hp, -g.x0 * u};
    default: return {u, 0, 0, u, -g.x0 * u, -g.y0 * u};
  }
}

// Fixed notation is needed because PDF content has no exponent form; 0.00001 is written as 0.0000.
std::string content_number(double v) { return fmt::format("{:.4f}", v); }

std::string draw_form_line(const Matrix& m, std::string_view name) {
  return fmt::format("q {} {} {} {} {} {} cm /{} Do Q\n", content_number(m.a), content_number(m.b), content_number(m.c),
                     content_number(m.d), content_number(m.e), content_number(m.f), name);
}

orv::Result<std::vector<std::uint32_t>> chosen_pages(const PrintPlan& plan, std::uint32_t page_count) {
  std::vector<std::uint32_t> out;
  if (page_count == 0) return orv::fail(ErrorKind::InvalidData, "the document has no pages");
  // Cannot wrap, because a count of zero has returned above.
  std::uint32_t last_page = page_count - 1;
  if (!plan.page_ranges) {
    for (std::uint32_t p = 0; p <= last_page; ++p) out.push_back(p);
    return out;
  }
  for (const PageRange& r : *plan.page_ranges) {
    // Ranges count from 0 and include both ends. In a document of 10 pages the range 8 to 20 gives
    // pages 8 and 9, and a range that starts at 10 is passed over. Overlapping ranges repeat their
    // pages.
    if (r.first > last_page) continue;
    for (std::uint64_t p = r.first; p <= std::min(r.last, last_page); ++p) out.push_back(static_cast<std::uint32_t>(p));
  }
  if (out.empty()) return orv::fail(ErrorKind::InvalidData, "none of the chosen pages are in the document");
  return out;
}

orv::Result<Placement> place_single_sheet(std::uint32_t position, const PageGeometry& g, const PrintPlan& plan) {
  double s = plan.scale, W = plan.sheet_width, H = plan.sheet_height;
  double sw = g.displayed_width() * s, sh = g.displayed_height() * s;
  Matrix sheet;
  // The half point of slack lets a 595.28 point page go on a 595 point sheet. Upright is tried
  // first, so a page that fits both ways is not turned. PDF's origin is at the bottom, hence H -
  // sh to reach the top edge.
  if (sw <= W + 0.5 && sh <= H + 0.5) {
    sheet = {s, 0, 0, s, 0, H - sh};
  } else if (sh <= W + 0.5 && sw <= H + 0.5) {
    // Turned, the page takes sh across and sw upwards. An 800 by 600 page on a 600 by 800 sheet
    // has its top left corner (0, 600) moved to (0, 0).
    sheet = {0, s, -s, 0, sh, H - sw};  // a quarter turn counter-clockwise
  } else {
    return orv::fail(ErrorKind::InvalidData, "page {} at {}% is larger than the {} \u00d7 {} mm paper", position + 1,
                     std::lround(s * 100), std::lround(W * 25.4 / 72), std::lround(H * 25.4 / 72));
  }
  return Placement{position, concat_matrix(page_matrix(g), sheet)};
}

Grid choose_nup_grid(std::uint32_t n, double sheet_width, double sheet_height, double max_width, double max_height) {
  auto fit = [&](Grid g) { return std::min(sheet_width / g.columns / max_width, sheet_height / g.rows / max_height); };
  Grid best{n, 1};
  for (std::uint32_t d = 1; d < n; ++d) {
    if (n % d == 0 && fit({d, n / d}) > fit(best)) best = {d, n / d};
  }
  if (fit({n, 1}) > fit(best)) best = {n, 1};
  return best;
}

orv::Result<std::vector<Sheet>> lay_out_sheets(const std::vector<std::uint32_t>& positions,
                                               const std::vector<PageGeometry>& geometries, const PrintPlan& plan) {
  std::vector<Sheet> sheets;
  if (plan.number_up == 1) {
    for (size_t i = 0; i < positions.size(); ++i) sheets.push_back({ORV_TRY(place_single_sheet(positions[i], geometries[i], plan))});
    return sheets;
  }
  double mw = 0, mh = 0;
  // One grid serves the whole job. The greatest width and the greatest height may come from
  // different pages.
  for (const PageGeometry& g : geometries) mw = std::max(mw, g.displayed_width()), mh = std::max(mh, g.displayed_height());
  double W = plan.sheet_width, H = plan.sheet_height;
  Grid grid = choose_nup_grid(plan.number_up, W, H, mw, mh);
  double cw = W / grid.columns, ch = H / grid.rows;
  for (size_t i = 0; i < positions.size(); ++i) {
    // Slot on the sheet; slot 0 starts a new one. Five pages at four to a sheet make one full
    // sheet and one with a single page.
    std::uint32_t k = static_cast<std::uint32_t>(i % plan.number_up);
    if (k == 0) sheets.emplace_back();
    // In a 2 by 2 grid, slot 1 is the top right cell when rows go first and the bottom left cell
    // when columns do. The two mirrorings below are applied afterwards and do not depend on each
    // other.
    std::uint32_t column = plan.layout.rows_first ? k % grid.columns : k / grid.rows;
    std::uint32_t row = plan.layout.rows_first ? k / grid.columns : k % grid.rows;
    if (plan.layout.right_to_left) column = grid.columns - 1 - column;
    if (plan.layout.bottom_to_top) row = grid.rows - 1 - row;
    const PageGeometry& g = geometries[i];
    double dw = g.displayed_width(), dh = g.displayed_height();
    // Each page is fitted to its cell by its own size, so smaller pages are enlarged; the plan's
    // scale then multiplies that fit.
    double scale = plan.scale * std::min(cw / dw, ch / dh);
    Matrix p = page_matrix(g);
    Matrix m{p.a * scale, p.b * scale, p.c * scale, p.d * scale, p.e * scale, p.f * scale};
    m.e += column * cw + (cw - scale * dw) / 2;
    // Row 0 is the top one while y grows upwards: with H = 800 and two rows, row 0 starts at y =
    // 400 and row 1 at 0. The last term centres the page in its cell.
    m.f += H - (row + 1) * ch + (ch - scale * dh) / 2;
    sheets.back().push_back({positions[i], m});
  }
  return sheets;
}

orv::Result<std::vector<std::size_t>> sheet_print_order(std::size_t sheets, const PrintPlan& plan) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < sheets; ++i) {
    // Odd and even count sheets from 1, not document pages, so index 1 is the first even sheet. Of
    // five sheets the even set keeps indexes 1 and 3.
    if (plan.page_set == PageSet::All || (plan.page_set == PageSet::Even) == (i % 2 == 1)) kept.push_back(i);
  }
  if (kept.empty()) return orv::fail(ErrorKind::InvalidData, "the chosen page set leaves no sheet to print");
  if (plan.reverse) std::reverse(kept.begin(), kept.end());
  std::vector<std::size_t> order;
  order.reserve(kept.size() * plan.copies);
  // For kept sheets 0 and 1 in two copies, collated gives 0 1 0 1 and uncollated gives 0 0 1 1.
  // The page set and the reversal are already applied, so every copy has the same order.
  if (plan.collate) {
    for (std::uint32_t c = 0; c < plan.copies; ++c) order.insert(order.end(), kept.begin(), kept.end());
  } else {
    for (std::size_t s : kept) order.insert(order.end(), plan.copies, s);
  }
  return order;
}

}  // namespace orv_platform::print
