// SVG through librsvg and cairo. The handle is made from a memory stream with no base file: librsvg
// then refuses every external reference (images, xi:include, stylesheets), and it has no network
// loader at all. Entity expansion has no switch in librsvg, hence the refusal of declarations.
#include <orv_gui/scene/svg.hpp>

#include <orv/shared_library.hpp>

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

namespace orv_gui {
namespace {

// librsvg, with cairo, Pango and GIO under it, is loaded at the first SVG drawn, not with the
// program: the start does not wait for some twenty libraries its first frame may never need.
struct Rsvg {
  // rsvg() fills these pointers by symbol name, and a name carries no type, so each signature here
  // has to match the C header's prototype exactly. A new entry needs both a field here and a bind
  // line there.
  GInputStream* (*memory_stream)(const void*, gssize, GDestroyNotify);
  RsvgHandle* (*new_from_stream)(GInputStream*, GFile*, RsvgHandleFlags, GCancellable*, GError**);
  void (*set_dpi)(RsvgHandle*, double);
  gboolean (*intrinsic_size_in_pixels)(RsvgHandle*, gdouble*, gdouble*);
  void (*intrinsic_dimensions)(RsvgHandle*, gboolean*, RsvgLength*, gboolean*, RsvgLength*, gboolean*, RsvgRectangle*);
  gboolean (*geometry_for_layer)(RsvgHandle*, const char*, const RsvgRectangle*, RsvgRectangle*, RsvgRectangle*, GError**);
  gboolean (*render_document)(RsvgHandle*, cairo_t*, const RsvgRectangle*, GError**);
  void (*object_unref)(gpointer);
  void (*error_free)(GError*);
  cairo_surface_t* (*image_surface_create)(cairo_format_t, int, int);
  cairo_status_t (*surface_status)(cairo_surface_t*);
  void (*surface_destroy)(cairo_surface_t*);
  void (*surface_flush)(cairo_surface_t*);
  unsigned char* (*image_surface_get_data)(cairo_surface_t*);
  int (*image_surface_get_stride)(cairo_surface_t*);
  cairo_t* (*create)(cairo_surface_t*);
  void (*destroy)(cairo_t*);
};

orv::Result<const Rsvg*> rsvg() {
  // cairo, GIO and GLib are the library's own dependencies, found through it.
  return orv::SharedLibrary::bound_once<Rsvg>(
      "librsvg-2.so.2", "svg: the SVG library", [](orv::SharedLibrary& lib, Rsvg& r) {
    lib.bind(r.memory_stream, "g_memory_input_stream_new_from_data");
    lib.bind(r.new_from_stream, "rsvg_handle_new_from_stream_sync");
    lib.bind(r.set_dpi, "rsvg_handle_set_dpi");
    lib.bind(r.intrinsic_size_in_pixels, "rsvg_handle_get_intrinsic_size_in_pixels");
    lib.bind(r.intrinsic_dimensions, "rsvg_handle_get_intrinsic_dimensions");
    lib.bind(r.geometry_for_layer, "rsvg_handle_get_geometry_for_layer");
    lib.bind(r.render_document, "rsvg_handle_render_document");
    lib.bind(r.object_unref, "g_object_unref");
    lib.bind(r.error_free, "g_error_free");
    lib.bind(r.image_surface_create, "cairo_image_surface_create");
    lib.bind(r.surface_status, "cairo_surface_status");
    lib.bind(r.surface_destroy, "cairo_surface_destroy");
    lib.bind(r.surface_flush, "cairo_surface_flush");
    lib.bind(r.image_surface_get_data, "cairo_image_surface_get_data");
    lib.bind(r.image_surface_get_stride, "cairo_image_surface_get_stride");
    lib.bind(r.create, "cairo_create");
    lib.bind(r.destroy, "cairo_destroy");
  });
}

// Carries the function table next to the handle, so own_size, render and read_svg_info reach the
// library through the handle alone. The table has to outlive every handle.
struct HandleDeleter {
  const Rsvg* r;
  void operator()(RsvgHandle* h) const { r->object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

// Takes ownership of err, which may be null. The message is copied into a string first because
// error_free releases the memory it lies in.
orv::Unexpected glib_failure(const Rsvg& r, std::string_view what, GError* err) {
  std::string text = err && err->message ? err->message : "unknown error";
  if (err) r.error_free(err);
  return orv::fail(orv::ErrorKind::InvalidData, "svg: {}: {}", what, text);
}

// The text is checked before rsvg() is asked for, so a refused document neither loads the library
// nor reaches its parser.
orv::Result<Handle> open_handle(std::string_view svg) {
  ORV_TRY(check_svg_text(svg));
  const Rsvg& r = *ORV_TRY(rsvg());
  // The stream borrows the bytes; the handle is fully read before this returns.
  GInputStream* stream = r.memory_stream(svg.data(), gssize(svg.size()), nullptr);
  GError* err = nullptr;
  RsvgHandle* h = r.new_from_stream(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &err);
  // Gives up this function's own reference before the null check, so the success and failure paths
  // both release the stream.
  r.object_unref(stream);
  if (!h) return glib_failure(r, "the document does not read", err);
  // Sets what physical units mean: at 96 dpi a width of 1in is 96 pixels. It has to come before
  // own_size, whose answer depends on it.
  r.set_dpi(h, 96);
  return Handle(h, HandleDeleter{&r});
}

// Prefers the document's width and height when they resolve to pixels, then falls back to the
// viewBox. A document with only viewBox="0 0 24 24" is thus 24 by 24. With neither, the size is
// left at its default.
Size own_size(const Handle& handle) {
  const Rsvg& r = *handle.get_deleter().r;
  RsvgHandle* h = handle.get();
  gdouble w = 0, hh = 0;
  if (r.intrinsic_size_in_pixels(h, &w, &hh) && w > 0 && hh > 0) return {float(w), float(hh)};
  gboolean has_w = false, has_h = false, has_vb = false;
  RsvgLength lw{}, lh{};
  RsvgRectangle vb{};
  r.intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
  if (has_vb && vb.width > 0 && vb.height > 0) return {float(vb.width), float(vb.height)};
  return {};
}

// cairo's ARGB32 is premultiplied, one native-endian word per pixel.
RgbaImage from_surface(const Rsvg& r, cairo_surface_t* surface, uint32_t width, uint32_t height) {
  // cairo may hold drawing back, so it has to be flushed before the pixels are read directly.
  r.surface_flush(surface);
  RgbaImage out(width, height);
  const unsigned char* data = r.image_surface_get_data(surface);
  int stride = r.image_surface_get_stride(surface);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are stepped by cairo's stride, in bytes, which may be larger than width * 4.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t px = row[x];
      // From here to the end of the loop body, r is the red channel and hides the function table.
      uint32_t a = px >> 24, r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
      uint8_t* o = &out.pixels[(size_t(y) * width + x) * 4];
      // A fully transparent pixel has no colour to recover, and the divisions below would divide
      // by zero.
      if (a == 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
        continue;
      }
      // Undoes the premultiplication, with a / 2 added to round to nearest: red 64 at alpha 128
      // gives (16320 + 64) / 128 = 128. The min keeps a channel larger than its alpha from
      // wrapping in the cast to a byte.
      o[0] = uint8_t(std::min<uint32_t>(255, (r * 255 + a / 2) / a));
      o[1] = uint8_t(std::min<uint32_t>(255, (g * 255 + a / 2) / a));
      o[2] = uint8_t(std::min<uint32_t>(255, (b * 255 + a / 2) / a));
      o[3] = uint8_t(a);
    }
  }
  return out;
}

orv::Result<RgbaImage> render(const Handle& handle, uint32_t width, uint32_t height, const RsvgRectangle& viewport) {
  // An empty request succeeds with an empty image and never reaches cairo.
  if (width == 0 || height == 0) return RgbaImage(width, height);
  // Bounds memory as well as the casts to int below: 16384 by 16384 at four bytes a pixel is 1
  // GiB, and from_surface allocates a second buffer of that size.
  if (width > 16384 || height > 16384)
    return orv::fail(orv::ErrorKind::InvalidInput, "svg: {}x{} pixels is too large to draw", width, height);
  const Rsvg& r = *handle.get_deleter().r;
  cairo_surface_t* surface = r.image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  // cairo reports failure through the status of the surface it returns, not through a null
  // pointer, so the failed surface is destroyed too.
  if (r.surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    r.surface_destroy(surface);
    return orv::fail(orv::ErrorKind::Other, "svg: no drawing surface of {}x{} pixels", width, height);
  }
  cairo_t* cr = r.create(surface);
  GError* err = nullptr;
  gboolean ok = r.render_document(handle.get(), cr, &viewport, &err);
  r.destroy(cr);
  if (!ok) {
    r.surface_destroy(surface);
    return glib_failure(r, "the document does not draw", err);
  }
  RgbaImage out = from_surface(r, surface, width, height);
  r.surface_destroy(surface);
  return out;
}

}  // namespace

orv::Result<void> check_svg_text(std::string_view svg) {
  // A NUL byte means a wide encoding, in which the search below would not see the declarations.
  if (svg.find('\0') != std::string_view::npos)
    return orv::fail(orv::ErrorKind::InvalidData, "svg: the text is not UTF-8");
  // Any "<!" that opens neither a comment nor a CDATA section is refused, so "<!DOCTYPE" and
  // "<!ENTITY" both stop here. The search does not skip over a comment's body, so a declaration
  // written inside one is refused as well.
  for (size_t at = svg.find("<!"); at != std::string_view::npos; at = svg.find("<!", at + 2)) {
    std::string_view rest = svg.substr(at + 2);
    if (rest.starts_with("--") || rest.starts_with("[CDATA[")) continue;
    return orv::fail(orv::ErrorKind::InvalidData, "svg: a document type declaration is refused");
  }
  return {};
}

orv::Result<SvgInfo> read_svg_info(std::string_view svg) {
  auto h = open_handle(svg);
  if (!h) return orv::fail(h.error());
  const Rsvg& r = *h->get_deleter().r;
  SvgInfo info;
  info.size = own_size(*h);
  // Measuring in a viewport of the document's own size gives the ink box in the same units as
  // info.size.
  RsvgRectangle viewport{0, 0, info.size.width, info.size.height};
  RsvgRectangle ink{}, logical{};
  GError* err = nullptr;
  if (!r.geometry_for_layer(h->get(), nullptr, &viewport, &ink, &logical, &err))
    return glib_failure(r, "the document has no geometry", err);
  info.ink = Bounds{{float(ink.x), float(ink.y)}, {float(ink.width), float(ink.height)}};
  return info;
}

orv::Result<RgbaImage> rasterize_svg(std::string_view svg, float scale) {
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  if (!(scale > 0) || !std::isfinite(scale))
    return orv::fail(orv::ErrorKind::InvalidInput, "svg: the scale {} is not a positive number", scale);
  auto h = open_handle(svg);
  if (!h) return orv::fail(h.error());
  Size s = own_size(*h);
  // The small subtraction absorbs float error before rounding up. Width 10 at scale 1.2f comes to
  // about 12.0000005, which would otherwise become 13 pixels instead of 12.
  auto w = uint32_t(std::ceil(double(s.width) * scale - 1e-6));
  auto hh = uint32_t(std::ceil(double(s.height) * scale - 1e-6));
  // The viewport keeps the unrounded size, so the drawing is scaled exactly and a fractional last
  // column or row is only partly covered.
  RsvgRectangle viewport{0, 0, double(s.width) * scale, double(s.height) * scale};
  return render(*h, w, hh, viewport);
}

// Does not consult own_size: the caller's box decides. A 24 by 12 viewBox drawn into 48 by 48
// fills 48 by 24, with 12 transparent rows above and below, unless its preserveAspectRatio says
// otherwise.
orv::Result<RgbaImage> rasterize_svg_to(std::string_view svg, uint32_t width, uint32_t height) {
  auto h = open_handle(svg);
  if (!h) return orv::fail(h.error());
  // render_document fits the document into the viewport, keeping proportions, centred.
  RsvgRectangle viewport{0, 0, double(width), double(height)};
  return render(*h, width, height, viewport);
}

// Uses only the image's alpha as a shape and replaces its colours. The result is not
// premultiplied, like the output of from_surface, so the colour is written unscaled even where
// alpha is 0.
RgbaImage tint_mask(const RgbaImage& image, Rgba8 color) {
  RgbaImage out(image.width, image.height);
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    out.pixels[i] = color.r;
    out.pixels[i + 1] = color.g;
    out.pixels[i + 2] = color.b;
    // Adding 127 rounds to nearest: 200 * 130 gives 26127 / 255 = 102, where plain division gives
    // 101. A colour alpha of 255 leaves the mask's alpha unchanged.
    out.pixels[i + 3] = uint8_t((unsigned(image.pixels[i + 3]) * color.a + 127) / 255);
  }
  return out;
}

}  // namespace orv_gui
