// Rendering: the caller's colours, escaped text, safe links, the font database and measuring,
// and errors that keep their kind.
#include <orv_mermaid/render.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace orv_mermaid;

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const FontDatabase& fonts() { return test_support::installed_fonts(); }

TEST(Theme, CallerSetsBackgroundAndTextColours) {
  Theme t = dark_theme();
  EXPECT_FALSE(t.set_background("red"));
  EXPECT_FALSE(t.set_text_colour("#12345"));
  EXPECT_FALSE(t.set_text_colour("#1234\"/>"));
  ASSERT_TRUE(t.set_background("#102030"));
  ASSERT_TRUE(t.set_text_colour("#abcdef"));
  for (const char* src : {"flowchart LR\n A[one] -->|two| B\n subgraph S\n B\n end", "sequenceDiagram\n A->>B: hi\n Note over A: n",
                          "pie title P\n \"a\" : 1", "gantt\n title G\n a : 2020-01-01, 2d"}) {
    auto svg = render_svg(src, t, fonts());
    ASSERT_TRUE(svg) << svg.error().text();
    EXPECT_NE(svg->find("<rect x=\"0\" y=\"0\" width="), std::string::npos);
    EXPECT_NE(svg->find("fill=\"#102030\"/>"), std::string::npos) << src;
    // Every text without a style of its own takes the caller's colour.
    int texts = 0;
    for (const test_support::TextElement& e : test_support::text_elements(*svg)) {
      std::string fill = test_support::attribute(e.attributes, "fill");
      if (fill == t.background) continue;  // numbers inside filled marks
      EXPECT_EQ(fill, "#abcdef") << src;
      ++texts;
    }
    EXPECT_GT(texts, 0) << src;
  }
}

TEST(Render, TextIsEscapedAndLinksAreSafe) {
  auto svg = render_svg(
      "flowchart LR\n"
      "  A[\"<script>alert('x')</script>&more\"] --> B\n"
      "  click A \"https://example.com/?a=1&b=2\"\n"
      "  click B \"javascript:alert(1)\"\n",
      light_theme(), fonts());
  ASSERT_TRUE(svg) << svg.error().text();
  EXPECT_EQ(svg->find("<script"), std::string::npos);
  EXPECT_NE(svg->find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;more</text>"), std::string::npos);
  EXPECT_NE(svg->find("<a href=\"https://example.com/?a=1&amp;b=2\">"), std::string::npos);
  EXPECT_EQ(svg->find("javascript"), std::string::npos);
}

TEST(Render, ErrorsKeepTheParsersTextAndKind) {
  auto syntax = render_svg("flowchart TD\n A --> B\n end", light_theme(), fonts());
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error().kind(), orv::ErrorKind::InvalidInput);
  EXPECT_EQ(syntax.error().text(), "syntax error on line 3: \"end\" without a subgraph");
  auto kind = render_svg("quadrantChart\n title x", light_theme(), fonts());
  ASSERT_FALSE(kind);
  EXPECT_EQ(kind.error().kind(), orv::ErrorKind::Unsupported);
  EXPECT_EQ(kind.error().text(), "diagram kind quadrantChart is not supported");
  Theme bad = light_theme();
  bad.background = "url(#x)";
  EXPECT_FALSE(render_svg("pie\n \"a\" : 1", bad, fonts()));
}

// Sources at the edges of each kind draw without fault.
TEST(Render, OddButValidSources) {
  const char* cases[] = {
      "flowchart LR\n A --> A",
      "flowchart LR\n subgraph empty\n end\n A --> empty",
      "flowchart TD\n subgraph a\n x --> y\n end\n a --> a",
      "flowchart TD\n A",
      "sequenceDiagram\n A->>A: self\n activate A\n",
      "sequenceDiagram\n participant A\n",
      "classDiagram\n class A\n A <|-- A",
      "stateDiagram-v2\n [*] --> [*]",
      "stateDiagram-v2\n state A {\n }\n [*] --> A",
      "erDiagram\n A ||--|| A : self",
      "pie\n \"none\" : 0",
      "pie title empty",
      "gantt\n title nothing yet",
      "gantt\n m : milestone, 2020-01-01, 0d",
      "gantt\n v : vert, 2020-01-01, 0d",
  };
  std::string deep = "stateDiagram-v2\n";
  for (int i = 0; i < 10; ++i) deep += " state S" + std::to_string(i) + " {\n  direction " + (i % 2 ? "LR" : "TB") + "\n  a" + std::to_string(i) + " --> b" + std::to_string(i) + "\n";
  deep += std::string(10, '}') + "\n";
  for (std::size_t at = deep.find("}}"); at != std::string::npos; at = deep.find("}}")) deep.replace(at, 2, "}\n}");
  std::vector<std::string> all(std::begin(cases), std::end(cases));
  all.push_back(deep);
  for (const std::string& src : all) {
    for (const Theme& t : {light_theme(), dark_theme()}) {
      auto svg = render_svg(src, t, fonts());
      EXPECT_TRUE(svg) << src << "\n" << (svg ? "" : svg.error().text());
    }
  }
}

TEST(Fonts, DatabaseLoadsFilesAndBytesAndMapsGenericFamilies) {
  FontDatabase db;
  auto missing = db.load_font_file("/nonexistent/font.ttf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), orv::ErrorKind::NotFound);
  auto garbage = db.load_font_data({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind(), orv::ErrorKind::InvalidData);
  EXPECT_EQ(db.query("sans-serif"), nullptr);

  std::ifstream in(kDejaVu, std::ios::binary);
  if (!in) GTEST_SKIP() << "no DejaVu Sans on this machine";
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(db.load_font_data(std::move(bytes)));
  ASSERT_EQ(db.faces().size(), 1u);
  EXPECT_EQ(db.faces()[0].family, "DejaVu Sans");
  ASSERT_NE(db.query("dejavu sans"), nullptr);
  db.set_generic_family(GenericFamily::SansSerif, "DejaVu Sans");
  EXPECT_EQ(db.query("sans-serif"), &db.faces()[0]);

  TextMeasurer m(db, "sans-serif");
  EXPECT_EQ(m.family(), "DejaVu Sans");
  double narrow = m.width("iii", 14), wide = m.width("WWW", 14);
  EXPECT_GT(wide, narrow * 2);
  EXPECT_NEAR(m.width("WWW", 28), 2 * wide, 0.01);
  TextSize two_lines = m.measure("short\na longer line", 14);
  EXPECT_DOUBLE_EQ(two_lines.width, m.width("a longer line", 14));
  EXPECT_DOUBLE_EQ(two_lines.height, 2 * m.line_height(14));
}

TEST(Fonts, EmptyDatabaseStillDraws) {
  FontDatabase none;
  auto svg = render_svg("flowchart LR\n A[a label] --> B[another]", light_theme(), none);
  ASSERT_TRUE(svg) << svg.error().text();
  EXPECT_NE(svg->find(">a label</text>"), std::string::npos);
}

}  // namespace
