// The scroll area in a test window on the virtual clock: thumb sizes and places, the bars' hold
// and fade, the wheel over nested areas, thumb drags and track presses, stops that bring
// themselves into view, and the edge shadows, each shading the content inside its edge.
#include "../layout/drawn_window.hpp"

#include <orv_tavu_component/layout/scroll.hpp>

#include <orv_gui/elements/scroll.hpp>

#include <chrono>
#include <cmath>
#include <optional>

namespace orv_tavu_component::layout::scroll {
namespace {

using namespace std::chrono_literals;
using testing::DrawnWindow;

orv_gui::AnyElement block(float height, std::string id = {}) {
  orv_gui::Div d = orv_gui::div().with_style([=](orv_gui::StyleRefinement& s) {
    s.height = orv_gui::px(height);
    s.flex_shrink = 0.0f;
  });
  if (!id.empty()) d = orv_gui::Div(std::move(d).id(std::move(id)));
  return d;
}

template <typename F>
ScrollArea sized(orv_gui::ElementId id, float w, float h, F&& more) {
  return std::forward<F>(more)(ScrollArea(std::move(id)).vertical_only().with_style([=](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::px(w);
    s.height = orv_gui::px(h);
    s.flex_shrink = 0.0f;
  }));
}

TEST(ScrollThumb, LengthAndPlaceFollowTheOverflow) {
  struct Case {
    float viewport, overflow, offset, rem;
    std::optional<ThumbGeometry> want;
  } cases[] = {
      {100, 0, 0, 16, std::nullopt},          // nothing to scroll
      {100, 100, 0, 16, ThumbGeometry{50, 0}},  // half the content in view
      {100, 100, -100, 16, ThumbGeometry{50, 50}},
      {100, 100, -50, 16, ThumbGeometry{50, 25}},
      {100, 100, -400, 16, ThumbGeometry{50, 50}},  // past the end: clamped
      {100, 1e7f, 0, 16, ThumbGeometry{24, 0}},      // huge overflow keeps the minimum
      {100, 1e7f, -1e7f, 16, ThumbGeometry{24, 76}},
      {100, 1e7f, 0, 20, ThumbGeometry{30, 0}},      // the minimum follows the rem
      {20, 1, 0, 16, std::nullopt},                  // the minimum would fill the track
  };
  for (const Case& c : cases) {
    auto got = thumb_geometry(c.viewport, c.overflow, c.offset, c.rem);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.viewport << " " << c.overflow;
    if (!got) continue;
    EXPECT_NEAR(got->length, c.want->length, 0.01) << c.overflow << " " << c.offset;
    EXPECT_NEAR(got->start, c.want->start, 0.01) << c.overflow << " " << c.offset;
  }
}

TEST(ScrollBars, HoldThenFade) {
  const orv_gui::Instant t0{};
  struct Case {
    orv_gui::Duration since;
    bool reduce;
    float want;
  } cases[] = {
      {0ms, false, 1},      {899ms, false, 1},   {900ms, false, 1}, {1060ms, false, 0.5f},
      {1220ms, false, 0},   {5s, false, 0},      {900us + 900ms, true, 0.1f},  // the 1 ms fade
      {902ms, true, 0},
  };
  for (const Case& c : cases) {
    Activity a;
    a.last_activity = t0;
    EXPECT_NEAR(bar_opacity(a, t0 + c.since, c.reduce), c.want, 0.001) << c.since.count();
  }
  Activity idle;
  EXPECT_EQ(bar_opacity(idle, t0 + 1s, false), 0.0f) << "no movement yet";
  idle.engaged = true;
  EXPECT_EQ(bar_opacity(idle, t0 + 1s, false), 1.0f) << "the pointer over the area";
}

TEST(ScrollIntoView, JustEnoughAndLongChildrenAtTheirStart) {
  struct Case {
    float child_top, child_height, offset, want_offset;
  } cases[] = {
      {20, 10, 0, 0},        // in view
      {110, 20, 0, -30},     // below: its bottom edge comes to the viewport's
      {-20, 10, -50, -30},   // above: its top edge comes to the viewport's
      {150, 200, 0, -150},   // taller than the viewport: its top
  };
  for (const Case& c : cases) {
    orv_gui::ScrollHandle h;
    h.set_layout({{0, 0}, {100, 100}}, {100, 1000}, {}, orv_gui::ScrollAxes{false, true});
    h.set_offset({0, c.offset});
    bool moved = scroll_into_view(h, {{0, c.child_top}, {100, c.child_height}}, Axis::Vertical);
    EXPECT_EQ(moved, c.want_offset != c.offset) << c.child_top;
    EXPECT_FLOAT_EQ(h.offset().y, c.want_offset) << c.child_top;
  }
}

struct Areas : DrawnWindow {
  orv_gui::ScrollHandle outer, inner;
  float inner_content = 200;

  void show_nested() {
    content = [this] {
      return orv_gui::AnyElement(sized("outer", 200, 100, [&](ScrollArea a) {
        return std::move(a)
            .handle(outer)
            .child(block(30))
            .child(sized("inner", 180, 60, [&](ScrollArea b) { return std::move(b).handle(inner).child(block(inner_content)); }))
            .child(block(300));
      }));
    };
    settle();
  }
  void wheel(orv_gui::Point at, float dy) {
    ASSERT_TRUE(input->scroll(at, 0, dy, false));
    settle();
  }
};

TEST_F(Areas, TheWheelStopsAtAnInnerAreaThatOverflowsEvenAtItsEnd) {
  struct Case {
    const char* what;
    float inner_content;
    float inner_start;  // the inner area's offset before the turn
    float dy;
    float want_inner, want_outer;
  } cases[] = {
      {"inner overflows", 200, 0, -40, -40, 0},
      {"inner at its end", 200, -140, -40, -140, 0},
      {"inner at its top, turned back", 200, 0, 40, 0, 0},
      {"inner fits", 40, 0, -40, 0, -40},
  };
  for (const Case& c : cases) {
    inner_content = c.inner_content;
    show_nested();
    inner.set_offset({0, c.inner_start});
    outer.set_offset({0, 0});
    settle();
    wheel({100, 60}, c.dy);  // over the inner area (30..90 in the window)
    EXPECT_FLOAT_EQ(inner.offset().y, c.want_inner) << c.what;
    EXPECT_FLOAT_EQ(outer.offset().y, c.want_outer) << c.what;
  }
  outer.set_offset({0, 0});
  settle();
  wheel({100, 95}, -40);  // below the inner area: the outer one
  EXPECT_FLOAT_EQ(outer.offset().y, -40);
}

TEST_F(Areas, BarsShowOnMovementHoldAndFadeAway) {
  show_nested();
  EXPECT_EQ(frame().find("outer/scrollbar-y"), nullptr) << "no movement yet";
  wheel({100, 95}, -20);
  const orv_gui::ElementRecord* bar = frame().find("outer/scrollbar-y");
  ASSERT_NE(bar, nullptr);
  EXPECT_FLOAT_EQ(bar->opacity, 1.0f);
  EXPECT_FLOAT_EQ(bar->bounds.size.width, 12.0f);
  EXPECT_FLOAT_EQ(bar->bounds.left(), 188.0f) << "along the far edge";
  // The pointer left the area: only the clock keeps the bar.
  ASSERT_TRUE(input->mouse_move(orv_gui::Point{350, 250}));
  cx.advance_clock(899ms);
  settle();
  ASSERT_NE(frame().find("outer/scrollbar-y"), nullptr);
  EXPECT_FLOAT_EQ(frame().find("outer/scrollbar-y")->opacity, 1.0f);
  cx.advance_clock(161ms);
  settle();
  ASSERT_NE(frame().find("outer/scrollbar-y"), nullptr);
  EXPECT_NEAR(frame().find("outer/scrollbar-y")->opacity, 0.5, 0.01);
  cx.advance_clock(160ms);
  settle();
  EXPECT_EQ(frame().find("outer/scrollbar-y"), nullptr) << "gone 1.22 s after the movement";
  cx.advance_clock(10s);
  settle();
  EXPECT_EQ(frame().find("outer/scrollbar-y"), nullptr);
  // The pointer over the area brings them back at once and keeps them.
  ASSERT_TRUE(input->hover("outer"));
  settle();
  ASSERT_NE(frame().find("outer/scrollbar-y"), nullptr);
  cx.advance_clock(10s);
  settle();
  ASSERT_NE(frame().find("outer/scrollbar-y"), nullptr);
  EXPECT_FLOAT_EQ(frame().find("outer/scrollbar-y")->opacity, 1.0f);
}

TEST_F(Areas, ContentThatFitsNeverShowsBars) {
  content = [] {
    return orv_gui::AnyElement(sized("short", 200, 100, [](ScrollArea a) { return std::move(a).child(block(60)); }));
  };
  settle();
  auto hovered = input->hover("short");
  ASSERT_TRUE(hovered) << hovered.error().text() << window->dump_json().substr(0, 3000);
  ASSERT_TRUE(input->scroll(orv_gui::Point{50, 50}, 0, -3, true));
  settle();
  EXPECT_EQ(frame().find("short/scrollbar-y"), nullptr);
  EXPECT_EQ(frame().find("short/scrollbar-x"), nullptr);
}

struct LongDocument : DrawnWindow {
  orv_gui::ScrollHandle handle;
  void SetUp() override {
    DrawnWindow::SetUp();
    content = [this] {
      return orv_gui::AnyElement(
          sized("doc", 200, 200, [&](ScrollArea a) { return std::move(a).handle(handle).child(block(200000)); }));
    };
    settle();
    ASSERT_TRUE(input->hover("doc"));
    settle();
  }
};

TEST_F(LongDocument, KeepsTheMinimumThumbAndFollowsOnlyItsDrags) {
  const orv_gui::ElementRecord* thumb = frame().find("doc/scrollbar-y/thumb");
  ASSERT_NE(thumb, nullptr);
  EXPECT_FLOAT_EQ(thumb->bounds.size.height, 24.0f);
  EXPECT_FLOAT_EQ(thumb->bounds.size.width, 6.0f);
  EXPECT_FLOAT_EQ(thumb->bounds.left(), 191.0f) << "3 px in from the track's inner side";
  EXPECT_FLOAT_EQ(thumb->bounds.top(), 0.0f);

  // A press on the track below the thumb does not page.
  ASSERT_TRUE(input->mouse_down(orv_gui::Point{194, 150}));
  ASSERT_TRUE(input->mouse_up(orv_gui::Point{194, 150}));
  settle();
  EXPECT_FLOAT_EQ(handle.offset().y, 0.0f);

  // The drag's first move grabs the thumb; from there it follows the pointer, seven steps of
  // 11 px here, and the content follows the thumb along the track's free length.
  const float room = 200 - 24;
  ASSERT_TRUE(input->drag(orv_gui::Point{194, 12}, orv_gui::Point{194, 12 + 88}, 8));
  settle();
  const float overflow = handle.max_offset().height;
  EXPECT_NEAR(handle.offset().y, -overflow * 77 / room, overflow * 0.001);
  thumb = frame().find("doc/scrollbar-y/thumb");
  ASSERT_NE(thumb, nullptr);
  EXPECT_NEAR(thumb->bounds.top(), 77, 0.5);
  // Past the end it stops there.
  ASSERT_TRUE(input->drag(orv_gui::Point{194, thumb->bounds.top() + 12}, orv_gui::Point{194, 400}, 8));
  settle();
  EXPECT_FLOAT_EQ(handle.offset().y, -overflow);
}

struct Stops : DrawnWindow {
  orv_gui::ScrollHandle handle;
  orv_gui::FocusHandle near = testing::stop(), below = testing::stop(), tall = testing::stop();
  // As Tab would: the stops out of view cannot be pressed.
  void focus(const orv_gui::FocusHandle& h) {
    cx.app().update([&](orv_gui::App&) { window->input().focus(h); });
    settle();
  }
  void SetUp() override {
    DrawnWindow::SetUp();
    content = [this] {
      return orv_gui::AnyElement(sized("list", 200, 100, [&](ScrollArea a) {
        auto stop_el = [&](const char* id, orv_gui::FocusHandle f, float h) {
          return orv_gui::AnyElement(ScrollStop(id, handle, std::move(f)).with_style([=](orv_gui::StyleRefinement& s) {
            s.width = orv_gui::full();
            s.height = orv_gui::px(h);
            s.flex_shrink = 0.0f;
          }));
        };
        return std::move(a)
            .handle(handle)
            .child(stop_el("near", near, 20))
            .child(block(100))
            .child(stop_el("below", below, 30))
            .child(block(100))
            .child(stop_el("tall", tall, 250))
            .child(block(400));
      }));
    };
    settle();
  }
};

TEST_F(Stops, AFocusedStopScrollsJustIntoView) {
  focus(near);
  EXPECT_FLOAT_EQ(handle.offset().y, 0.0f) << "already in view";
  EXPECT_EQ(count_logged("scroll: a focused stop came into view"), 0u);

  focus(below);  // 120..150 in a viewport of 0..100
  EXPECT_FLOAT_EQ(handle.offset().y, -50.0f) << "its bottom edge at the viewport's";
  EXPECT_EQ(count_logged("scroll: a focused stop came into view"), 1u);

  focus(tall);  // 250..500
  EXPECT_FLOAT_EQ(handle.offset().y, -250.0f) << "a stop taller than the viewport shows its top";
  settle();  // the frame after the one that moved the offset
  const orv_gui::ElementRecord* r = frame().find("tall");
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->bounds.top(), 0.0f);
}

struct Shadows : DrawnWindow {
  orv_gui::ScrollHandle handle;
  float length = 300;
  void SetUp() override {
    DrawnWindow::SetUp();
    content = [this] {
      return orv_gui::AnyElement(
          sized("page", 200, 100, [&](ScrollArea a) { return std::move(a).handle(handle).shadows().child(block(length)); }));
    };
    settle();
  }
};

TEST_F(Shadows, EdgesShowWhereContentLiesBeyond) {
  struct Case {
    float length, offset;
    bool top, bottom;
  } cases[] = {{300, 0, false, true}, {300, -100, true, true}, {300, -200, true, false}, {80, 0, false, false}};
  for (const Case& c : cases) {
    length = c.length;
    settle();
    handle.set_offset({0, c.offset});
    settle();
    EXPECT_EQ(frame().find("scroll-shadow-top") != nullptr, c.top) << c.length << " " << c.offset;
    EXPECT_EQ(frame().find("scroll-shadow-bottom") != nullptr, c.bottom) << c.length << " " << c.offset;
  }
}

// Each edge shades the content inside the region, where a person sees it: drawn, a row of pixels
// just inside a shaded edge is darker than the middle of the page, and one inside a plain edge is not.
TEST_F(Shadows, EachEdgeDarkensTheContentInsideIt) {
  auto luma = [](orv_gui::Rgba8 p) { return int(p.r) + int(p.g) + int(p.b); };
  struct Case {
    float offset;
    bool top, bottom;
  } cases[] = {{0, false, true}, {-200, true, false}};
  for (const Case& c : cases) {
    handle.set_offset({0, c.offset});
    settle();
    auto shot = window->render_image(1.0f);
    ASSERT_TRUE(shot) << shot.error().text();
    const orv_gui::Bounds page = frame().find("page")->bounds;
    const auto x = static_cast<std::uint32_t>(page.left() + page.size.width / 2);
    const int middle = luma(shot->at(x, static_cast<std::uint32_t>(page.top() + page.size.height / 2)));
    const int near_top = luma(shot->at(x, static_cast<std::uint32_t>(page.top() + 2)));
    const int near_bottom = luma(shot->at(x, static_cast<std::uint32_t>(page.bottom() - 3)));
    EXPECT_EQ(near_top < middle, c.top) << c.offset << ": " << near_top << " against " << middle;
    EXPECT_EQ(near_bottom < middle, c.bottom) << c.offset << ": " << near_bottom << " against " << middle;
  }
}

}  // namespace
}  // namespace orv_tavu_component::layout::scroll

namespace orv_tavu_component::layout::scroll {
namespace {

// The edge shadows' blur radii as painted, in paint order.
std::vector<float> edge_blurs(const orv_gui::Frame& f) {
  std::vector<float> out;
  for (const orv_gui::PaintItem& item : f.scene.items())
    if (auto* s = std::get_if<orv_gui::Shadow>(&item.prim); s && item.owner.find("scroll-shadow") != std::string::npos)
      out.push_back(s->blur);
  return out;
}

TEST_F(Shadows, TheThemeModeChoosesThePresetOnTheNextFrame) {
  handle.set_offset({0, -100});
  settle();
  EXPECT_EQ(edge_blurs(frame()), (std::vector<float>{2, 16, 2, 16})) << "light: both edges, two layers each";
  theme::Theme::set_mode(cx.app(), theme::Mode::Dark);
  settle();
  EXPECT_EQ(edge_blurs(frame()), (std::vector<float>{4, 24, 4, 24}));
}

}  // namespace
}  // namespace orv_tavu_component::layout::scroll
