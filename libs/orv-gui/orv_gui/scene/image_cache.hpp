// Loaders of the asset cache for display images: image files by path, and images (SVG icons among
// them) from the application's asset source. SVG is drawn at the key's scale.
#pragma once

#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/assets/asset_source.hpp>
#include <orv_gui/scene/image.hpp>

#include <compare>
#include <string>

namespace orv_gui {

struct ImageKey {
  std::string path;
  float scale = 1;  // SVG device pixels per px; raster images ignore it
  auto operator<=>(const ImageKey&) const = default;
};

struct FileImageLoader {
  using Key = ImageKey;
  using Value = RgbaImage;
  static auto job(App&, const Key& key) {
    return [key]() -> orv::Result<RgbaImage> { return decode_image_file(key.path, DecodeOptions{.svg_scale = key.scale}); };
  }
};

struct AssetImageLoader {
  using Key = ImageKey;
  using Value = RgbaImage;
  static auto job(App& app, const Key& key) {
    // The source outlives the job: the bytes it lends stay valid while it is held.
    return [source = app.asset_source(), key]() -> orv::Result<RgbaImage> {
      if (!source) return orv::fail(orv::ErrorKind::NotFound, "asset {}: the application has no asset source", key.path);
      auto bytes = source->load(key.path);
      if (!bytes) return orv::fail(std::move(bytes).error().context(fmt::format("asset {} does not load", key.path)));
      if (!*bytes) return orv::fail(orv::ErrorKind::NotFound, "asset {} is missing", key.path);
      auto image = decode_image(**bytes, DecodeOptions{.svg_scale = key.scale});
      if (!image) return orv::fail(std::move(image).error().context(fmt::format("asset {} does not decode", key.path)));
      return image;
    };
  }
};

}  // namespace orv_gui
