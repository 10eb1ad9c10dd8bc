// SVG documents: their size and ink bounds, and rasterising them at a scale factor into RGBA
// pixels. A document is read with no base location, so it can reach neither the network nor
// another file; a document type declaration (where entities would be expanded) is refused before
// the reader sees the text.
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>
#include <orv_gui/scene/scene.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <string_view>

namespace orv_gui {

struct SvgInfo {
  Size size;    // the document's own size in px (width and height, else the view box)
  Bounds ink;   // the bounds of everything drawn, in the same px, at scale 1
};

// Fails with "svg: a document type declaration is refused" before any parsing.
orv::Result<void> check_svg_text(std::string_view svg);

orv::Result<SvgInfo> read_svg_info(std::string_view svg);

// The whole document at `scale` device pixels per px: an image of ceil(size * scale) pixels.
orv::Result<RgbaImage> rasterize_svg(std::string_view svg, float scale);

// The document fitted into exactly `width` x `height` pixels (icons drawn into their box), keeping
// its proportions and centred.
orv::Result<RgbaImage> rasterize_svg_to(std::string_view svg, uint32_t width, uint32_t height);

// An icon mask: every pixel takes `color` with its alpha multiplied by the pixel's alpha, which is
// how `currentColor` icons are tinted to the text colour.
RgbaImage tint_mask(const RgbaImage& image, Rgba8 color);

}  // namespace orv_gui
