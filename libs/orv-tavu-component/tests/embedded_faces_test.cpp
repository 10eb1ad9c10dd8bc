// After `init`, the text system draws "Inter", "JetBrains Mono" and "IBM Plex Sans" from the
// embedded faces, filed as three families with their weights.
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/lib.hpp>

#include "support/offscreen_text.hpp"

#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/text/text.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orv_tavu_component {
namespace {

float width(orv_gui::TextSystem& ts, std::string_view text, std::string family, uint16_t weight, bool italic = false) {
  std::vector<orv_gui::TextRun> runs{
      orv_gui::TextRun{static_cast<uint32_t>(text.size()), orv_gui::FontSpec{std::move(family), weight, italic}, std::nullopt}};
  orv_gui::ShapeOptions o;
  o.size = 20;
  auto line = ts.shape_line(text, runs, o);
  EXPECT_TRUE(line) << (line ? "" : line.error().text());
  return line ? line->width : -1;
}

TEST(EmbeddedFaces, InitRegistersThemAsThreeFamiliesThatShape) {
  orv_gui::TextSystem& ts = testing::offscreen_text_system();
  orv_gui::TestAppContext cx;
  cx.application().with_assets(std::make_shared<Assets>());
  cx.app().set_global(FontRegistrar{[&](std::span<const std::span<const std::byte>> faces) { return ts.register_fonts(faces); }});
  ASSERT_TRUE(init(cx.app()));

  EXPECT_EQ(ts.registered_families(), (std::vector<std::string>{"IBM Plex Sans", "Inter", "JetBrains Mono"}))
      << "Medium and SemiBold are weights of their families, not families of their own";
  const float regular = width(ts, "Quartz glyph", "Inter", 400);
  EXPECT_GT(width(ts, "Quartz glyph", "Inter", 600), regular);
  EXPECT_GT(width(ts, "Quartz glyph", "Inter", 400, true), 0);
  EXPECT_GT(width(ts, "Quartz glyph", "IBM Plex Sans", 400), 0);
  // The code face is monospaced: thin and wide letters take the same room.
  EXPECT_FLOAT_EQ(width(ts, "iiii", "JetBrains Mono", 400), width(ts, "MMMM", "JetBrains Mono", 400));
  EXPECT_FLOAT_EQ(width(ts, "iiii", "JetBrains Mono", 500), width(ts, "MMMM", "JetBrains Mono", 500));
  EXPECT_LT(width(ts, "iiii", "Inter", 400), width(ts, "MMMM", "Inter", 400));
}

// The glyphs a line is drawn with, in order.
std::vector<uint32_t> glyph_ids(orv_gui::TextSystem& ts, std::string_view text, std::string family) {
  std::vector<orv_gui::TextRun> runs{
      orv_gui::TextRun{static_cast<uint32_t>(text.size()), orv_gui::FontSpec{std::move(family), 400, false}, std::nullopt}};
  orv_gui::ShapeOptions o;
  o.size = 20;
  auto line = ts.shape_line(text, runs, o);
  EXPECT_TRUE(line) << (line ? "" : line.error().text());
  std::vector<uint32_t> ids;
  if (line)
    for (const auto& run : line->runs)
      for (const auto& g : run.glyphs) ids.push_back(g.id);
  return ids;
}

// Code shows every character as typed: the code face's ligatures and contextual alternates
// would draw "-->" as one long arrow and "->>" as a dash and a guillemet.
TEST(EmbeddedFaces, TheCodeFaceDrawsEachCharacterAsItsOwnGlyph) {
  orv_gui::TextSystem& ts = testing::offscreen_text_system();
  orv_gui::TestAppContext cx;
  cx.application().with_assets(std::make_shared<Assets>());
  cx.app().set_global(FontRegistrar{[&](std::span<const std::span<const std::byte>> faces) { return ts.register_fonts(faces); }});
  ASSERT_TRUE(init(cx.app()));
  for (std::string_view code : {"-->", "->>", "<=>", "!=", "===", "www", "::", "/**", "|>", "0xFF"}) {
    std::vector<uint32_t> alone;
    for (char c : code) {
      auto one = glyph_ids(ts, std::string(1, c), "JetBrains Mono");
      alone.insert(alone.end(), one.begin(), one.end());
    }
    EXPECT_EQ(glyph_ids(ts, code, "JetBrains Mono"), alone) << code;
  }
}

}  // namespace
}  // namespace orv_tavu_component

namespace orv_tavu_component {
namespace {

// Without a registrar of the application, the faces go to the platform's text system, where a text
// system made later (a window's own) finds them too.
TEST(EmbeddedFaces, WithoutARegistrarALaterTextSystemFindsThem) {
  (void)testing::offscreen_text_system();
  orv_gui::TestAppContext cx;
  cx.application().with_assets(std::make_shared<Assets>());
  ASSERT_TRUE(init(cx.app()));
  auto later = orv_gui::platform_text_system();
  ASSERT_TRUE(later);
  orv_gui::TextSystem& ts = **later;
  EXPECT_TRUE(ts.has_family("Inter"));
  EXPECT_TRUE(ts.has_family("JetBrains Mono"));
  EXPECT_TRUE(ts.has_family("IBM Plex Sans"));
  EXPECT_GT(width(ts, "Quartz glyph", "Inter", 600), width(ts, "Quartz glyph", "Inter", 400));
  EXPECT_FLOAT_EQ(width(ts, "iiii", "JetBrains Mono", 500), width(ts, "MMMM", "JetBrains Mono", 500));
}

}  // namespace
}  // namespace orv_tavu_component
