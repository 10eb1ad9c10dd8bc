// A test window on the virtual clock whose root view draws what the test gives it, with the
// library's theme, actions and focus keys in place, synthetic input, and the log lines.
#pragma once

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv_tavu_component::testing {

struct Scene {
  std::function<orv_gui::AnyElement(orv_gui::Window&, orv_gui::Context<Scene>&)> render_fn;
  orv_gui::AnyElement render(orv_gui::Window& w, orv_gui::Context<Scene>& cx) {
    return render_fn ? render_fn(w, cx) : orv_gui::empty_element();
  }
};

struct KitWindow : ::testing::Test {
  orv_gui::TestAppContext cx;
  orv_gui::Window* window = nullptr;
  std::unique_ptr<orv_gui::SyntheticInput> input;
  std::function<orv_gui::AnyElement()> content;
  std::vector<std::string> lines;

  void SetUp() override {
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
    orv_gui::install_element_frames();
    theme::Theme::init(cx.app());
    actions::register_actions();
    keys::bind_focus_keys(cx.app());
    orv_gui::WindowOptions o;
    o.size = {400, 300};
    auto h = orv_gui::open_window(cx.app(), o, [this](orv_gui::Window&, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      return orv_gui::AnyView(app.new_entity<Scene>([this](orv_gui::Context<Scene>&) {
        return Scene{[this](orv_gui::Window&, orv_gui::Context<Scene>&) {
          return content ? content() : orv_gui::empty_element();
        }};
      }));
    });
    ASSERT_TRUE(h.has_value());
    window = orv_gui::find_open_window(cx.app(), h->window_id());
    ASSERT_NE(window, nullptr);
    input = std::make_unique<orv_gui::SyntheticInput>(*window);
  }
  void TearDown() override { orv::reset_logger_for_tests(); }

  // Draws what the window owes and delivers what that raised.
  void settle() {
    window->refresh();
    cx.drain_until_idle();
  }
  void key(std::string_view k) {
    ASSERT_TRUE(input->key(k)) << k;
    settle();
  }
  // The messages logged since the last call that contain `part`.
  size_t count_logged(std::string_view part) const {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }
  const orv_gui::Frame& frame() { return window->last_frame(); }
};

// A focusable box: a tab stop tracked by a div with its own id.
inline orv_gui::AnyElement field(std::string id, const orv_gui::FocusHandle& h, float width = 40) {
  return orv_gui::div().id(std::move(id)).track_focus(h).with_style([=](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::px(width);
    s.height = orv_gui::px(20);
  });
}

inline orv_gui::FocusHandle stop() { return orv_gui::FocusHandle().tab_stop(true); }

}  // namespace orv_tavu_component::testing
