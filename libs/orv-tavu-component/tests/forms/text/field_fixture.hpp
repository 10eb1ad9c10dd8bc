// The text field in a test window on the virtual clock: a column with the field in a box of
// `box_width` (DejaVu Sans 16 px on 20 px lines, the box at (20, 10)) and a second focus stop,
// with the field's events recorded and the window's synthetic input.
#pragma once

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/primitives/focus.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/ime.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv_tavu_component::forms::text::field_test {

using Cx = orv_gui::Context<TextInput>;

// Hosts one TextInput in a test window for the text field tests. SetUp prepares the theme, actions
// and key bindings; a test may then set `box_width` and `scope` and has to call open(), which
// creates the field, the window and the synthetic input. Scene draws whatever its closure returns,
// so the column is built anew from the fixture on each draw. The helpers that change or query the
// field settle the window as well, so tests read a current frame, and the field's events gather in
// `events`.
struct Scene {
  std::function<orv_gui::AnyElement()> draw;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Scene>&) { return draw(); }
};

// The field in its box of `box_width` at (20, 10), and under it a second focus stop when given.
inline orv_gui::AnyElement field_column(orv_gui::Entity<TextInput> field, float box_width, orv_gui::FocusHandle* other) {
  std::optional<orv_gui::AnyElement> stop;
  // Without a handle the optional stays empty and the column has no second stop.
  if (other)
    stop = orv_gui::AnyElement(orv_gui::div().id("other").track_focus(*other).with_style([](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::px(20);
      s.height = orv_gui::px(20);
    }));
  return orv_gui::AnyElement(orv_gui::div()
                                 .with_style([](orv_gui::StyleRefinement& s) {
                                   s.flex_direction = orv_gui::FlexDirection::Column;
                                   // Top and left padding put the box at (20, 10). The 20 px on
                                   // either side are the 40 px that open() adds to the window's
                                   // width.
                                   s.padding = {orv_gui::px(10), orv_gui::px(20), orv_gui::px(10), orv_gui::px(20)};
                                   // Family, size and line height are fixed so that tests can work
                                   // in exact pixel positions.
                                   s.text.font_family = std::string("DejaVu Sans");
                                   s.text.font_size = orv_gui::px(16);
                                   s.text.line_height = orv_gui::LineHeight::of(orv_gui::px(20));
                                 })
                                 .child(orv_gui::div()
                                            .id("box")
                                            .with_style([box_width](orv_gui::StyleRefinement& s) {
                                              s.width = orv_gui::px(box_width);
                                              // Text longer than the box is clipped at its edge
                                              // instead of being painted over the padding.
                                              s.overflow_x = orv_gui::Overflow::Hidden;
                                              s.overflow_y = orv_gui::Overflow::Hidden;
                                            })
                                            .child(orv_gui::AnyView(std::move(field))))
                                 .child(std::move(stop)));
}

class Field : public ::testing::Test {
 protected:
  orv_gui::TestAppContext cx;
  // Null until open() has run, as is `input`, so helpers such as settle() cannot be used before
  // it.
  orv_gui::Window* window = nullptr;
  orv_gui::Entity<TextInput> field;
  orv_gui::FocusHandle other = orv_gui::FocusHandle().tab_stop(true);
  std::unique_ptr<orv_gui::SyntheticInput> input;
  // In the order they arrive, starting after open() has subscribed.
  std::vector<TextInputEvent> events;
  // Kept as a member so that the recording lasts as long as the test.
  orv_gui::Subscription subscription;
  // Set it before open(): the window's size is taken from it once, while the box reads it on each
  // draw, so a later change would alter the box alone.
  float box_width = 200;
  // Set before open(): the column sits in the window's focus scope, which answers the focus keys.
  std::optional<orv_gui::FocusHandle> scope;

  void SetUp() override {
    // The last argument 0 leaves a platform already set in the environment alone; otherwise Qt
    // runs without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    orv_gui::install_element_frames();
    theme::Theme::init(cx.app());
    actions::register_actions();
    keys::bind_input_keys(cx.app());
  }

  // `setup` runs on the field while it is being built, before the first draw and before the
  // subscription, so events it causes are not recorded.
  void open(std::function<void(TextInput&, Cx&)> setup = {}) {
    orv_gui::WindowOptions o;
    o.size = {box_width + 40, 300};
    auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      field = app.new_entity<TextInput>([&](Cx& c) {
        TextInput f(w, c);
        if (setup) setup(f, c);
        return f;
      });
      return orv_gui::AnyView(app.new_entity<Scene>([this](orv_gui::Context<Scene>&) {
        return Scene{[this] {
          orv_gui::AnyElement column = field_column(field, box_width, &other);
          // The scope is looked at on each draw; without one the column is the root of the
          // content.
          if (!scope) return column;
          return orv_gui::AnyElement(primitives::FocusScope(*scope).root().child(std::move(column)));
        }};
      }));
    });
    // Stops open() when no window was made, before the handle is used to look it up.
    ASSERT_TRUE(h.has_value());
    window = orv_gui::find_open_window(cx.app(), h->window_id());
    input = std::make_unique<orv_gui::SyntheticInput>(*window);
    subscription = cx.app().subscribe<TextInputEvent>(field, [this](orv_gui::Entity<TextInput>, const TextInputEvent& e, orv_gui::App&) {
      events.push_back(e);
    });
    settle();
  }
  void settle() {
    window->refresh();
    // Runs the pending work until none is left, so checks after settle() see the finished frame.
    cx.drain_until_idle();
  }
  void focus() {
    // Finds the field by its element id, which needs a drawn frame; open() has already settled
    // one.
    ASSERT_TRUE(input->focus("orv-text-input"));
    settle();
  }
  template <typename F>
  void edit(F&& f) {
    // The callable gets the field and its context, and the window settles afterwards, so the next
    // check sees the edit drawn.
    field.update(cx.app(), std::forward<F>(f));
    settle();
  }
  const TextInput& f() { return field.read(cx.app()); }
  orv_gui::InputHandler& handler() {
    // Settles first, so that the handler belongs to the current frame and focus.
    settle();
    orv_gui::InputHandler* h = window->input().input_handler();
    EXPECT_NE(h, nullptr);
    return *h;
  }
  // One event of the desktop's input method, as the platform backend builds and delivers it.
  void ime(const orv_gui::ImeEvent& e) {
    // Fails the test when the window does not accept the event, for example when no field is there
    // to take it.
    ASSERT_TRUE(window->send_platform_ime(e));
    settle();
  }
  orv_gui::ImeQuery ime_query() {
    // Pending changes are drawn first, so the answer matches the text and layout now on screen.
    settle();
    return window->query_platform_ime();
  }
  std::vector<const orv_gui::Quad*> quads_in(orv_gui::Hsla colour) {
    std::vector<const orv_gui::Quad*> out;
    // Colours are compared exactly. The pointers lead into the last frame's scene, so use them
    // before the next settle() replaces that frame.
    for (const auto& item : window->last_frame().scene.items())
      if (const auto* q = std::get_if<orv_gui::Quad>(&item.prim); q && q->background == colour) out.push_back(q);
    return out;
  }
  orv_gui::Hsla focus_colour() {
    const auto& c = theme::Theme::global(cx.app()).colors.palette.focus;
    // Copies the theme's channels unchanged into the GUI's colour type, so the result can be
    // passed to quads_in() and match exactly.
    return {c.h, c.s, c.l, c.a};
  }
};

}  // namespace orv_tavu_component::forms::text::field_test
