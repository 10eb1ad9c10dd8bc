/*
 * Writes and reads PNG pictures for the tests and clears up their folders. The writer builds rows
 * of one colour, deflates them and wraps them in checksummed chunks. The reader walks the chunks,
 * gathers the compressed data, inflates it and undoes the row filters, and sets ok only once every
 * row is decoded. The folder clean-up hooks into GoogleTest's global tear-down.
 */
#include "support.hpp"

#include <zlib.h>

#include <cstdlib>

namespace pdf_test {

namespace {

void be32(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The length counts the data alone, while the checksum covers type and data. An empty IEND thus
// has length 0 but a checksum over its four letters.
void chunk(std::string& out, const char* type, const std::string& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

std::string png_picture(int width, int height) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    // Each row opens with its filter type, 0 for unfiltered, so a row takes 1 + 3 * width bytes.
    raw.push_back(0);
    for (int x = 0; x < width; ++x) raw += std::string("\xC8\x32\x32", 3);
  }
  // The bound is only the worst case; compress puts the real length into size, and the rest is cut
  // off.
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  std::string ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  // The explicit length of 5 is needed because the literal holds zero bytes, where a plain
  // conversion would stop.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

PngImage read_png(const std::string& bytes) {
  PngImage image;
  auto u32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
  };
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return image;
  std::string packed;
  bool rgb8 = false;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    std::uint32_t length = u32(at);
    // The loop condition guarantees 12 bytes from here, so the subtraction cannot wrap, as adding
    // to a huge length might.
    if (length > bytes.size() - at - 12) return image;
    std::string type = bytes.substr(at + 4, 4);
    std::size_t data = at + 8;
    if (type == "IHDR" && length >= 13) {
      image.width = static_cast<int>(u32(data));
      image.height = static_cast<int>(u32(data + 4));
      rgb8 = bytes[data + 8] == 8 && bytes[data + 9] == 2 && bytes[data + 12] == 0;
    } else if (type == "pHYs" && length >= 9) {
      image.x_per_metre = u32(data);
      image.y_per_metre = u32(data + 4);
    } else if (type == "IDAT") {
      // A picture may be split over several IDAT chunks, which form one zlib stream only when
      // joined.
      packed += bytes.substr(data, length);
    }
    at = data + length + 4;
  }
  if (!rgb8 || image.width <= 0 || image.height <= 0 || image.width > 20000 || image.height > 20000) return image;
  std::size_t stride = std::size_t(image.width) * 3;
  std::string raw((stride + 1) * image.height, '\0');
  // The size goes in as capacity and comes back as bytes written, so a stream that is too short is
  // refused as well.
  uLongf size = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
      size != raw.size())
    return image;
  // Undo each row's filter against the row above (PNG's five filter types).
  std::string out(stride * image.height, '\0');
  for (int y = 0; y < image.height; ++y) {
    int filter = static_cast<std::uint8_t>(raw[y * (stride + 1)]);
    const auto* in = reinterpret_cast<const std::uint8_t*>(raw.data()) + y * (stride + 1) + 1;
    auto* row = reinterpret_cast<std::uint8_t*>(out.data()) + y * stride;
    const std::uint8_t* up = y > 0 ? row - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = up && i >= 3 ? up[i - 3] : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Type 4 picks the neighbour nearest to a + b - c, ties going to a, then b. With a 50, b 60,
      // c 52 the estimate is 58, the distances 8, 2 and 6, so b wins.
      int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
                    : filter == 4 ? (pa <= pb && pa <= pc ? a : pb <= pc ? b : c) : 0;
      if (filter > 4) return image;
      // The sum wraps at 256, as PNG filters require: 200 + 100 gives 44.
      row[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
  image.rgb = std::move(out);
  image.ok = true;
  return image;
}

}  // namespace pdf_test

namespace {

// Removes this process's test folders when the tests end.
class FolderCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    // With an error code, a folder that cannot be removed does not throw.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("orv-pdf-test-" + std::to_string(::getpid())), ec);
  }
};

// Initialising this variable registers the environment before main runs; GoogleTest then owns the
// object, so it must not be deleted here.
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new FolderCleanup);

}  // namespace
