// Render-to-image: a scene painted by the raster path into RGBA pixels, at a chosen scale factor,
// and PNG files of such images. The same QPainter code draws a window's frames on either path.
#pragma once

#include <orv_gui/scene/image_atlas.hpp>
#include <orv_gui/scene/scene.hpp>

#include <orv/result.hpp>

#include <optional>
#include <string>

namespace orv_gui {

struct RenderOptions {
  Size size;          // logical px
  float scale = 1;    // device pixels per logical pixel
  std::optional<Hsla> clear = Hsla::white();  // none: transparent
  // Only this part of the scene, in logical px (one element's bounds); none: all of `size`.
  std::optional<Bounds> region;
  // Where the painter keeps the images it uploads; none: each image is read afresh.
  ImageAtlas* atlas = nullptr;
};

// Paints `scene` with the raster path. Needs the GUI application object, which it makes for the
// process when none exists (tests set QT_QPA_PLATFORM=offscreen).
orv::Result<RgbaImage> render_scene(const Scene& scene, const RenderOptions& options);

orv::Result<void> write_png(const RgbaImage& image, const std::string& path);
orv::Result<RgbaImage> read_png(const std::string& path);

}  // namespace orv_gui
