#include <orv_gui/platform/paint_qpainter.hpp>

#include <orv_gui/scene/paint.hpp>

#include <orv/env.hpp>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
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

void paint_quad(QPainter& p, const Quad& q) {
  const Bounds& b = q.bounds;
  const auto& bw = q.border_widths;
  bool border = q.border_color.a > 0 && (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0);
  if (!any_radius(q.radii)) {
    QRectF r = to_qrect(b);
    if (q.background && q.background->a > 0) p.fillRect(r, to_qcolor(*q.background));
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
  QPainterPath outer = rounded_path(b, q.radii);
  if (q.background && q.background->a > 0) p.fillPath(outer, to_qcolor(*q.background));
  if (border) {
    Corners<float> r = fit_radii(b, q.radii);
    Bounds inner{{b.origin.x + bw.left, b.origin.y + bw.top},
                 {std::max(0.0f, b.size.width - bw.left - bw.right), std::max(0.0f, b.size.height - bw.top - bw.bottom)}};
    Corners<float> ir{std::max(0.0f, r.top_left - std::max(bw.top, bw.left)),
                      std::max(0.0f, r.top_right - std::max(bw.top, bw.right)),
                      std::max(0.0f, r.bottom_right - std::max(bw.bottom, bw.right)),
                      std::max(0.0f, r.bottom_left - std::max(bw.bottom, bw.left))};
    QPainterPath ring = outer;
    ring.setFillRule(Qt::OddEvenFill);
    if (inner.size.width > 0 && inner.size.height > 0) add_rounded(ring, inner, ir);
    p.fillPath(ring, to_qcolor(q.border_color));
  }
}

// --- shadows: our own Gaussian blur of the shape's coverage, cached by shape, blur and colour ---

void blur_alpha(QImage& img, float sigma) {
  if (sigma <= 0.01f) return;
  int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> k(2 * radius + 1);
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
  for (auto& v : k) v /= sum;
  int w = img.width(), h = img.height();
  std::vector<float> a(size_t(w) * h), t(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = row[x];
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float s = 0;
      for (int i = -radius; i <= radius; ++i) {
        int xx = std::clamp(x + i, 0, w - 1);
        s += a[size_t(y) * w + xx] * k[i + radius];
      }
      t[size_t(y) * w + x] = s;
    }
  for (int y = 0; y < h; ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < w; ++x) {
      float s = 0;
      for (int i = -radius; i <= radius; ++i) {
        int yy = std::clamp(y + i, 0, h - 1);
        s += t[size_t(yy) * w + x] * k[i + radius];
      }
      row[x] = static_cast<uchar>(std::clamp(std::lround(s), 0L, 255L));
    }
  }
}

struct ShadowCache {
  std::unordered_map<std::string, QImage> images;
  std::list<std::string> order;
};
ShadowCache& shadow_cache() {
  static ShadowCache c;
  return c;
}

// The tinted, blurred shape in device pixels, with a margin of three deviations on every side.
const QImage& shadow_image(float w, float h, const Corners<float>& r, float sigma, float scale, QColor color,
                           int& margin_px) {
  margin_px = static_cast<int>(std::ceil(3 * sigma * scale)) + 1;
  std::string key = fmt::format("{:.2f}x{:.2f} {:.2f},{:.2f},{:.2f},{:.2f} s{:.2f} x{:.2f} {}", w, h, r.top_left,
                                r.top_right, r.bottom_right, r.bottom_left, sigma, scale, color.rgba());
  auto& cache = shadow_cache();
  if (auto it = cache.images.find(key); it != cache.images.end()) return it->second;
  int iw = static_cast<int>(std::ceil(w * scale)) + 2 * margin_px;
  int ih = static_cast<int>(std::ceil(h * scale)) + 2 * margin_px;
  QImage mask(std::max(1, iw), std::max(1, ih), QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter mp(&mask);
    mp.setRenderHint(QPainter::Antialiasing);
    mp.translate(margin_px, margin_px);
    mp.scale(scale, scale);
    mp.fillPath(rounded_path({{0, 0}, {w, h}}, r), Qt::black);
  }
  blur_alpha(mask, sigma * scale);
  QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
  tinted.fill(color);
  {
    QPainter tp(&tinted);
    tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tp.drawImage(0, 0, mask);
  }
  if (cache.order.size() >= 512) {
    cache.images.erase(cache.order.front());
    cache.order.pop_front();
  }
  cache.order.push_back(key);
  return cache.images.emplace(key, std::move(tinted)).first->second;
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
    int margin = 0;
    const QImage& img = shadow_image(shape.size.width, shape.size.height, sr, sigma, scale, to_qcolor(s.color), margin);
    QRectF target(shape.origin.x - margin / scale, shape.origin.y - margin / scale, img.width() / scale,
                  img.height() / scale);
    p.drawImage(target, img);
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

void set_glyph_painter(GlyphPainter painter) { glyph_painter() = std::move(painter); }

void paint_scene(QPainter& p, const Scene& scene, ImageAtlas* atlas) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const auto& it : scene.items()) {
    if (it.opacity <= 0) continue;
    if (it.clip && (it.clip->size.width <= 0 || it.clip->size.height <= 0)) continue;
    p.save();
    if (it.clip) p.setClipRect(to_qrect(*it.clip), Qt::IntersectClip);
    p.setOpacity(it.opacity);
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
    p.restore();
  }
}

}  // namespace orv_gui::qt

namespace orv_gui {

orv::Result<RgbaImage> render_scene(const Scene& scene, const RenderOptions& o) {
  qt::ensure_gui_application();
  Bounds region = o.region.value_or(Bounds{{0, 0}, o.size});
  if (!(o.scale > 0) || region.size.width <= 0 || region.size.height <= 0)
    return orv::fail(orv::ErrorKind::InvalidInput, "render: the size {}x{} at scale {} is empty", region.size.width,
                     region.size.height, o.scale);
  int w = static_cast<int>(std::ceil(region.size.width * o.scale));
  int h = static_cast<int>(std::ceil(region.size.height * o.scale));
  if (w > 16384 || h > 16384) return orv::fail(orv::ErrorKind::InvalidInput, "render: {}x{} pixels is too large", w, h);
  QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
  img.fill(o.clear ? qt::to_qcolor(*o.clear) : QColor(0, 0, 0, 0));
  {
    QPainter p(&img);
    p.scale(o.scale, o.scale);
    p.translate(-region.origin.x, -region.origin.y);
    qt::paint_scene(p, scene, o.atlas);
  }
  if (o.atlas) o.atlas->sweep();
  QImage straight = img.convertToFormat(QImage::Format_RGBA8888);
  RgbaImage out(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  for (int y = 0; y < h; ++y) std::memcpy(&out.pixels[size_t(y) * w * 4], straight.constScanLine(y), size_t(w) * 4);
  return out;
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
