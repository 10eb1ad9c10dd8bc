// A native window on the offscreen platform, which asks for its first paint before the window
// drew anything: the first-frame callbacks run only once the window system was handed a drawn
// frame, and that first paint already shows the window's content, the pixels of its scene
// painted over white.
#include "../support/image_difference.hpp"

#include <orv_gui/runtime/application.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/platform/paint_qpainter.hpp>
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_surface.hpp>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv_gui {
namespace {

struct FirstFrameView {
  AnyElement render(Window&, Context<FirstFrameView>&) { return div().id("first-frame-root"); }
};

TEST(WindowQtFirstFrame, CallbacksRunOnceADrawnFrameWasShown) {
  uint64_t shown_at_callback = 0, drawn_at_callback = 0;
  int callbacks = 0;
  Application application(desktop_platform());
  application.run([&](App& cx) {
    WindowOptions o;
    o.size = Size{200, 100};
    o.title = "first frame test";
    auto opened = open_window(cx, o, [&](Window&, App& c) -> std::optional<AnyView> {
      return AnyView(c.new_entity<FirstFrameView>([](Context<FirstFrameView>&) { return FirstFrameView{}; }));
    });
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    Window* w = find_open_window(cx, opened->window_id());
    ASSERT_NE(w, nullptr);
    w->on_first_frame([&](Window& win, App& c) {
      ++callbacks;
      drawn_at_callback = win.frames_drawn();
      shown_at_callback = win.surface() ? win.surface()->frames_shown() : 0;
      c.quit();
    });
  });
  EXPECT_EQ(callbacks, 1);
  EXPECT_GE(drawn_at_callback, 1u);
  // The frame on screen when the callbacks ran is a drawn one, not the empty buffer of the
  // window system's first paint.
  EXPECT_GE(shown_at_callback, 1u);
}

// Boxes with shadows, rounded corners and borders over the whole window, some of it near the
// bottom rows and the right edge: what the first paint draws over its background.
struct ShadedBoxesView {
  AnyElement render(Window&, Context<ShadedBoxesView>&) {
    auto box = [](float left, float top, float w, float h, float blur, Hsla fill) {
      return div().with_style([=](StyleRefinement& s) {
        s.position = Position::Absolute;
        s.inset.top = px(top);
        s.inset.left = px(left);
        s.width = px(w);
        s.height = px(h);
        s.background = fill;
        s.corner_radii = {px(9), px(9), px(9), px(9)};
        s.border_widths = {1.0f, 1.0f, 1.0f, 1.0f};
        s.border_color = Hsla{0.6f, 0.2f, 0.5f, 1};
        s.box_shadows = std::vector<BoxShadow>{BoxShadow{px(0), px(4), px(blur), px(0), Hsla{0, 0, 0, 0.3f}}};
      });
    };
    return div()
        .id("shaded-root")
        .with_style([](StyleRefinement& s) {
          s.width = full();
          s.height = full();
        })
        .child(box(20, 16, 240, 120, 22, Hsla{0.1f, 0.3f, 0.97f, 1}))
        .child(box(180, 150, 190, 85, 8, Hsla{0.55f, 0.6f, 0.6f, 0.8f}))
        .child(box(330, 20, 60, 230, 30, Hsla{0.9f, 0.4f, 0.7f, 1}));
  }
};

TEST(WindowQtFirstFrame, FirstPaintIsTheSceneOverWhite) {
  QImage shown, expected;
  Application application(desktop_platform());
  application.run([&](App& cx) {
    WindowOptions o;
    o.size = Size{400, 260};
    o.title = "first paint pixels";
    auto opened = open_window(cx, o, [&](Window&, App& c) -> std::optional<AnyView> {
      return AnyView(c.new_entity<ShadedBoxesView>([](Context<ShadedBoxesView>&) { return ShadedBoxesView{}; }));
    });
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    Window* w = find_open_window(cx, opened->window_id());
    ASSERT_NE(w, nullptr);
    w->on_first_frame([&](Window& win, App& c) {
      for (QWindow* q : QGuiApplication::topLevelWindows())
        if (q->title() == "first paint pixels") shown = q->screen()->grabWindow(q->winId()).toImage();
      if (!shown.isNull()) {
        expected = QImage(shown.size(), shown.format());
        expected.fill(Qt::white);
        QPainter p(&expected);
        qt::paint_scene(p, win.last_frame().scene);
      }
      c.quit();
    });
  });
  ASSERT_FALSE(shown.isNull()) << "the window's buffer could not be read";
  ASSERT_EQ(shown.size(), QSize(400, 260));
  auto apart = orv_gui::testing::first_difference(shown, expected);
  EXPECT_FALSE(apart) << "at " << *apart;
}

}  // namespace
}  // namespace orv_gui
