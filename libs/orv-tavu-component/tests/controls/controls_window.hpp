// The kit's test window with a real text system, so labels are shaped and painted, the
// library's own files as the asset source, and a page that holds what a test shows.
#pragma once

#include "../primitives/kit_window.hpp"

#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

#include <orv_gui/a11y/a11y_tree.hpp>
#include <orv_gui/elements/element_text.hpp>
#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace orv_tavu_component::testing {

struct ControlsWindow : KitWindow {
  std::unique_ptr<orv_gui::TextSystem> text_system;
  std::unique_ptr<orv_gui::TextLayouts> layouts;

  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    cx.application().with_assets(std::make_shared<Assets>());
    KitWindow::SetUp();
    auto system = orv_gui::platform_text_system();
    ASSERT_TRUE(system.has_value()) << system.error().text();
    text_system = std::move(*system);
    layouts = std::make_unique<orv_gui::TextLayouts>(*text_system);
    cx.app().set_global(orv_gui::element_text(*layouts));
    // An installed family: the library's faces are not registered in these tests.
    theme::Theme::global_mut(cx.app()).ui_font = "DejaVu Sans";
    theme::Theme::global_mut(cx.app()).code_font = "DejaVu Sans Mono";
  }

  void show(std::function<orv_gui::AnyElement()> f) {
    content = [f = std::move(f)] {
      return orv_gui::AnyElement(orv_gui::layered_root(orv_gui::div().id("page").with_style([](orv_gui::StyleRefinement& s) {
        s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(40), orv_gui::px(8), orv_gui::px(8), orv_gui::px(8)};
        s.align_items = orv_gui::AlignItems::Start;
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.width = orv_gui::full();
      }).child(f())));
    };
    draw_now();
  }
  // Draws at once, even while an animation waits for its next frame tick.
  void draw_now() {
    settle();
    if (window->is_dirty()) window->draw();
    cx.drain_until_idle();
  }
  // Draws again after the virtual clock moved on.
  void advance(orv_gui::Duration d) {
    cx.advance_clock(d);
    draw_now();
  }
  const orv_gui::ElementRecord& record(std::string_view id) {
    const orv_gui::ElementRecord* r = frame().find(id);
    EXPECT_NE(r, nullptr) << id;
    static const orv_gui::ElementRecord none;
    return r ? *r : none;
  }
  orv_gui::A11yNode a11y(std::string_view own_id) {
    orv_gui::A11yTree tree = orv_gui::a11y_tree(window->input(), "test");
    for (const orv_gui::A11yNode& n : tree.nodes)
      if (n.key.ends_with(std::string("/") + std::string(own_id)) || n.key == own_id) return n;
    ADD_FAILURE() << "no accessible node " << own_id;
    return {};
  }
  // The painted lines of text, in paint order.
  std::vector<std::string> painted_texts() {
    std::vector<std::string> texts;
    for (const orv_gui::PaintItem& item : frame().scene.items())
      if (auto* t = std::get_if<orv_gui::TextLinePrim>(&item.prim)) texts.emplace_back(t->text());
    return texts;
  }
  template <typename P>
  std::vector<const P*> painted() {
    std::vector<const P*> out;
    for (const orv_gui::PaintItem& item : frame().scene.items())
      if (auto* p = std::get_if<P>(&item.prim)) out.push_back(p);
    return out;
  }
};

}  // namespace orv_tavu_component::testing
