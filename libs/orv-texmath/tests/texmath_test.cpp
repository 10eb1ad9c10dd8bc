// The engine's contract: what parses, what is refused and where, the box it reports and the SVG.
#include <orv_texmath/texmath.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using orv_texmath::Settings;
using orv_texmath::typeset;

Settings display() {
  Settings s;
  s.display = true;
  return s;
}

struct Entry {
  std::string name, tex;
};

std::vector<Entry> read_list(const std::string& file) {
  std::ifstream in("tests/data/" + file);
  std::vector<Entry> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    if (tab != std::string::npos) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

Settings for_entry(const Entry& e) {
  Settings s;
  s.display = e.tex.rfind("\\displaystyle ", 0) == 0;
  return s;
}

TEST(Coverage, EveryRecordedCommandStillLaysOut) {
  const auto supported = read_list("supported-commands.txt");
  ASSERT_FALSE(supported.empty()) << "run the tests from the library folder";
  for (const auto& e : supported) {
    auto r = typeset(e.tex, for_entry(e));
    EXPECT_TRUE(r) << e.name << " in " << e.tex << ": " << (r ? "" : r.error().message);
  }
  // The share of the peer's list, for the record.
  const auto peer = read_list("peer-commands.tsv");
  int passed = 0;
  for (const auto& e : peer) passed += typeset(e.tex, for_entry(e)).has_value();
  std::cout << "peer commands laid out: " << passed << " of " << peer.size() << '\n';
  EXPECT_GE(passed * 10, int(peer.size()) * 9);
}

struct Refusal {
  std::string tex;
  std::string message;
  std::size_t position;
};

TEST(Refusals, ComeWithMessageAndPositionAndAreNeverDrawn) {
  const std::vector<Refusal> cases = {
      {"a + \\foo b", "unknown command \\foo", 4},
      {"\\frac{1}{\\undefinedthing}", "unknown command \\undefinedthing", 9},
      {"x^{2", "a \"{\" is never closed", 2},
      {"a}b", "unexpected \"}\"", 1},
      {"\\left( a", "\\left without \\right", 0},
      {"a \\right)", "\\right without \\left", 2},
      {"x^1^2", "double superscript", 3},
      {"x_1_2", "double subscript", 3},
      {"a & b", "\"&\" outside of an array", 2},
      {"\\begin{nope}a\\end{nope}", "unknown environment \"nope\"", 6},
      {"\\begin{matrix}a\\end{pmatrix}", "\\begin{matrix} ended by \\end{pmatrix}", 19},
      {"\\color{nocolour} x", "unknown colour \"nocolour\"", 6},
      {"\\frac{1}", "a command lacks an argument", 0},
      {"\\sqrt", "a command lacks an argument", 0},
      {"\\def\\a{\\a}\\a", "macros expand without end", 10},
      {"x\\", "the formula ends with a lone backslash", 1},
      {"\\text{a \\nosuch b}", "unknown command \\nosuch", 8},
  };
  for (const auto& c : cases) {
    auto checked = orv_texmath::check(c.tex);
    ASSERT_TRUE(checked) << c.tex << " passed the check";
    EXPECT_EQ(checked->message, c.message) << c.tex;
    EXPECT_EQ(checked->position, c.position) << c.tex;
    auto drawn = typeset(c.tex, display());
    ASSERT_FALSE(drawn) << c.tex << " was drawn";
    EXPECT_EQ(drawn.error().message, c.message);
  }
}

TEST(Check, AcceptsWhatLaysOut) {
  for (const char* tex : {"", "x", "\\frac{a}{b}", "\\begin{cases} 1 & x>0 \\\\ 0 & \\text{else}\\end{cases}",
                          "\\def\\half{\\frac12}\\half", "\\text{面积 $x^2$}"}) {
    EXPECT_FALSE(orv_texmath::check(tex)) << tex;
    EXPECT_TRUE(typeset(tex, display())) << tex;
  }
}

TEST(Box, FollowsTheStructureOfTheFormula) {
  auto x = typeset("x", display());
  auto sup = typeset("x^2", display());
  auto sub = typeset("x_2", display());
  auto frac = typeset("\\frac{x}{y}", display());
  auto inline_frac = typeset("\\frac{x}{y}", Settings{});
  auto sum = typeset("\\sum_{i=1}^n", display());
  auto inline_sum = typeset("\\sum_{i=1}^n", Settings{});
  auto root = typeset("\\sqrt{x}", display());
  for (auto* r : {&x, &sup, &sub, &frac, &inline_frac, &sum, &inline_sum, &root}) ASSERT_TRUE(*r);
  EXPECT_GT(sup->height, x->height);
  EXPECT_GT(sup->width, x->width);
  EXPECT_GT(sub->depth, x->depth);
  EXPECT_GT(frac->height, x->height);
  EXPECT_GT(frac->depth, x->depth);
  EXPECT_GT(frac->height + frac->depth, inline_frac->height + inline_frac->depth);
  // Limits go above and below in display style, beside the operator inline.
  EXPECT_GT(sum->height + sum->depth, inline_sum->height + inline_sum->depth);
  EXPECT_LT(sum->width, inline_sum->width);
  EXPECT_GT(root->height, x->height);
  // Growing delimiters cover what they enclose.
  auto tall = typeset("\\left(\\frac{\\frac{a}{b}}{\\frac{c}{d}}\\right)", display());
  auto inner = typeset("\\frac{\\frac{a}{b}}{\\frac{c}{d}}", display());
  ASSERT_TRUE(tall && inner);
  EXPECT_GE(tall->height + tall->depth, 0.9 * (inner->height + inner->depth));
}

TEST(Svg, IsOneRootWithOutlinesInTheColourAndSize) {
  Settings s = display();
  s.red = 1;
  s.green = 0;
  s.blue = 0;
  s.font_size = 20;
  auto r = typeset("\\frac{a}{b}", s);
  ASSERT_TRUE(r);
  const std::string& svg = r->svg;
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
  EXPECT_EQ(svg.find("<svg", 1), std::string::npos);
  EXPECT_EQ(svg.find("<text"), std::string::npos) << "glyphs must be outlines";
  EXPECT_NE(svg.find("<path fill=\"#ff0000\""), std::string::npos);
  EXPECT_NE(svg.find("<rect"), std::string::npos) << "the fraction bar";
  const std::string width = "width=\"" + std::to_string(int(r->width * 20)) ;
  EXPECT_NE(svg.find(width), std::string::npos) << svg.substr(0, 120);
  Settings faint = s;
  faint.alpha = 0.5f;
  auto f = typeset("a", faint);
  ASSERT_TRUE(f);
  EXPECT_NE(f->svg.find("fill-opacity=\"0.502\""), std::string::npos);
}

TEST(Settings, BadFontSizeIsRefused) {
  Settings s;
  s.font_size = 0;
  auto r = typeset("x", s);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().position);
}

}  // namespace

#include <orv_texmath/bounds.hpp>

namespace {

TEST(SvgBounds, MeasuresOutlinesRectanglesAndStrokes) {
  auto b = orv_texmath::svg_bounds(
      "<svg width=\"10\" height=\"10\"><path fill=\"#000\" transform=\"matrix(0.01 0 0 -0.01 2 8)\" "
      "d=\"M0 0L100 0L100 300Z\"/><rect x=\"-1\" y=\"4\" width=\"2\" height=\"1\"/>"
      "<line x1=\"0\" y1=\"0\" x2=\"4\" y2=\"-2\" stroke-width=\"1\"/></svg>");
  ASSERT_TRUE(b);
  EXPECT_DOUBLE_EQ(b->x, -1);
  EXPECT_DOUBLE_EQ(b->y, -2.5);
  EXPECT_DOUBLE_EQ(b->x + b->w, 4.5);
  EXPECT_DOUBLE_EQ(b->y + b->h, 8);
  auto empty = orv_texmath::svg_bounds("<svg></svg>");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(std::isnan(empty->x));
  EXPECT_FALSE(orv_texmath::svg_bounds("<svg><path d=\"M0 0\""));
}

TEST(SvgBounds, InkOfASmashedFormulaLiesAboveItsBox) {
  auto r = typeset("\\smash{\\sqrt{x}}", Settings{});
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->height, 0);
  auto b = orv_texmath::svg_bounds(r->svg);
  ASSERT_TRUE(b);
  EXPECT_LT(b->y, 0);
}

}  // namespace
