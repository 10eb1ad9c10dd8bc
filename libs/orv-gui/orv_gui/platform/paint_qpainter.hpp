// Inside the backend only: the one QPainter translation of a scene that both render paths use, and
// the process's GUI application object.
#pragma once

#include <orv_gui/scene/damage.hpp>
#include <orv_gui/scene/image_atlas.hpp>
#include <orv_gui/scene/scene.hpp>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <future>
#include <vector>

namespace orv_gui::qt {

// Makes the QGuiApplication when none exists yet (tools, tests); ORV_GUI_HEADLESS=1 selects the
// offscreen platform first unless QT_QPA_PLATFORM is already set. Foreground thread only.
void ensure_gui_application();

QColor to_qcolor(const Hsla& c);

// Paints every item of a finished scene in order, in logical px (the caller scales the painter).
// With an atlas, each image is converted for painting once and kept there, which lets the paint
// engine keep its texture from frame to frame.
// Given a band, only the items that may touch its device rows [top, bottom) at `scale` are
// painted; the caller clips to the band and clears it first.
struct RowBand {
  int top = 0, bottom = 0;
  float scale = 1;
};
void paint_scene(QPainter& p, const Scene& scene, ImageAtlas* atlas = nullptr, const RowBand* band = nullptr);
// The device rows of `damage` at `scale` as disjoint bands within [0, height), top to bottom.
std::vector<RowBand> row_bands(const Damage& damage, float scale, int height);

// A quad: rounded ones from kept corner tiles and plain fills where the painter allows it (the
// raster engine, whole device pixels, one radius), else from their paths. Both are here for
// comparing the two: paint_quad_from_tiles is false when it does not apply and drew nothing.
void paint_quad(QPainter& p, const Quad& q);
bool paint_quad_from_tiles(QPainter& p, const Quad& q);
void paint_quad_paths(QPainter& p, const Quad& q);

// An anti-aliased fill of `path`, the same pixels as one QPainter::fillPath, in bands of device
// rows small enough that the raster engine keeps them on this thread.
void fill_path_in_bands(QPainter& p, const QPainterPath& path, const QColor& color);
// An alpha mask tinted with a colour, as a fill of the colour under the mask's DestinationIn would be.
QImage tinted_coverage(const QImage& mask, QColor color);

// A painter's whole image made white on a second thread while this one does other work (the first
// frame's layout), as fillRect of the logical size with Qt::white would make it; the image's
// fresh pages are faulted in there too. Only an image of a format whose white is every bit set,
// at a scale where that fill covers every pixel, is taken; the painter's device is not touched
// on this thread until finish().
class WhiteFill {
 public:
  WhiteFill() = default;
  WhiteFill(const WhiteFill&) = delete;
  WhiteFill& operator=(const WhiteFill&) = delete;
  ~WhiteFill() { (void)finish(); }

  // False when the device is not such an image or no thread could be started: then nothing runs.
  bool start(QPainter& p, QSizeF logical);
  // Waits for the fill; true when the whole image is white now.
  bool finish();

 private:
  std::future<void> done_;
  bool filled_ = false;
};

// The text system may install a painter of shaped glyphs (by face and glyph id); without one, or
// when it declines, lines are drawn from their text with the same family, size and weight.
using GlyphPainter = std::function<bool(QPainter&, const TextLinePrim&, uint32_t start, uint32_t end, QPointF baseline)>;
void set_glyph_painter(GlyphPainter painter);

}  // namespace orv_gui::qt
