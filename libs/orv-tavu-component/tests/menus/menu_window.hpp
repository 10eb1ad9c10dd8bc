// A kit test window for menus: active, so frames come on the virtual clock, with steps that draw
// at once (the entrance animation would put frames 16 ms apart) and readers of a host's panels
// and rows.
#pragma once

#include "../primitives/kit_window.hpp"

#include <fmt/format.h>

#include <string>

namespace orv_tavu_component::testing {

struct MenuWindow : KitWindow {
  std::string host = "ctx";

  void SetUp() override {
    KitWindow::SetUp();
    // An installed family: the library's faces are not registered in these tests.
    theme::Theme::global_mut(cx.app()).ui_font = "DejaVu Sans";
    // An inactive window holds its frames back; the virtual clock would never let them come.
    window->simulate_active(true);
    // A frame the inactive window put off is still waiting on its timer.
    cx.advance_clock(std::chrono::milliseconds(300));
  }
  void draw() {
    window->refresh();
    window->draw();
    cx.drain_until_idle();
    window->draw();  // a submenu is drawn in the frame after its row was laid out
    cx.drain_until_idle();
  }
  void move(orv_gui::Point p) {
    ASSERT_TRUE(input->mouse_move(p));
    draw();
  }
  void press(orv_gui::Point p) {
    ASSERT_TRUE(input->mouse_down(p));
    draw();
  }
  void wait(orv_gui::Duration d) {
    cx.advance_clock(d);
    draw();
  }
  void tap(std::string_view k) {
    ASSERT_TRUE(input->key(k)) << k;
    draw();
  }
  const orv_gui::ElementRecord* panel(int k) { return frame().find(fmt::format("{}/panel-{}", host, k)); }
  const orv_gui::ElementRecord* row(int k, int r) {
    for (const auto* rec : frame().find_all(fmt::format("row:{}", r)))
      if (rec->path.find(fmt::format("{}/panel-{}/", host, k)) != std::string::npos) return rec;
    return nullptr;
  }
  bool row_marked(int k, int r) {
    const auto* rec = row(k, r);
    if (rec == nullptr) ADD_FAILURE() << "no row " << r << " in level " << k;
    return rec != nullptr && rec->background.has_value();
  }
  orv_gui::Point row_centre(int k, int r) {
    const auto* rec = row(k, r);
    if (rec == nullptr) {
      ADD_FAILURE() << "no row " << r << " in level " << k;
      return {};
    }
    return {rec->bounds.origin.x + rec->bounds.size.width / 2, rec->bounds.origin.y + rec->bounds.size.height / 2};
  }
};

}  // namespace orv_tavu_component::testing
