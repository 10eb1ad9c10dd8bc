// SVG: sizes, ink bounds, rasterising at a scale, the refusal of declarations, external
// references that are never loaded, and the SVG library opened by the first drawing.
#include <orv_gui/scene/svg.hpp>

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <dlfcn.h>
#include <unistd.h>

namespace orv_gui {
namespace {

// Feeds small inline documents to the reader, the text check and the rasteriser, and compares
// sizes and single pixels with values worked out by hand. The external image test also writes a
// temporary directory and moves the working directory of the process, and the library test needs a
// child process in which nothing has drawn yet. The shared square is opaque red from edge to edge,
// so its corner pixels can be compared exactly.
const char* kRedSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#ff0000"/></svg>)";

TEST(SvgRaster, DrawsAtTheScaleFactor) {
  for (float scale : {1.0f, 2.0f, 1.5f}) {
    auto image = rasterize_svg(kRedSquare, scale);
    ASSERT_TRUE(image) << image.error().text();
    // The products are whole (10, 20 and 15), so the far corner pixel is fully covered. A scale
    // with a fractional product would leave a blended edge there, and the exact comparison would
    // fail.
    uint32_t expect = uint32_t(std::ceil(10 * scale));
    EXPECT_EQ(image->width, expect);
    EXPECT_EQ(image->height, expect);
    EXPECT_EQ(image->at(0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(image->at(expect - 1, expect - 1), (Rgba8{255, 0, 0, 255}));
  }
}

TEST(SvgRaster, SizeFromTheViewBoxAndInkOfWhatIsDrawn) {
  auto info = read_svg_info(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50"><circle cx="30" cy="20" r="5" fill="black"/></svg>)");
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(info->size, (Size{100, 50}));
  // The circle spans 30 - 5 to 30 + 5 across and 20 - 5 to 20 + 5 down, so the ink is a 10x10 box
  // at (25, 15), well inside the 100x50 document.
  EXPECT_NEAR(info->ink.origin.x, 25, 0.01);
  EXPECT_NEAR(info->ink.origin.y, 15, 0.01);
  EXPECT_NEAR(info->ink.size.width, 10, 0.01);
  EXPECT_NEAR(info->ink.size.height, 10, 0.01);
}

TEST(SvgRaster, FitsIntoABoxKeepingProportions) {
  // A 20x10 document in a 20x20 box: drawn in the middle band only.
  auto image = rasterize_svg_to(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#0000ff"/></svg>)",
      20, 20);
  ASSERT_TRUE(image) << image.error().text();
  // The scale is the smaller of 20/20 and 20/10, so the drawing stays 20x10 and is centred on rows
  // 5 to 14. Rows 2 and 17 fall in the transparent bands.
  EXPECT_EQ(image->at(10, 2).a, 0);
  EXPECT_EQ(image->at(10, 10), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(image->at(10, 17).a, 0);
}

TEST(SvgRaster, RefusesDeclarationsBeforeReading) {
  // The text is a std::string because one case holds a NUL byte: its explicit length of 42 carries
  // the characters after the NUL, where a plain literal would end at "<svg". The last case shows
  // that comments and CDATA, which also start with "<!", pass.
  struct Case {
    std::string text;
    bool refused;
  } cases[] = {
      {R"(<!DOCTYPE svg [<!ENTITY x "y">]><svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)", true},
      {R"(<?xml version="1.0"?><!doctype svg><svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)", true},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"><!ENTITY a "b"></svg>)", true},
      {std::string("<svg\0 xmlns=\"http://www.w3.org/2000/svg\"/>", 42), true},
      {R"(<!-- made by hand --><svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"><style><![CDATA[rect{}]]></style></svg>)", false},
  };
  for (const auto& c : cases) {
    const std::string& text = c.text;
    auto checked = check_svg_text(text);
    EXPECT_EQ(!checked, c.refused) << c.text;
    // The rasteriser gets the same text without relying on the earlier check, so both entry points
    // must agree on what is refused.
    auto drawn = rasterize_svg(text, 1);
    if (c.refused) {
      ASSERT_FALSE(drawn);
    } else {
      EXPECT_TRUE(drawn) << drawn.error().text();
    }
  }
  EXPECT_EQ(check_svg_text("<!DOCTYPE svg><svg/>").error().text(), "svg: a document type declaration is refused");
}

TEST(SvgRaster, ExternalImagesAreNotLoaded) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("orv-gui-svg-" + std::to_string(getpid()));
  fs::create_directories(dir);
  QImage red(8, 8, QImage::Format_RGBA8888);
  red.fill(QColor(255, 0, 0));
  std::string png = (dir / "red.png").string();
  // The picture must really exist: with no file on disk the left half would stay empty for the
  // wrong reason.
  ASSERT_TRUE(red.save(QString::fromStdString(png), "png"));

  const std::string hrefs[] = {"file://" + png, png, "red.png", "http://127.0.0.1:9/red.png"};
  for (const auto& href : hrefs) {
    // The image would cover the left 8x8 and the blue rectangle covers the right. Both spellings
    // of the attribute carry the reference, so it counts whichever one the library reads.
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="16" height="8">)"
                      R"(<rect x="8" width="8" height="8" fill="#0000ff"/>)"
                      R"(<image width="8" height="8" href=")" + href + R"(" xlink:href=")" + href + R"("/></svg>)";
    auto cwd = fs::current_path();
    fs::current_path(dir);  // a relative reference would find the file from here
    auto image = rasterize_svg(svg, 1);
    // Restored before the assertion, which returns from the test on failure and would leave later
    // tests in the temporary directory.
    fs::current_path(cwd);
    ASSERT_TRUE(image) << href << ": " << image.error().text();
    // Blue on the right proves that the document was drawn, so the empty left half cannot come
    // from a blank image.
    EXPECT_EQ(image->at(12, 4), (Rgba8{0, 0, 255, 255})) << href;
    EXPECT_EQ(image->at(4, 4).a, 0) << href << ": the picture was loaded";
  }
  fs::remove_all(dir);
}

TEST(SvgRaster, BrokenTextAndBadScalesFail) {
  EXPECT_FALSE(rasterize_svg("<svg", 1));
  EXPECT_FALSE(rasterize_svg("not svg at all", 1));
  EXPECT_FALSE(rasterize_svg(kRedSquare, 0));
  EXPECT_FALSE(rasterize_svg(kRedSquare, -1));
}

// A fresh process, so that nothing drew before: the library comes with the first drawing, which
// draws.
TEST(SvgRasterDeathTest, TheLibraryIsOpenedByTheFirstDrawing) {
  // This style runs the test binary again for the child; a plain fork would inherit a library that
  // earlier tests had already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // RTLD_NOLOAD yields a handle only when the library is already in the process, so asking does
  // not load it.
  auto loaded = [] { return ::dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
  // The exit code names the step that failed: 2 for a library present too early, 3 for a wrong
  // size or a library still absent after reading the info, 4 for a wrong drawing.
  EXPECT_EXIT(
      {
        if (loaded()) std::_Exit(2);
        auto info = read_svg_info(kRedSquare);
        if (!info || info->size != (Size{10, 10}) || !loaded()) std::_Exit(3);
        auto image = rasterize_svg(kRedSquare, 2);
        std::_Exit(image && image->width == 20 && image->at(19, 19) == (Rgba8{255, 0, 0, 255}) ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SvgRaster, TintKeepsOnlyTheAlpha) {
  RgbaImage mask(2, 1);
  // Four bytes a pixel, alpha last. The second pixel keeps its 128 while its colour is replaced,
  // and the tint's colour is not scaled down by that alpha.
  mask.pixels = {10, 20, 30, 255, 200, 100, 0, 128};
  RgbaImage t = tint_mask(mask, Rgba8{0, 128, 255, 255});
  EXPECT_EQ(t.at(0, 0), (Rgba8{0, 128, 255, 255}));
  EXPECT_EQ(t.at(1, 0), (Rgba8{0, 128, 255, 128}));
}

}  // namespace
}  // namespace orv_gui
