// bench-gui-paint: the layer's overhead on one frame of 5,000 elements (2,500 rounded bordered
// boxes, each holding a text), built, laid out and painted into a raster image, against painting
// the same boxes and texts directly with QPainter into the same image. Prints both times and the
// ratio. Runs on the offscreen platform.
#include <orv_gui/frame_boxes.hpp>
#include <orv_gui/paint.hpp>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace orv_gui;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBoxes = 2500;  // each box and its text: 5,000 elements
constexpr float kW = 1600, kH = 1200;

BoxNode tree() {
  BoxNode root;
  root.id = "root";
  root.style.width = full();
  root.style.height = full();
  root.style.flex_direction = FlexDirection::Row;
  root.style.flex_wrap = FlexWrap::Wrap;
  root.style.column_gap = px(2);
  root.style.row_gap = px(2);
  for (int i = 0; i < kBoxes; ++i) {
    BoxNode box;
    box.id = fmt::format("box:{}", i);
    box.style.width = px(30);
    box.style.height = px(22);
    box.style.background = Hsla{float(i % 12) / 12, 0.6f, 0.85f, 1};
    box.style.border_widths = Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
    box.style.border_color = Hsla{0.6f, 0.3f, 0.4f, 1};
    box.style.corner_radii = {px(4), px(4), px(4), px(4)};
    box.style.padding = {px(2), px(2), px(2), px(2)};
    BoxNode t;
    t.text = fmt::format("{}", i);
    box.children.push_back(std::move(t));
    root.children.push_back(std::move(box));
  }
  return root;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "bench-gui-paint";
  char* argv[] = {name, nullptr};
  QGuiApplication qapp(argc, argv);
  auto ts = platform_text_system();
  if (!ts) {
    std::fprintf(stderr, "bench-gui-paint: %s\n", ts.error().text().c_str());
    return 1;
  }
  TextLayouts layouts(**ts);
  TextStyle base;
  base.font_family = "DejaVu Sans";
  base.font_size = 11;
  constexpr int kRounds = 10;

  // The layer: build the tree, lay it out, paint the scene, render it. Text shaping is cached
  // across frames, as it is between a window's frames.
  Frame last;
  auto layer_round = [&] {
    Frame f;
    f.viewport = {kW, kH};
    BoxNode t = tree();
    (void)paint_box_tree(t, layouts, base, f);
    f.scene.finish();
    auto img = render_scene(f.scene, {.size = {kW, kH}});
    layouts.end_frame();
    last = std::move(f);
    return img ? img->width : 0;
  };
  layer_round();  // warm the caches
  auto t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) layer_round();
  double layer = ms(Clock::now() - t0) / kRounds;

  // Direct: the same rounded bordered boxes and texts at the same places, straight to QPainter.
  std::vector<std::pair<QRectF, QString>> boxes;
  for (const auto& e : last.elements)
    if (e.id.rfind("box:", 0) == 0)
      boxes.push_back({QRectF(e.bounds.origin.x, e.bounds.origin.y, e.bounds.size.width, e.bounds.size.height),
                       QString::fromStdString(e.id.substr(4))});
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  auto direct_round = [&] {
    QImage img(int(kW), int(kH), QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    int i = 0;
    for (const auto& [r, text] : boxes) {
      QPainterPath outer;
      outer.addRoundedRect(r, 4, 4);
      p.fillPath(outer, QColor::fromHslF(float(i % 12) / 12, 0.6f, 0.85f));
      QPainterPath ring = outer;
      ring.setFillRule(Qt::OddEvenFill);
      ring.addRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
      p.fillPath(ring, QColor::fromHslF(0.6f, 0.3f, 0.4f));
      p.setPen(Qt::black);
      p.drawText(QPointF(r.x() + 3, r.y() + 15), text);
      ++i;
    }
    p.end();
    return img.convertToFormat(QImage::Format_RGBA8888).width();
  };
  direct_round();
  t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) direct_round();
  double direct = ms(Clock::now() - t0) / kRounds;

  std::printf("bench-gui-paint: %d elements (boxes and texts), %zu primitives\n", 2 * kBoxes, last.scene.size());
  std::printf("  layer (build, layout, paint, render): %8.2f ms/frame\n", layer);
  std::printf("  direct QPainter (same boxes, texts):  %8.2f ms/frame\n", direct);
  std::printf("  ratio layer / direct: %.2f\n", direct > 0 ? layer / direct : 0.0);
  return boxes.size() == size_t(kBoxes) ? 0 : 1;
}
