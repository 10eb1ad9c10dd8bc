// Decoding images for display: from files and from bytes of a named type, into RGBA pixels.
// SVG is rasterised at a factor of its own size (see svg.hpp); a GIF gives its first frame.
#pragma once

#include <orv_gui/scene/scene.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {

enum class ImageFormat { Png, Jpeg, Gif, Webp, Bmp, Tiff, Ico, Pnm, Svg };

// "png", "jpeg", …: the lower-case name used in logs.
std::string_view image_format_name(ImageFormat f);
// A type name or file extension, any case: "png", "jpg", "jpeg", "gif", "webp", "bmp", "tif",
// "tiff", "ico", "pbm", "pgm", "ppm", "pnm", "svg"; also "image/png"-style media types.
std::optional<ImageFormat> image_format_from_name(std::string_view name);
// The format the first bytes announce, or none.
std::optional<ImageFormat> sniff_image_format(std::span<const uint8_t> bytes);

struct DecodeOptions {
  float svg_scale = 1;  // device pixels per SVG px
};

// Bytes of the given format; the bytes must be of that format (a PNG named jpeg fails).
orv::Result<RgbaImage> decode_image(std::span<const uint8_t> bytes, ImageFormat format, DecodeOptions options = {});
// The format from the bytes themselves (SVG by its text), else a failure.
orv::Result<RgbaImage> decode_image(std::span<const uint8_t> bytes, DecodeOptions options = {});
// A file: the format from its bytes, else from its extension.
orv::Result<RgbaImage> decode_image_file(const std::string& path, DecodeOptions options = {});

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
// A raster picture's size from its header, none for SVG or bytes no reader takes. Pictures past
// orv::kPictureMaxPixels decode at orv::picture_read_size of it.
std::optional<ImageSize> raster_image_size(std::span<const uint8_t> bytes);

// The raster formats this installation cannot decode (the image plugins may be missing), for the
// start-up self-check.
std::vector<ImageFormat> missing_image_formats();
// Logs one warning naming the missing formats, if any ("gui: no image reader for webp, tiff").
void log_missing_image_formats();

}  // namespace orv_gui
