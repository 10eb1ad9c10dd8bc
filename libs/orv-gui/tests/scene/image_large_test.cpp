// Pictures of more pixels than the limit decode at a reduced size of their shape, the size the
// header tells is their own, and pictures within the limit decode whole.
#include <orv_gui/scene/image.hpp>

#include <orv/picture_size.hpp>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace orv_gui {
namespace {

// A picture of one colour, as a file of `format` holds it.
std::vector<uint8_t> one_colour_picture(int width, int height, const char* format) {
  QImage img(width, height, QImage::Format_Grayscale8);
  img.fill(Qt::darkGray);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buffer, format)) << format;
  return {out.begin(), out.end()};
}

TEST(ImageLarge, PicturesPastTheLimitDecodeReduced) {
  struct Case {
    const char* format;
    uint32_t width, height;
  };
  const Case cases[] = {
      {"png", 5000, 4000},
      {"jpeg", 6000, 3000},
      {"png", 4096, 4096},  // exactly the limit: whole
      {"png", 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << " " << c.width << "x" << c.height);
    const std::vector<uint8_t> bytes = one_colour_picture(int(c.width), int(c.height), c.format);
    const auto size = raster_image_size(bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
    auto image = decode_image(bytes);
    ASSERT_TRUE(image.has_value()) << image.error().text();
    const orv::PictureSize want = orv::picture_read_size({c.width, c.height});
    EXPECT_EQ(image->width, want.width);
    EXPECT_EQ(image->height, want.height);
    EXPECT_LE(uint64_t(image->width) * image->height, orv::kPictureMaxPixels);
    // The shape holds to a pixel.
    EXPECT_NEAR(double(image->width) / image->height, double(c.width) / c.height, 1.0 / image->height);
  }
}

TEST(ImageLarge, ReadSizesKeepTheShapeWithinTheLimit) {
  struct Case {
    orv::PictureSize natural, read;
  };
  const Case cases[] = {
      {{20000, 20000}, {4096, 4096}},
      {{100000, 10}, {100000, 10}},  // 1 MP: within
      {{1000000, 100}, {409600, 40}},
      {{4000000000u, 1}, {16777216, 1}},  // a side never reaches 0
  };
  for (const Case& c : cases) {
    const orv::PictureSize got = orv::picture_read_size(c.natural);
    EXPECT_EQ(got, c.read) << c.natural.width << "x" << c.natural.height;
    EXPECT_LE(uint64_t(got.width) * got.height, orv::kPictureMaxPixels);
  }
}

}  // namespace
}  // namespace orv_gui
