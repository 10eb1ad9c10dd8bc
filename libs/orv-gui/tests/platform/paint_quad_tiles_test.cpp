// Rounded quads drawn from corner tiles and plain fills against the same quads filled as paths:
// the pixels agree to one step of a channel over radii, borders, colours, sizes, scale factors and
// target formats, and what the tiles cannot draw alike is left to the paths.
#include <orv_gui/platform/paint_qpainter.hpp>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace orv_gui {
namespace {

// A backdrop of every shade, so that what is drawn over it is composed, not just copied.
QImage backdrop(int w, int h, QImage::Format format) {
  QImage img(w, h, format);
  // Alpha runs from 128 to 255, so the quad is composed over a translucent ground. Each pixel gets
  // written, because a new QImage holds undefined bytes.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256, 128 + (x * y) % 128));
  return img;
}

// Painter and image set-up for one case; the defaults give an unscaled, unshifted, unclipped
// paint.
struct Target {
  float scale = 1;
  // Applied before the scale, so a quad coordinate v lands at shift + scale * v and the shift is
  // not multiplied by `scale`.
  QPointF shift;
  // In coordinates before shift and scale, because the clip is set first.
  std::optional<QRectF> clip;
  QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
  float pixel_ratio = 1;  // of the target, as a high-density window's buffer has
};

// Paints the quad both ways; true when the tiles drew it. `diff` gets the largest channel step.
bool paint_both(const Quad& q, const Target& t, int& diff, std::string& where) {
  QImage tiled = backdrop(96, 96, t.format);
  tiled.setDevicePixelRatio(t.pixel_ratio);
  // Copied after the pixel ratio is set, so both images start with the same bytes and ratio, and a
  // difference can only come from the painting.
  QImage paths = tiled.copy();
  auto begin = [&](QPainter& p) {
    // As the scene painter sets them.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (t.clip) p.setClipRect(*t.clip);
    p.translate(t.shift);
    p.scale(t.scale, t.scale);
  };
  bool drew = false;
  {
    QPainter p(&tiled);
    begin(p);
    drew = qt::paint_quad_from_tiles(p, q);
    // A refusal still ends in a painted quad. The comparison then checks that the refusing call
    // left image and painter as they were, since both images get the same path painting.
    if (!drew) qt::paint_quad_paths(p, q);
  }
  {
    QPainter p(&paths);
    begin(p);
    qt::paint_quad_paths(p, q);
  }
  diff = 0;
  for (int y = 0; y < tiled.height(); ++y) {
    const uchar* a = tiled.constScanLine(y);
    const uchar* b = paths.constScanLine(y);
    // Walks bytes, not pixels, so a Target's format must have four bytes per pixel. Byte 50 of a
    // row is channel 2 of pixel 12; the alpha or unused byte is compared too.
    for (int x = 0; x < tiled.width() * 4; ++x)
      if (int d = std::abs(int(a[x]) - int(b[x])); d > diff) {
        // Only a larger step replaces the last one, so `where` names the first pixel with the
        // largest step and stays as passed in when the images are equal.
        diff = d;
        where = std::to_string(x / 4) + "," + std::to_string(y);
      }
  }
  return drew;
}

TEST(PaintQuadTiles, CornerTilesMatchThePathsToOneStep) {
  const Hsla fill{0.08f, 0.7f, 0.6f, 1}, line{0.6f, 0.3f, 0.35f, 1};
  const Hsla see_fill{0.3f, 0.8f, 0.5f, 0.45f}, see_line{0.9f, 0.6f, 0.4f, 0.6f};
  struct Case {
    const char* what;
    Bounds bounds;
    float radius;
    Edges<float> border;
    std::optional<Hsla> background;
    Hsla border_color;
    Target target;
    bool tiled;  // the tiles apply
  };
  const Edges<float> one = Edges<float>::all(1), none{};
  // The refused cases mark the limits. A 20 px box with radius 10 keeps 20 - 2 * 10 = 0 straight
  // pixels, height 8.5 with radius 4 keeps 0.5, and radius 3 inside a border of 2 leaves an inner
  // radius of 1. Radius 2 under a border of 4 has no inner rounding left and is taken. At scale
  // 1.5 an origin of 4 lands on 6, a whole pixel, and one of 5 on 7.5.
  const Case cases[] = {
      {"the small box", {{10, 10}, {30, 22}}, 4, one, fill, line, {}, true},
      {"radius 1.5", {{10, 10}, {30, 22}}, 1.5f, one, fill, line, {}, true},
      {"fractional radius", {{10, 10}, {30, 22}}, 5.5f, one, fill, line, {}, true},
      {"large radius", {{4, 4}, {80, 70}}, 24, Edges<float>::all(3), fill, line, {}, true},
      {"per-side borders", {{10, 10}, {40, 30}}, 6, {.top = 3, .right = 0, .bottom = 1, .left = 2}, fill, line, {},
       true},
      {"border as wide as the radius", {{10, 10}, {40, 30}}, 3, Edges<float>::all(3), fill, line, {}, true},
      {"no border", {{10, 10}, {30, 22}}, 4, none, fill, line, {}, true},
      {"border without background", {{10, 10}, {30, 22}}, 4, Edges<float>::all(2), std::nullopt, line, {}, true},
      {"transparent border colour", {{10, 10}, {30, 22}}, 4, one, fill, Hsla::transparent(), {}, true},
      {"translucent background", {{10, 10}, {30, 22}}, 4, one, see_fill, line, {}, true},
      {"translucent border", {{10, 10}, {30, 22}}, 4, Edges<float>::all(2), fill, see_line, {}, true},
      {"both translucent", {{10, 10}, {30, 22}}, 7, Edges<float>::all(2), see_fill, see_line, {}, true},
      {"radius fills the box", {{10, 10}, {20, 20}}, 10, one, fill, line, {}, false},
      {"box smaller than its radii", {{10, 10}, {12, 30}}, 10, one, fill, line, {}, false},
      {"pill of odd height", {{10, 10}, {40, 15}}, 20, one, fill, line, {}, false},
      {"border wider than the radius", {{10, 10}, {40, 30}}, 2, Edges<float>::all(4), fill, line, {}, true},
      {"fractional origin", {{10.5f, 10.04f}, {30, 22}}, 4, one, fill, line, {}, true},
      {"fractional size", {{10, 10}, {30.25f, 21.7f}}, 4, one, fill, line, {}, true},
      {"fractional border", {{10, 10}, {30, 22}}, 4, Edges<float>::all(1.5f), fill, see_line, {}, true},
      {"radius 1", {{10, 10}, {30, 22}}, 1, one, fill, line, {}, false},
      {"inner radius 1", {{10, 10}, {30, 22}}, 3, Edges<float>::all(2), fill, line, {}, false},
      {"too short for a straight row", {{10, 10}, {30, 8.5f}}, 4, one, fill, line, {}, false},
      {"radius beyond the tiles", {{2, 2}, {90, 90}}, 40, one, fill, line, {}, false},
      {"scale 2", {{5, 5}, {30, 22}}, 4, one, fill, line, {.scale = 2}, true},
      {"scale 1.25", {{4, 4}, {32, 24}}, 4, Edges<float>::all(4), see_fill, see_line, {.scale = 1.25f}, true},
      {"scale 1.5, whole pixels", {{4, 4}, {30, 22}}, 4, Edges<float>::all(2), see_fill, line, {.scale = 1.5f}, true},
      {"scale 1.5, half pixels", {{5, 5}, {30, 22}}, 4, one, fill, line, {.scale = 1.5f}, true},
      {"whole-pixel shift", {{10, 10}, {30, 22}}, 4, one, fill, line, {.shift = {7, 3}}, true},
      {"half-pixel shift", {{10, 10}, {30, 22}}, 4, one, fill, line, {.shift = {0.5, 0}}, true},
      {"fractional clip", {{10, 10}, {30, 22}}, 4, one, fill, see_line, {.clip = QRectF(12.3, 8, 20.6, 13.5)}, true},
      {"ARGB target", {{10, 10}, {30, 22}}, 5, Edges<float>::all(2), see_fill, see_line,
       {.format = QImage::Format_ARGB32_Premultiplied}, true},
      {"pixel ratio 2", {{5, 5}, {30, 22.3f}}, 4, one, see_fill, line, {.pixel_ratio = 2}, true},
      {"pixel ratio 1.5 and scale 2", {{3, 3}, {20, 14}}, 4, Edges<float>::all(2), fill, see_line,
       {.scale = 2, .pixel_ratio = 1.5f}, true},
      {"opaque target", {{10, 10}, {30, 22}}, 5, one, see_fill, line, {.format = QImage::Format_RGB32}, true},
  };
  for (const auto& c : cases) {
    Quad q{.bounds = c.bounds, .background = c.background, .border_widths = c.border,
           .border_color = c.border_color, .radii = Corners<float>::all(c.radius)};
    int diff = 0;
    std::string where;
    EXPECT_EQ(paint_both(q, c.target, diff, where), c.tiled) << c.what;
    EXPECT_LE(diff, 1) << c.what << ": at " << where;
  }
}

TEST(PaintQuadTiles, EverySubPixelPhaseMatchesThePaths) {
  // As laid out boxes fall: rows and columns a fraction of a pixel apart.
  for (float radius : {2.5f, 4.0f, 6.0f})
    for (int k = 0; k < 25; ++k) {
      // k moves the box 0.13 px across and 0.04 px down, and k % 3 spreads the boxes over three
      // rows: k = 7 starts at (5.91, 34.32). The lowest box, k = 23, ends at 81, inside the 96 px
      // image. Odd k has an opaque border, even k one of half alpha.
      Quad q{.bounds = {{5 + 0.13f * float(k), 10 + 24.04f * float(k % 3) + 0.04f * float(k)}, {30, 22}},
             .background = Hsla{float(k) / 25, 0.6f, 0.85f, 1}, .border_widths = Edges<float>::all(1),
             .border_color = Hsla{0.6f, 0.3f, 0.4f, k % 2 ? 1.0f : 0.5f}, .radii = Corners<float>::all(radius)};
      int diff = 0;
      std::string where;
      // Unlike in the table, no refusal is accepted: a fractional origin alone must not send a box
      // to the paths.
      EXPECT_TRUE(paint_both(q, {}, diff, where)) << radius << " " << k;
      EXPECT_LE(diff, 1) << "radius " << radius << ", box " << k << ": at " << where;
    }
}

// One quad and one painter go through all steps. Each step changes one thing and undoes it before
// the next, so a refusal can be put down to that thing alone.
TEST(PaintQuadTiles, UnevenCornersOpacityAndTransformsAreLeftToThePaths) {
  QImage img = backdrop(64, 64, QImage::Format_RGBA8888_Premultiplied);
  QPainter p(&img);
  Quad q{.bounds = {{10, 10}, {30, 22}}, .background = Hsla{0.1f, 0.5f, 0.5f, 1},
         .border_widths = Edges<float>::all(1), .border_color = Hsla::black(),
         .radii = {.top_left = 4, .top_right = 4, .bottom_right = 2, .bottom_left = 4}};
  EXPECT_FALSE(qt::paint_quad_from_tiles(p, q)) << "uneven corners";
  q.radii = Corners<float>::all(4);
  q.border_widths.left = -1;
  EXPECT_FALSE(qt::paint_quad_from_tiles(p, q)) << "a negative border";
  q.border_widths.left = 1;
  p.setOpacity(0.5);
  EXPECT_FALSE(qt::paint_quad_from_tiles(p, q)) << "opacity";
  p.setOpacity(1);
  p.rotate(10);
  EXPECT_FALSE(qt::paint_quad_from_tiles(p, q)) << "rotation";
  // rotate and scale multiply into the current transform; without the reset the uneven scale would
  // be tested with the rotation still in it.
  p.resetTransform();
  p.scale(2, 1);
  EXPECT_FALSE(qt::paint_quad_from_tiles(p, q)) << "uneven scale";
  p.resetTransform();
  // The counterpart to the refusals: with everything put back the same quad is drawn, so none of
  // them came from the rest of the set-up.
  EXPECT_TRUE(qt::paint_quad_from_tiles(p, q));
}

}  // namespace
}  // namespace orv_gui
