// Diagrams through the drawer: every corpus diagram, failures as text, outlines for export.
#include <orv_tavu_component/documents/diagram/drawer.hpp>

#include "../editor/captured_log.hpp"

#include <orv_gui/scene/scene.hpp>
#include <orv_gui/scene/svg.hpp>

#include <algorithm>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace orv_tavu_component::documents::diagram {
namespace {

// Exercises Drawer without a window: from source to SVG, from SVG to outlines and from source to
// bitmap, and tests the font choice behind the outlines separately. The drawing calls return
// either a result or a Failure, which failure() turns into a string that is empty on success.
// key() builds a request at scale 100 with a light or a dark pair of colours, and a test may then
// change a single field. The process environment and fontconfig's shared configuration outlive a
// single call, so one helper restores the former and one test compares the latter before and after
// drawing.
DiagramKey key(std::string source, bool dark = false) {
  return DiagramKey{std::make_shared<const std::string>(std::move(source)), dark ? "#101010" : "#fafafa",
                    dark ? "#eeeeee" : "#222222", 100, dark};
}

// Empty means success here, so tests compare with "" for both outcomes. A Failure without a text
// would look like a success.
std::string failure(const SvgResult& r) {
  const Failure* f = std::get_if<Failure>(&r);
  return f ? f->text : std::string();
}

TEST(HexColour, RoundsEachChannelAndDropsAlpha) {
  EXPECT_EQ(hex_colour(theme::Hsla{0, 0, 1, 0.2f}), "#ffffff");
  EXPECT_EQ(hex_colour(theme::Hsla{0, 0, 0, 1}), "#000000");
  EXPECT_EQ(hex_colour(theme::Hsla{0, 1, 0.5f, 1}), "#ff0000");
  // Half of 255 is 127.5, which rounds up to 128, or 80 in hex.
  EXPECT_EQ(hex_colour(theme::Hsla{0, 0, 0.5f, 1}), "#808080");
}

TEST(Drawer, DrawsEveryCorpusDiagramAndExportsItAsOutlines) {
  size_t drawn = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ORV_KIT_DIAGRAM_CORPUS)) {
    if (entry.path().extension() != ".mmd") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = entry.path().filename().string();
    for (bool dark : {false, true}) {
      SvgResult svg = Drawer::render_svg(key(source, dark));
      ASSERT_EQ(failure(svg), "") << name;
      // Finding the key's colour in the SVG shows that the light and dark requests really reach
      // the renderer.
      EXPECT_NE(std::get<SvgText>(svg).svg.find(dark ? "#101010" : "#fafafa"), std::string::npos) << name;
    }
    SvgResult out = Drawer::export_svg(source);
    ASSERT_EQ(failure(out), "") << name;
    const std::string& text = std::get<SvgText>(out).svg;
    EXPECT_NE(text.find("<svg"), std::string::npos) << name;
    EXPECT_EQ(text.find("<text"), std::string::npos) << name << ": text is left after the outlines";
    ++drawn;
  }
  // A directory without diagrams would pass the loop with nothing checked, hence the lower bound.
  EXPECT_GE(drawn, 20u);
}

TEST(Drawer, FailingDiagramsGiveTheirTextNeverACrash) {
  // The renderer's own message for what it cannot read.
  std::string syntax = failure(Drawer::render_svg(key("flowchart TD\n  A --> ")));
  EXPECT_NE(syntax, "");
  // That general text belongs to a diagram that was parsed but couldn't be drawn. A syntax error
  // has to say more.
  EXPECT_NE(syntax, "the Mermaid renderer could not draw this diagram");
  EXPECT_NE(failure(Drawer::render_svg(key("gitGraph\n  commit\n"))), "");
  EXPECT_NE(failure(Drawer::render_svg(key(""))), "");
  EXPECT_NE(failure(Drawer::export_svg("not a diagram at all")), "");
  // A colour the renderer refuses is a failure too.
  DiagramKey bad = key("flowchart TD\n  A --> B\n");
  // This is more than a colour: what follows the semicolon would read as a second style property.
  bad.background = "red; stroke: x";
  EXPECT_NE(failure(Drawer::render_svg(bad)), "");
}

TEST(Drawer, ParseSvgRefusesBrokenSvgAndLettersWithoutAFont) {
  EXPECT_NE(failure(Drawer::parse_svg("<svg")), "");
  // Well-formed XML can fail as well: this one declares an entity and uses it in its text.
  EXPECT_NE(failure(Drawer::parse_svg("<!DOCTYPE svg [<!ENTITY x \"y\">]><svg xmlns=\"http://www.w3.org/2000/svg\" "
                                      "width=\"10\" height=\"10\"><text>&x;</text></svg>")),
            "");
  // The text element is left open on purpose; each use below adds its own letters and the closing
  // tags.
  std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"40\"><text x=\"5\" y=\"20\">";
  SvgResult plain = Drawer::parse_svg(head + "Label</text></svg>");
  ASSERT_EQ(failure(plain), "");
  EXPECT_EQ(std::get<SvgText>(plain).svg.find("<text"), std::string::npos);
  // Egyptian hieroglyphs: neither the installed nor the bundled faces draw them.
  EXPECT_EQ(failure(Drawer::parse_svg(head + "A \xF0\x93\x80\x80</text></svg>")),
            "no installed font has every letter here");
}

TEST(Drawer, LoadDrawsTheBitmapAtTwiceTheScaleAndKeepsTheLogicalSize) {
  DiagramKey k = key("flowchart LR\n  A --> B\n");
  // A scale is given in hundredths, so 150 means 1.5. The bitmap is drawn at twice that, which
  // gives the factor 3 below.
  k.scale = 150;
  auto drawn = Drawer::load(k);
  // The message is evaluated only when the assertion fails, so std::get<Failure> isn't reached
  // while the variant holds a drawing.
  ASSERT_TRUE(std::holds_alternative<DrawnDiagram>(drawn)) << std::get<Failure>(drawn).text;
  const DrawnDiagram& d = std::get<DrawnDiagram>(drawn);
  ASSERT_TRUE(d.bitmap);
  EXPECT_GT(d.width, 10);
  // Part pixels round up: a width of 50.2 gives 150.6 and so 151 pixels. Taking off 1e-4 keeps
  // float noise from adding one, so 150.00001 stays 150.
  EXPECT_EQ(d.bitmap->width, uint32_t(std::ceil(d.width * 3 - 1e-4)));
  EXPECT_EQ(d.bitmap->height, uint32_t(std::ceil(d.height * 3 - 1e-4)));

  // Failures come back as the text of the step that failed.
  auto broken = key("flowchart TD\n  A --> ");
  auto failed = Drawer::load(broken);
  ASSERT_TRUE(std::holds_alternative<Failure>(failed));
  EXPECT_EQ(std::get<Failure>(failed).text, failure(Drawer::render_svg(broken)));
  k.scale = 0;
  EXPECT_TRUE(std::holds_alternative<Failure>(Drawer::load(k))) << "nothing can be drawn at scale 0";
}

// Qt reads fontconfig's shared configuration on the main thread without a lock, so a face the
// drawing threads added there would race it; their faces stay in their own font maps.
TEST(Drawer, DrawingLeavesTheSharedFontConfigurationAlone) {
  // Lists the files of the fonts that the process itself has added to fontconfig's current
  // configuration. A null set counts as no files, and each path is copied out of the pattern that
  // owns it.
  auto application_faces = [] {
    std::vector<std::string> files;
    if (FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication))
      for (int i = 0; i < set->nfont; ++i)
        if (FcChar8* file = nullptr; FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
          files.emplace_back(reinterpret_cast<const char*>(file));
    return files;
  };
  const std::vector<std::string> before = application_faces();
  auto drawn = Drawer::load(key("flowchart LR\n  A[Label] --> B\n"));
  ASSERT_TRUE(std::holds_alternative<DrawnDiagram>(drawn)) << std::get<Failure>(drawn).text;
  // Proves that the bundled face is in use; otherwise an unchanged list would say nothing about
  // how it was loaded.
  orv_mermaid::TextMeasurer measure(diagram_fonts(), "sans-serif");
  ASSERT_EQ(measure.family(), "IBM Plex Sans") << "the bundled face is still measured";
  EXPECT_EQ(application_faces(), before);
  // The comparison can't notice a face that an earlier test in this process added before the first
  // listing, so the paths are searched too.
  for (const std::string& file : application_faces()) EXPECT_EQ(file.find("orv-diagram-fonts-"), std::string::npos) << file;
}

const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

TEST(FontChoice, TheReadersChoiceThenARegularSansSerifThenTheFirstFace) {
  if (!std::filesystem::exists(kMono) || !std::filesystem::exists(kSerif)) GTEST_SKIP() << "DejaVu fonts are missing";
  orv_mermaid::FontDatabase fonts;
  // The order of loading matters: the mono face goes in first and so is the one chosen when
  // nothing better matches.
  ASSERT_TRUE(fonts.load_font_file(kMono));
  ASSERT_TRUE(fonts.load_font_file(kSerif));
  auto family = [&](const FontRequest& r) {
    const orv_mermaid::FontFace* f = pick_fallback_face(fonts, r);
    return f ? f->family : std::string("none");
  };
  struct Case {
    std::vector<std::string> families;
    const char* chosen;
  };
  const Case cases[] = {
      {{"DejaVu Serif"}, "DejaVu Serif"},
      {{"Nowhere", "DejaVu Serif"}, "DejaVu Serif"},
      {{"Nowhere"}, "DejaVu Sans Mono"},  // no sans-serif face: the first face
      {{}, "DejaVu Sans Mono"},
  };
  for (const Case& c : cases) EXPECT_EQ(family(FontRequest{c.families}), c.chosen) << c.families.size();
  // For the same request pick_fallback_face gives the first face, while the default choice gives
  // none.
  EXPECT_EQ(default_font_choice(fonts, FontRequest{{"Nowhere"}}), nullptr);

  // The sans-serif family now names the face loaded second, so getting it below can't be an effect
  // of the loading order.
  fonts.set_generic_family(orv_mermaid::GenericFamily::SansSerif, "DejaVu Serif");
  EXPECT_EQ(family(FontRequest{{"Nowhere"}}), "DejaVu Serif") << "the sans-serif face comes before the first";

  orv_mermaid::FontDatabase empty;
  EXPECT_EQ(pick_fallback_face(empty, FontRequest{{"sans-serif"}}), nullptr);
}

// Counts the captured messages that equal the given text as a whole, which lets a test tell a
// message logged once from a repeated one.
struct DrawerLog : editor::testing::CapturedLog {
  size_t logged(std::string_view message) const {
    auto all = messages();
    return size_t(std::count(all.begin(), all.end(), std::string(message)));
  }
};

TEST_F(DrawerLog, ParseSvgSetsTextsOnlyWithTheFacesOfItsOptions) {
  if (!std::filesystem::exists(kMono)) GTEST_SKIP() << "DejaVu fonts are missing";
  orv_mermaid::FontDatabase mono;
  ASSERT_TRUE(mono.load_font_file(kMono));
  orv_mermaid::FontDatabase empty;
  // The options take the database by address, so both databases have to live until the last parse
  // below. The chooser is passed along because the family "Nowhere" is in neither of them.
  const SvgOptions with_mono{&mono, pick_fallback_face};
  const SvgOptions with_none{&empty, pick_fallback_face};
  const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80\" height=\"30\">";
  const std::string latin = head + "<g font-family=\"Nowhere\"><text y=\"20\">Box</text></g></svg>";
  const std::string shapes = head + "<rect width=\"10\" height=\"10\"/><text y=\"20\"> </text></svg>";
  // Devanagari: DejaVu Sans Mono has none of it.
  const std::string other = head + "<text y=\"20\">\xE0\xA4\x95</text></svg>";
  EXPECT_EQ(failure(Drawer::parse_svg(latin, with_mono)), "");
  EXPECT_EQ(failure(Drawer::parse_svg(shapes, with_none)), "") << "blank texts need no font";
  EXPECT_EQ(failure(Drawer::parse_svg(latin, with_none)), "no installed font has every letter here");
  EXPECT_EQ(failure(Drawer::parse_svg(other, with_mono)), "no installed font has every letter here");
  // Both failures carry the same text, and the log tells them apart. Without a face the text isn't
  // set at all; with the mono face it is set, but one letter has no glyph.
  EXPECT_EQ(logged("svg: 0 of 1 texts set, 0 letters without a font"), 1u);
  EXPECT_EQ(logged("svg: 1 of 1 texts set, 1 letters without a font"), 1u);
}

TEST(Drawer, OutlinesKeepTheSizeAndTheFaceThatMeasuredTheText) {
  // Drawn in any other face or unit, the labels would overrun the boxes laid out around them.
  const std::string label = "abcdefghijklmnopqrstuvwxyz";
  orv_mermaid::TextMeasurer measure(diagram_fonts(), "sans-serif");
  ASSERT_EQ(measure.family(), "IBM Plex Sans") << "the fixture needs the bundled face";
  const double width = measure.width(label, 20);
  SvgResult out = Drawer::parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"40\">"
                                    "<text x=\"0\" y=\"30\" font-size=\"20\" font-family=\"IBM Plex Sans\">" +
                                    label + "</text></svg>");
  ASSERT_EQ(failure(out), "");
  auto info = orv_gui::read_svg_info(std::get<SvgText>(out).svg);
  ASSERT_TRUE(info.has_value());
  EXPECT_FLOAT_EQ(info->size.width, 400);
  EXPECT_FLOAT_EQ(info->size.height, 40);
  // At scale 1 a pixel equals one SVG unit, so the ink can be compared with the measured width
  // directly.
  auto image = orv_gui::rasterize_svg(std::get<SvgText>(out).svg, 1);
  ASSERT_TRUE(image.has_value());
  // The ink runs from the first letter's left edge to the last one's right edge.
  uint32_t left = image->width, right = 0;
  for (uint32_t y = 0; y < image->height; ++y)
    for (uint32_t x = 0; x < image->width; ++x)
      if (image->at(x, y).a > 0) {
        // left starts at the image's width and right at 0, so a blank image fails the assertion
        // after the loop. right is one past the last inked column: ink in columns 3 to 9 gives 10
        // - 3 = 7.
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  ASSERT_LT(left, right) << "nothing drawn";
  // The space beside the outer letters leaves no ink, so the two widths may differ a little: by 6
  // pixels at a width of 200.
  EXPECT_NEAR(double(right - left), width, width * 0.03);
}

// Points the renderer at another layout helper for one test.
class HelperOverride {
 public:
  explicit HelperOverride(const std::string& program) {
    // The value is copied before setenv, which may invalidate the pointer from getenv. An unset
    // variable leaves old_ empty, so the destructor can tell it from one set to an empty string.
    if (const char* old = std::getenv("ORV_MERMAID_LAYOUT")) old_ = old;
    setenv("ORV_MERMAID_LAYOUT", program.c_str(), 1);
  }
  ~HelperOverride() {
    if (old_) setenv("ORV_MERMAID_LAYOUT", old_->c_str(), 1);
    else unsetenv("ORV_MERMAID_LAYOUT");
  }
  // A copy would restore the variable a second time, possibly over a later override.
  HelperOverride(const HelperOverride&) = delete;
  HelperOverride& operator=(const HelperOverride&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST_F(DrawerLog, LayoutHelperKilledMidwayGivesAnErrorNeverAHang) {
  // The process id in the name keeps test processes that run side by side from sharing the script.
  std::filesystem::path p =
      std::filesystem::temp_directory_path() / ("orv-kit-layout-killed-" + std::to_string(getpid()));
  // Reads part of the request, then dies the hard way.
  std::ofstream(p) << "#!/bin/sh\nhead -c 8 >/dev/null\nkill -KILL $$\n";
  // The stream above was a temporary, so the script is already written and closed. It still needs
  // the execute bit to be started as a program.
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  // The lambda's end restores the variable before anything is checked, and the script is removed
  // only once the call that uses it has returned.
  SvgResult r = [&] {
    HelperOverride helper(p.string());
    return Drawer::render_svg(key("flowchart LR\n  A --> B\n  B --> C\n"));
  }();
  std::filesystem::remove(p);
  EXPECT_EQ(failure(r), "the Mermaid renderer could not draw this diagram");
  EXPECT_EQ(logged("diagram: the renderer failed on a parsed diagram"), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::diagram
