// Fills and shadow tints drawn without Qt's raster worker threads: a path filled in bands of rows
// gives the pixels of one fill over shapes, transforms, clips and pixel ratios; a tinted mask gives
// the pixels of a colour fill kept by the mask's DestinationIn; and the first frame's shapes (small
// circles, a window-sized rounded quad, a window shadow) start no worker thread; their shadows
// keep the pixels they were recorded with.
#include "../support/image_difference.hpp"

#include <orv_gui/platform/paint_qpainter.hpp>
#include <orv_gui/scene/scene.hpp>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace orv_gui {
namespace {

QImage shaded_backdrop(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixelColor(x, y, QColor((x * 29) % 256, (y * 41) % 256, ((x + 2 * y) * 7) % 256, 160 + (x + y) % 96));
  return img;
}

// Threads of this process that Qt's raster engine started for its parallel fills.
int raster_worker_threads() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    n += name == "Thread (pooled)" ? 1 : 0;
  }
  return n;
}

TEST(PaintWorkerFree, BandedFillsMatchOneFill) {
  QPainterPath circle;
  circle.addEllipse(QRectF(10.3, 7.6, 48, 48));
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addRoundedRect(QRectF(4.5, 3.25, 150, 110), 14, 14);
  ring.addRoundedRect(QRectF(5.5, 4.25, 148, 108), 13, 13);
  QPainterPath tall;
  tall.addRoundedRect(QRectF(2, 1.5, 60, 170), 40, 40);
  QPainterPath flat;
  flat.addRoundedRect(QRectF(3, 3, 100, 6.5), 3, 3);  // no taller than one band
  struct Case {
    const char* what;
    const QPainterPath* path;
    double scale = 1;
    QPointF shift;
    std::optional<QRectF> clip;
    qreal pixel_ratio = 1;
    QColor color = QColor(30, 90, 200);
  };
  const Case cases[] = {
      {"circle", &circle},
      {"translucent circle", &circle, 1, {}, {}, 1, QColor(200, 40, 10, 120)},
      {"circle at scale 1.25", &circle, 1.25},
      {"circle at scale 1.5, shifted", &circle, 1.5, {0.5, 0.25}},
      {"circle under a clip", &circle, 1, {}, QRectF(20.5, 10.25, 30, 40.5)},
      {"odd-even ring", &ring},
      {"odd-even ring at scale 2", &ring, 2, {-40, -30}},
      {"ring at pixel ratio 1.5", &ring, 1, {}, {}, 1.5},
      {"tall rounded box", &tall, 1, {0, 0.7}},
      {"tall box at pixel ratio 2, clipped", &tall, 1, {}, QRectF(0, 20, 50, 60), 2},
      {"flat box", &flat},
  };
  for (const Case& c : cases) {
    QImage one = shaded_backdrop(240, 200);
    one.setDevicePixelRatio(c.pixel_ratio);
    QImage banded = one.copy();
    auto begin = [&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      if (c.clip) p.setClipRect(*c.clip);
      p.translate(c.shift);
      p.scale(c.scale, c.scale);
    };
    {
      QPainter p(&one);
      begin(p);
      p.fillPath(*c.path, c.color);
    }
    {
      QPainter p(&banded);
      begin(p);
      qt::fill_path_in_bands(p, *c.path, c.color);
      // The painter is as it was: a later fill is not clipped to the last band.
      EXPECT_EQ(p.hasClipping(), c.clip.has_value()) << c.what;
    }
    auto diff = orv_gui::testing::first_difference(one, banded);
    EXPECT_FALSE(diff) << c.what << ": at " << *diff;
  }
}

TEST(PaintWorkerFree, TintedMaskMatchesAFillKeptByTheMask) {
  // Every coverage, in rows long enough that the painter's own draw would go to its threads.
  QImage mask(256, 130, QImage::Format_Alpha8);
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) mask.scanLine(y)[x] = static_cast<uchar>((x + y * 3) % 256);
  for (QColor color : {QColor(0, 0, 0, 38), QColor(20, 30, 60, 90), QColor(255, 255, 255), QColor(250, 120, 3, 255),
                       QColor(0, 0, 0, 0)}) {
    QImage painted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(color);
    {
      QPainter p(&painted);
      p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      p.drawImage(0, 0, mask);
    }
    const QImage tinted = qt::tinted_coverage(mask, color);
    ASSERT_EQ(tinted.format(), QImage::Format_ARGB32_Premultiplied);
    auto diff = orv_gui::testing::first_difference(painted, tinted);
    EXPECT_FALSE(diff) << color.name(QColor::HexArgb).toStdString() << ": at " << *diff;
  }
}

TEST(PaintWorkerFree, FirstFrameShapesStartNoRasterWorkers) {
  const int before = raster_worker_threads();
  QImage frame(1100, 720, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::white);
  {
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    const Hsla grey{0, 0, 0.9f, 1};
    // Window controls and empty-state marks, the window's rounded body with its border, its shadow.
    for (float size : {24.0f, 48.0f})
      qt::paint_quad(p, Quad{.bounds = {{993, 17.5f}, {size, size}}, .background = grey,
                             .radii = Corners<float>::all(9999)});
    qt::paint_quad(p, Quad{.bounds = {{11, 11}, {1078, 698}}, .background = Hsla{0.1f, 0.2f, 0.98f, 1},
                           .border_widths = Edges<float>::all(1), .border_color = Hsla{0, 0, 0.8f, 1},
                           .radii = Corners<float>::all(40)});
    Scene scene;
    scene.insert(Shadow{.bounds = {{11, 11}, {1078, 698}}, .radii = Corners<float>::all(10), .offset = {0, 4},
                        .blur = 22, .color = Hsla{0, 0, 0, 0.2f}});
    scene.finish();
    qt::paint_scene(p, scene);
  }
  // Threads left from an earlier case of this process would be reused, not counted: none is new.
  EXPECT_EQ(raster_worker_threads(), before);
}

// FNV-1a over the pixels of an image.
uint64_t pixel_digest(const QImage& img) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb px = img.pixel(x, y);
      for (int b = 0; b < 4; ++b) h = (h ^ ((px >> (8 * b)) & 0xff)) * 1099511628211ull;
    }
  return h;
}

// The shadows of the editor's first frame (the window's wide one, a raised field's, a button's),
// and the same at pixel ratio 1.25 and with a blur too small for a reduced mask: their pixels as
// recorded when they were first drawn this way. A change here changes how every window looks.
TEST(PaintWorkerFree, ShadowPixelsStayAsRecorded) {
  struct Case {
    const char* what;
    Shadow shadow;
    qreal pixel_ratio;
    uint64_t digest;
  };
  const Hsla ink{0.07f, 0.08f, 0.08f, 1};
  auto tinted = [&](float a) { return Hsla{ink.h, ink.s, ink.l, a}; };
  const Case cases[] = {
      {"window", Shadow{.bounds = {{11, 11}, {240, 170}}, .radii = Corners<float>::all(8), .offset = {0, 8}, .blur = 40,
                        .color = tinted(0.14f)}, 1, 13611164064829074116ull},
      {"window at 1.25", Shadow{.bounds = {{11, 11}, {240, 170}}, .radii = Corners<float>::all(8), .offset = {0, 8},
                                .blur = 40, .color = tinted(0.14f)}, 1.25, 8314126469360397631ull},
      {"field", Shadow{.bounds = {{40, 30}, {120, 32}}, .radii = Corners<float>::all(8), .offset = {0, 1}, .blur = 4,
                       .color = tinted(0.04f)}, 1, 12888586474915975596ull},
      {"button", Shadow{.bounds = {{30, 20}, {70, 25}}, .radii = Corners<float>::all(6), .offset = {0, 1}, .blur = 2,
                        .color = tinted(0.06f)}, 1, 16021777219281713595ull},
      {"soft button at 1.25", Shadow{.bounds = {{30, 20}, {70, 25}}, .radii = Corners<float>::all(6), .offset = {1, 3},
                                     .blur = 13, .color = tinted(0.3f)}, 1.25, 870622474007002339ull},
  };
  for (const Case& c : cases) {
    QImage frame(int(280 * c.pixel_ratio), int(240 * c.pixel_ratio), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(c.pixel_ratio);
    frame.fill(Qt::white);
    {
      QPainter p(&frame);
      Scene scene;
      scene.insert(c.shadow);
      scene.finish();
      qt::paint_scene(p, scene);
    }
    EXPECT_EQ(pixel_digest(frame), c.digest) << c.what;
  }
}

}  // namespace
}  // namespace orv_gui
