// The engine's contract: what parses, what is refused and where, the box it reports and the SVG.
#include <orv_texmath/bounds.hpp>
#include <orv_texmath/texmath.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Fontconfig keeps parts of the configuration it loads on first use for the life of the process;
// the leak checker of sanitizer builds is told so rather than failing the program at its exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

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

// Where a refusal holds: in both kinds of formula, or only inline (a display accepts it).
enum class Where { Both, Inline };

struct Refusal {
  std::string tex;
  std::string message;
  std::size_t position;
  Where where = Where::Both;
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
      {"\\def\\a{\\a}\\a", "macros are called more than 10000 times", 10},
      {"x\\", "the formula ends with a lone backslash", 1},
      {"\\text{a \\nosuch b}", "unknown command \\nosuch", 8},
      // Expansion has a budget, so a macro doubling its argument stops at the call.
      {"\\def\\a#1{\\a{#1#1}}\\a x", "macros expand to more than 20000 tokens", 18},
      {"\\def\\b#1{#1#1#1#1#1#1#1#1#1}\\b{\\b{\\b{\\b{xxxxxxxxxx}}}}", "macros expand to more than 20000 tokens", 37},
      // Lengths past TeX's largest one.
      {"\\rule{99999999em}{1em}", "the length \"99999999em\" is too large (at most 16383.99999pt)", 5},
      {"\\rule{1em}{99999999em}", "the length \"99999999em\" is too large (at most 16383.99999pt)", 10},
      {"a\\kern99999999em", "the length \"99999999em\" is too large (at most 16383.99999pt)", 6},
      {"\\hspace{16384pt}", "the length \"16384pt\" is too large (at most 16383.99999pt)", 7},
      {"\\mkern99999999mu", "the length \"99999999mu\" is too large (at most 16383.99999pt)", 6},
      {"a\\\\[1e9 pt]b", "\"1e9pt\" is not a length", 3},
      // Math inside the text boxes, as TeX refuses it.
      {"\\fbox{x^2}", "\"^\" is allowed only in math mode (missing $ inserted)", 7},
      {"\\colorbox{red}{\\frac12}", "\\frac is allowed only in math mode (missing $ inserted)", 15},
      {"\\rlap{\\alpha}", "\\alpha is allowed only in math mode (missing $ inserted)", 6},
      {"\\text{\\displaystyle x}", "\\displaystyle is allowed only in math mode (missing $ inserted)", 6},
      {"\\mbox{a \\over b}", "\\over is allowed only in math mode (missing $ inserted)", 8},
      {"\\sqrt^23", "\"^\" cannot be a command's argument (missing { inserted)", 5},
      {"1\\over2\\over3", "ambiguous \\over: a group holds one fraction already; you need another { and }", 7},
      {"a\\atop b \\displaystyle c\\choose d",
       "ambiguous \\choose: a group holds one fraction already; you need another { and }", 24},
      {"\\begin{CD} A @ B \\end{CD}", "\"@\" in a diagram is not followed by an arrow (one of > < V A = | .)", 13},
      {"\\begin{CD} A @>x> B \\end{CD}", "an arrow of a diagram lacks its closing \">\"", 13},
      {"\\begin{CD} A @>>> B", "\\begin{CD} is never ended", 0},
      {"\\verb|a", "\\verb ended by end of line", 0},
      // Display environments and tags in inline math; a display takes them.
      {"x + \\begin{align}a&=b\\end{align}",
       "\\begin{align} sets a display of its own and cannot stand in inline math", 4, Where::Inline},
      {"\\begin{gather*}a\\end{gather*}",
       "\\begin{gather*} sets a display of its own and cannot stand in inline math", 0, Where::Inline},
      {"\\begin{equation}a\\end{equation}",
       "\\begin{equation} sets a display of its own and cannot stand in inline math", 0, Where::Inline},
      {"\\begin{split}a&=b\\end{split}",
       "\\begin{split} sets a display of its own and cannot stand in inline math", 0, Where::Inline},
      {"x = y \\tag{1}", "\\tag is allowed only in display math", 6, Where::Inline},
      // What TeX refuses: groups closed by the wrong end, commands with arguments of their own
      // as unbraced arguments, and definitions it would not make.
      {"\\begingroup xy }", "\"}\" where \\begingroup needs its \\endgroup", 15},
      {"\\begingroup xy", "\\begingroup is never ended by \\endgroup", 0},
      {"{xy \\endgroup}", "\\endgroup without \\begingroup", 4},
      {"x^\\sqrt x", "\\sqrt takes arguments of its own, so as an argument or a script it needs braces (missing { inserted)", 2},
      {"\\frac\\frac x y z",
       "\\frac takes arguments of its own, so as an argument or a script it needs braces (missing { inserted)", 5},
      {"x_\\hat a", "\\hat takes arguments of its own, so as an argument or a script it needs braces (missing { inserted)", 2},
      {"\\newcommand\\foo[x]{}", "the number of arguments of \\newcommand is a digit from 0 to 9, not \"x\"", 15},
      {"\\newcommand\\foo[10]{}", "the number of arguments of \\newcommand is a digit from 0 to 9, not \"10\"", 15},
      {"\\newcommand\\alpha{x}", "\\alpha is already defined", 11},
      {"\\newcommand{\\quad}{x}", "\\quad is already defined", 12},
      {"\\newcommand\\mathbf{x}", "\\mathbf is already defined", 11},
      {"\\newcommand\\c{x}", "\\c is already defined", 11},
  };
  for (const auto& c : cases) {
    auto checked = orv_texmath::check(c.tex);
    ASSERT_TRUE(checked) << c.tex << " passed the check";
    EXPECT_EQ(checked->message, c.message) << c.tex;
    EXPECT_EQ(checked->position, c.position) << c.tex;
    auto drawn = typeset(c.tex, Settings{});
    ASSERT_FALSE(drawn) << c.tex << " was drawn";
    EXPECT_EQ(drawn.error().message, c.message);
    if (c.where == Where::Both) {
      auto shown = typeset(c.tex, display());
      ASSERT_FALSE(shown) << c.tex << " was drawn as a display";
      EXPECT_EQ(shown.error().message, c.message);
    } else {
      EXPECT_FALSE(orv_texmath::check(c.tex, true)) << c.tex << " is refused in a display";
      EXPECT_TRUE(typeset(c.tex, display())) << c.tex;
    }
  }
}

// Refusals that only a display can reach: tags in the wrong place.
TEST(Refusals, TagsAreOnePerLineOfADisplay) {
  const std::vector<Refusal> cases = {
      {"x \\tag{1} \\tag{2}", "multiple \\tag on one line", 10},
      {"\\begin{align}a \\tag{1} &= b \\tag*{2}\\end{align}", "multiple \\tag on one line", 28},
      {"\\begin{aligned}a \\tag{1}\\end{aligned}", "\\tag is not allowed here, only on a line of a display", 17},
      {"\\begin{pmatrix}a \\tag{1}\\end{pmatrix}", "\\tag is not allowed here, only on a line of a display", 17},
      // The one-column displays have no cells.
      {"\\begin{equation}a&b\\end{equation}", "\"&\" in equation, whose lines have no columns", 17},
      {"\\begin{equation*}a&b\\end{equation*}", "\"&\" in equation*, whose lines have no columns", 18},
      {"\\begin{gather}a\\\\b&c\\end{gather}", "\"&\" in gather, whose lines have no columns", 18},
      {"\\begin{multline}a&b\\end{multline}", "\"&\" in multline, whose lines have no columns", 17},
  };
  for (const auto& c : cases) {
    auto checked = orv_texmath::check(c.tex, true);
    ASSERT_TRUE(checked) << c.tex << " passed the check";
    EXPECT_EQ(checked->message, c.message) << c.tex;
    EXPECT_EQ(checked->position, c.position) << c.tex;
  }
  // One tag a line is fine, on every line of a display environment or of the formula's lines.
  for (const char* tex : {"\\begin{align}a&=b\\tag{1}\\\\c&=d\\tag{2}\\end{align}", "a\\tag{1}\\\\b\\tag{2}",
                          "\\begin{gather}a\\tag*{A}\\end{gather}"})
    EXPECT_FALSE(orv_texmath::check(tex, true)) << tex;
  // What TeX accepts of the same kinds.
  for (const char* tex : {"\\begingroup x\\endgroup^2", "x^\\mathbf a", "x_\\text{a}", "x^\\dfrac12", "x^\\alpha",
                          "\\frac\\alpha\\beta", "\\renewcommand\\alpha{a}\\alpha", "\\newcommand\\foo[2]{#1#2}\\foo ab",
                          "\\begin{equation}\\begin{aligned}a&=b\\end{aligned}\\end{equation}"})
    EXPECT_FALSE(orv_texmath::check(tex, true)) << tex;
}

// A picture too large to allocate is refused whole, whatever made it large.
TEST(Refusals, TheDrawnBoxIsBounded) {
  for (const char* tex : {"\\rule{1500em}{1em}", "\\kern900em\\kern900em x", "\\mathrlap{\\rule{1500em}{1pt}}",
                          "\\smash{\\rule{1em}{1500em}}", "\\rule{150em}{150em}", "\\kern-1500em x",
                          "\\def\\b#1{#1#1#1#1}\\b{\\b{\\b{\\b{\\b{\\rule{1em}{1em}}}}}}"}) {
    auto r = typeset(tex, display());
    ASSERT_FALSE(r) << tex << " was drawn";
    EXPECT_EQ(r.error().message.rfind("the formula is too large to draw: ", 0), 0u) << r.error().message;
    EXPECT_FALSE(r.error().position);
  }
  EXPECT_TRUE(typeset("\\rule{900em}{1em}", display()));
  EXPECT_TRUE(typeset("\\rule{90em}{90em}", display()));
}

TEST(Check, AcceptsWhatLaysOut) {
  for (const char* tex : {"", "x", "\\frac{a}{b}", "\\begin{cases} 1 & x>0 \\\\ 0 & \\text{else}\\end{cases}",
                          "\\def\\half{\\frac12}\\half", "\\text{面积 $x^2$}",
                          "\\text{a \\boxed{x^2} \\degree \\textbf{b}\\,\\LaTeX}", "\\Set{\\left| x \\right| | y}",
                          "\\begin{CD} A @>>> B \\end{CD}", "\\fbox{\\textcolor{red}{a \\$5}}"}) {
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

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Scripts after the boxes whose node flags once doubled as the parser's prime mark: each must
// attach as on any atom, and leave the box as it was drawn.
TEST(Scripts, AttachToBoxesAndPhantomsAndLeaveThemAsTheyAre) {
  for (const std::string base : {"\\boxed{a}", "\\fcolorbox{red}{blue}{a}", "\\hphantom{a}",
                                 "\\colorbox{red}{a}", "\\phantom{a}", "\\fbox{a}"}) {
    for (int round = 0; round < 20; ++round) {  // repeated, as a long-lived editor does
      auto plain = typeset(base, display());
      auto sup = typeset(base + "^2", display());
      auto sub = typeset(base + "_2", display());
      auto primed = typeset(base + "'", display());
      auto both = typeset(base + "'^2_3", display());
      for (auto* r : {&plain, &sup, &sub, &primed, &both}) ASSERT_TRUE(*r) << base;
      EXPECT_GT(sup->width, plain->width) << base;
      EXPECT_GT(sub->width, plain->width) << base;
      EXPECT_GT(both->width, primed->width) << base;
      EXPECT_GT(both->depth, primed->depth) << base;
      // A prime adds its glyph and nothing else: no frame appears around a coloured box.
      EXPECT_EQ(count(primed->svg, "<rect"), count(plain->svg, "<rect")) << base;
      EXPECT_EQ(count(sup->svg, "<rect"), count(plain->svg, "<rect")) << base;
    }
  }
  auto joined = typeset("x'^2", display());
  ASSERT_TRUE(joined);
  EXPECT_FALSE(typeset("x'^2^3", display()));
}

struct Same {
  std::string tex, as;
};

// Commands that once were unknown or misread, each laid out exactly as a spelled-out equivalent.
TEST(Coverage, GapsLayOutAsTheirEquivalents) {
  const std::vector<Same> cases = {
      {"\\verb|a%b{|", "\\texttt{a\\%b\\{}"},
      {"\\verb*|a b|", "\\texttt{a\xE2\x90\xA3" "b}"},
      {"x + \\verb!\\frac! y", "x + \\texttt{\\textbackslash frac} y"},
      {"x^\\bgroup 2\\egroup", "x^{2}"},
      {"\\begingroup a+b\\endgroup c", "{a+b}c"},
      {"\\overbracket[1pt][5pt]{a+b}", "\\overbracket[0.1em][0.5em]{a+b}"},
      {"\\text{\\i\\j\\ae\\AE\\oe\\OE\\o\\O\\ss\\l\\L}", "\\text{\xC4\xB1\xC8\xB7\xC3\xA6\xC3\x86\xC5\x93\xC5\x92\xC3\xB8\xC3\x98\xC3\x9F\xC5\x82\xC5\x81}"},
      {"\\textdollar 5", "\\text{\\$}5"},
      {"\\genfrac ( ] {}{}{a}{b}", "\\genfrac{(}{]}{}{}{a}{b}"},
      {"\\genfrac\\{ . {0pt} 1 a b", "\\genfrac{\\{}{.}{0pt}{1}{a}{b}"},
      {"\\href{https://example.org/%7Ex#top}{x}", "{x}"},
      {"\\url{https://e.org/%7E#a}", "\\texttt{https://e.org/\\%7E\\#a}"},
      {"\\begin{matrix} a \\cr [b] \\end{matrix}", "\\begin{matrix} a \\cr {[b]} \\end{matrix}"},
      {"\\begin{matrix} a \\newline [b] \\end{matrix}", "\\begin{matrix} a \\newline {[b]} \\end{matrix}"},
      {"a \\newline [b]", "a \\newline {[b]}"},
  };
  for (const auto& c : cases) {
    auto got = typeset(c.tex, display());
    auto want = typeset(c.as, display());
    ASSERT_TRUE(got) << c.tex << ": " << got.error().message;
    ASSERT_TRUE(want) << c.as << ": " << want.error().message;
    EXPECT_EQ(got->svg, want->svg) << c.tex;
  }
  // The brackets' scripts are limits, above and below, not beside.
  auto over = typeset("\\overbracket{a+b}", display());
  auto over_limit = typeset("\\overbracket{a+b}^{x}", display());
  auto under = typeset("\\underbracket{a+b}", display());
  auto under_limit = typeset("\\underbracket{a+b}_{x}", display());
  for (auto* r : {&over, &over_limit, &under, &under_limit}) ASSERT_TRUE(*r);
  EXPECT_DOUBLE_EQ(over_limit->width, over->width);
  EXPECT_GT(over_limit->height, over->height + 0.2);
  EXPECT_DOUBLE_EQ(under_limit->width, under->width);
  EXPECT_GT(under_limit->depth, under->depth + 0.2);
}

// The horizontal place of the first glyph an SVG draws, in px.
double first_glyph_x(const std::string& svg) {
  const auto at = svg.find("transform=\"matrix(");
  if (at == std::string::npos) return NAN;
  std::istringstream in(svg.substr(at + 18));
  double a, b, c, d, e;
  in >> a >> b >> c >> d >> e;
  return e;
}

// The path data of every glyph an SVG draws.
std::vector<std::string> glyph_paths(const std::string& svg) {
  std::vector<std::string> out;
  for (auto at = svg.find(" d=\""); at != std::string::npos; at = svg.find(" d=\"", at + 1))
    out.push_back(svg.substr(at + 4, svg.find('"', at + 4) - at - 4));
  return out;
}

TEST(Drawing, RulesTagsLinesAndDelimitersAreWhereTeXPutsThem) {
  // Dashed rules are drawn in dashes; doubled rules twice.
  auto solid = typeset("\\begin{array}{c|c}a&b\\\\\\hline c&d\\end{array}", display());
  auto dashed = typeset("\\begin{array}{c:c}a&b\\\\\\hdashline c&d\\end{array}", display());
  auto doubled = typeset("\\begin{array}{c||c}a&b\\\\\\hline\\hline c&d\\end{array}", display());
  ASSERT_TRUE(solid && dashed && doubled);
  EXPECT_EQ(count(solid->svg, "<rect"), 2u);
  EXPECT_GE(count(dashed->svg, "<rect"), 5u);
  EXPECT_EQ(count(doubled->svg, "<rect"), 4u);

  // A tag stands at the right whatever its place in the line's source.
  const std::vector<Same> tags = {
      {"\\tag{1} x = y", "x = y \\tag{1}"},
      {"x \\tag*{(A)} = y", "x = y \\tag*{(A)}"},
      {"\\begin{align} a &= b \\tag{1} \\\\ c &= dddd \\end{align}",
       "\\begin{align} \\tag{1} a &= b \\\\ c &= dddd \\end{align}"},
      {"a \\\\ \\tag{2} b + c", "a \\\\ b + c \\tag{2}"},
  };
  for (const auto& c : tags) {
    auto got = typeset(c.tex, display());
    auto want = typeset(c.as, display());
    ASSERT_TRUE(got && want) << c.tex;
    EXPECT_EQ(got->svg, want->svg) << c.tex;
  }
  auto untagged = typeset("x = y", display());
  auto tagged = typeset("\\tag{1} x = y", display());
  ASSERT_TRUE(untagged && tagged);
  EXPECT_DOUBLE_EQ(first_glyph_x(tagged->svg), first_glyph_x(untagged->svg));

  // Lines after a top-level \\ start at the left edge, whatever their widths.
  auto short_lines = typeset("x \\\\ x", display());
  auto long_second = typeset("x \\\\ x + y + z", display());
  ASSERT_TRUE(short_lines && long_second);
  EXPECT_DOUBLE_EQ(first_glyph_x(long_second->svg), first_glyph_x(short_lines->svg));

  // Bars inside a growing pair grow with it: \middle, also inside a group, and the bars of sets.
  auto bar = typeset("|", display());
  ASSERT_TRUE(bar);
  const std::string plain_bar = glyph_paths(bar->svg).at(0);
  for (const char* tex : {"\\left( \\frac{\\frac{a}{b}}{c} \\middle| d \\right)",
                          "\\left( {\\frac{\\frac{a}{b}}{c} \\middle| d} \\right)",
                          "\\Set{x | \\frac{\\frac{a}{b}}{c}}", "\\Braket{\\frac{\\frac{a}{b}}{c} | A | \\psi}"}) {
    auto r = typeset(tex, display());
    ASSERT_TRUE(r) << tex;
    for (const auto& d : glyph_paths(r->svg)) EXPECT_NE(d, plain_bar) << tex << " keeps a small bar";
  }
  // The first bar of a set only.
  auto set = typeset("\\Set{x | \\frac{\\frac{a}{b}}{c} | y}", display());
  ASSERT_TRUE(set);
  const auto paths = glyph_paths(set->svg);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), plain_bar), 1);

  // A commutative diagram draws its arrows, never the "@" and ">" that write them; its rows of
  // vertical arrows stand between the rows of objects.
  auto square = typeset("\\begin{CD} A @>f>> B \\\\ @VgVV @VVhV \\\\ C @>>k> D \\end{CD}", display());
  auto one_row = typeset("\\begin{CD} A @>f>> B \\end{CD}", Settings{});
  auto at = typeset("@>", display());
  ASSERT_TRUE(square && one_row && at);
  for (const auto& d : glyph_paths(at->svg)) {
    const auto drawn = glyph_paths(square->svg);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), d), 0);
  }
  EXPECT_GT(square->height + square->depth, 3 * (one_row->height + one_row->depth));
  EXPECT_GT(one_row->width, 4.0);  // two letters and an arrow of at least 2.5 em
  EXPECT_TRUE(typeset("a @ b", Settings{}));

  // Line segments lie over and under their base, not beside it.
  for (const char* tex : {"\\overlinesegment{AB}", "\\underlinesegment{AB}"}) {
    Settings s = display();
    auto r = typeset(tex, s);
    ASSERT_TRUE(r) << tex;
    auto b = orv_texmath::svg_bounds(r->svg);
    ASSERT_TRUE(b);
    EXPECT_GE(b->x, -0.5) << tex;
    EXPECT_LE(b->x + b->w, r->width * s.font_size + 0.5) << tex;
  }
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

// The numbers of the root tag's width, height and viewBox.
struct SvgFrame {
  double width = 0, height = 0, x = 0, y = 0, w = 0, h = 0;
};

SvgFrame frame_of(const std::string& svg) {
  const std::string tag = svg.substr(0, svg.find('>'));
  auto attr = [&](const std::string& name) {
    const auto at = tag.find(" " + name + "=\"");
    return at == std::string::npos ? std::string() : tag.substr(at + name.size() + 3, tag.find('"', at + name.size() + 3) - at - name.size() - 3);
  };
  SvgFrame f;
  f.width = std::stod(attr("width"));
  f.height = std::stod(attr("height"));
  std::istringstream box(attr("viewBox"));
  box >> f.x >> f.y >> f.w >> f.h;
  return f;
}

TEST(Svg, ThePictureCoversAllTheInkAndIsNeverNegative) {
  struct InkCase {
    std::string tex;
    bool ink_left, ink_above;  // ink stands left of the box or above its top
  };
  const std::vector<InkCase> cases = {
      {"x\\kern-2em", false, false},
      {"x\\!\\!\\!\\!\\!\\!\\!\\!\\!\\!", false, false},
      {"\\rule{-1em}{-1em}", false, false},
      {"\\rule{1em}{-1em}x", false, false},
      {"\\smash{\\frac ab}+x", false, true},
      {"\\mathllap{abc}x", true, false},
      {"x\\kern-3em y", true, false},
      {"\\smash{\\sum_a^b}x", false, true},
  };
  for (const auto& c : cases) {
    Settings s;
    s.font_size = 20;
    auto r = typeset(c.tex, s);
    ASSERT_TRUE(r) << c.tex << ": " << r.error().message;
    EXPECT_GE(r->width, 0) << c.tex;
    const SvgFrame f = frame_of(r->svg);
    EXPECT_GE(f.width, 0) << c.tex;
    EXPECT_GE(f.height, 0) << c.tex;
    EXPECT_EQ(f.width, f.w) << c.tex;
    EXPECT_EQ(f.height, f.h) << c.tex;
    // The viewBox holds the formula box ...
    EXPECT_LE(f.x, 0) << c.tex;
    EXPECT_LE(f.y, 0) << c.tex;
    EXPECT_GE(f.x + f.w, r->width * s.font_size - 0.01) << c.tex;
    EXPECT_GE(f.y + f.h, (r->height + r->depth) * s.font_size - 0.01) << c.tex;
    // ... and everything drawn, however far outside the box it stands.
    auto ink = orv_texmath::svg_bounds(r->svg);
    ASSERT_TRUE(ink) << c.tex;
    if (std::isnan(ink->x)) continue;
    EXPECT_GE(ink->x, f.x - 0.01) << c.tex;
    EXPECT_GE(ink->y, f.y - 0.01) << c.tex;
    EXPECT_LE(ink->x + ink->w, f.x + f.w + 0.01) << c.tex;
    EXPECT_LE(ink->y + ink->h, f.y + f.h + 0.01) << c.tex;
    EXPECT_EQ(f.x < -0.5, c.ink_left) << c.tex;
    EXPECT_EQ(f.y < -0.5, c.ink_above) << c.tex;
  }
  // A rule of negative size draws nothing, as in TeX.
  auto r = typeset("\\rule{-1em}{-1em}", Settings{});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->svg.find("<rect"), std::string::npos);
}

// Characters the math font lacks never refuse the formula: they are built from its glyphs and
// rules, taken from an installed font, or at worst drawn as a box with a warning.
TEST(MissingGlyphs, AreBuiltOrBoxedNeverRefused) {
  struct GlyphCase {
    std::string tex;
    bool boxed;  // drawn as the missing-glyph box, with a warning
  };
  const std::vector<GlyphCase> cases = {
      {"a\\minuso b", false},
      {"A\\varsubsetneqq B", false},
      {"A\\subsetneqq B\\supsetneqq C", false},
      {"A\\subseteqq B\\supseteqq C", false},
      {"A\\nsubseteqq B", false},
      {"a\\doublebarwedge b", false},
      {"a \u2A74 b", false},  // ::=
      {"A \u2AC5 B", false},  // subset over two bars
      {"a \u2A5E b", false},
      {"\\lmoustache x \\rmoustache", false},
      {"\\left\\lmoustache \\begin{matrix}a\\\\b\\\\c\\end{matrix}\\right\\rmoustache", false},
      {"\\bigl\\lmoustache x \\bigr\\rmoustache", false},
      {"\\text{a \u2A74 b}", false},
      // A noncharacter no font maps.
      {"a\uFDD0 b", true},
      {"\\text{x\uFDD0}", true},
      {"\\left\uFDD0 x\\right)", true},
  };
  for (const auto& c : cases) {
    auto r = typeset(c.tex, display());
    ASSERT_TRUE(r) << c.tex << ": " << r.error().message;
    auto ink = orv_texmath::svg_bounds(r->svg);
    ASSERT_TRUE(ink) << c.tex;
    EXPECT_GT(ink->w, 0) << c.tex;
    if (c.boxed) {
      ASSERT_EQ(r->warnings.size(), 1u) << c.tex;
      EXPECT_EQ(r->warnings[0], "no font has the character U+FDD0; a box is drawn in its place");
      EXPECT_GE(std::count(r->svg.begin(), r->svg.end(), '<') - 1, 4) << "four sides of a box";
    } else {
      EXPECT_TRUE(r->warnings.empty()) << c.tex << ": " << r->warnings.front();
    }
  }
  // The moustaches grow with what they enclose, as delimiters do.
  auto small = typeset("\\left\\lmoustache x\\right.", display());
  auto tall = typeset("\\left\\lmoustache \\begin{matrix}a\\\\b\\\\c\\\\d\\end{matrix}\\right.", display());
  ASSERT_TRUE(small && tall);
  auto small_ink = orv_texmath::svg_bounds(small->svg), tall_ink = orv_texmath::svg_bounds(tall->svg);
  ASSERT_TRUE(small_ink && tall_ink);
  EXPECT_GT(tall_ink->h, 2 * small_ink->h);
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
