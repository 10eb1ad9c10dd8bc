// The proposed sheet, the page setup sent to the portal, and the plan read from its answer.
#include <orv_platform/print/page_setup.hpp>
#include <orv_platform/print/plan.hpp>

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

namespace {

using namespace orv_platform::print;

// Points from millimetres, mm * 72 / 25.4: A4's 210 x 297 mm gives these two values. They are
// written out in full because the size tests compare doubles exactly.
const double a4w = 595.2755905511812, a4h = 841.8897637795276;
const double a5w = 419.52755905511816, a5h = 595.2755905511812;

// Writes the entries in the order given, with a space after each one, which is why the expected
// texts end in a space. An entry that is neither text nor a double is left out.
std::string setup_text(const std::vector<PortalEntry>& entries) {
  std::string out;
  for (auto& [key, value] : entries) {
    if (auto* s = std::get_if<std::string>(&value)) out += fmt::format("{}={} ", key, *s);
    else if (auto* d = std::get_if<double>(&value)) out += fmt::format("{}={} ", key, *d);
  }
  return out;
}

TEST(PrintSheetSize, FromThePageSizes) {
  struct Case {
    std::vector<Size> pages;
    std::optional<Size> sheet;
  };
  // The largest page by area sets the direction, and the sides are the longest long side and the
  // longest short side of all pages. For 100x900 and 800x200 the second is larger (160000 against
  // 90000) and lies across, so the sheet is 900x200 and the first page fits when turned. Without
  // pages there is no sheet.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{{a4w, a4h}, {a4w, a4h}}, Size{a4w, a4h}},
      {{{a4h, a4w}}, Size{a4h, a4w}},
      // Equal areas: the first page decides.
      {{{a4w, a4h}, {a4h, a4w}}, Size{a4w, a4h}},
      {{{a4h, a4w}, {a4w, a4h}}, Size{a4h, a4w}},
      // The larger second page lies across, and the sheet holds both pages either way.
      {{{a5w, a5h}, {a4h, a4w}}, Size{a4h, a4w}},
      {{{100, 900}, {800, 200}}, Size{900, 200}},
      // A square largest page leaves the choice to any page that lies across.
      {{{500, 500}, {300, 200}}, Size{500, 500}},
      {{{200, 300}, {500, 500}}, Size{500, 500}},
      {{{0, 0}, {0, 10}, {20, 0}}, Size{20, 0}},
  };
  for (const Case& c : cases) {
    // The message looks at the first page only when there is one, as the first case has none.
    EXPECT_EQ(choose_sheet_size(c.pages), c.sheet) << c.pages.size() << " pages, first " << (c.pages.empty() ? 0 : c.pages[0].width);
  }
}

TEST(PrintPageSetup, PaperNamesAndSides) {
  struct Case {
    double width, height;
    std::string text;
  };
  // Width is the shorter side even for a landscape sheet; the turn is told by Orientation alone,
  // and a square counts as portrait. A known name does not replace the measured size: 595 points
  // stay 209.90 mm under iso_a4. At 842.89 points the height is a full point above A4, so the
  // paper becomes a custom one named by whole millimetres.
  const std::vector<Case> cases = {
      {a4w, a4h, "Name=iso_a4 DisplayName=A4 Width=210 Height=297 MarginTop=0 MarginBottom=0 MarginLeft=0 MarginRight=0 Orientation=portrait "},
      {a4h, a4w, "Name=iso_a4 DisplayName=A4 Width=210 Height=297 MarginTop=0 MarginBottom=0 MarginLeft=0 MarginRight=0 Orientation=landscape "},
      {595, 842, "Name=iso_a4 DisplayName=A4 Width=209.90277777777777 Height=297.0388888888889 MarginTop=0 MarginBottom=0 MarginLeft=0 MarginRight=0 Orientation=portrait "},
      {612, 792, "Name=na_letter DisplayName=US Letter Width=215.89999999999998 Height=279.4 MarginTop=0 MarginBottom=0 MarginLeft=0 MarginRight=0 Orientation=portrait "},
      {595.28, 842.89, "Name=custom_210x297mm DisplayName=210 \u00d7 297 mm Width=210.00155555555554 Height=297.3528611111111 MarginTop=0 MarginBottom=0 MarginLeft=0 MarginRight=0 Orientation=portrait "},
      {500, 500, "Name=custom_176x176mm DisplayName=176 \u00d7 176 mm Width=176.38888888888889 Height=176.38888888888889 MarginTop=0 MarginBottom=0 MarginLeft=0 MarginRight=0 Orientation=portrait "},
      {1190.5511811023623, 841.8897637795276, "Name=iso_a3 DisplayName=A3 Width=297 Height=420 MarginTop=0 MarginBottom=0 MarginLeft=0 MarginRight=0 Orientation=landscape "},
      {612.0000000000001, 1008.0000000000001, "Name=na_legal DisplayName=US Legal Width=215.90000000000003 Height=355.6 MarginTop=0 MarginBottom=0 MarginLeft=0 MarginRight=0 Orientation=portrait "},
  };
  // Doubles are printed with as many digits as they need to be read back unchanged, so
  // 215.89999999999998 for Letter pins the exact result of the conversion.
  for (const Case& c : cases) EXPECT_EQ(setup_text(page_setup_for_portal(c.width, c.height)), c.text) << c.width << "x" << c.height;

  // 1.9 mm short on both sides is still A4; half a point over is the limit.
  double short_by = 1.9 * 72 / 25.4;
  // The name is the first entry of the setup. 1.9 mm are about 5.39 points, far more than the half
  // point allowed in the other direction.
  EXPECT_EQ(std::get<std::string>(page_setup_for_portal(a4w - short_by, a4h - short_by)[0].second), "iso_a4");
  EXPECT_EQ(std::get<std::string>(page_setup_for_portal(a4w, a4h + 0.5)[0].second), "iso_a4");
  // 0.6 points are 0.21 mm, so the custom name still rounds to 210x297 although the paper no
  // longer counts as A4.
  EXPECT_EQ(std::get<std::string>(page_setup_for_portal(a4w, a4h + 0.6)[0].second), "custom_210x297mm");
  // Whole millimetres round an exact half to the even neighbour: 0.5 mm and 1.5 mm, 2.5 mm.
  EXPECT_EQ(std::get<std::string>(page_setup_for_portal(0.5 * 72 / 25.4, 2.5 * 72 / 25.4)[0].second), "custom_0x2mm");
  EXPECT_EQ(std::get<std::string>(page_setup_for_portal(1.5 * 72 / 25.4, 1.5 * 72 / 25.4)[0].second), "custom_2x2mm");
}

// The setup in an answer, in millimetres and with the sides of the upright paper. Cases that are
// about the settings use it unchanged.
PortalDict a4_portrait() { return {{"Width", 210.0}, {"Height", 297.0}, {"Orientation", std::string("portrait")}}; }

// Expected and actual plans are both compared through this text, so a field that is missing here
// is not tested. It prints "all" for absent ranges and nothing for an empty list, which keeps the
// two apart.
std::string plan_text(const PrintPlan& p) {
  std::string ranges = "all";
  if (p.page_ranges) {
    ranges.clear();
    for (auto& r : *p.page_ranges) ranges += fmt::format("{}-{},", r.first, r.last);
  }
  // Indexed by the value of PageSet, so the order must follow the enum, and a further member needs
  // an entry here or the lookup runs past the end.
  const char* sets[] = {"All", "Even", "Odd"};
  return fmt::format("{} {} scale={} {}x{} copies={} up={} reverse={} collate={} layout={}{}{} upside_down={}", ranges,
                     sets[static_cast<int>(p.page_set)], p.scale, p.sheet_width, p.sheet_height, p.copies, p.number_up,
                     p.reverse, p.collate, p.layout.rows_first ? "rows" : "columns", p.layout.right_to_left ? ",rl" : "",
                     p.layout.bottom_to_top ? ",bt" : "", p.upside_down);
}

TEST(PrintPlan, FromTheDialogsAnswer) {
  using Change = std::function<void(PrintPlan&)>;
  // The plan an empty settings dictionary gives with an A4 portrait page setup, then changed.
  auto plan = [](Change change) {
    // Fields that are not set here keep the defaults of PrintPlan, so the cases also pin what the
    // reader leaves alone when a setting is absent.
    PrintPlan p;
    p.sheet_width = a4w;
    p.sheet_height = a4h;
    change(p);
    return plan_text(p);
  };
  auto same = [](PrintPlan&) {};
  struct Case {
    PortalDict settings;
    PortalDict setup;
    std::string outcome;  // the plan's text, or the whole error
  };
  auto s = [](std::string v) { return PortalValue(std::move(v)); };
  // The list is captured by value because the returned closure is called after this one has
  // returned.
  auto ranges = [](std::vector<PageRange> r) { return [r](PrintPlan& p) { p.page_ranges = r; }; };
  // The setup gives the sides of the upright paper, so a landscape answer swaps them: 210 x 297 mm
  // becomes a sheet 841.89 points wide and 595.28 high. Its reverse form turns the sheet upside
  // down as well.
  auto landscape = [](bool upside_down) {
    return [upside_down](PrintPlan& p) {
      std::swap(p.sheet_width, p.sheet_height);
      p.upside_down = upside_down;
    };
  };
  // A page set takes effect only beside output-uri or lpr-commandline, whose mere presence counts:
  // the latter holds no text here. In " 0-2, 5 ,,7--1" blanks and empty items are skipped, 5
  // stands for 5-5, and the end -1 means to the last page. Order and repeats are kept, as "2,0,2"
  // shows. Ranges are not read unless print-pages asks for them. A layout names both directions,
  // so "btrl" fills columns from the bottom and starts at the right, while "lrlr" names one axis
  // twice and is refused.
  const std::vector<Case> cases = {
      {{}, a4_portrait(), plan(same)},
      {{{"page-set", s("even")}}, a4_portrait(), plan(same)},
      {{{"page-set", s("even")}, {"output-uri", s("file:///tmp/x.pdf")}}, a4_portrait(), plan([](PrintPlan& p) { p.page_set = PageSet::Even; })},
      {{{"page-set", s("odd")}, {"lpr-commandline", OtherValue{"i"}}}, a4_portrait(), plan([](PrintPlan& p) { p.page_set = PageSet::Odd; })},
      {{{"print-pages", s("ranges")}, {"page-ranges", s(" 0-2, 5 ,,7--1")}}, a4_portrait(), plan(ranges({{0, 2}, {5, 5}, {7, to_the_end}}))},
      {{{"print-pages", s("ranges")}, {"page-ranges", s("+4")}}, a4_portrait(), plan(ranges({{4, 4}}))},
      {{{"print-pages", s("ranges")}, {"page-ranges", s("2,0,2")}}, a4_portrait(), plan(ranges({{2, 2}, {0, 0}, {2, 2}}))},
      {{{"print-pages", s("all")}, {"page-ranges", s("nonsense")}}, a4_portrait(), plan(same)},
      {{{"print-pages", s("ranges")}, {"page-ranges", s("3-1")}}, a4_portrait(), "the page range 3-1 runs backwards"},
      {{{"print-pages", s("ranges")}, {"page-ranges", s("0, 1-")}}, a4_portrait(), "the page range 0, 1- is unreadable: a number without digits"},
      {{{"print-pages", s("ranges")}, {"page-ranges", s("a")}}, a4_portrait(), "the page range a is unreadable: a number holds the character a"},
      {{{"print-pages", s("ranges")}, {"page-ranges", s("4294967296")}}, a4_portrait(), "the page range 4294967296 is unreadable: a number above 4294967295"},
      {{{"print-pages", s("ranges")}, {"page-ranges", s(",")}}, a4_portrait(), "the page ranges are empty"},
      {{{"print-pages", s("ranges")}}, a4_portrait(), "the print dialog gave no page ranges"},
      {{{"print-pages", s("selection")}}, a4_portrait(), "the print dialog chose the selection pages; Orv offers none"},
      {{{"print-pages", OtherValue{"u"}}}, a4_portrait(), "the print setting print-pages is no text"},
      {{{"page-set", s("both")}}, a4_portrait(), "the print dialog chose the page set both"},
      {{{"scale", s(" 50 ")}}, a4_portrait(), plan([](PrintPlan& p) { p.scale = 0.5; })},
      {{{"scale", s("+57")}, {"number-up", s("4")}}, a4_portrait(), plan([](PrintPlan& p) { p.scale = 0.57, p.number_up = 4; })},
      {{{"scale", s("0")}}, a4_portrait(), "the print dialog chose a scale of 0%"},
      {{{"scale", s("-20")}}, a4_portrait(), "the print dialog chose a scale of -20%"},
      {{{"scale", s("inf")}}, a4_portrait(), "the print dialog chose a scale of inf%"},
      {{{"scale", s("abc")}}, a4_portrait(), "the print setting scale is abc: not a decimal number"},
      {{{"number-up-layout", s("btrl")}}, a4_portrait(), plan([](PrintPlan& p) { p.layout = {false, true, true}; })},
      {{{"number-up-layout", s("rltb")}}, a4_portrait(), plan([](PrintPlan& p) { p.layout = {true, true, false}; })},
      {{{"number-up-layout", s("tblr")}}, a4_portrait(), plan([](PrintPlan& p) { p.layout = {false, false, false}; })},
      {{{"number-up-layout", s("lrlr")}}, a4_portrait(), "the n-up layout lrlr is unknown"},
      {{{"number-up-layout", s("LRTB")}}, a4_portrait(), "the n-up layout LRTB is unknown"},
      {{{"number-up-layout", s("lrt")}}, a4_portrait(), "the n-up layout lrt is unknown"},
      {{}, {{"Width", 210.0}, {"Height", 297.0}, {"Orientation", s("landscape")}}, plan(landscape(false))},
      {{}, {{"Width", 210.0}, {"Height", 297.0}, {"Orientation", s("reverse-landscape")}}, plan(landscape(true))},
      {{}, {{"Width", 210.0}, {"Height", 297.0}, {"Orientation", s("reverse-portrait")}}, plan([](PrintPlan& p) { p.upside_down = true; })},
      {{}, {{"Width", s("210")}, {"Height", 297.0}, {"Orientation", s("portrait")}}, "the page setup's Width is no number"},
      {{}, {{"Width", 210.0}, {"Orientation", s("portrait")}}, "the page setup gives no Height"},
      {{}, {{"Width", 210.0}, {"Height", 297.0}}, "the page setup gives no orientation"},
      {{}, {{"Width", 210.0}, {"Height", 297.0}, {"Orientation", 1.0}}, "the page setup's orientation is no text"},
      {{}, {{"Width", 210.0}, {"Height", 297.0}, {"Orientation", s("sideways")}}, "the page setup's orientation is sideways"},
      {{{"n-copies", s("+3")}, {"collate", s("false")}, {"reverse", s("true")}}, a4_portrait(),
       plan([](PrintPlan& p) { p.copies = 3, p.collate = false, p.reverse = true; })},
      {{{"n-copies", s("\u3000 2\u00a0")}}, a4_portrait(), plan([](PrintPlan& p) { p.copies = 2; })},
      {{{"n-copies", s("0")}}, a4_portrait(), "the print setting n-copies is zero"},
      {{{"n-copies", s("4294967296")}}, a4_portrait(), "the print setting n-copies is 4294967296: a number above 4294967295"},
      {{{"n-copies", s("-1")}}, a4_portrait(), "the print setting n-copies is -1: a number holds the character -"},
      {{{"number-up", s(" ")}}, a4_portrait(), "the print setting number-up is  : a number without digits"},
      {{{"collate", s("True")}}, a4_portrait(), "the print setting collate is True"},
      {{{"reverse", s("yes")}}, a4_portrait(), "the print setting reverse is yes"},
      // The earliest wrong entry in reading order is the one reported.
      {{{"reverse", s("yes")}, {"scale", s("x")}, {"page-set", s("none")}}, {}, "the print dialog chose the page set none"},
  };
  for (const Case& c : cases) {
    // The settings are read before the page setup: the last case has an empty setup too, yet its
    // page set is what gets reported. Among its three wrong settings the page set comes before
    // scale and reverse, whatever their order in the dictionary.
    auto plan = read_portal_print_settings(c.settings, c.setup);
    // Plan and error are both turned into text, so a case that fails unexpectedly shows the error
    // in place of the plan.
    EXPECT_EQ(plan ? plan_text(*plan) : plan.error().text(), c.outcome);
  }
}

}  // namespace
