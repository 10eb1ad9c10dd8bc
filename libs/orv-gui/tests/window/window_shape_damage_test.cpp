// A tree whose shape changes between frames (an empty child before the others, listeners added
// to anonymous elements) while its texts change: the window's kept image, repainted only where the
// frames differ, is the full render of its last frame, and that is what a new window shows of the
// same tree. The anonymous elements take their layout nodes by their place under the nearest id,
// so such a change hands every later element another's node.
#include "../support/text_fonts_fixture.hpp"

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/scene/paint.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace orv_gui {
namespace {

struct ShapedPage {
  std::vector<std::string> texts{"First paragraph of words", "Second paragraph", "Third one here", "Fourth"};
  bool empty_child = false;
  bool listeners = false;
  AnyElement render(Window&, Context<ShapedPage>&) {
    Div page = div().id("page").with_style([](StyleRefinement& s) {
      s.width = full();
      s.height = full();
      s.background = Hsla{0.6f, 0.2f, 0.9f, 1};
      s.padding = {px(10), px(10), px(10), px(10)};
      s.flex_direction = FlexDirection::Column;
      s.row_gap = px(4);
      s.text.font_family = "DejaVu Sans";
      s.text.font_size = px(14);
    });
    if (empty_child) page = Div(std::move(page).child(div()));
    for (size_t i = 0; i < texts.size(); ++i) {
      Div p = div().with_style([&](StyleRefinement& s) {
        s.padding = {px(2), px(4), px(2), px(4)};
        // Every other one boxed, so that a node handed on carries a look of its own.
        if (i % 2) s.background = Hsla::white();
      });
      if (listeners) p = Div(std::move(p).on_file_drop([](const FileDropEvent&, EventContext&) {}));
      page = Div(std::move(page).child(std::move(p).child(text(texts[i]))));
    }
    return page;
  }
};

TEST(WindowShapeDamage, AChangedTreeShapeRepaintsAsAWholeNewWindowWould) {
  (void)testing::pinned_text_system();
  TestAppContext cx;
  WindowOptions o;
  o.size = {240, 200};
  auto open = [&](const ShapedPage& state) {
    auto h = open_window(cx.app(), o, [&](Window&, App& app) -> std::optional<AnyView> {
      return AnyView(app.new_entity<ShapedPage>([&](Context<ShapedPage>&) { return state; }));
    });
    EXPECT_TRUE(h.has_value());
    cx.drain_until_idle();
    return h ? find_open_window(cx.app(), h->window_id()) : nullptr;
  };
  auto full = [](Window& w) {
    RenderOptions r{.size = w.last_frame().viewport, .scale = w.last_frame().scale, .atlas = &w.image_atlas()};
    auto image = render_scene(w.last_frame().scene, r);
    return image ? image->pixels : std::vector<uint8_t>();
  };
  Window* w = open(ShapedPage{});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->render_image());
  const struct {
    const char* what;
    std::function<void(ShapedPage&)> change;
  } steps[] = {
      {"typing", [](ShapedPage& p) { p.texts[1] += " typed"; }},
      {"an empty child comes", [](ShapedPage& p) { p.empty_child = true; }},
      {"typing after it", [](ShapedPage& p) { p.texts[1] += "x"; }},
      {"listeners come", [](ShapedPage& p) { p.listeners = true; }},
      {"typing with them", [](ShapedPage& p) { p.texts[2] += "y"; }},
      {"the empty child goes", [](ShapedPage& p) { p.empty_child = false; }},
      {"typing without it", [](ShapedPage& p) { p.texts[0] += "z"; }},
      {"the listeners go, a text grows", [](ShapedPage& p) { p.listeners = false, p.texts[3] += " and more words"; }},
  };
  ASSERT_TRUE(w->root_view().has_value());
  const Entity<ShapedPage> page = w->root_view()->expect<ShapedPage>();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ShapedPage now;
    page.update(cx.app(), [&](ShapedPage& p, Context<ShapedPage>& c) {
      step.change(p);
      now = p;
      c.notify();
    });
    cx.drain_until_idle();
    auto kept = w->render_image();
    ASSERT_TRUE(kept);
    const std::vector<uint8_t> whole = full(*w);
    EXPECT_TRUE(kept->pixels == whole) << "the rows repainted differ from the whole frame";
    Window* fresh = open(now);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(whole == full(*fresh)) << "the frame differs from a new window's";
    fresh->remove();
    cx.drain_until_idle();
  }
}

}  // namespace
}  // namespace orv_gui
