// A native window on the offscreen platform, which asks for its first paint before the window
// drew anything: the first-frame callbacks run only once the window system was handed a drawn
// frame, and that first paint already shows the window's content.
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_surface.hpp>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orv_gui
