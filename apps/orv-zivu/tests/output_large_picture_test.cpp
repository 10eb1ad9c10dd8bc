// A picture of more pixels than the size limit goes into a PDF's folder reduced to the size the
// screen shows it at, as a PNG; pictures within the limit are copied byte for byte.
#include "output_helpers.hpp"

#include <orv_zivu/output/pictures.hpp>

#include <orv_gui/scene/image.hpp>
#include <orv_gui/scene/paint.hpp>

#include <orv/picture_size.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv_zivu::output {
namespace {

using testing::TempFolder;
using testing::read_file;
using testing::write_file;

std::string plain_test_png(uint32_t width, uint32_t height) {
  orv_gui::RgbaImage image(width, height);
  auto png = orv_gui::encode_png(image);
  EXPECT_TRUE(png.has_value());
  return png ? std::string(png->begin(), png->end()) : std::string();
}

orv_gui::ImageSize copied_picture_size(const std::string& bytes) {
  auto size = orv_gui::raster_image_size({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(size.has_value());
  return size.value_or(orv_gui::ImageSize{});
}

TEST(OutputLargePicture, APdfTakesALargePictureReducedAndASmallOneWhole) {
  // The pictures are read and written by the window system's image readers, here without a window.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TempFolder t;
  const std::string large = plain_test_png(6000, 3000);
  const std::string small = plain_test_png(640, 480);
  write_file(t / "large.png", large);
  write_file(t / "small.png", small);
  PictureContext cx;
  cx.mode = PictureMode::pdf_folder(t / "files");
  cx.base = t.path();
  auto a = embed_pictures(cx, "large.png");
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ(*a, "files/large.png");
  const orv_gui::ImageSize copied = copied_picture_size(read_file(t / "files" / "large.png"));
  const orv::PictureSize want = orv::picture_read_size({6000, 3000});
  EXPECT_EQ(copied.width, want.width);
  EXPECT_EQ(copied.height, want.height);
  auto b = embed_pictures(cx, "small.png");
  ASSERT_TRUE(b) << b.error().text();
  EXPECT_EQ(read_file(t / "files" / "small.png"), small);
  // Other written pages keep the file as it is: a browser shows it at its own size.
  PictureContext folder;
  folder.mode = PictureMode::in_folder(t / "page_files");
  folder.base = t.path();
  ASSERT_TRUE(embed_pictures(folder, "large.png"));
  EXPECT_EQ(read_file(t / "page_files" / "large.png"), large);
}

}  // namespace
}  // namespace orv_zivu::output
