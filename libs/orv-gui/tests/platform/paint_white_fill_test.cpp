// The first paint's background made white on a second thread: the same bytes as the painter's own
// white fill in every format it takes, and images it cannot fill that way left as they were.
#include <orv_gui/platform/paint_qpainter.hpp>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>

namespace orv_gui {
namespace {

// An image of `format` holding a pattern, so that a fill that misses a byte shows.
QImage patterned_image(int w, int h, QImage::Format format, qreal ratio = 1) {
  QImage img(w, h, format);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x ^ y) % 256, 90 + (x + y) % 120));
  img.setDevicePixelRatio(ratio);
  return img;
}

bool same_bytes(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.bytesPerLine())) != 0) return false;
  return true;
}

TEST(PaintWhiteFill, MatchesThePaintersWhiteFill) {
  struct Case {
    QImage::Format format;
    int w, h;
    qreal ratio;
  };
  const Case cases[] = {
      {QImage::Format_RGB32, 37, 23, 1},
      {QImage::Format_ARGB32, 37, 23, 1},
      {QImage::Format_ARGB32_Premultiplied, 37, 23, 1},
      {QImage::Format_RGBX8888, 37, 23, 1},
      {QImage::Format_RGBA8888, 37, 23, 1},
      {QImage::Format_RGBA8888_Premultiplied, 37, 23, 1},
      {QImage::Format_RGB32, 40, 24, 2},
      {QImage::Format_ARGB32_Premultiplied, 21, 21, 1.5},
  };
  for (const Case& c : cases) {
    QImage expected = patterned_image(c.w, c.h, c.format, c.ratio);
    QImage filled = expected.copy();
    const QSizeF logical(c.w / c.ratio, c.h / c.ratio);
    {
      QPainter p(&expected);
      p.fillRect(QRectF(QPointF(0, 0), logical), Qt::white);
    }
    {
      QPainter p(&filled);
      qt::WhiteFill fill;
      ASSERT_TRUE(fill.start(p, logical)) << "format " << c.format;
      EXPECT_TRUE(fill.finish());
      // Asking again waits for nothing and says the same.
      EXPECT_TRUE(fill.finish());
    }
    EXPECT_TRUE(same_bytes(expected, filled)) << "format " << c.format << " at ratio " << c.ratio;
  }
}

TEST(PaintWhiteFill, LeavesWhatItCannotFillExactly) {
  struct Case {
    const char* what;
    QImage image;
    QSizeF logical;
  };
  Case cases[] = {
      // White is not every bit set in a mask or a palette.
      {"alpha mask", patterned_image(20, 10, QImage::Format_Alpha8), QSizeF(20, 10)},
      {"24-bit pixels", patterned_image(20, 10, QImage::Format_RGB888), QSizeF(20, 10)},
      // At 1.5 a window of 13 logical px has 20 device rows: the fill of 19.5 leaves the last.
      {"fractional device size", patterned_image(20, 20, QImage::Format_RGB32, 1.5), QSizeF(13, 13)},
      {"logical size smaller than the image", patterned_image(20, 10, QImage::Format_RGB32), QSizeF(19, 10)},
  };
  for (Case& c : cases) {
    const QImage before = c.image.copy();
    {
      QPainter p(&c.image);
      qt::WhiteFill fill;
      EXPECT_FALSE(fill.start(p, c.logical)) << c.what;
      EXPECT_FALSE(fill.finish()) << c.what;
    }
    EXPECT_TRUE(same_bytes(before, c.image)) << c.what;
  }
}

}  // namespace
}  // namespace orv_gui
