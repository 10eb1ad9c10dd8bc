// The text tests' shared text system: Qt's offscreen platform under a private font configuration
// (DejaVu and Noto CJK only), set before Qt starts, once per process.
#pragma once

#include <orv_gui/text/text_layout.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orv_gui::testing {

inline TextSystem& pinned_text_system() {
  static std::unique_ptr<TextSystem> system = [] {
    std::string here = __FILE__;
    std::string conf = here.substr(0, here.rfind('/')) + "/../data/fonts/fonts.conf";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    auto made = platform_text_system();
    if (!made) ADD_FAILURE() << made.error().text();
    return std::move(*made);
  }();
  return *system;
}

inline std::vector<TextRun> one_run(std::string_view text, std::string family = "DejaVu Sans", uint16_t weight = 400) {
  return {TextRun{static_cast<uint32_t>(text.size()), FontSpec{std::move(family), weight, false}, std::nullopt}};
}

}  // namespace orv_gui::testing
