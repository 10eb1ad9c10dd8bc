// The kit's test window, drawing a frame at the current virtual time whenever a test settles:
// while an animation or a fade runs the window paces its frames, and a refresh alone would wait
// for the next paced one, so a check would read the frame before.
#pragma once

#include "../primitives/kit_window.hpp"

#include <cstdlib>
#include <string_view>

namespace orv_tavu_component::testing {

struct DrawnWindow : KitWindow {
  // Fields and switches reach the platform's text and input services: the offscreen one serves.
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    KitWindow::SetUp();
  }
  void settle() {
    KitWindow::settle();
    window->draw();
    cx.drain_until_idle();
  }
  void key(std::string_view k) {
    ASSERT_TRUE(input->key(k)) << k;
    settle();
  }
};

}  // namespace orv_tavu_component::testing
