// The sheet PDF: layouts as tables, then whole builds from PDFs written here, read back with the
// PDF library and rendered with mutool where it is installed.
#include "pdf_fixture.hpp"
#include "test_support.hpp"

#include <orv_platform/print/sheet_module.hpp>
#include <orv_platform/print/sheets.hpp>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <fmt/format.h>

#include <functional>
#include <map>

namespace {

using namespace orv_platform::print;
using namespace orv_platform_test;

// Writes the six entries in the order a PDF `cm` operator takes them, with the same number
// formatter the tests check below, so one string comparison covers a whole matrix.
std::string matrix_text(const Matrix& m) {
  return fmt::format("{} {} {} {} {} {}", content_number(m.a), content_number(m.b), content_number(m.c), content_number(m.d),
                     content_number(m.e), content_number(m.f));
}

// Leaves the other plan fields at their defaults, so a test states just the sheet size in points
// and the pages per sheet, then changes the fields it is about.
PrintPlan sheet_plan(double w, double h, std::uint32_t up = 1) {
  PrintPlan p;
  p.sheet_width = w;
  p.sheet_height = h;
  p.number_up = up;
  return p;
}

// The box starts at the origin and the size is given before any turn: box(50, 100, 90, 2) would be
// displayed 200 wide and 100 high.
PageGeometry box(double w, double h, std::int64_t rotation = 0, double unit = 1) { return {0, 0, w, h, unit, rotation}; }

TEST(PrintLayout, PageMatricesMapTheBoxOntoTheDisplayedPage) {
  // Each turn maps the box's corners onto (0, 0)-(displayed size); checked on two corners.
  struct Case {
    PageGeometry g;
    std::string matrix;
    // The displayed size, after the turn has swapped width and height where it must and the unit
    // has scaled both.
    double dw, dh;
  };
  // For the turn of 90 the matrix gives x' = y - 20 and y' = 110 - x, so (10, 20) lands on (0,
  // 100) and (110, 220) on (200, 0). In the last row a unit of 2 doubles the 100 x 50 box and also
  // its offset, from -5 to -10.
  const std::vector<Case> cases = {
      {{10, 20, 110, 220, 1, 0}, "1.0000 0.0000 0.0000 1.0000 -10.0000 -20.0000", 100, 200},
      {{10, 20, 110, 220, 1, 90}, "0.0000 -1.0000 1.0000 0.0000 -20.0000 110.0000", 200, 100},
      {{10, 20, 110, 220, 1, 180}, "-1.0000 0.0000 0.0000 -1.0000 110.0000 220.0000", 100, 200},
      {{10, 20, 110, 220, 1, 270}, "0.0000 1.0000 -1.0000 0.0000 220.0000 -10.0000", 200, 100},
      {{5, 5, 105, 55, 2, 0}, "2.0000 0.0000 0.0000 2.0000 -10.0000 -10.0000", 200, 100},
  };
  for (const Case& c : cases) {
    Matrix m = page_matrix(c.g);
    EXPECT_EQ(matrix_text(m), c.matrix) << c.g.rotation;
    EXPECT_EQ(c.g.displayed_width(), c.dw);
    EXPECT_EQ(c.g.displayed_height(), c.dh);
    // The two x and two y values pair up into the four corners of the box. Each must land on 0 or
    // on the displayed size along both axes, which catches a wrong offset as well as a wrong turn.
    double xs[] = {c.g.x0, c.g.x1}, ys[] = {c.g.y0, c.g.y1};
    for (double x : xs) {
      for (double y : ys) {
        double tx = m.a * x + m.c * y + m.e, ty = m.b * x + m.d * y + m.f;
        EXPECT_TRUE((std::abs(tx) < 1e-9 || std::abs(tx - c.dw) < 1e-9) && (std::abs(ty) < 1e-9 || std::abs(ty - c.dh) < 1e-9))
            << c.g.rotation << ": " << tx << "," << ty;
      }
    }
  }
  // Formatting keeps the sign of a negative zero. An expected "0.0000" elsewhere therefore also
  // demands that the matrix entry is not a negative zero.
  EXPECT_EQ(content_number(-0.0), "-0.0000");
  EXPECT_EQ(content_number(420.94488), "420.9449");
}

TEST(PrintLayout, OnePagePerSheet) {
  struct Case {
    PageGeometry g;
    double scale;
    // Holds the matrix text when the page can be placed and the error text when it cannot, so one
    // column serves both results.
    std::string outcome;
  };
  // Pages hang from the top left: a 100 x 100 page on the 300 high sheet gets f = 300 - 100 = 200.
  // The 200.4 x 300.4 page is accepted although slightly too large, and its excess goes over the
  // bottom edge, f = -0.4. The 300 x 200 page does not fit upright but does after a quarter turn.
  // At scale 0.5 the 400 x 600 page fills the sheet exactly.
  const std::vector<Case> cases = {
      {box(200, 300), 1, "1.0000 0.0000 0.0000 1.0000 0.0000 0.0000"},
      {box(100, 100), 1, "1.0000 0.0000 0.0000 1.0000 0.0000 200.0000"},  // top left, not centred
      {box(200.4, 300.4), 1, "1.0000 0.0000 0.0000 1.0000 0.0000 -0.4000"},
      {box(300, 200), 1, "0.0000 1.0000 -1.0000 0.0000 200.0000 0.0000"},  // across: a quarter turn
      {box(100, 100), 0.5, "0.5000 0.0000 0.0000 0.5000 0.0000 250.0000"},
      {box(400, 600), 0.5, "0.5000 0.0000 0.0000 0.5000 0.0000 0.0000"},
      {box(400, 600), 1, "page 3 at 100% is larger than the 71 \u00d7 106 mm paper"},
      {box(210, 310), 1.5, "page 3 at 150% is larger than the 71 \u00d7 106 mm paper"},
  };
  for (const Case& c : cases) {
    // 200 x 300 points are 70.6 x 105.8 mm, which the error texts round to 71 x 106.
    PrintPlan plan = sheet_plan(200, 300);
    plan.scale = c.scale;
    // The page index counts from 0 while messages count from 1, so index 2 is reported as page 3.
    auto placed = place_single_sheet(2, c.g, plan);
    EXPECT_EQ(placed ? matrix_text(placed->matrix) : placed.error().text(), c.outcome);
  }
}

TEST(PrintLayout, GridsForSeveralPagesPerSheet) {
  struct Case {
    std::uint32_t n;
    // First the sheet's width and height, then those of the page that is to be fitted into the
    // cells.
    double w, h, mw, mh;
    // Columns first, then rows.
    Grid grid;
  };
  // A4, 210 x 297 mm, in points: 210 / 25.4 * 72 = 595.28. The full precision matters because some
  // rows are ties that rounded sizes could tip the other way.
  const double a4w = 595.2755905511812, a4h = 841.8897637795276;
  // Compare the scale a page gets in its cell. Two upright pages on upright A4 get 0.5 from either
  // 2 x 1 or 1 x 2, a tie. Two pages lying across get 0.354 side by side but 0.707 stacked, so {1,
  // 2} wins. Sixteen pages lying across reach about 0.177 in both 2 x 8 and 4 x 4, and the row
  // pins 2 x 8 as the result.
  const std::vector<Case> cases = {
      {2, a4w, a4h, a4w, a4h, {2, 1}},   // the tie between 2 x 1 and 1 x 2 keeps 2 x 1
      {2, a4h, a4w, a4w, a4h, {2, 1}},
      {2, a4w, a4h, a4h, a4w, {1, 2}},   // pages across on an upright sheet stack
      {4, a4w, a4h, a4w, a4h, {2, 2}},
      {6, a4w, a4h, a4w, a4h, {2, 3}},
      {6, a4h, a4w, a4w, a4h, {3, 2}},
      {9, a4w, a4h, a4w, a4h, {3, 3}},
      {16, a4w, a4h, a4w, a4h, {4, 4}},
      {16, a4w, a4h, a4h, a4w, {2, 8}},
      {3, 300, 100, 100, 100, {3, 1}},
      {7, 100, 700, 100, 100, {1, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_nup_grid(c.n, c.w, c.h, c.mw, c.mh), c.grid) << c.n << " on " << c.w << "x" << c.h;
  }
}

TEST(PrintLayout, SlotsFollowTheLayout) {
  // Six equal pages on a wide sheet: 3 columns x 2 rows, cells 100 x 100; the page's cell shows
  // as the column and row of its placement.
  std::vector<PageGeometry> g(6, box(100, 100));
  // Indices into the geometry list, in printing order. The pages are equal, so only the slot an
  // entry falls into can change its matrix.
  std::vector<std::uint32_t> positions = {0, 1, 2, 3, 4, 5};
  struct Case {
    // Read from the rows below: the first flag fills along rows before moving to the next one, the
    // second starts at the right, the third starts at the bottom.
    NupLayout layout;
    std::string cells;  // column,row of slots 0..5
  };
  const std::vector<Case> cases = {
      {{true, false, false}, "0,0 1,0 2,0 0,1 1,1 2,1"},   // lrtb
      {{true, true, false}, "2,0 1,0 0,0 2,1 1,1 0,1"},    // rltb
      {{true, false, true}, "0,1 1,1 2,1 0,0 1,0 2,0"},    // lrbt
      {{true, true, true}, "2,1 1,1 0,1 2,0 1,0 0,0"},     // rlbt
      {{false, false, false}, "0,0 0,1 1,0 1,1 2,0 2,1"},  // tblr
      {{false, true, false}, "2,0 2,1 1,0 1,1 0,0 0,1"},   // tbrl
      {{false, false, true}, "0,1 0,0 1,1 1,0 2,1 2,0"},   // btlr
      {{false, true, true}, "2,1 2,0 1,1 1,0 0,1 0,0"},    // btrl
  };
  for (const Case& c : cases) {
    // Six pages on 300 x 200 give cells of 100 x 100, the size of the pages themselves. The scale
    // is then 1 with no centring offset, and the matrix offsets are exact multiples of the cell
    // size.
    PrintPlan plan = sheet_plan(300, 200, 6);
    plan.layout = c.layout;
    auto sheets = lay_out_sheets(positions, g, plan);
    ASSERT_TRUE(sheets);
    ASSERT_EQ(sheets->size(), 1u);
    std::string cells;
    // Turns an offset back into a cell. PDF y grows upwards while rows count from the top, so the
    // row is (200 - 100 - f) / 100: an offset of (200, 0) reads as "2,1" and (0, 100) as "0,0".
    for (auto& p : (*sheets)[0]) cells += fmt::format("{},{} ", p.matrix.e / 100, (200 - 100 - p.matrix.f) / 100);
    // Drops the space after the last cell, which the expected strings do not have.
    cells.pop_back();
    EXPECT_EQ(cells, c.cells);
  }
  // Five pages four to a sheet: the second sheet holds one page in slot 0.
  auto sheets = lay_out_sheets({0, 1, 2, 3, 4}, std::vector<PageGeometry>(5, box(200, 300)), sheet_plan(200, 300, 4));
  ASSERT_TRUE(sheets);
  ASSERT_EQ(sheets->size(), 2u);
  EXPECT_EQ((*sheets)[1].size(), 1u);
  // Each cell is 100 x 150 and the page is halved to fill it. Slot 0 is the top left cell, whose
  // lower edge lies at 300 - 150 = 150.
  EXPECT_EQ(matrix_text((*sheets)[1][0].matrix), "0.5000 0.0000 0.0000 0.5000 0.0000 150.0000");
  // Two up on the same sheet: side by side, each half size and centred in its half.
  sheets = lay_out_sheets({0, 1}, std::vector<PageGeometry>(2, box(200, 300)), sheet_plan(200, 300, 2));
  // The cells are 100 x 300 and the halved page is 100 x 150, so it is centred by (300 - 150) / 2
  // = 75.
  EXPECT_EQ(matrix_text((*sheets)[0][0].matrix), "0.5000 0.0000 0.0000 0.5000 0.0000 75.0000");
  EXPECT_EQ(matrix_text((*sheets)[0][1].matrix), "0.5000 0.0000 0.0000 0.5000 100.0000 75.0000");
  // A smaller page is fitted into its cell and centred there; the scale shrinks it further.
  PrintPlan scaled = sheet_plan(200, 300, 2);
  // The plan's scale multiplies the fit each page gets on its own. The 200 x 300 page fits at 0.5
  // and ends at 0.25, 50 x 75 points, offset by (100 - 50) / 2 = 25 and (300 - 75) / 2 = 112.5.
  // The 100 x 100 page fits at 1 and ends at 0.5, offset by 100 + 25 = 125 across and (300 - 50) /
  // 2 = 125 up.
  scaled.scale = 0.5;
  sheets = lay_out_sheets({0, 1}, {box(200, 300), box(100, 100)}, scaled);
  EXPECT_EQ(matrix_text((*sheets)[0][0].matrix), "0.2500 0.0000 0.0000 0.2500 25.0000 112.5000");
  EXPECT_EQ(matrix_text((*sheets)[0][1].matrix), "0.5000 0.0000 0.0000 0.5000 125.0000 125.0000");
}

TEST(PrintLayout, ChosenPagesAndTheOrderOfSheets) {
  struct PagesCase {
    // Ranges count from 0 and include both ends; no value at all means the whole document.
    std::optional<std::vector<PageRange>> ranges;
    std::string outcome;
  };
  // Ranges are kept in the order given, and a page named twice is printed twice. With three pages,
  // 1-9 is cut to 1-2 and 5-9 contributes nothing; it becomes an error when no other range leaves
  // a page.
  const std::vector<PagesCase> pages = {
      {std::nullopt, "0 1 2"},
      {std::vector<PageRange>{{2, 2}, {0, 0}}, "2 0"},
      {std::vector<PageRange>{{1, to_the_end}}, "1 2"},
      {std::vector<PageRange>{{1, 9}, {0, 1}, {5, 9}}, "1 2 0 1"},
      {std::vector<PageRange>{{5, 9}}, "none of the chosen pages are in the document"},
  };
  for (const PagesCase& c : pages) {
    PrintPlan plan;
    plan.page_ranges = c.ranges;
    auto chosen = chosen_pages(plan, 3);
    EXPECT_EQ(chosen ? fmt::format("{}", fmt::join(*chosen, " ")) : chosen.error().text(), c.outcome);
  }
  // An empty document is reported as such even without ranges, rather than as a choice that
  // matched nothing.
  EXPECT_EQ(chosen_pages(PrintPlan{}, 0).error().text(), "the document has no pages");

  struct OrderCase {
    std::size_t sheets;
    PageSet set;
    bool reverse, collate;
    std::uint32_t copies;
    // The sheet indices in print order, or the error text.
    std::string outcome;
  };
  // Odd and even count sheets from 1, so Odd keeps indices 0, 2 and Even keeps 1, 3. The last row
  // shows the steps together: four sheets, even ones 1 3, reversed 3 1, three uncollated copies 3
  // 3 3 1 1 1. Collated copies repeat the whole run instead.
  const std::vector<OrderCase> orders = {
      {3, PageSet::All, false, true, 1, "0 1 2"},
      {3, PageSet::Even, false, true, 1, "1"},
      {3, PageSet::Odd, false, true, 1, "0 2"},
      {1, PageSet::Even, false, true, 1, "the chosen page set leaves no sheet to print"},
      {3, PageSet::All, false, true, 2, "0 1 2 0 1 2"},
      {3, PageSet::All, false, false, 2, "0 0 1 1 2 2"},
      {3, PageSet::All, true, true, 2, "2 1 0 2 1 0"},
      {4, PageSet::Even, true, false, 3, "3 3 3 1 1 1"},
  };
  for (const OrderCase& c : orders) {
    PrintPlan plan;
    plan.page_set = c.set;
    plan.reverse = c.reverse;
    plan.collate = c.collate;
    plan.copies = c.copies;
    auto order = sheet_print_order(c.sheets, plan);
    EXPECT_EQ(order ? fmt::format("{}", fmt::join(*order, " ")) : order.error().text(), c.outcome);
  }
}

// ---- Whole builds ----

// A built sheet PDF read back: its pages, their content lines, and the forms they draw.
struct ReadBack {
  // The PDF library reads from the caller's buffer and resolves objects when they are asked for,
  // so the text is copied into a member first. An unreadable PDF makes the library throw, which
  // fails the test.
  explicit ReadBack(const std::string& pdf) : bytes(pdf) {
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("sheets", bytes.data(), bytes.size());
    pages = doc.getAllPages();
  }
  std::string content(QPDFObjectHandle h) {
    // Decodes the stream's filters, so tests compare plain operators and not compressed bytes.
    auto data = h.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  std::string sheet_content(size_t i) { return content(pages[i].getKey("/Contents")); }
  // Gives the form a sheet lists under a resource name. The slash is added here because the
  // library's keys carry it, while callers pass names such as "P0".
  QPDFObjectHandle form(size_t sheet, const std::string& name) {
    return pages[sheet].getKey("/Resources").getKey("/XObject").getKey("/" + name);
  }
  std::string media(size_t i) {
    std::string out;
    auto m = pages[i].getKey("/MediaBox");
    // Numbers are read as doubles, so a box written with integers or reals gives the same text.
    for (int k = 0; k < m.getArrayNItems(); ++k) out += fmt::format("{} ", m.getArrayItem(k).getNumericValue());
    out.pop_back();
    return out;
  }
  // Declared before the document because members are destroyed in reverse order: the buffer must
  // outlive the document that reads from it.
  std::string bytes;
  QPDF doc;
  std::vector<QPDFObjectHandle> pages;
};

class PrintSheets : public ::testing::Test {
 protected:
  // Every build overwrites the same in.pdf. Tests may look at that file afterwards, but they find
  // only the input of the latest build.
  orv::Result<std::string> build(const std::string& pdf, const PrintPlan& plan) {
    write_text(dir / "in.pdf", pdf);
    return build_print_sheets(dir / "in.pdf", plan);
  }
  // Page 1 of a PDF rendered at one pixel per point; the colour at (x, y) from the top left.
  struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    std::string at(int x, int y) const {
      // Pixels are stored row by row from the top, three bytes each. In a 200 wide picture (50,
      // 75) starts at byte (75 * 200 + 50) * 3 = 45150. Nothing checks the range, so the point
      // must lie inside the picture.
      size_t i = (static_cast<size_t>(y) * width + x) * 3;
      // The casts keep bytes above 7f from turning negative where char is signed, which would
      // spoil the hex text.
      return fmt::format("{:02x}{:02x}{:02x}", static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                         static_cast<unsigned char>(rgb[i + 2]));
    }
  };
  // The shell's own lookup decides, so the tests need no fixed path. Callers must ask before
  // render, which records a failure when the tool cannot run.
  static bool have_mutool() { return ::system("command -v mutool >/dev/null 2>&1") == 0; }
  Picture render(const std::string& pdf, const std::string& name) {
    write_text(dir / (name + ".pdf"), pdf);
    // PDF units are 1/72 inch, so 72 dots per inch give one pixel per point and tests can use
    // sheet coordinates directly. The RGB colour space fixes three bytes per pixel.
    auto out = orv::Command("mutool").args({"draw", "-q", "-r", "72", "-c", "rgb", "-o", (dir / (name + ".ppm")).string(),
                                            (dir / (name + ".pdf")).string(), "1"}).output();
    EXPECT_TRUE(out && out->status.success()) << (out ? out->err : out.error().text());
    std::string pnm = read_text(dir / (name + ".ppm"));
    Picture p;
    int maxval = 0, used = 0;
    // Three numbers are expected because %n is not counted as a conversion; it stores how many
    // characters the header took.
    EXPECT_EQ(std::sscanf(pnm.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &used), 3);
    // A single whitespace byte separates the header from the pixels. Skipping more could eat pixel
    // bytes that happen to look like spaces.
    p.rgb = pnm.substr(used + 1);
    EXPECT_EQ(p.rgb.size(), static_cast<size_t>(p.width) * p.height * 3);
    return p;
  }
  // The test framework makes a new fixture object for each test, so tests do not see each other's
  // files.
  TempDir dir;
};

// Fill colours as red, green and blue operands, taken by page index: page 0 is red, page 3 black.
// This lets a test tell from a form or a rendered pixel which page it came from.
const std::vector<std::string> kColours = {"1 0 0", "0 1 0", "0 0 1", "0 0 0"};

TEST_F(PrintSheets, OnePagePerSheetInTheChosenOrder) {
  std::string pdf = coloured_pages({{200, 300}, {200, 300}, {200, 300}}, kColours);
  auto built = build(pdf, sheet_plan(200, 300));
  ASSERT_TRUE(built) << built.error().text();
  ReadBack back(*built);
  ASSERT_EQ(back.pages.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The form is named after the index of the source page, not of the sheet. The two agree here
    // because each page is printed once and in order.
    EXPECT_EQ(back.sheet_content(i), fmt::format("q 1.0000 0.0000 0.0000 1.0000 0.0000 0.0000 cm /P{} Do Q\n", i));
    EXPECT_EQ(back.media(i), "0 0 200 300");
    EXPECT_FALSE(back.pages[i].hasKey("/Annots"));
    // A plain plan must leave the key out altogether; the upside down case below expects it with
    // 180.
    EXPECT_FALSE(back.pages[i].hasKey("/Rotate"));
    // The form holds the page's own content, wrapped in its own graphics state.
    auto form = back.form(i, fmt::format("P{}", i));
    EXPECT_EQ(back.content(form), fmt::format("q\n{} rg 0 0 200 300 re f\nQ\n", kColours[i]));
    EXPECT_EQ(form.getDict().getKey("/Subtype").getName(), "/Form");
    // The content comparison above works on decoded data, so the compression has to be checked
    // separately.
    EXPECT_EQ(form.getDict().getKey("/Filter").getName(), "/FlateDecode");
  }
  auto root = back.doc.getRoot();
  // Entries of a document's root that belong to viewing or filling it in. A sheet PDF carries
  // pages alone, so none of them may appear.
  for (const char* key : {"/Outlines", "/OpenAction", "/AcroForm", "/PageLabels"}) EXPECT_FALSE(root.hasKey(key)) << key;
  EXPECT_EQ(root.getKey("/Pages").getKey("/Count").getIntValue(), 3);
  EXPECT_TRUE(built->starts_with("%PDF-1.7"));
  EXPECT_TRUE(built->find("%%EOF") != std::string::npos);

  // Ranges 2-2, 0-0, 2-2: the third page twice, drawn from one shared form.
  PrintPlan plan = sheet_plan(200, 300);
  plan.page_ranges = std::vector<PageRange>{{2, 2}, {0, 0}, {2, 2}};
  built = build(pdf, plan);
  ASSERT_TRUE(built) << built.error().text();
  ReadBack ranged(*built);
  ASSERT_EQ(ranged.pages.size(), 3u);
  EXPECT_NE(ranged.sheet_content(0).find("/P2 Do"), std::string::npos);
  EXPECT_NE(ranged.sheet_content(1).find("/P0 Do"), std::string::npos);
  // Equal object numbers prove that both sheets point at one form. Comparing the content alone
  // would also pass with two copies of it.
  EXPECT_EQ(ranged.form(0, "P2").getObjGen(), ranged.form(2, "P2").getObjGen());

  // Even sheets, reversed, two copies not collated, upside down.
  plan = sheet_plan(200, 300);
  // Sheets 0, 1, 2 reduce to 0 and 2 in the odd set; reversed they are 2, 0, and two uncollated
  // copies of each give P2 P2 P0 P0.
  plan.page_set = PageSet::Odd;
  plan.reverse = true;
  plan.copies = 2;
  plan.collate = false;
  plan.upside_down = true;
  built = build(pdf, plan);
  ASSERT_TRUE(built) << built.error().text();
  ReadBack copies(*built);
  std::string order;
  for (size_t i = 0; i < copies.pages.size(); ++i) {
    // Takes the two characters after the slash, such as "P2", which is enough while page indices
    // have one digit.
    order += copies.sheet_content(i).substr(copies.sheet_content(i).find("/P") + 1, 2) + " ";
    EXPECT_EQ(copies.pages[i].getKey("/Rotate").getIntValue(), 180);
  }
  EXPECT_EQ(order, "P2 P2 P0 P0 ");
  // Copies of a sheet share their content stream, which keeps the file small, but each copy needs
  // a page object of its own in the page tree.
  EXPECT_EQ(copies.pages[0].getKey("/Contents").getObjGen(), copies.pages[1].getKey("/Contents").getObjGen());
  EXPECT_NE(copies.pages[0].getObjGen(), copies.pages[1].getObjGen());
}

TEST_F(PrintSheets, FourPagesToASheetRenderInTheirCells) {
  if (!have_mutool()) GTEST_SKIP() << "no mutool to render with";
  std::string pdf = coloured_pages({{200, 300}, {200, 300}, {200, 300}, {200, 300}}, kColours);
  auto built = build(pdf, sheet_plan(200, 300, 4));
  ASSERT_TRUE(built) << built.error().text();
  ReadBack back(*built);
  ASSERT_EQ(back.pages.size(), 1u);
  // The lines follow the slots left to right and top to bottom. Cells are 100 x 150, so the upper
  // row sits at y = 150 and the lower one at 0.
  EXPECT_EQ(back.sheet_content(0),
            "q 0.5000 0.0000 0.0000 0.5000 0.0000 150.0000 cm /P0 Do Q\n"
            "q 0.5000 0.0000 0.0000 0.5000 100.0000 150.0000 cm /P1 Do Q\n"
            "q 0.5000 0.0000 0.0000 0.5000 0.0000 0.0000 cm /P2 Do Q\n"
            "q 0.5000 0.0000 0.0000 0.5000 100.0000 0.0000 cm /P3 Do Q\n");
  Picture sheet = render(*built, "four-up");
  EXPECT_EQ(sheet.width, 200);
  EXPECT_EQ(sheet.height, 300);
  // The four points are the centres of the cells, counted from the top left of the picture, so
  // edge smoothing cannot affect them. The upper left cell must show page 0, red.
  EXPECT_EQ(sheet.at(50, 75), "ff0000");
  EXPECT_EQ(sheet.at(150, 75), "00ff00");
  EXPECT_EQ(sheet.at(50, 225), "0000ff");
  EXPECT_EQ(sheet.at(150, 225), "000000");

  // A page across on an upright sheet turns a quarter counter-clockwise, its top at the left.
  PdfFixture across;
  // Numbers are reserved before the bodies are known, because the page names the tree as its
  // parent and the tree names the page as its child.
  int catalog = across.reserve(), tree = across.reserve();
  // Red over the whole page, then a blue band along the top, y from 150 to 200. The band makes the
  // direction of the turn visible, which a single colour would not.
  int content = across.add_stream("", "1 0 0 rg 0 0 300 200 re f 0 0 1 rg 0 150 300 50 re f");
  int page = across.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 300 200] /Contents {} 0 R >>", tree, content));
  across.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  across.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
  built = build(across.bytes(catalog), sheet_plan(200, 300));
  ASSERT_TRUE(built) << built.error().text();
  EXPECT_EQ(ReadBack(*built).sheet_content(0), "q 0.0000 1.0000 -1.0000 0.0000 200.0000 0.0000 cm /P0 Do Q\n");
  Picture turned = render(*built, "turned");
  // The matrix gives x' = 200 - y, so the band from y = 150 to 200 lands on x' = 50 to 0. A turn
  // the other way would put it at the right edge.
  EXPECT_EQ(turned.at(25, 150), "0000ff");  // the page's top band now runs down the left edge
  EXPECT_EQ(turned.at(150, 150), "ff0000");
}

TEST_F(PrintSheets, InheritedEntriesTurnsAndUnits) {
  // Media box, resources and turn come from the page tree; the page names a unit of its own.
  PdfFixture pdf;
  int catalog = pdf.reserve(), tree = pdf.reserve();
  // A form that only the tree's resources name. The page's content draws it, so the copy works
  // only if inherited resources are carried over.
  int image = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 1 0 rg 0 0 1 1 re f");
  int content = pdf.add_stream("", "/Im0 Do");
  int page = pdf.add(fmt::format("<< /Type /Page /Parent {} 0 R /Contents [{} 0 R] /UserUnit 2 >>", tree, content));
  // The form and outline entries are here so that the checks at the end have something that must
  // be left behind.
  pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R /AcroForm << /Fields [] >> /Outlines << >> >>", tree));
  // The turn is written as -90 to cover negative values, which count as the same turn as 270.
  pdf.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 /MediaBox [0 0 50 100] /Rotate -90 "
                            "/Resources << /XObject << /Im0 {} 0 R >> >> >>", page, image));
  auto built = build(pdf.bytes(catalog), sheet_plan(200, 100));
  ASSERT_TRUE(built) << built.error().text();
  ReadBack back(*built);
  // Turned 270 and doubled: displayed 200 x 100, which fits the sheet upright.
  EXPECT_EQ(back.sheet_content(0), "q 0.0000 2.0000 -2.0000 0.0000 200.0000 0.0000 cm /P0 Do Q\n");
  // Reads the in.pdf that the build above wrote. The size must include both the turn and the unit:
  // 50 x 100 turned is 100 x 50, doubled 200 x 100.
  auto sizes = displayed_page_sizes(dir / "in.pdf");
  ASSERT_TRUE(sizes) << sizes.error().text();
  EXPECT_EQ(*sizes, (std::vector<Size>{{200, 100}}));
  auto form = back.form(0, "P0");
  // The page has no resources of its own, so finding the name here shows that the form received
  // the inherited ones.
  EXPECT_TRUE(form.getDict().getKey("/Resources").getKey("/XObject").hasKey("/Im0"));
  EXPECT_EQ(back.content(form), "q\n/Im0 Do\nQ\n");
  EXPECT_FALSE(back.doc.getRoot().hasKey("/AcroForm"));
  EXPECT_FALSE(back.doc.getRoot().hasKey("/Outlines"));
}

// A page under `depth` page tree nodes; the media box sits on the outermost one.
std::string deep_tree(int depth) {
  PdfFixture pdf;
  int catalog = pdf.reserve();
  std::vector<int> nodes;
  // All nodes get their numbers first, since each one names both its parent and its child.
  for (int i = 0; i < depth; ++i) nodes.push_back(pdf.reserve());
  int content = pdf.add_stream("", "0 0 1 rg 0 0 10 10 re f");
  // The page hangs from the innermost node and has no media box, so finding one means climbing the
  // whole chain. The depth must be at least 1, or there is no last node to take.
  int page = pdf.add(fmt::format("<< /Type /Page /Parent {} 0 R /Contents {} 0 R >>", nodes.back(), content));
  for (int i = 0; i < depth; ++i) {
    // Node 0 is the root: it holds the box and names no parent. For a depth of 2, node 0 has node
    // 1 as its child, and node 1 has node 0 as its parent and the page as its child.
    std::string parent = i == 0 ? "/MediaBox [0 0 10 10]" : fmt::format("/Parent {} 0 R", nodes[i - 1]);
    int kid = i + 1 < depth ? nodes[i + 1] : page;
    pdf.set(nodes[i], fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 {} >>", kid, parent));
  }
  pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", nodes[0]));
  return pdf.bytes(catalog);
}

TEST_F(PrintSheets, DamagedOrStrangeInputGivesClearErrors) {
  // Builds a one-page document with the given entries pasted into the page's dictionary. Each case
  // then differs from a sound document in just the entry it is about.
  auto page_with = [](const std::string& entries, const std::string& content = "0 0 1 rg 0 0 10 10 re f") {
    PdfFixture pdf;
    int catalog = pdf.reserve(), tree = pdf.reserve();
    int stream = pdf.add_stream("", content);
    int page = pdf.add(fmt::format("<< /Type /Page /Parent {} 0 R /Contents {} 0 R {} >>", tree, stream, entries));
    pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
    pdf.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
    return pdf.bytes(catalog);
  };
  // Would print as it stands; it is the source of the case that cuts a file in half.
  std::string good = page_with("/MediaBox [0 0 10 10]");
  PdfFixture empty;
  // The tree is well formed but has no children, so the build has to notice the missing pages and
  // not a reading error.
  int catalog = empty.reserve(), tree = empty.add("<< /Type /Pages /Kids [] /Count 0 >>");
  empty.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  struct Case {
    std::string name;
    std::string pdf;
    std::string error;  // the whole error, or a part of the library's own message after "~"
  };
  // The rows move from missing entries over wrong counts and wrong types to values out of range,
  // then to files that are not whole PDFs. The exact texts also pin which check answers first: a
  // turn of 45 is reported together with the default unit of 1.
  const std::vector<Case> cases = {
      {"no pages", empty.bytes(catalog), "the document has no pages"},
      {"no media box", page_with(""), "a page has no media box"},
      {"three numbers", page_with("/MediaBox [0 0 10]"), "a page box has 3 numbers"},
      {"box of names", page_with("/MediaBox [0 0 /a 10]"), "expected Integer or Real, found name"},
      {"box as a dictionary", page_with("/MediaBox << >>"), "expected Array, found dictionary"},
      {"crop outside", page_with("/MediaBox [0 0 10 10] /CropBox [20 20 30 30]"), "a page's crop box lies outside its media box"},
      {"turn of 45", page_with("/MediaBox [0 0 10 10] /Rotate 45"), "a page has a unit of 1 or a turn of 45"},
      {"no unit", page_with("/MediaBox [0 0 10 10] /UserUnit 0"), "a page has a unit of 0 or a turn of 0"},
      {"turn as a name", page_with("/MediaBox [0 0 10 10] /Rotate /Ninety"), "expected Integer, found name"},
      {"unit as text", page_with("/MediaBox [0 0 10 10] /UserUnit (2)"), "expected Integer or Real, found string"},
      {"resources as a number", page_with("/MediaBox [0 0 10 10] /Resources 5"), "expected Dictionary, found integer"},
      {"contents not a stream", page_with("/MediaBox [0 0 10 10] /Contents [5]"), "expected Stream, found integer"},
      {"annotations not an array", page_with("/MediaBox [0 0 10 10] /Annots << >>"), "expected Array, found dictionary"},
      {"too large", page_with("/MediaBox [0 0 1000 1000]"), "page 1 at 100% is larger than the 4 \u00d7 4 mm paper"},
      {"deep tree", deep_tree(64), "the page tree is deeper than 64"},
      {"garbage", "this is not a PDF at all", "~"},
      {"cut in half", good.substr(0, good.size() / 2), "~"},
      {"empty file", "", "~"},
  };
  for (const Case& c : cases) {
    // The 10 x 10 sheet takes the sound page exactly, so a failure comes from the entry under
    // test. In millimetres it is 3.5 x 3.5, shown as 4 x 4 in the error for the large page.
    auto built = build(c.pdf, sheet_plan(10, 10));
    ASSERT_FALSE(built) << c.name;
    // The wording for files the library cannot read is its own, so the test asks only that there
    // is some message.
    if (c.error == "~") {
      EXPECT_FALSE(built.error().text().empty()) << c.name;
    } else {
      EXPECT_EQ(built.error().text(), c.error) << c.name;
    }
  }
  // Sixty-three nodes above the page still find the media box on the outermost.
  EXPECT_TRUE(build(deep_tree(63), sheet_plan(10, 10))) << build(deep_tree(63), sheet_plan(10, 10)).error().text();
  // A missing file gets its own message with the full path, and both entry points must word it the
  // same way.
  EXPECT_EQ(build_print_sheets(dir / "missing.pdf", sheet_plan(10, 10)).error().text(),
            fmt::format("cannot read {}: no such file or directory", (dir / "missing.pdf").string()));
  EXPECT_EQ(displayed_page_sizes(dir / "missing.pdf").error().text(),
            fmt::format("cannot read {}: no such file or directory", (dir / "missing.pdf").string()));
}

// The PDF work is a module the program opens at its first print: beside itself, else in the
// install's library folder. A copy of the probe in a folder of its own stands for the program.
TEST_F(PrintSheets, TheModuleIsFoundBesideTheProgramOrInTheInstalledLibraryFolder) {
  // The build places the module next to the probe program, and this folder is where the copies
  // below are taken from.
  const fs::path module = fs::path(ORV_PLATFORM_PROBE).parent_path() / std::string(sheet_module_file);
  ASSERT_TRUE(fs::exists(module)) << module << " is not beside the tests";
  write_text(dir / "in.pdf", coloured_pages({{200, 300}, {100, 50}}, kColours));
  // Where a case puts the module: nowhere, next to the program, in the library folder, or next to
  // the program as an empty file.
  enum class At { None, Beside, Library, BesideEmpty };
  struct Case {
    std::string name;
    At at;
  };
  const std::vector<Case> cases = {
      {"beside", At::Beside},
      {"installed", At::Library},
      {"missing", At::None},
      {"not a library", At::BesideEmpty},
  };
  for (const Case& c : cases) {
    // Each case has its own folder named after it, so a module copied for one case cannot be found
    // by the next.
    const fs::path bin = dir / c.name / "bin", program = bin / "orv-platform-probe";
    fs::create_directories(bin);
    fs::copy_file(ORV_PLATFORM_PROBE, program);
    // Asks the code under test for its search places instead of repeating the paths here. The
    // first is checked to be the program's own folder; the second is used as given.
    const std::vector<fs::path> places = sheet_module_places(program);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], bin / std::string(sheet_module_file)) << c.name;
    if (c.at == At::Beside) fs::copy_file(module, places[0]);
    if (c.at == At::Library) {
      // The library folder does not exist in the new tree yet, and a file copy does not create
      // folders.
      fs::create_directories(places[1].parent_path());
      fs::copy_file(module, places[1]);
    }
    // The file exists, so the lookup succeeds and the loading has to fail. This keeps "missing"
    // and "did not load" apart.
    if (c.at == At::BesideEmpty) write_text(places[0], "");
    // Runs the copy, not the original, because the places depend on where the running program
    // lies.
    auto out = orv::Command(program.string()).args({"print-pages", (dir / "in.pdf").string()}).output();
    ASSERT_TRUE(out) << c.name << ": " << out.error().text();
    switch (c.at) {
      case At::Beside:
      case At::Library:
        EXPECT_TRUE(out->status.success()) << c.name << ": " << out->err;
        // One line per page with its displayed width and height, which the program can print only
        // after the module has loaded.
        EXPECT_EQ(out->out, "200 300\n100 50\n") << c.name;
        break;
      case At::None:
        EXPECT_FALSE(out->status.success()) << c.name;
        // The message names both places in search order, so a user can see where the file is
        // expected.
        EXPECT_EQ(out->err, fmt::format("error: the print sheet module is missing: it was looked for at {} and {}\n",
                                        places[0].string(), places[1].string()));
        break;
      case At::BesideEmpty:
        EXPECT_FALSE(out->status.success()) << c.name;
        // The end of the text comes from the system's dynamic loader, so this line depends on its
        // wording.
        EXPECT_EQ(out->err, fmt::format("error: the print sheet module did not load: {}: file too short\n", places[0].string()));
        break;
    }
  }
}

// ---- Annotations ----

// One 200 x 300 page in light grey with the annotations `make` adds to the fixture.
std::string annotated(const std::function<std::string(PdfFixture&)>& make, const std::string& page_extra = "") {
  PdfFixture pdf;
  int catalog = pdf.reserve(), tree = pdf.reserve();
  int content = pdf.add_stream("", "0.9 0.9 0.9 rg 0 0 200 300 re f");
  // Runs before the page is added, because the page's dictionary needs the object numbers of the
  // annotations. The callback returns them as references separated by spaces.
  std::string annots = make(pdf);
  int page = pdf.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 200 300] /Contents {} 0 R /Annots [{}] {} >>", tree,
                                 content, annots, page_extra));
  // The form entry gives the tests something that must not reach the sheet PDF.
  pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R /AcroForm << /Fields [] /NeedAppearances true >> >>", tree));
  pdf.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
  return pdf.bytes(catalog);
}

// An appearance stream filling its box with one colour.
int appearance(PdfFixture& pdf, const std::string& colour, double w, double h, const std::string& extra = "/Subtype /Form") {
  // Content and box have the same size, so the whole annotation area shows the colour. Passing an
  // empty `extra` leaves out the subtype, which one test uses on purpose.
  return pdf.add_stream(fmt::format("/Type /XObject {} /BBox [0 0 {} {}]", extra, w, h), fmt::format("{} rg 0 0 {} {} re f", colour, w, h));
}

std::string form_lines(ReadBack& back) {
  std::string content = back.content(back.form(0, "P0"));
  // The page's own content is wrapped in q and Q, so what follows the first "Q\n" are the
  // annotation lines. This holds as long as the page's content has no such line itself, as is the
  // case for the pages built here.
  return content.substr(content.find("Q\n") + 2);
}

TEST_F(PrintSheets, PrintableAnnotationsAreDrawnOnTheSheet) {
  int existing = 0;
  std::string pdf = annotated(
      [&](PdfFixture& f) {
        existing = appearance(f, "0 0 0", 1, 1);
        // Flag 4 is the print bit. The rectangle is 60 x 60 and the look 10 x 10, so it is drawn
        // at scale 6 from (20, 200).
        int stamp = f.add(fmt::format("<< /Type /Annot /Subtype /Stamp /F 4 /Rect [20 200 80 260] /AP << /N {} 0 R >> >>",
                                      appearance(f, "1 0 0", 10, 10, "")));
        // The corners are given in reverse order. They must be sorted to x 100-180 and y 200-220,
        // or the scale and the offset would come out wrong.
        int highlight = f.add(fmt::format("<< /Type /Annot /Subtype /Highlight /F 4 /Rect [180 220 100 200] /AP << /N {} 0 R >> >>",
                                          appearance(f, "1 1 0", 80, 20)));
        // Two looks for one check box; /AS names the one to draw. Green on the sheet means On was
        // chosen, black would mean Off.
        int on = appearance(f, "0 1 0", 40, 40), off = appearance(f, "0 0 0", 40, 40);
        int check = f.add(fmt::format("<< /Type /Annot /Subtype /Widget /FT /Btn /F 4 /Rect [20 100 60 140] /AS /On "
                                      "/AP << /N << /On {} 0 R /Off {} 0 R >> >> >>", on, off));
        // Flags 6 are hidden (2) and print (4) together; hidden wins.
        int hidden = f.add(fmt::format("<< /Type /Annot /Subtype /Square /F 6 /Rect [100 100 180 140] /AP << /N {} 0 R >> >>",
                                       appearance(f, "0 0 1", 80, 40)));
        int no_print = f.add(fmt::format("<< /Type /Annot /Subtype /Square /F 0 /Rect [20 20 80 80] /AP << /N {} 0 R >> >>",
                                         appearance(f, "1 0 1", 60, 60)));
        // Without the flags entry the print bit counts as not set.
        int no_flags = f.add(fmt::format("<< /Type /Annot /Subtype /Square /Rect [100 20 180 80] /AP << /N {} 0 R >> >>",
                                         appearance(f, "0 1 1", 80, 60)));
        // Has the print bit but no look. For a link this draws nothing and is no error, unlike for
        // a stamp or a widget.
        int link = f.add("<< /Type /Annot /Subtype /Link /F 4 /Rect [0 0 200 300] >>");
        return fmt::format("{} 0 R {} 0 R {} 0 R {} 0 R {} 0 R {} 0 R {} 0 R", stamp, highlight, check, hidden, no_print, no_flags, link);
      },
      "/Resources << /XObject << /OrvAnnot0 8 0 R >> >>");
  auto built = build(pdf, sheet_plan(200, 300));
  ASSERT_TRUE(built) << built.error().text();
  ReadBack back(*built);
  // The page's own name OrvAnnot0 is skipped; lines come after the page's content.
  EXPECT_EQ(form_lines(back),
            "q 6.0000 0.0000 0.0000 6.0000 20.0000 200.0000 cm /OrvAnnot1 Do Q\n"
            "q 1.0000 0.0000 0.0000 1.0000 100.0000 200.0000 cm /OrvAnnot2 Do Q\n"
            "q 1.0000 0.0000 0.0000 1.0000 20.0000 100.0000 cm /OrvAnnot3 Do Q\n");
  auto xobjects = back.form(0, "P0").getDict().getKey("/Resources").getKey("/XObject");
  EXPECT_TRUE(xobjects.hasKey("/OrvAnnot0"));
  EXPECT_EQ(xobjects.getKey("/OrvAnnot1").getDict().getKey("/Subtype").getName(), "/Form");  // set where it was missing
  EXPECT_FALSE(back.pages[0].hasKey("/Annots"));
  EXPECT_FALSE(back.doc.getRoot().hasKey("/AcroForm"));

  if (!have_mutool()) GTEST_SKIP() << "no mutool to render with";
  Picture sheet = render(*built, "annotations");
  // Picture rows count from the top: row 70 is y = 230 on the 300 high page, inside the stamp's
  // 200 to 260.
  EXPECT_EQ(sheet.at(50, 70), "ff0000");    // the stamp
  EXPECT_EQ(sheet.at(140, 90), "ffff00");   // the highlight
  EXPECT_EQ(sheet.at(40, 180), "00ff00");   // the check box's On look
  // The page's grey: 0.9 of 255 is 229.5, which the renderer gives as 229, hex e5.
  EXPECT_EQ(sheet.at(140, 180), "e5e5e5");  // hidden: the page shows through
  EXPECT_EQ(sheet.at(50, 250), "e5e5e5");   // not for print
  EXPECT_EQ(sheet.at(140, 250), "e5e5e5");  // no flags at all
}

TEST_F(PrintSheets, WhereAnAppearanceLandsAndWhenItDrawsNothing) {
  struct Case {
    std::string name;
    std::string annotation;  // "{ap}" stands for the appearance's reference
    std::string stream_extra;
    // An empty text means the build succeeds and the annotation draws nothing.
    std::string lines;       // the form's lines after the page content, or the whole error
    std::string page_extra = "";
  };
  // A 10 x 10 look in a 20 x 40 rectangle is scaled by 2 and 4. With its own quarter turn the look
  // covers x from -10 to 0, so the offset becomes 100 + 20 = 120. Flags 20 are print (4) and
  // no-rotate (16): on a page turned by 90 the look is turned back around the rectangle's upper
  // left corner, so its point (0, 40) lands on (100, 140). A box without width cannot be scaled
  // and draws nothing.
  const std::vector<Case> cases = {
      {"stretched", "/Subtype /Square /F 4 /Rect [100 100 120 140] /AP << /N {ap} >>", "/BBox [0 0 10 10]",
       "q 2.0000 0.0000 0.0000 4.0000 100.0000 100.0000 cm /OrvAnnot0 Do Q\n"},
      {"own matrix", "/Subtype /Square /F 4 /Rect [100 100 120 140] /AP << /N {ap} >>", "/BBox [0 0 10 10] /Matrix [0 1 -1 0 0 0]",
       "q 2.0000 0.0000 0.0000 4.0000 120.0000 100.0000 cm /OrvAnnot0 Do Q\n"},
      {"flat box", "/Subtype /Square /F 4 /Rect [100 100 120 140] /AP << /N {ap} >>", "/BBox [0 0 0 10]", ""},
      {"print and no-rotate", "/Subtype /Text /F 20 /Rect [100 100 120 140] /AP << /N {ap} >>", "/BBox [0 0 20 40]",
       "q 1.0000 0.0000 0.0000 1.0000 100.0000 100.0000 cm /OrvAnnot0 Do Q\n"},
      {"no-rotate on a turned page", "/Subtype /Text /F 20 /Rect [100 100 120 140] /AP << /N {ap} >>", "/BBox [0 0 20 40]",
       "q 0.0000 1.0000 -1.0000 0.0000 140.0000 140.0000 cm /OrvAnnot0 Do Q\n", "/Rotate 90"},
      {"turning with its page", "/Subtype /Text /F 4 /Rect [100 100 120 140] /AP << /N {ap} >>", "/BBox [0 0 20 40]",
       "q 1.0000 0.0000 0.0000 1.0000 100.0000 100.0000 cm /OrvAnnot0 Do Q\n", "/Rotate 90"},
      {"a state the set lacks", "/Subtype /Widget /F 4 /Rect [0 0 10 10] /AS /Maybe /AP << /N << /On {ap} >> >>", "/BBox [0 0 1 1]", ""},
      {"hidden and printable", "/Subtype /Square /F 6 /Rect [0 0 10 10] /AP << /N {ap} >>", "/BBox [0 0 1 1]", ""},
      {"flags as a real", "/Subtype /Square /F 4.0 /Rect [0 0 10 10] /AP << /N {ap} >>", "/BBox [0 0 1 1]", ""},
      {"popup without a look", "/Subtype /Popup /F 4 /Rect [0 0 10 10]", "/BBox [0 0 1 1]", ""},
      {"widget without a look", "/Subtype /Widget /F 4 /Rect [0 0 10 10]", "/BBox [0 0 1 1]", "a printable Widget annotation has no appearance"},
      {"look without N", "/Subtype /Stamp /F 4 /Rect [0 0 10 10] /AP << /D {ap} >>", "/BBox [0 0 1 1]", "a printable Stamp annotation has no appearance"},
      {"states without AS", "/Subtype /Widget /F 4 /Rect [0 0 10 10] /AP << /N << /On {ap} >> >>", "/BBox [0 0 1 1]",
       "an annotation with states names none: the key /AS is missing"},
      {"AS as text", "/Subtype /Widget /F 4 /Rect [0 0 10 10] /AS (On) /AP << /N << /On {ap} >> >>", "/BBox [0 0 1 1]",
       "an annotation with states names none: expected Name, found string"},
      {"five-number matrix", "/Subtype /Square /F 4 /Rect [0 0 10 10] /AP << /N {ap} >>", "/BBox [0 0 1 1] /Matrix [1 0 0 1 0]",
       "an appearance matrix is not six numbers"},
      {"three-number rect", "/Subtype /Square /F 4 /Rect [0 0 10] /AP << /N {ap} >>", "/BBox [0 0 1 1]", "an annotation's box is not four numbers"},
      {"no rect", "/Subtype /Square /F 4 /AP << /N {ap} >>", "/BBox [0 0 1 1]", "the key /Rect is missing"},
      {"no box", "/Subtype /Square /F 4 /Rect [0 0 10 10] /AP << /N {ap} >>", "", "the key /BBox is missing"},
      {"no subtype", "/F 4 /Rect [0 0 10 10] /AP << /N {ap} >>", "/BBox [0 0 1 1]", "the key /Subtype is missing"},
      {"subtype as text", "/Subtype (Square) /F 4 /Rect [0 0 10 10] /AP << /N {ap} >>", "/BBox [0 0 1 1]", "expected Name, found string"},
      {"look as a number", "/Subtype /Square /F 4 /Rect [0 0 10 10] /AP 5", "/BBox [0 0 1 1]", "expected Dictionary, found integer"},
      {"state set as a name", "/Subtype /Square /F 4 /Rect [0 0 10 10] /AP << /N /On >>", "/BBox [0 0 1 1]", "expected Dictionary, found name"},
  };
  for (const Case& c : cases) {
    std::string pdf = annotated(
        [&](PdfFixture& f) {
          // Each case supplies the box and matrix itself, so it can also leave the box out.
          int ap = f.add_stream("/Type /XObject /Subtype /Form " + c.stream_extra, "0 0 1 rg 0 0 1 1 re f");
          std::string body = c.annotation;
          // Rows without the placeholder stay as they are; they test annotations that name no
          // look.
          if (auto at = body.find("{ap}"); at != std::string::npos) body.replace(at, 4, fmt::format("{} 0 R", ap));
          return fmt::format("{} 0 R", f.add("<< /Type /Annot " + body + " >>"));
        },
        c.page_extra);
    // Large enough for the 200 x 300 page both upright and turned, so no case fails or turns
    // because of the paper.
    PrintPlan plan = sheet_plan(300, 300);
    auto built = build(pdf, plan);
    // A build that fails where lines were expected is caught too, since the error text then
    // differs from them.
    if (!built) {
      EXPECT_EQ(built.error().text(), c.lines) << c.name;
      continue;
    }
    ReadBack back(*built);
    EXPECT_EQ(form_lines(back), c.lines) << c.name;
  }
}

TEST_F(PrintSheets, DamagedCopiesOfAnAnnotatedPageNeverCrash) {
  // Bytes changed here and there, or the file cut short: a sheet PDF or an error, never a crash.
  std::string annotated_pdf = annotated([](PdfFixture& f) {
    int look = appearance(f, "1 0 0", 10, 10);
    return fmt::format("{} 0 R", f.add(fmt::format("<< /Type /Annot /Subtype /Stamp /F 4 /Rect [0 0 10 10] /AP << /N {} 0 R >> >>", look)));
  });
  // The whole copy prints its page and the stamp on it.
  auto whole = build(annotated_pdf, sheet_plan(300, 300));
  ASSERT_TRUE(whole) << whole.error().text();
  ReadBack intact(*whole);
  ASSERT_EQ(intact.pages.size(), 1u);
  // The look and its rectangle are both 10 x 10 at the origin, which gives the identity matrix.
  // This shows the input is sound before any damage is done.
  EXPECT_EQ(form_lines(intact), "q 1.0000 0.0000 0.0000 1.0000 0.0000 0.0000 cm /OrvAnnot0 Do Q\n");

  // A fixed start value makes the damage the same in every run, so the round number is enough to
  // repeat a failure.
  std::uint32_t seed = 12345;
  // Unsigned arithmetic wraps at 32 bits, which the sequence relies on.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int printed = 0, refused = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    std::string damaged = annotated_pdf;
    // Every third round cuts the file. The remainder is below the full size, so at least one byte
    // goes, and the result may be empty.
    if (round % 3 == 0) {
      damaged.resize(next() % damaged.size());
    } else {
      // Changes one to five bytes: two in round 1, five in round 4. A position may be hit twice
      // and a byte may get its old value. The new value is the top byte of a number, drawn before
      // the position because the right side of an assignment is evaluated first.
      for (int k = 0; k < 1 + round % 5; ++k) damaged[next() % damaged.size()] = static_cast<char>(next() >> 24);
    }
    auto built = build(damaged, sheet_plan(300, 300));
    if (!built) {
      // A refusal is a valid outcome as long as it says something.
      EXPECT_FALSE(built.error().text().empty());
      ++refused;
      continue;
    }
    ++printed;
    // What is printed is a whole sheet PDF: one sheet of the planned size that draws the page's
    // form, and every look the form draws is in the form's resources.
    ReadBack back(*built);
    ASSERT_EQ(back.pages.size(), 1u);
    EXPECT_EQ(back.media(0), "0 0 300 300");
    EXPECT_NE(back.sheet_content(0).find("/P0 Do"), std::string::npos) << back.sheet_content(0);
    QPDFObjectHandle form = back.form(0, "P0");
    ASSERT_TRUE(form.isStream());
    EXPECT_EQ(form.getDict().getKey("/Subtype").getName(), "/Form");
    std::string lines = form_lines(back);
    auto xobjects = form.getDict().getKey("/Resources").getKey("/XObject");
    // Damage may have removed the annotation; then there are no lines and nothing to check.
    // Searching from at + 1 moves past the current hit.
    for (std::size_t at = lines.find("/OrvAnnot"); at != std::string::npos; at = lines.find("/OrvAnnot", at + 1)) {
      // The name runs up to the space before Do, as in "/OrvAnnot0", and keeps its slash because
      // the resource keys have one.
      std::string name = lines.substr(at, lines.find(' ', at) - at);
      EXPECT_TRUE(xobjects.isDictionary() && xobjects.hasKey(name)) << name;
    }
  }
  // The damage both spared copies that still print and broke some beyond reading.
  EXPECT_GT(printed, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
