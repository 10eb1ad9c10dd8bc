// The kit tests' shared text system on Qt's offscreen platform, made once per process.
#pragma once

#include <orv_gui/text/text_layout.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace orv_tavu_component::testing {

inline orv_gui::TextSystem& offscreen_text_system() {
  static std::unique_ptr<orv_gui::TextSystem> system = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto made = orv_gui::platform_text_system();
    if (!made) ADD_FAILURE() << made.error().text();
    return std::move(*made);
  }();
  return *system;
}

}  // namespace orv_tavu_component::testing
