// The sheet PDF of a print job: the chosen pages of a PDF as page forms, placed one or several
// to a sheet, with the page set, reverse order and copies applied, written as a new PDF.
#pragma once

#include <orv_platform/print/plan.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv_platform::print {

// A PDF matrix: x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool operator==(const Matrix&) const = default;
};

// m1 first, then m2.
Matrix concat_matrix(const Matrix& m1, const Matrix& m2);

struct PageGeometry {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the crop box clipped to the media box
  double user_unit = 1;
  std::int64_t rotation = 0;              // 0, 90, 180 or 270
  double displayed_width() const;
  double displayed_height() const;
};

// Maps the page's box, turned and scaled by its unit, onto (0, 0)-(displayed size).
Matrix page_matrix(const PageGeometry& g);

struct Placement {
  std::uint32_t position = 0;  // in the document's page list, from 0
  Matrix matrix;
};
using Sheet = std::vector<Placement>;

struct Grid {
  std::uint32_t columns = 1;
  std::uint32_t rows = 1;
  bool operator==(const Grid&) const = default;
};

// The pages the plan chooses, in print order with repeats, for a document of `page_count` pages.
orv::Result<std::vector<std::uint32_t>> chosen_pages(const PrintPlan& plan, std::uint32_t page_count);
// One page at its own size times the scale, upright or turned, against the top left corner.
orv::Result<Placement> place_single_sheet(std::uint32_t position, const PageGeometry& g, const PrintPlan& plan);
Grid choose_nup_grid(std::uint32_t n, double sheet_width, double sheet_height, double max_width, double max_height);
// Every sheet, before the page set, reverse order and copies.
orv::Result<std::vector<Sheet>> lay_out_sheets(const std::vector<std::uint32_t>& positions,
                                               const std::vector<PageGeometry>& geometries, const PrintPlan& plan);
// The sheets in print order, as indexes into the laid-out sheets.
orv::Result<std::vector<std::size_t>> sheet_print_order(std::size_t sheets, const PrintPlan& plan);

// Four digits after the point, as content streams write numbers.
std::string content_number(double v);
// "q a b c d e f cm /{name} Do Q\n".
std::string draw_form_line(const Matrix& m, std::string_view name);

// The displayed size of every page of the PDF at `path`, in page order: what the job proposes a
// sheet from before the dialog opens.
orv::Result<std::vector<Size>> displayed_page_sizes(const std::filesystem::path& path);

// The bytes of the sheet PDF for the file at `path`; the file itself is left as it is.
orv::Result<std::string> build_print_sheets(const std::filesystem::path& path, const PrintPlan& plan);

}  // namespace orv_platform::print
