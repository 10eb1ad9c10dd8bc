#include <orv_gui/platform/paint_qpainter.hpp>

#include <orv_gui/scene/paint.hpp>

#include <orv/env.hpp>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace orv_gui::qt {

namespace {

GlyphPainter& glyph_painter() {
  static GlyphPainter p;
  return p;
}

QRectF to_qrect(const Bounds& b) { return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height); }

// Radii scaled down together until every side holds its two corners.
Corners<float> fit_radii(const Bounds& b, Corners<float> r) {
  auto clamp0 = [](float v) { return std::max(0.0f, v); };
  r = {clamp0(r.top_left), clamp0(r.top_right), clamp0(r.bottom_right), clamp0(r.bottom_left)};
  float w = b.size.width, h = b.size.height;
  float f = 1;
  auto side = [&](float a, float c, float len) {
    if (a + c > len && a + c > 0) f = std::min(f, len / (a + c));
  };
  side(r.top_left, r.top_right, w);
  side(r.bottom_left, r.bottom_right, w);
  side(r.top_left, r.bottom_left, h);
  side(r.top_right, r.bottom_right, h);
  return {r.top_left * f, r.top_right * f, r.bottom_right * f, r.bottom_left * f};
}

bool any_radius(const Corners<float>& r) {
  return r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0;
}

void add_rounded(QPainterPath& path, const Bounds& b, const Corners<float>& radii) {
  Corners<float> r = fit_radii(b, radii);
  float x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
  path.moveTo(x + r.top_left, y);
  path.lineTo(x + w - r.top_right, y);
  if (r.top_right > 0) path.arcTo(x + w - 2 * r.top_right, y, 2 * r.top_right, 2 * r.top_right, 90, -90);
  path.lineTo(x + w, y + h - r.bottom_right);
  if (r.bottom_right > 0)
    path.arcTo(x + w - 2 * r.bottom_right, y + h - 2 * r.bottom_right, 2 * r.bottom_right, 2 * r.bottom_right, 0, -90);
  path.lineTo(x + r.bottom_left, y + h);
  if (r.bottom_left > 0) path.arcTo(x, y + h - 2 * r.bottom_left, 2 * r.bottom_left, 2 * r.bottom_left, 270, -90);
  path.lineTo(x, y + r.top_left);
  if (r.top_left > 0) path.arcTo(x, y, 2 * r.top_left, 2 * r.top_left, 180, -90);
  path.closeSubpath();
}

QPainterPath rounded_path(const Bounds& b, const Corners<float>& radii) {
  QPainterPath path;
  add_rounded(path, b, radii);
  return path;
}

}  // namespace

// Qt blends an anti-aliased fill's spans on its worker threads once one call has about a hundred
// of them, and waits for them: a circle a few dozen pixels across would start four threads in the
// first frame and wait for each to get a core. Filled in bands of a few device rows, each call
// has fewer spans and stays on this thread; the clip cuts whole rows, so the pixels are the same.
void fill_path_in_bands(QPainter& p, const QPainterPath& path, const QColor& color) {
  constexpr int kBandRows = 8;
  const QTransform device = p.deviceTransform();
  const QRectF box = device.mapRect(path.controlPointRect());
  if (device.type() > QTransform::TxScale || !(box.height() > kBandRows) || !(std::abs(box.top()) < 1e6) ||
      !(std::abs(box.bottom()) < 1e6)) {
    p.fillPath(path, color);
    return;
  }
  // Bands in the painter's coordinates: the device rows mapped back, a column wider each side.
  const QTransform back = device.inverted();
  const int first = static_cast<int>(std::floor(box.top())), end = static_cast<int>(std::ceil(box.bottom()));
  for (int top = first; top < end; top += kBandRows) {
    const QRectF rows(std::floor(box.left()) - 1, top, std::ceil(box.width()) + 3, std::min(kBandRows, end - top));
    p.save();
    p.setClipRect(back.mapRect(rows), Qt::IntersectClip);
    p.fillPath(path, color);
    p.restore();
  }
}

namespace {

// The background and the border ring of a rounded quad, each filled as an anti-aliased path;
// no colour: that part is not painted.
void fill_rounded_quad(QPainter& p, const Bounds& b, const Corners<float>& radii, const Edges<float>& bw,
                       std::optional<QColor> background, std::optional<QColor> border) {
  QPainterPath outer = rounded_path(b, radii);
  if (background) fill_path_in_bands(p, outer, *background);
  if (border) {
    Corners<float> r = fit_radii(b, radii);
    Bounds inner{{b.origin.x + bw.left, b.origin.y + bw.top},
                 {std::max(0.0f, b.size.width - bw.left - bw.right), std::max(0.0f, b.size.height - bw.top - bw.bottom)}};
    Corners<float> ir{std::max(0.0f, r.top_left - std::max(bw.top, bw.left)),
                      std::max(0.0f, r.top_right - std::max(bw.top, bw.right)),
                      std::max(0.0f, r.bottom_right - std::max(bw.bottom, bw.right)),
                      std::max(0.0f, r.bottom_left - std::max(bw.bottom, bw.left))};
    QPainterPath ring = outer;
    ring.setFillRule(Qt::OddEvenFill);
    if (inner.size.width > 0 && inner.size.height > 0) add_rounded(ring, inner, ir);
    fill_path_in_bands(p, ring, *border);
  }
}

// Images made once for their key and kept, the oldest let go first once there are `max_count` of
// them or they would pass `max_bytes`.
template <typename Key, typename Hash>
class KeptImages {
 public:
  KeptImages(size_t max_count, size_t max_bytes) : max_count_(max_count), max_bytes_(max_bytes) {}

  const QImage* find(const Key& key) const {
    auto it = images_.find(key);
    return it == images_.end() ? nullptr : &it->second;
  }
  const QImage& keep(const Key& key, QImage image) {
    const size_t bytes = size_t(image.sizeInBytes());
    while (!order_.empty() && (order_.size() >= max_count_ || bytes_ + bytes > max_bytes_)) {
      auto old = images_.find(order_.front());
      bytes_ -= size_t(old->second.sizeInBytes());
      images_.erase(old);
      order_.pop_front();
    }
    order_.push_back(key);
    bytes_ += bytes;
    return images_.emplace(key, std::move(image)).first->second;
  }

 private:
  std::unordered_map<Key, QImage, Hash> images_;
  std::list<Key> order_;
  size_t bytes_ = 0;
  size_t max_count_, max_bytes_;
};

// --- rounded quads from tiles ---

// A rounded quad away from its corners is straight: along its top and bottom every column has the
// same coverage, along its sides every row, and inside the border it is the background. The tile
// is a quad at the same sub-pixel phase, radius and borders that has one such column and row, its
// background and its border ring each filled by their path over transparency, side by side: each
// pixel the colour times its coverage, which the raster engine composes over the target as it
// composes the path's span there. The quad is each part's corners, its middle column and row
// stretched, and a plain fill inside; the background first, as the paths are.
struct TileKey {
  float radius;  // logical px, the same at every corner
  float scale;   // device pixels per logical one
  std::array<float, 4> border;  // top, right, bottom, left in logical px
  double x, y, w, h;  // the quad within the tile, in device pixels
  std::array<int, 4> cut;  // the tile's rows above and below, columns left and right of the middle
  QRgb background, border_color;  // 0: not painted
  QImage::Format format;
  bool operator==(const TileKey&) const = default;
};
struct TileKeyHash {
  size_t operator()(const TileKey& k) const {
    size_t h = std::hash<float>{}(k.radius) * 31 + std::hash<float>{}(k.scale);
    for (float w : k.border) h = h * 31 + std::hash<float>{}(w);
    for (double v : {k.x, k.y, k.w, k.h}) h = h * 31 + std::hash<double>{}(v);
    for (int c : k.cut) h = h * 31 + size_t(c);
    return ((h * 31 + k.background) * 31 + k.border_color) * 31 + size_t(k.format);
  }
};
// Larger corners are rare and their tiles big: they are filled as paths. A window's quads at a
// few radii, colours and row phases fit the cache.
constexpr float kMaxTileRadius = 32;
constexpr size_t kMaxTileBytes = size_t(4) << 20;

KeptImages<TileKey, TileKeyHash>& tile_cache() {
  static KeptImages<TileKey, TileKeyHash> c(SIZE_MAX, kMaxTileBytes);
  return c;
}

const QImage& quad_tile(const TileKey& key) {
  auto& cache = tile_cache();
  if (const QImage* kept = cache.find(key)) return *kept;
  const auto [top, bottom, left, right] = key.cut;
  const int part = left + 1 + right;
  QImage tile(2 * part, top + 1 + bottom, key.format);
  tile.fill(Qt::transparent);
  {
    // In logical px under the target's scale, as the paths would be: their curves are flattened so.
    QPainter tp(&tile);
    tp.setRenderHint(QPainter::Antialiasing);
    const float s = key.scale;
    const Bounds quad{{float(key.x / s), float(key.y / s)}, {float(key.w / s), float(key.h / s)}};
    const Edges<float> bw{key.border[0], key.border[1], key.border[2], key.border[3]};
    tp.scale(s, s);
    if (key.background)
      fill_rounded_quad(tp, quad, Corners<float>::all(key.radius), bw, QColor::fromRgba(key.background), std::nullopt);
    tp.resetTransform();
    tp.translate(part, 0);
    tp.scale(s, s);
    if (key.border_color)
      fill_rounded_quad(tp, quad, Corners<float>::all(key.radius), bw, std::nullopt,
                        QColor::fromRgba(key.border_color));
  }
  return cache.keep(key, std::move(tile));
}

}  // namespace

bool paint_quad_from_tiles(QPainter& p, const Quad& q) {
  // Only where the paths would be filled by the raster engine, not faded, turned or stretched.
  const QPaintEngine* engine = p.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  if (p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  const QTransform world = p.worldTransform(), device = p.deviceTransform();
  if (device.type() > QTransform::TxScale) return false;
  const double s = device.m11();
  if (!(s > 0) || device.m22() != s) return false;
  const Bounds& b = q.bounds;
  const Corners<float> fitted = fit_radii(b, q.radii);
  const float radius = fitted.top_left;
  if (fitted.top_right != radius || fitted.bottom_right != radius || fitted.bottom_left != radius || !(radius > 0) ||
      radius * s > kMaxTileRadius)
    return false;
  // The paths fill an arc of radius 1 a little differently at different places: no tile holds it.
  auto unsteady = [](float r) { return std::abs(r - 1) < 1e-3f; };
  if (unsteady(radius)) return false;
  const auto& bw = q.border_widths;
  const bool has_border = q.border_color.a > 0 && (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0);
  const bool has_background = q.background && q.background->a > 0;
  if (!has_border && !has_background) return true;
  std::array<float, 4> border{0, 0, 0, 0};
  if (has_border) {
    // The paths make an odd ring of a negative width; they draw it.
    if (bw.top < 0 || bw.right < 0 || bw.bottom < 0 || bw.left < 0) return false;
    border = {bw.top, bw.right, bw.bottom, bw.left};
    if (!(b.size.width - border[1] - border[3] > 0) || !(b.size.height - border[0] - border[2] > 0)) return false;
    for (float a : {border[0], border[2]})
      for (float c : {border[1], border[3]})
        if (unsteady(radius - std::max(a, c))) return false;
  }
  // Device pixels from here on: the first row and column the quad touches, and how far its
  // corners and borders reach in from each side.
  const double x0 = b.left() * s + device.dx(), x1 = b.right() * s + device.dx();
  const double y0 = b.top() * s + device.dy(), y1 = b.bottom() * s + device.dy();
  if (!(std::abs(x0) < 1e6 && std::abs(x1) < 1e6 && std::abs(y0) < 1e6 && std::abs(y1) < 1e6)) return false;
  const double col = std::floor(x0), row = std::floor(y0);
  const double reach_top = std::max(radius, border[0]) * s, reach_right = std::max(radius, border[1]) * s;
  const double reach_bottom = std::max(radius, border[2]) * s, reach_left = std::max(radius, border[3]) * s;
  const int left = int(std::ceil(x0 + reach_left - col)), top = int(std::ceil(y0 + reach_top - row));
  const int mid_end_x = int(std::floor(x1 - reach_right - col)), mid_end_y = int(std::floor(y1 - reach_bottom - row));
  const int mid_w = mid_end_x - left, mid_h = mid_end_y - top;
  if (mid_w < 1 || mid_h < 1) return false;
  const int right = int(std::ceil(x1 - col)) - mid_end_x, bottom = int(std::ceil(y1 - row)) - mid_end_y;
  if (left > 64 || right > 64 || top > 64 || bottom > 64) return false;

  TileKey key{radius, float(s), border,
              x0 - col, y0 - row, (x1 - x0) - (mid_w - 1), (y1 - y0) - (mid_h - 1),
              {top, bottom, left, right}, 0, 0, QImage::Format_ARGB32_Premultiplied};
  if (has_border) key.border_color = to_qcolor(q.border_color).rgba();
  if (has_background) key.background = to_qcolor(*q.background).rgba();
  if (p.device() && p.device()->devType() == QInternal::Image &&
      static_cast<const QImage*>(p.device())->format() == QImage::Format_RGBA8888_Premultiplied)
    key.format = QImage::Format_RGBA8888_Premultiplied;
  const QImage& tile = quad_tile(key);

  // Drawn in device pixels: under a whole-pixel shift as it is, else with the scale taken off;
  // the middle stretched pixel for pixel, not blended with its neighbours.
  int ox = 0, oy = 0;
  auto whole = [](double v, int& out) {
    if (!(std::abs(v) < 1e6)) return false;
    out = static_cast<int>(v);
    return v == double(out);
  };
  const bool shifted = device == world && device.type() <= QTransform::TxTranslate && whole(device.dx(), ox) &&
                       whole(device.dy(), oy);
  if (!shifted) ox = oy = 0, p.setWorldTransform(device.inverted() * world);
  const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
  if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const int x = int(col) - ox, y = int(row) - oy;
  const int xm = x + left, xr = xm + mid_w, ym = y + top, yb = ym + mid_h;
  auto draw_part = [&](int at) {
    const int tm = at + left, tr = tm + 1, tb = top + 1;  // the part's middle, right and bottom
    p.drawImage(QRect(x, y, left, top), tile, QRect(at, 0, left, top));
    p.drawImage(QRect(xm, y, mid_w, top), tile, QRect(tm, 0, 1, top));
    p.drawImage(QRect(xr, y, right, top), tile, QRect(tr, 0, right, top));
    p.drawImage(QRect(x, ym, left, mid_h), tile, QRect(at, top, left, 1));
    p.drawImage(QRect(xr, ym, right, mid_h), tile, QRect(tr, top, right, 1));
    p.drawImage(QRect(x, yb, left, bottom), tile, QRect(at, tb, left, bottom));
    p.drawImage(QRect(xm, yb, mid_w, bottom), tile, QRect(tm, tb, 1, bottom));
    p.drawImage(QRect(xr, yb, right, bottom), tile, QRect(tr, tb, right, bottom));
  };
  if (key.background) {
    draw_part(0);
    p.fillRect(QRect(xm, ym, mid_w, mid_h), QColor::fromRgba(key.background));
  }
  if (key.border_color) draw_part(left + 1 + right);
  if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (!shifted) p.setWorldTransform(world);
  return true;
}

void paint_quad_paths(QPainter& p, const Quad& q) {
  const Bounds& b = q.bounds;
  const auto& bw = q.border_widths;
  bool border = q.border_color.a > 0 && (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0);
  std::optional<QColor> background;
  if (q.background && q.background->a > 0) background = to_qcolor(*q.background);
  if (!any_radius(q.radii)) {
    QRectF r = to_qrect(b);
    if (background) p.fillRect(r, *background);
    if (border) {
      QColor c = to_qcolor(q.border_color);
      float w = b.size.width, h = b.size.height;
      if (bw.top > 0) p.fillRect(QRectF(b.origin.x, b.origin.y, w, bw.top), c);
      if (bw.bottom > 0) p.fillRect(QRectF(b.origin.x, b.bottom() - bw.bottom, w, bw.bottom), c);
      float mid_y = b.origin.y + bw.top, mid_h = std::max(0.0f, h - bw.top - bw.bottom);
      if (bw.left > 0) p.fillRect(QRectF(b.origin.x, mid_y, bw.left, mid_h), c);
      if (bw.right > 0) p.fillRect(QRectF(b.right() - bw.right, mid_y, bw.right, mid_h), c);
    }
    return;
  }
  fill_rounded_quad(p, b, q.radii, bw, background,
                    border ? std::optional<QColor>(to_qcolor(q.border_color)) : std::nullopt);
}

void paint_quad(QPainter& p, const Quad& q) {
  if (any_radius(q.radii) && paint_quad_from_tiles(p, q)) return;
  paint_quad_paths(p, q);
}

namespace {

// --- shadows: a Gaussian blur of the shape's coverage, cached by corners, blur and colour ---

// Three box blurs in a row come within a few per cent of a Gaussian and cost the same whatever
// the deviation. Widths after the usual split of sigma over three boxes.
std::array<int, 3> box_widths(float sigma) {
  float ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  float mi = (12 * sigma * sigma - 3.0f * wl * wl - 4.0f * 3 * wl - 3.0f * 3) / (-4.0f * wl - 4);
  int m = static_cast<int>(std::lround(mi));
  std::array<int, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = std::max(1, i < m ? wl : wu);
  return out;
}

// One pass of a box of half-width r over n values spaced `stride` apart, edges held at zero
// (the mask has a clear margin round it).
void box_pass(float* v, int n, ptrdiff_t stride, int r, std::vector<float>& tmp) {
  tmp.resize(size_t(n));
  for (int i = 0; i < n; ++i) tmp[size_t(i)] = v[i * stride];
  float inv = 1.0f / float(2 * r + 1);
  float acc = 0;
  for (int i = 0; i < std::min(r, n); ++i) acc += tmp[size_t(i)];
  for (int i = 0; i < n; ++i) {
    if (i + r < n) acc += tmp[size_t(i + r)];
    if (i - r - 1 >= 0) acc -= tmp[size_t(i - r - 1)];
    v[i * stride] = acc * inv;
  }
}

void blur_alpha(QImage& img, float sigma) {
  if (sigma <= 0.01f) return;
  int w = img.width(), h = img.height();
  std::vector<float> a(size_t(w) * h), tmp;
  for (int y = 0; y < h; ++y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = row[x];
  }
  for (int bw : box_widths(sigma)) {
    int r = (bw - 1) / 2;
    if (r <= 0) continue;
    for (int y = 0; y < h; ++y) box_pass(a.data() + size_t(y) * w, w, 1, r, tmp);
    for (int x = 0; x < w; ++x) box_pass(a.data() + x, h, w, r, tmp);
  }
  for (int y = 0; y < h; ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < w; ++x) row[x] = static_cast<uchar>(std::clamp(std::lround(a[size_t(y) * w + x]), 0L, 255L));
  }
}

// v rounded half away from zero, as std::lround rounds it, then held to a byte. The fraction
// after the whole part is exact in a float, so the comparison decides as lround does.
uchar round_to_byte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  const int whole = static_cast<int>(v);
  return static_cast<uchar>(v - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}

// The premultiplied colour at each coverage, rounded as Qt rounds a fill kept by a mask.
std::array<QRgb, 256> tint_table(QColor color) {
  const QRgb pm = qPremultiply(color.rgba());
  // The four bytes of a pixel, lowest first.
  std::array<uint32_t, 4> channel{};
  for (int c = 0; c < 4; ++c) channel[size_t(c)] = (pm >> (8 * c)) & 0xff;
  std::array<QRgb, 256> table{};
  for (uint32_t a = 0; a < 256; ++a) {
    QRgb px = 0;
    for (int c = 0; c < 4; ++c) {
      const uint32_t v = channel[size_t(c)] * a;
      px |= ((v + (v >> 8) + 0x80) >> 8) << (8 * c);
    }
    table[a] = px;
  }
  return table;
}

// A blurred mask made at 1/down of the size, back at full size and tinted in one pass: each
// pixel's centre read between the four nearest small pixels, along the row first, then between
// the rows, its coverage then coloured.
QImage scale_up_tinted(const QImage& small, int down, int w, int h, const std::array<QRgb, 256>& tint) {
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const int sw = small.width(), sh = small.height();
  // Each small row read along the full width once: every full row between two small ones reads
  // the same two.
  std::vector<float> along(size_t(sh) * size_t(w));
  {
    std::vector<int> x0s(static_cast<size_t>(w)), x1s(static_cast<size_t>(w));
    std::vector<float> txs(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
      float fx = std::clamp((x + 0.5f) / down - 0.5f, 0.0f, float(sw - 1));
      int x0 = static_cast<int>(fx);
      x0s[size_t(x)] = x0;
      x1s[size_t(x)] = std::min(x0 + 1, sw - 1);
      txs[size_t(x)] = fx - x0;
    }
    for (int sy = 0; sy < sh; ++sy) {
      const uchar* r = small.constScanLine(sy);
      float* a = &along[size_t(sy) * size_t(w)];
      for (int x = 0; x < w; ++x) {
        const int x0 = x0s[size_t(x)];
        a[x] = r[x0] + (r[x1s[size_t(x)]] - r[x0]) * txs[size_t(x)];
      }
    }
  }
  for (int y = 0; y < h; ++y) {
    float fy = std::clamp((y + 0.5f) / down - 0.5f, 0.0f, float(sh - 1));
    int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
    float ty = fy - y0;
    const float* top = &along[size_t(y0) * size_t(w)];
    const float* bottom = &along[size_t(y1) * size_t(w)];
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = tint[round_to_byte(top[x] + (bottom[x] - top[x]) * ty)];
  }
  return out;
}

// How much smaller the mask of a blur of this deviation (device pixels) is made: about three
// small pixels a deviation keep the falloff smooth.
int mask_reduction(float sigma) { return std::clamp(static_cast<int>(sigma / 3), 1, 8); }

}  // namespace

// The colour, premultiplied, at each pixel's coverage of an alpha mask: a fill of the colour kept
// where the mask is, rounded as Qt rounds it. Done here, not with a painter: Qt spreads an image
// draw of more than about a hundred rows over its worker threads, which the first frame would
// start and wait for.
QImage tinted_coverage(const QImage& mask, QColor color) {
  QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
  const std::array<QRgb, 256> tint = tint_table(color);
  for (int y = 0; y < mask.height(); ++y) {
    const uchar* cover = mask.constScanLine(y);
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < mask.width(); ++x) row[x] = tint[cover[x]];
  }
  return out;
}

namespace {

struct ShadowKey {
  float w, h;  // the shape in device pixels, or its cut-down stand-in
  std::array<float, 4> radii;
  float sigma;
  QRgb color;
  bool operator==(const ShadowKey&) const = default;
};
struct ShadowKeyHash {
  size_t operator()(const ShadowKey& k) const {
    size_t h = std::hash<float>{}(k.w) * 31 + std::hash<float>{}(k.h);
    for (float r : k.radii) h = h * 31 + std::hash<float>{}(r);
    return (h * 31 + std::hash<float>{}(k.sigma)) * 31 + k.color;
  }
};
KeptImages<ShadowKey, ShadowKeyHash>& shadow_cache() {
  static KeptImages<ShadowKey, ShadowKeyHash> c(256, SIZE_MAX);
  return c;
}

// The tinted, blurred shape of w x h device pixels (corners in device pixels) with `margin`
// pixels on every side, blurred on a reduced mask.
const QImage& shadow_image(float w, float h, const Corners<float>& r, float sigma, QColor color, int margin) {
  ShadowKey key{w, h, {r.top_left, r.top_right, r.bottom_right, r.bottom_left}, sigma, color.rgba()};
  auto& cache = shadow_cache();
  if (const QImage* kept = cache.find(key)) return *kept;
  int iw = static_cast<int>(std::ceil(w)) + 2 * margin, ih = static_cast<int>(std::ceil(h)) + 2 * margin;
  int down = mask_reduction(sigma);
  int mw = std::max(1, (iw + down - 1) / down), mh = std::max(1, (ih + down - 1) / down);
  QImage mask(mw, mh, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter mp(&mask);
    mp.setRenderHint(QPainter::Antialiasing);
    mp.scale(1.0 / down, 1.0 / down);
    mp.translate(margin, margin);
    mp.fillPath(rounded_path({{0, 0}, {w, h}}, r), Qt::black);
  }
  blur_alpha(mask, sigma / float(down));
  if (down > 1) return cache.keep(key, scale_up_tinted(mask, down, iw, ih, tint_table(color)));
  return cache.keep(key, tinted_coverage(mask, color));
}

// Along a side longer than its two corners and the blur, the shadow is the same at every point:
// the image is made for a shape cut down to the corners and one pixel between them, and that
// pixel is stretched over the rest. Window shadows of any size then share one small image.
struct ShadowSlices {
  float size;      // the length of the shape the image is made for
  int head = 0;    // pixels of the image kept at each end, margins included; none: not cut
  int tail = 0;
};
ShadowSlices slice(float length, float r0, float r1, float sigma, int margin) {
  // The reach of the blur, with room for the reduced mask's scaling.
  float reach = 3 * sigma + 2 + mask_reduction(sigma);
  int head = static_cast<int>(std::ceil(r0 + reach)), tail = static_cast<int>(std::ceil(r1 + reach));
  if (length <= float(head + tail + 1)) return {length};
  return {float(head + tail + 1), margin + head, margin + tail};
}

// What a box shadow's clip leaves out for certain, in device pixels: the casting box less its
// largest corner and a pixel for the clip's soft edge.
QRectF hidden_by_clip(const Bounds& box, const Corners<float>& r, float scale) {
  const float inset = std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left}) * scale + 1;
  return QRectF(box.origin.x * scale, box.origin.y * scale, box.size.width * scale, box.size.height * scale)
      .adjusted(inset, inset, -inset, -inset);
}

// Cuts from a shadow slice (column i, row j of the nine) what lies in `hidden`, along an axis
// where the slice is drawn pixel for pixel, so the source is cut alike; false when nothing is
// left. A window's shadow reaches far inside the window: hundreds of rows drawn under the clip.
bool trim_hidden(QRectF& target, QRectF& source, const QRectF& hidden, int i, int j) {
  if (!hidden.isValid()) return true;
  if (hidden.contains(target)) return false;
  // A side column whose rows all lie in `hidden`: its part across hidden's near edge goes.
  if (target.top() >= hidden.top() && target.bottom() <= hidden.bottom()) {
    if (i == 0 && target.left() < hidden.left() && target.right() > hidden.left() && target.right() <= hidden.right()) {
      const qreal cut = target.right() - hidden.left();
      target.setRight(hidden.left());
      source.setRight(source.right() - cut);
    } else if (i == 2 && target.right() > hidden.right() && target.left() < hidden.right() && target.left() >= hidden.left()) {
      const qreal cut = hidden.right() - target.left();
      target.setLeft(hidden.right());
      source.setLeft(source.left() + cut);
    }
  }
  // A top or bottom row whose columns all lie in `hidden`, alike.
  if (target.left() >= hidden.left() && target.right() <= hidden.right()) {
    if (j == 0 && target.top() < hidden.top() && target.bottom() > hidden.top() && target.bottom() <= hidden.bottom()) {
      const qreal cut = target.bottom() - hidden.top();
      target.setBottom(hidden.top());
      source.setBottom(source.bottom() - cut);
    } else if (j == 2 && target.bottom() > hidden.bottom() && target.top() < hidden.bottom() && target.top() >= hidden.top()) {
      const qreal cut = hidden.bottom() - target.top();
      target.setTop(hidden.bottom());
      source.setTop(source.top() + cut);
    }
  }
  return !target.isEmpty() && !source.isEmpty();
}

// Qt fills a clipped draw of more than about a hundred rows on its worker threads, and waits
// for them: for a shadow's thin slices that costs more than it saves, and on a busy machine the
// frame waits for the threads to get a core. Drawn in bands of rows where each band's source
// rows are its own (pixel for pixel, or one row stretched), it all stays on this thread.
void draw_in_bands(QPainter& p, const QRectF& target, const QImage& img, const QRectF& source) {
  constexpr qreal kBand = 64;
  const bool stretched_row = source.height() == 1;
  const bool row_for_row = target.height() == source.height() && target.top() == std::floor(target.top());
  if (target.height() <= kBand || !(stretched_row || row_for_row)) {
    p.drawImage(target, img, source);
    return;
  }
  for (qreal top = 0; top < target.height(); top += kBand) {
    const qreal h = std::min(kBand, target.height() - top);
    const QRectF t(target.left(), target.top() + top, target.width(), h);
    const QRectF src = stretched_row ? source : QRectF(source.left(), source.top() + top, source.width(), h);
    p.drawImage(t, img, src);
  }
}

void paint_shadow(QPainter& p, const Shadow& s) {
  if (s.color.a <= 0) return;
  Bounds shape{{s.bounds.origin.x + s.offset.x - s.spread, s.bounds.origin.y + s.offset.y - s.spread},
               {std::max(0.0f, s.bounds.size.width + 2 * s.spread), std::max(0.0f, s.bounds.size.height + 2 * s.spread)}};
  Corners<float> r = fit_radii(s.bounds, s.radii);
  auto grow = [&](float v) { return v > 0 ? std::max(0.0f, v + s.spread) : 0.0f; };
  Corners<float> sr{grow(r.top_left), grow(r.top_right), grow(r.bottom_right), grow(r.bottom_left)};
  float scale = static_cast<float>(p.deviceTransform().m11());
  if (scale <= 0) scale = 1;
  float sigma = std::max(0.0f, s.blur) / 2;
  // Only outside the casting box, as a box shadow is.
  QPainterPath outside;
  outside.addRect(to_qrect(shape).adjusted(-4 * sigma - 2, -4 * sigma - 2, 4 * sigma + 2, 4 * sigma + 2));
  outside.addPath(rounded_path(s.bounds, s.radii));
  outside.setFillRule(Qt::OddEvenFill);
  p.save();
  p.setClipPath(outside, Qt::IntersectClip);
  if (sigma < 0.01f) {
    p.fillPath(rounded_path(shape, sr), to_qcolor(s.color));
  } else {
    // The shape in device pixels from here on.
    float sd = sigma * scale;
    int margin = static_cast<int>(std::ceil(3 * sd)) + 1;
    Corners<float> dr{sr.top_left * scale, sr.top_right * scale, sr.bottom_right * scale, sr.bottom_left * scale};
    float dw = shape.size.width * scale, dh = shape.size.height * scale;
    ShadowSlices xs = slice(dw, std::max(dr.top_left, dr.bottom_left), std::max(dr.top_right, dr.bottom_right), sd, margin);
    ShadowSlices ys = slice(dh, std::max(dr.top_left, dr.top_right), std::max(dr.bottom_left, dr.bottom_right), sd, margin);
    const QImage& img = shadow_image(xs.size, ys.size, dr, sd, to_qcolor(s.color), margin);
    // Target edges in device pixels: the image's ends keep their size, its middle pixel stretches.
    using Cuts = std::array<std::pair<float, int>, 4>;
    auto cuts = [](const ShadowSlices& sl, float length, int margin, int image) {
      if (sl.tail == 0) return Cuts{{{0, 0}, {float(image), image}, {float(image), image}, {float(image), image}}};
      float full = length + 2 * margin;
      return Cuts{{{0, 0}, {float(sl.head), sl.head}, {full - sl.tail, sl.head + 1}, {full, image}}};
    };
    auto cx = cuts(xs, dw, margin, img.width()), cy = cuts(ys, dh, margin, img.height());
    float ox = shape.origin.x * scale - margin, oy = shape.origin.y * scale - margin;
    const QRectF hidden = hidden_by_clip(s.bounds, r, scale);
    p.save();
    p.scale(1 / scale, 1 / scale);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        QRectF target(ox + cx[i].first, oy + cy[j].first, cx[i + 1].first - cx[i].first, cy[j + 1].first - cy[j].first);
        QRectF source(cx[i].second, cy[j].second, cx[i + 1].second - cx[i].second, cy[j + 1].second - cy[j].second);
        if (target.isEmpty() || source.isEmpty()) continue;
        if (!trim_hidden(target, source, hidden, i, j)) continue;
        draw_in_bands(p, target, img, source);
      }
    p.restore();
  }
  p.restore();
}

// --- text ---

QFont qfont_for(const FontSpec& f, float size, const QPaintDevice* device) {
  QFont font(QString::fromStdString(f.family));
  font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(f.weight, 100, 900)));
  font.setItalic(f.italic);
  if (std::abs(size - std::round(size)) < 0.01f || !device) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  } else {
    font.setPointSizeF(size * 72.0 / std::max(1, device->logicalDpiY()));
  }
  return font;
}

void draw_text_range(QPainter& p, const TextLinePrim& t, uint32_t start, uint32_t end, QColor color) {
  if (start >= end) return;
  float x = t.origin.x + (t.line->x_of(start) - t.x0);
  QPointF baseline(x, t.origin.y + t.baseline);
  p.setPen(color);
  if (auto& gp = glyph_painter(); gp && gp(p, t, start, end, baseline)) return;
  p.setFont(qfont_for(t.font, t.line->size, p.device()));
  std::string_view s = std::string_view(t.line->text).substr(start, end - start);
  // Line feeds and tabs take room in the shaped line but draw nothing.
  std::string clean(s);
  for (char& c : clean)
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
  p.drawText(baseline, QString::fromUtf8(clean.data(), static_cast<int>(clean.size())));
}

void paint_decoration_line(QPainter& p, float x0, float x1, float y, float thickness, bool wavy, QColor c) {
  if (x1 <= x0) return;
  if (!wavy) {
    p.fillRect(QRectF(x0, y, x1 - x0, thickness), c);
    return;
  }
  QPainterPath path;
  float amp = std::max(1.0f, thickness * 1.5f), period = std::max(4.0f, thickness * 6);
  path.moveTo(x0, y);
  for (float x = x0; x <= x1; x += 1) path.lineTo(x, y + amp * std::sin((x - x0) / period * 2 * 3.14159265f));
  QPen pen(c, thickness);
  p.strokePath(path, pen);
}

void paint_text(QPainter& p, const TextLinePrim& t) {
  if (!t.line) return;
  uint32_t start = t.start, end = std::min<uint32_t>(t.end, static_cast<uint32_t>(t.line->text.size()));
  auto x_at = [&](uint32_t b) { return t.origin.x + (t.line->x_of(b) - t.x0); };
  for (const auto& sp : t.spans)
    if (sp.background && sp.background->a > 0) {
      uint32_t a = std::max(sp.start, start), b = std::min(sp.end, end);
      if (a < b) p.fillRect(QRectF(x_at(a), t.origin.y, x_at(b) - x_at(a), t.line_height), to_qcolor(*sp.background));
    }
  if (t.color.a > 0 || !t.spans.empty()) {
    if (t.spans.empty()) {
      draw_text_range(p, t, start, end, to_qcolor(t.color));
    } else {
      for (const auto& sp : t.spans) {
        uint32_t a = std::max(sp.start, start), b = std::min(sp.end, end);
        if (a < b && sp.color.a > 0) draw_text_range(p, t, a, b, to_qcolor(sp.color));
      }
    }
  }
  float x0 = x_at(start), x1 = x_at(end);
  float baseline = t.origin.y + t.baseline;
  if (t.underline) {
    QColor c = to_qcolor(t.underline->color.value_or(t.color));
    paint_decoration_line(p, x0, x1, baseline + std::max(1.0f, t.line->descent * 0.35f), t.underline->thickness,
                          t.underline->wavy, c);
  }
  if (t.strikethrough) {
    QColor c = to_qcolor(t.strikethrough->color.value_or(t.color));
    paint_decoration_line(p, x0, x1, baseline - t.line->ascent * 0.3f, std::max(1.0f, t.line->size / 14), false, c);
  }
}

void paint_path(QPainter& p, const Path& path) {
  QPainterPath qp;
  for (const auto& v : path.verbs) {
    switch (v.kind) {
      case Path::Verb::Kind::Move: qp.moveTo(v.to.x, v.to.y); break;
      case Path::Verb::Kind::Line: qp.lineTo(v.to.x, v.to.y); break;
      case Path::Verb::Kind::Close: qp.closeSubpath(); break;
    }
  }
  if (path.fill) {
    p.fillPath(qp, to_qcolor(path.color));
  } else {
    QPen pen(to_qcolor(path.color), path.stroke_width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(qp, pen);
  }
}

void paint_image(QPainter& p, const ImagePrim& im, ImageAtlas* atlas) {
  if (!im.image || im.image->empty()) return;
  auto wrap = [](const RgbaImage& image) {
    return QImage(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                  static_cast<qsizetype>(image.width) * 4, QImage::Format_RGBA8888);
  };
  QImage src;
  if (atlas) {
    // The kept copy has one cache key for its whole life, so the engine uploads it once.
    auto kept = atlas->use(im.image, [&](const RgbaImage& image) -> ImageAtlas::Uploaded {
      return std::make_shared<const QImage>(wrap(image).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    });
    src = *std::static_pointer_cast<const QImage>(kept);
  } else {
    src = wrap(*im.image);
  }
  QImage draw = src;
  if (im.tint) {
    QImage tinted(src.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(to_qcolor(*im.tint));
    QPainter tp(&tinted);
    tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tp.drawImage(0, 0, src);
    tp.end();
    draw = tinted;
  }
  p.save();
  if (any_radius(im.radii)) p.setClipPath(rounded_path(im.bounds, im.radii), Qt::IntersectClip);
  p.drawImage(to_qrect(im.bounds), draw);
  p.restore();
}

}  // namespace

bool WhiteFill::start(QPainter& p, QSizeF logical) {
  if (done_.valid() || !p.isActive() || !p.paintEngine()) return false;
  QPaintDevice* device = p.paintEngine()->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  auto* img = static_cast<QImage*>(device);
  switch (img->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
      break;
    default:
      return false;
  }
  // A fill of the logical size takes the pixels whose centres it covers: all of them only where
  // the image is exactly that size in device pixels.
  const double dpr = img->devicePixelRatio();
  if (img->isNull() || logical.width() * dpr != img->width() || logical.height() * dpr != img->height()) return false;
  // The painter writes to the buffer the image holds now: a shared image would get a copy of its
  // own from bits(), and the fill would miss the painter's.
  if (!img->isDetached()) return false;
  uchar* bits = img->bits();
  const qsizetype stride = img->bytesPerLine();
  const size_t row = size_t(img->width()) * 4;
  const int rows = img->height();
  try {
    done_ = std::async(std::launch::async, [bits, stride, row, rows] {
      for (int y = 0; y < rows; ++y) std::memset(bits + y * stride, 0xff, row);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool WhiteFill::finish() {
  if (done_.valid()) {
    done_.get();
    filled_ = true;
  }
  return filled_;
}

void ensure_gui_application() {
  if (QGuiApplication::instance()) return;
  if (orv::env_flag("ORV_GUI_HEADLESS").value_or(false) && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "orv-gui";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // lives for the process
}

QColor to_qcolor(const Hsla& c) {
  Rgba8 v = to_rgba8(c);
  return QColor(v.r, v.g, v.b, v.a);
}

std::atomic<uint64_t> g_generation{1};

void set_glyph_painter(GlyphPainter painter) {
  glyph_painter() = std::move(painter);
  ++g_generation;
}

std::vector<RowBand> row_bands(const Damage& damage, float scale, int height) {
  std::vector<RowBand> out;
  if (height <= 0) return out;
  if (damage.all()) return {RowBand{0, height, scale}};
  for (const auto& rows : damage.rows()) {
    auto [top, bottom] = device_rows(rows, scale);
    top = std::max(top, 0), bottom = std::min(bottom, height);
    if (top >= bottom) continue;
    if (!out.empty() && top <= out.back().bottom) out.back().bottom = std::max(out.back().bottom, bottom);
    else out.push_back({top, bottom, scale});
  }
  return out;
}

void paint_scene(QPainter& p, const Scene& scene, ImageAtlas* atlas, const RowBand* band) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The painter's state is saved once and taken back only when the clip changes: the painters
  // below set the pen and font they use and keep their own transforms, so runs of items under one
  // clip share it.
  p.save();
  bool started = false;
  std::optional<Bounds> clip;
  float opacity = -1;
  for (const auto& it : scene.items()) {
    if (it.opacity <= 0) continue;
    if (it.clip && (it.clip->size.width <= 0 || it.clip->size.height <= 0)) continue;
    if (band) {
      auto [top, bottom] = paint_rows(it);
      if (!(top < bottom)) continue;
      auto [first, last] = device_rows({top, bottom}, band->scale);
      if (last <= band->top || first >= band->bottom) continue;
    }
    if (!started || it.clip != clip) {
      p.restore();
      p.save();
      if (it.clip) p.setClipRect(to_qrect(*it.clip), Qt::IntersectClip);
      started = true;
      clip = it.clip;
      opacity = -1;
    }
    if (it.opacity != opacity) {
      p.setOpacity(it.opacity);
      opacity = it.opacity;
    }
    std::visit(
        [&](const auto& prim) {
          using T = std::decay_t<decltype(prim)>;
          if constexpr (std::is_same_v<T, Quad>) paint_quad(p, prim);
          else if constexpr (std::is_same_v<T, Shadow>) paint_shadow(p, prim);
          else if constexpr (std::is_same_v<T, TextLinePrim>) paint_text(p, prim);
          else if constexpr (std::is_same_v<T, Path>) paint_path(p, prim);
          else paint_image(p, prim, atlas);
        },
        it.prim);
  }
  p.restore();
}

}  // namespace orv_gui::qt

namespace orv_gui {

namespace {

// Fonts added to the process may change how the same text is drawn.
void watch_fonts() {
  static bool watching = false;
  if (watching || !QGuiApplication::instance()) return;
  watching = true;
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [] { ++qt::g_generation; });
}

struct Target {
  int w = 0, h = 0;
};

orv::Result<Target> target_size(const RenderOptions& o, const Bounds& region) {
  if (!(o.scale > 0) || region.size.width <= 0 || region.size.height <= 0)
    return orv::fail(orv::ErrorKind::InvalidInput, "render: the size {}x{} at scale {} is empty", region.size.width,
                     region.size.height, o.scale);
  int w = static_cast<int>(std::ceil(region.size.width * o.scale));
  int h = static_cast<int>(std::ceil(region.size.height * o.scale));
  if (w > 16384 || h > 16384) return orv::fail(orv::ErrorKind::InvalidInput, "render: {}x{} pixels is too large", w, h);
  return Target{w, h};
}

QColor clear_color(const RenderOptions& o) { return o.clear ? qt::to_qcolor(*o.clear) : QColor(0, 0, 0, 0); }

// Rows [top, bottom) of the painted image in straight alpha, as whole-image conversion gives them.
void copy_rows(const QImage& img, int top, int bottom, RgbaImage& out) {
  const int w = img.width();
  // Converted from a view of the rows in place: a copy of them first would cost as much again.
  const QImage band(img.constScanLine(top), w, bottom - top, img.bytesPerLine(), img.format());
  QImage rows = band.convertToFormat(QImage::Format_RGBA8888);
  for (int y = top; y < bottom; ++y)
    std::memcpy(&out.pixels[size_t(y) * w * 4], rows.constScanLine(y - top), size_t(w) * 4);
}

// The whole scene painted, premultiplied.
QImage paint_whole(const Scene& scene, const RenderOptions& o, const Bounds& region, Target t) {
  QImage img(t.w, t.h, QImage::Format_RGBA8888_Premultiplied);
  img.fill(clear_color(o));
  {
    QPainter p(&img);
    p.scale(o.scale, o.scale);
    p.translate(-region.origin.x, -region.origin.y);
    qt::paint_scene(p, scene, o.atlas);
  }
  if (o.atlas) o.atlas->sweep();
  return img;
}

// Filled straight from the rows, not cleared first: the frame's pixels are written once.
RgbaImage straight_image(const QImage& img) {
  RgbaImage out;
  out.width = static_cast<uint32_t>(img.width());
  out.height = static_cast<uint32_t>(img.height());
  out.pixels.reserve(size_t(img.width()) * img.height() * 4);
  for (int y = 0; y < img.height(); ++y)
    out.pixels.insert(out.pixels.end(), img.constScanLine(y), img.constScanLine(y) + size_t(img.width()) * 4);
  return out;
}

}  // namespace

orv::Result<RgbaImage> render_scene(const Scene& scene, const RenderOptions& o) {
  qt::ensure_gui_application();
  Bounds region = o.region.value_or(Bounds{{0, 0}, o.size});
  Target t = ORV_TRY(target_size(o, region));
  QImage img = paint_whole(scene, o, region, t);
  img.convertTo(QImage::Format_RGBA8888);
  return straight_image(img);
}

struct KeptRender::State {
  QImage painted;  // premultiplied, as painted
  RgbaImage out;   // the same in straight alpha
  Size size;
  float scale = 0;
  QRgb clear = 0;
  uint64_t generation = 0;
  size_t rows_painted = 0;
};

KeptRender::KeptRender() = default;
KeptRender::~KeptRender() = default;

size_t KeptRender::bytes() const {
  return s_ ? size_t(s_->painted.sizeInBytes()) + s_->out.pixels.size() : 0;
}

size_t KeptRender::rows_painted() const { return s_ ? s_->rows_painted : 0; }

orv::Result<RgbaImage> KeptRender::render(const Scene& scene, const RenderOptions& o, const Damage& damage) {
  qt::ensure_gui_application();
  watch_fonts();
  if (o.region) return orv::fail(orv::ErrorKind::InvalidInput, "render: a kept image is of the whole viewport");
  Target t = ORV_TRY(target_size(o, Bounds{{0, 0}, o.size}));
  const QColor clear = clear_color(o);
  const uint64_t generation = qt::g_generation.load();
  bool whole = !s_ || s_->size != o.size || s_->scale != o.scale || s_->clear != clear.rgba() ||
               s_->generation != generation || s_->painted.width() != t.w || s_->painted.height() != t.h;
  if (whole) {
    auto s = std::make_unique<State>();
    s->painted = paint_whole(scene, o, Bounds{{0, 0}, o.size}, t);
    s->out = straight_image(s->painted.convertToFormat(QImage::Format_RGBA8888));
    s->size = o.size;
    s->scale = o.scale;
    s->clear = clear.rgba();
    s->generation = generation;
    s->rows_painted = size_t(t.h);
    s_ = std::move(s);
    return s_->out;
  }
  s_->rows_painted = 0;
  std::vector<qt::RowBand> bands = qt::row_bands(damage, o.scale, t.h);
  if (!bands.empty()) {
    // A clear row to copy over each damaged one.
    QImage clear_row(t.w, 1, QImage::Format_RGBA8888_Premultiplied);
    clear_row.fill(clear);
    QPainter p(&s_->painted);
    for (const qt::RowBand& band : bands) {
      for (int y = band.top; y < band.bottom; ++y)
        std::memcpy(s_->painted.scanLine(y), clear_row.constScanLine(0), size_t(t.w) * 4);
      p.save();
      p.setClipRect(QRect(0, band.top, t.w, band.bottom - band.top));
      p.scale(o.scale, o.scale);
      qt::paint_scene(p, scene, o.atlas, &band);
      p.restore();
      s_->rows_painted += size_t(band.bottom - band.top);
    }
    p.end();
    for (const qt::RowBand& band : bands) copy_rows(s_->painted, band.top, band.bottom, s_->out);
  }
  if (o.atlas) o.atlas->sweep();
  return s_->out;
}

uint64_t paint_generation() {
  watch_fonts();
  return qt::g_generation.load();
}

orv::Result<void> write_png(const RgbaImage& image, const std::string& path) {
  qt::ensure_gui_application();
  if (image.empty()) return orv::fail(orv::ErrorKind::InvalidInput, "png: the image {} is empty", path);
  QImage img(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
             static_cast<qsizetype>(image.width) * 4, QImage::Format_RGBA8888);
  if (!img.save(QString::fromStdString(path), "PNG"))
    return orv::fail(orv::ErrorKind::Other, "png: could not write {}", path);
  return {};
}

orv::Result<std::vector<uint8_t>> encode_png(const RgbaImage& image) {
  qt::ensure_gui_application();
  if (image.empty()) return orv::fail(orv::ErrorKind::InvalidInput, "png: the image is empty");
  QImage img(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
             static_cast<qsizetype>(image.width) * 4, QImage::Format_RGBA8888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!img.save(&buffer, "PNG")) return orv::fail(orv::ErrorKind::Other, "png: the image does not encode");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

orv::Result<RgbaImage> read_png(const std::string& path) {
  qt::ensure_gui_application();
  QImage img;
  if (!img.load(QString::fromStdString(path), "PNG")) return orv::fail(orv::ErrorKind::InvalidData, "png: could not read {}", path);
  QImage s = img.convertToFormat(QImage::Format_RGBA8888);
  RgbaImage out(static_cast<uint32_t>(s.width()), static_cast<uint32_t>(s.height()));
  for (int y = 0; y < s.height(); ++y)
    std::memcpy(&out.pixels[size_t(y) * s.width() * 4], s.constScanLine(y), size_t(s.width()) * 4);
  return out;
}

}  // namespace orv_gui
