// bench-gui-paint: the layer's overhead on one frame of 5,000 elements (2,500 rounded bordered
// boxes, each holding a text), built by a view, laid out, prepainted and painted through a test
// window and rendered into a raster image, against painting the same boxes and texts directly with
// QPainter into the same image. Every frame shifts every box's colour, so that the whole window is
// painted again, as after a scroll. Prints both times and the ratio. Runs on the offscreen platform.
#include <orv_gui/elements.hpp>
#include <orv_gui/scene.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orv_gui;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr int kBoxes = 2500;  // each box and its text: 5,000 elements
constexpr float kW = 1600, kH = 1200;

// Rebuilt on every frame, as a view's elements are.
struct Boxes {
  int frame = 0;  // shifts the colours: no two frames in a row share a box's colour
  AnyElement render(Window&, Context<Boxes>&) {
    std::vector<AnyElement> boxes;
    boxes.reserve(kBoxes);
    for (int i = 0; i < kBoxes; ++i) {
      boxes.push_back(div()
                          .id(ElementId("box", int64_t(i)))
                          .with_style([i, shift = frame](StyleRefinement& s) {
                            s.width = px(30);
                            s.height = px(22);
                            s.background = Hsla{float((i + shift) % 12) / 12, 0.6f, 0.85f, 1};
                            s.border_widths = Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
                            s.border_color = Hsla{0.6f, 0.3f, 0.4f, 1};
                            s.corner_radii = {px(4), px(4), px(4), px(4)};
                            s.padding = {px(2), px(2), px(2), px(2)};
                          })
                          .child(text(fmt::format("{}", i))));
    }
    return div()
        .id("root")
        .with_style([](StyleRefinement& s) {
          s.width = full();
          s.height = full();
          s.flex_direction = FlexDirection::Row;
          s.flex_wrap = FlexWrap::Wrap;
          s.column_gap = px(2);
          s.row_gap = px(2);
          s.text.font_family = "DejaVu Sans";
          s.text.font_size = px(11);
        })
        .children(std::move(boxes));
  }
};

double ms(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "bench-gui-paint";
  char* argv[] = {name, nullptr};
  QGuiApplication qapp(argc, argv);
  constexpr int kRounds = 21;

  // The layer: the view builds the tree, the window lays it out, prepaints, paints the scene, and
  // the scene is rendered. Text shaping and unchanged layout are kept across frames, as they are
  // between a window's frames; each draw renders the view afresh.
  TestAppContext cx;
  WindowOptions o;
  o.size = {kW, kH};
  std::optional<Entity<Boxes>> view;
  auto h = open_window(cx.app(), o, [&](Window&, App& app) -> std::optional<AnyView> {
    view = app.new_entity<Boxes>([](Context<Boxes>&) { return Boxes{}; });
    return AnyView(*view);
  });
  if (!h) {
    std::fprintf(stderr, "bench-gui-paint: %s\n", h.error().text().c_str());
    return 1;
  }
  Window* window = find_open_window(cx.app(), h->window_id());
  int frame = 0;
  // The frame (build, layout, prepaint, paint) and the raster image are timed apart too.
  std::vector<double> frame_ms, raster_ms;
  auto layer_round = [&] {
    const auto t0 = WallClock::now();
    (void)view->update(cx.app(), [&](Boxes& b, Context<Boxes>& c) {
      b.frame = frame;
      c.notify();
    });
    window->draw();
    const auto t1 = WallClock::now();
    auto img = window->render_image();
    frame_ms.push_back(ms(t1 - t0));
    raster_ms.push_back(ms(WallClock::now() - t1));
    return img ? img->width : 0;
  };
  layer_round();  // warm the caches
  const Frame& last = window->last_frame();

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
      p.fillPath(outer, QColor::fromHslF(float((i + frame) % 12) / 12, 0.6f, 0.85f));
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
  frame_ms.clear();
  raster_ms.clear();
  // The two alternate, so that a busy machine slows both alike; medians of the rounds.
  std::vector<double> layer_ms, direct_ms;
  for (int i = 0; i < kRounds; ++i) {
    ++frame;
    auto t0 = WallClock::now();
    layer_round();
    layer_ms.push_back(ms(WallClock::now() - t0));
    t0 = WallClock::now();
    direct_round();
    direct_ms.push_back(ms(WallClock::now() - t0));
  }
  double layer = median(layer_ms), direct = median(direct_ms);

  std::printf("bench-gui-paint: %d elements (boxes and texts), %zu primitives\n", 2 * kBoxes, last.scene.size());
  std::printf("  layer (build, layout, paint, render): %8.2f ms/frame\n", layer);
  std::printf("    of which the frame: %8.2f ms; raster image: %8.2f ms\n", median(frame_ms), median(raster_ms));
  std::printf("  direct QPainter (same boxes, texts):  %8.2f ms/frame\n", direct);
  std::printf("  ratio layer / direct: %.2f (goal: at most 1.20)\n", direct > 0 ? layer / direct : 0.0);
  return boxes.size() == size_t(kBoxes) ? 0 : 1;
}
