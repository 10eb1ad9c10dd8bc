// The library's entry: `init` proves that the installed asset source serves every file of the
// library, registers its fonts with the text system, installs the theme and binds the key tables.
// The application calls it once, before any window opens, and treats its error as fatal.
#pragma once

#include <orv/result.hpp>

#include <cstddef>
#include <functional>
#include <span>

namespace orv_gui {
class App;
}

namespace orv_tavu_component {

// The call the library's fonts are handed to, all in one. Without one installed, `init` makes the
// platform's text system and keeps it for the application's life: the faces it registers serve
// every text system of the process. Tests install their own to see what is registered.
struct FontRegistrar {
  std::function<orv::Result<void>(std::span<const std::span<const std::byte>> faces)> register_fonts;
};

orv::Result<void> init(orv_gui::App& cx);
// `init` without the fonts, for a start that registers them itself (`register_embedded_fonts`)
// later, yet before any window opens: the system's font configuration may still be being read.
orv::Result<void> init_before_fonts(orv_gui::App& cx);

// The seven ".ttf" files of the table, in table order, handed over in one call.
orv::Result<void> register_embedded_fonts(orv_gui::App& cx);

}  // namespace orv_tavu_component
