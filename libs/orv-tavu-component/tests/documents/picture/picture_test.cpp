// The picture element: an SVG shown at its own size, a data picture decoded, and the placeholders
// of a web address, a document without a folder and a file that does not load.
#include "../../controls/controls_window.hpp"

#include <orv_tavu_component/documents/picture/picture.hpp>

#include <orv_gui/elements/elements.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace orv_tavu_component::documents::picture {
namespace {

// Mounts one Picture at a time in a test window and reads back what was painted: images for
// pictures that load, text lines for placeholders. SetUp writes wide.svg into a temporary folder,
// and show_picture either hands that folder to the element or withholds it. The tests then look at
// the last frame and at the logged lines.
struct Pictures : testing::ControlsWindow {
  std::filesystem::path folder;

  void SetUp() override {
    ControlsWindow::SetUp();
    window->simulate_resize({760, 300});
    // The process id keeps test processes that run side by side out of each other's folder.
    folder = std::filesystem::temp_directory_path() / fmt::format("orv-picture-test-{}", ::getpid());
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a picture can ask for it.
    std::ofstream(folder / "wide.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'><rect width='200' height='100' fill='#3060a0'/></svg>";
  }
  void TearDown() override {
    // With an error code remove_all reports a failed removal instead of throwing, so the base
    // class is still torn down.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ControlsWindow::TearDown();
  }
  void show_picture(std::string address, bool saved = true) {
    // A document without a folder is a null pointer, not an empty path.
    auto shared = saved ? std::make_shared<const std::filesystem::path>(folder) : nullptr;
    show([address, shared] {
      return orv_gui::AnyElement(orv_gui::div()
                                     .id("holder")
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.width = orv_gui::px(700);
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       s.text.font_family = "DejaVu Sans";
                                     })
                                     .child(Picture("pic", "the alt", address, shared)));
    });
    // A frame can leave the window dirty again, so drawing repeats; the limit keeps endless
    // redraws from hanging the test.
    for (int i = 0; i < 5 && window->is_dirty(); ++i) draw_now();
  }
};

TEST_F(Pictures, AnSvgIsShownAtItsOwnSizeFromTwiceAsManyPixels) {
  show_picture("wide.svg");
  auto images = painted<orv_gui::ImagePrim>();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_FLOAT_EQ(images[0]->bounds.size.width, 200);
  EXPECT_FLOAT_EQ(images[0]->bounds.size.height, 100);
  // The bounds stay at the SVG's own 200 by 100, while the raster behind them is 200 x 2 = 400
  // pixels wide.
  EXPECT_EQ(images[0]->image->width, 400u);
}

TEST_F(Pictures, ADataPictureIsDecoded) {
  // A 1 x 1 PNG.
  show_picture("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
  auto images = painted<orv_gui::ImagePrim>();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->image->width, 1u);
}

TEST_F(Pictures, PlaceholdersSayWhyNothingIsShown) {
  const theme::Palette& p = theme::Theme::global(cx.app()).colors.palette;
  struct Case {
    std::string address;
    bool saved;
    std::string message;
    theme::Hsla color;
  };
  // A refused address is an error and takes the danger colour; the other two are expected states
  // and stay subtle.
  const std::vector<Case> cases{
      {"https://example.org/a.png", true, "Not loaded from the web", p.fg_subtle},
      {"rel/a.png", false, "No folder to find it in", p.fg_subtle},
      {"ftp://x/a.png", true, "ftp://x/a.png is no picture address", p.danger},
  };
  for (const Case& c : cases) {
    show_picture(c.address, c.saved);
    std::vector<std::string> texts = painted_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "the alt"), texts.end()) << c.address;
    bool found = false;
    // Should the message be painted more than once, the last line decides the result.
    for (const auto* l : painted<orv_gui::TextLinePrim>())
      if (l->text() == c.message) found = l->color == theme::to_gui(c.color);
    EXPECT_TRUE(found) << c.address;
  }
  // None of these placeholders counts as a failed load.
  EXPECT_EQ(count_logged("markdown: a picture did not load"), 0u);
}

TEST_F(Pictures, AFileThatDoesNotLoadIsReportedOnce) {
  // Dropping earlier lines makes the count below belong to this picture alone.
  lines.clear();
  show_picture("missing.png");
  // One more frame after the failure: a report made on every draw would be counted again.
  draw_now();
  EXPECT_EQ(count_logged("markdown: a picture did not load"), 1u);
  const theme::Palette& p = theme::Theme::global(cx.app()).colors.palette;
  bool danger = false;
  for (const auto* l : painted<orv_gui::TextLinePrim>()) danger = danger || l->color == theme::to_gui(p.danger);
  EXPECT_TRUE(danger);
  EXPECT_NE(record("holder").text->find("missing.png"), std::string::npos) << "the loader's words name the file";
}

}  // namespace
}  // namespace orv_tavu_component::documents::picture
