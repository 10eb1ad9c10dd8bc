// Retired images: decoded images the application has replaced, released from the window in one
// step. An image the window cannot drop is logged and skipped.
#pragma once

#include <orv_gui/scene/scene.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/result.hpp>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace orv_tavu_component::primitives::retired {

inline constexpr std::string_view log_target = "orv_tavu_component::primitives::retired";

using RetiredImages = std::vector<std::shared_ptr<const orv_gui::RgbaImage>>;

// What drops one image from a window's images; the window's own drop by default.
using DropImage = std::function<orv::Result<void>(const std::shared_ptr<const orv_gui::RgbaImage>&)>;

// Empties `images`, dropping each in turn.
void drop_retired_images(RetiredImages& images, const DropImage& drop);
// Empties `images`, dropping each from `window`'s image atlas.
void drop_retired_images(RetiredImages& images, orv_gui::Window& window);

}  // namespace orv_tavu_component::primitives::retired
