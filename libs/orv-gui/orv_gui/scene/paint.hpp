// Render-to-image: a scene painted by the raster path into RGBA pixels, at a chosen scale factor,
// and PNG files of such images. The same QPainter code draws a window's frames on either path.
#pragma once

#include <orv_gui/scene/damage.hpp>
#include <orv_gui/scene/image_atlas.hpp>
#include <orv_gui/scene/scene.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// An image kept from one render to the next: a render repaints only the rows damaged since the
// last one, and all of it when the size, scale, clear colour or the painter's fonts changed.
class KeptRender {
 public:
  KeptRender();
  ~KeptRender();
  KeptRender(const KeptRender&) = delete;
  KeptRender& operator=(const KeptRender&) = delete;

  // `options.region` must be unset. The image returned is a copy; the kept one stays.
  orv::Result<RgbaImage> render(const Scene& scene, const RenderOptions& options, const Damage& damage);
  // The bytes the kept image holds (none before the first render).
  size_t bytes() const;
  // The rows repainted by the last render (the whole height for a full one).
  size_t rows_painted() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Changes whenever painting the same scene may give other pixels (fonts added to the process,
// a glyph painter installed): what was kept from before must be painted again.
uint64_t paint_generation();

orv::Result<void> write_png(const RgbaImage& image, const std::string& path);
// The PNG file's bytes of an image.
orv::Result<std::vector<uint8_t>> encode_png(const RgbaImage& image);
orv::Result<RgbaImage> read_png(const std::string& path);

}  // namespace orv_gui
