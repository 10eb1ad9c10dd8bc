// Raster decoding through Qt's image readers; QImage may be used off the GUI thread, so the asset
// cache decodes on the background pool.
#include <orv_gui/scene/image.hpp>
#include <orv_gui/scene/svg.hpp>

#include <orv/log.hpp>
#include <orv/picture_size.hpp>
#include <orv/regular_file.hpp>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>

namespace orv_gui {
namespace {

// A picture file is read only when regular and at most this large, so that a device or an endless
// file named as a picture cannot fill memory; Qt's own allocation limit (256 MiB of pixels) bounds
// what the bytes decode to.
constexpr std::size_t kImageFileCap = std::size_t(64) << 20;

// Names as QImageReader takes them. They differ from image_format_name for Pnm alone, so use that
// one for messages and this one for readers.
const char* qt_format(ImageFormat f) {
  switch (f) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Jpeg: return "jpeg";
    case ImageFormat::Gif: return "gif";
    case ImageFormat::Webp: return "webp";
    case ImageFormat::Bmp: return "bmp";
    case ImageFormat::Tiff: return "tiff";
    case ImageFormat::Ico: return "ico";
    case ImageFormat::Pnm: return "ppm";  // Qt's PNM reader takes every P1-P6 under each name
    case ImageFormat::Svg: return "svg";
  }
  return "";
}

// Lowercases byte by byte. The cast matters because tolower is undefined for negative values,
// which bytes above 0x7F have where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Copies the pixels into an image of the layer's own, four bytes each in the order R, G, B, A with
// alpha not premultiplied. Rows are copied one at a time through constScanLine, so the result is
// tightly packed whatever stride Qt uses: at width 3 a row is 12 bytes and row 2 starts at byte
// 24.
RgbaImage from_qimage(const QImage& image) {
  QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  RgbaImage out(uint32_t(rgba.width()), uint32_t(rgba.height()));
  const size_t row_bytes = size_t(rgba.width()) * 4;
  for (int y = 0; y < rgba.height(); ++y)
    std::memcpy(&out.pixels[size_t(y) * row_bytes], rgba.constScanLine(y), row_bytes);
  return out;
}

// Looks at no more than the first 1024 bytes. The text must open with an XML declaration, a
// comment or the svg tag itself, and the tag must also appear within that stretch, so other XML is
// turned down, and so is an SVG whose tag comes after a longer preamble.
bool looks_like_svg(std::span<const uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 1024));
  size_t i = 0;
  // Skips the three bytes of a UTF-8 byte order mark, which isspace would not step over.
  if (text.starts_with("\xEF\xBB\xBF")) i = 3;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  text.remove_prefix(i);
  return (text.starts_with("<?xml") || text.starts_with("<svg") || text.starts_with("<!--")) &&
         text.find("<svg") != std::string_view::npos;
}

}  // namespace

std::string_view image_format_name(ImageFormat f) {
  switch (f) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Jpeg: return "jpeg";
    case ImageFormat::Gif: return "gif";
    case ImageFormat::Webp: return "webp";
    case ImageFormat::Bmp: return "bmp";
    case ImageFormat::Tiff: return "tiff";
    case ImageFormat::Ico: return "ico";
    case ImageFormat::Pnm: return "pnm";
    case ImageFormat::Svg: return "svg";
  }
  return "?";
}

// Takes a MIME type, an extension with or without its dot, or a bare name, in any letter case. For
// example image/SVG+XML is lowercased, loses its image/ prefix and matches svg+xml. An unknown
// name gives nullopt.
std::optional<ImageFormat> image_format_from_name(std::string_view name) {
  std::string n = lower(name);
  if (n.starts_with("image/")) n = n.substr(6);
  if (n.starts_with(".")) n = n.substr(1);
  if (n == "png") return ImageFormat::Png;
  if (n == "jpg" || n == "jpeg" || n == "jpe") return ImageFormat::Jpeg;
  if (n == "gif") return ImageFormat::Gif;
  if (n == "webp") return ImageFormat::Webp;
  if (n == "bmp" || n == "x-bmp" || n == "x-ms-bmp") return ImageFormat::Bmp;
  if (n == "tif" || n == "tiff") return ImageFormat::Tiff;
  if (n == "ico" || n == "x-icon" || n == "vnd.microsoft.icon") return ImageFormat::Ico;
  if (n == "pbm" || n == "pgm" || n == "ppm" || n == "pnm" || n == "x-portable-anymap" || n == "x-portable-pixmap")
    return ImageFormat::Pnm;
  if (n == "svg" || n == "svg+xml") return ImageFormat::Svg;
  return std::nullopt;
}

// Tells the format from the leading bytes alone, whatever the file is called. The binary
// signatures come first and the text search for SVG last; nullopt means none matched.
std::optional<ImageFormat> sniff_image_format(std::span<const uint8_t> bytes) {
  auto starts = [&](std::string_view magic) {
    // The length test comes first so that input shorter than the signature, empty input included,
    // is never read past its end.
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (starts("\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::Gif;
  // RIFF is a container shared with other kinds of file. Bytes 4 to 7 hold a length, so the type
  // is compared at offset 8, and the test for 12 bytes keeps that comparison in bounds.
  if (bytes.size() >= 12 && starts("RIFF") && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) return ImageFormat::Webp;
  if (starts("BM")) return ImageFormat::Bmp;
  // The explicit length of 4 is needed because these signatures contain NUL bytes. Built from the
  // literal alone, the view would end at the first NUL: the second would shrink to MM, and the
  // icon signature below would be empty and match everything.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return ImageFormat::Tiff;
  if (starts(std::string_view("\0\0\1\0", 4))) return ImageFormat::Ico;
  // A digit from 1 to 6 and then white space are both required, so ordinary text that starts with
  // P is not taken for a picture.
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' && std::isspace(bytes[2]))
    return ImageFormat::Pnm;
  if (looks_like_svg(bytes)) return ImageFormat::Svg;
  return std::nullopt;
}

// Decodes as the format the caller names, without sniffing. SVG goes to the layer's own rasterizer
// and is the one case that uses the options; the rest goes through Qt.
orv::Result<RgbaImage> decode_image(std::span<const uint8_t> bytes, ImageFormat format, DecodeOptions options) {
  if (format == ImageFormat::Svg) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return rasterize_svg(text, options.svg_scale);
  }
  // fromRawData does not copy, so the caller's bytes must stay alive during the call. They need
  // not outlive it, since from_qimage copies the pixels out.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, qt_format(format));
  // Without this Qt could try other readers when the named one refuses the bytes; now a wrong
  // format is an error.
  reader.setAutoDetectImageFormat(false);
  // A picture past the pixel limit is read at a reduced size: the readers that can scale while
  // they decode (PNG, JPEG) never hold the whole of it.
  if (const QSize natural = reader.size(); natural.isValid()) {
    const orv::PictureSize read = orv::picture_read_size({uint32_t(natural.width()), uint32_t(natural.height())});
    if (read.width != uint32_t(natural.width()) || read.height != uint32_t(natural.height())) {
      orv::log_info("orv_gui::image", "image: a {} of {} x {} read at {} x {}", image_format_name(format), natural.width(),
                    natural.height(), read.width, read.height);
      // Must be set before read(), which is where the scaling takes place.
      reader.setScaledSize(QSize(int(read.width), int(read.height)));
    }
  }
  // Only the first frame of an animation is read.
  QImage image = reader.read();
  // A null image is how Qt reports failure; the reason has to be fetched from the reader.
  if (image.isNull())
    return orv::fail(orv::ErrorKind::InvalidData, "image: the {} bytes do not decode: {}", image_format_name(format),
                     reader.errorString().toLower().toStdString());
  return from_qimage(image);
}

// Asks the reader for the dimensions and does not call read(), so it suits layout before a decode.
// The size is the picture's own, not the reduced one decode_image may return. SVG, unknown bytes
// and a reader that cannot tell the size all give nullopt.
std::optional<ImageSize> raster_image_size(std::span<const uint8_t> bytes) {
  auto f = sniff_image_format(bytes);
  if (!f || *f == ImageFormat::Svg) return std::nullopt;
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, qt_format(*f));
  reader.setAutoDetectImageFormat(false);
  const QSize s = reader.size();
  if (!s.isValid()) return std::nullopt;
  return ImageSize{uint32_t(s.width()), uint32_t(s.height())};
}

orv::Result<RgbaImage> decode_image(std::span<const uint8_t> bytes, DecodeOptions options) {
  auto f = sniff_image_format(bytes);
  if (!f) return orv::fail(orv::ErrorKind::InvalidData, "image: the bytes are of no known image type");
  return decode_image(bytes, *f, options);
}

orv::Result<RgbaImage> decode_image_file(const std::string& path, DecodeOptions options) {
  auto read = orv::read_regular_file(path, kImageFileCap);
  if (!read) {
    orv::Error e = std::move(read).error();
    // A system error is rebuilt from its errno with the path attached. A refusal without an errno
    // keeps its kind and message.
    if (e.os_error() != 0) return orv::fail(orv::Error::from_errno(e.os_error(), path).context("image: the file does not open"));
    return orv::fail(e.kind(), "image: {} is {}", path, e.message());
  }
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(read->data()), read->size());
  // The content wins over the name: a PNG saved as photo.jpg decodes as PNG. The extension is
  // consulted only when the bytes match nothing.
  auto f = sniff_image_format(bytes);
  if (!f) {
    auto dot = path.find_last_of('.');
    // The dot counts only in the last path component: in /pics.png/file a slash follows it, so no
    // extension is taken.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos) f = image_format_from_name(path.substr(dot + 1));
  }
  if (!f) return orv::fail(orv::ErrorKind::InvalidData, "image: {} is of no known image type", path);
  auto r = decode_image(bytes, *f, options);
  if (!r) return orv::fail(std::move(r).error().context(fmt::format("image: {} does not decode", path)));
  return r;
}

// Lists the raster formats Qt has no reader for in this installation. SVG is left out because
// decode_image does not hand it to Qt.
std::vector<ImageFormat> missing_image_formats() {
  const auto supported = QImageReader::supportedImageFormats();
  std::vector<ImageFormat> missing;
  for (ImageFormat f : {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Gif, ImageFormat::Webp, ImageFormat::Bmp,
                        ImageFormat::Tiff, ImageFormat::Ico, ImageFormat::Pnm}) {
    if (!supported.contains(QByteArray(qt_format(f)))) missing.push_back(f);
  }
  return missing;
}

// Logs one warning that names all the absent formats, and nothing when none is absent.
void log_missing_image_formats() {
  auto missing = missing_image_formats();
  if (missing.empty()) return;
  std::string names;
  for (ImageFormat f : missing) names += (names.empty() ? "" : ", ") + std::string(image_format_name(f));
  orv::log_warn("orv_gui::image", "gui: no image reader for {}", names);
}

}  // namespace orv_gui
