// Image decoding: each raster format from bytes and files, a GIF's first frame, format names and
// sniffing, and the failures a caller sees.
#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_gui/scene/image.hpp>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv_gui {
namespace {

QImage pattern() {
  QImage img(3, 2, QImage::Format_RGBA8888);
  const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::white, Qt::black, QColor(255, 255, 0)};
  for (int i = 0; i < 6; ++i) img.setPixelColor(i % 3, i / 3, colors[i]);
  return img;
}

std::vector<uint8_t> encode(const QImage& img, const char* format, int quality = -1) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buffer, format, quality)) << format;
  return {out.begin(), out.end()};
}

TEST(ImageDecode, EveryRasterFormatFromBytes) {
  struct Case {
    ImageFormat format;
    const char* qt_name;
    int quality;
    int tolerance;
  } cases[] = {
      {ImageFormat::Png, "png", -1, 0},   {ImageFormat::Bmp, "bmp", -1, 0},   {ImageFormat::Tiff, "tiff", -1, 0},
      {ImageFormat::Ico, "ico", -1, 0},   {ImageFormat::Pnm, "ppm", -1, 0},   {ImageFormat::Webp, "webp", 100, 0},
      {ImageFormat::Jpeg, "jpeg", 100, 60},
  };
  for (const auto& c : cases) {
    // A lossy coder blurs colours across a pixel pattern this small: it gets one flat colour.
    QImage src = pattern();
    if (c.tolerance > 0) src.fill(QColor(255, 128, 0));
    auto bytes = encode(src, c.qt_name, c.quality);
    EXPECT_EQ(sniff_image_format(bytes), c.format) << c.qt_name;
    for (bool named : {true, false}) {
      auto image = named ? decode_image(bytes, c.format) : decode_image(bytes);
      ASSERT_TRUE(image) << c.qt_name << ": " << image.error().text();
      ASSERT_EQ(image->width, 3u);
      ASSERT_EQ(image->height, 2u);
      for (int i = 0; i < 6; ++i) {
        QColor want = src.pixelColor(i % 3, i / 3);
        Rgba8 got = image->at(uint32_t(i % 3), uint32_t(i / 3));
        EXPECT_NEAR(got.r, want.red(), c.tolerance) << c.qt_name << " pixel " << i;
        EXPECT_NEAR(got.g, want.green(), c.tolerance) << c.qt_name << " pixel " << i;
        EXPECT_NEAR(got.b, want.blue(), c.tolerance) << c.qt_name << " pixel " << i;
        EXPECT_EQ(got.a, 255) << c.qt_name;
      }
    }
  }
}

TEST(ImageDecode, GifGivesItsFirstFrame) {
  // 1x1, a red and blue palette; frame one paints index 0, frame two index 1.
  const std::vector<uint8_t> gif = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0xff,
      0x21, 0xf9, 4, 0, 10, 0, 0, 0,  // frame delay
      0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
      0x21, 0xf9, 4, 0, 10, 0, 0, 0,
      0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0,
      0x3b};
  auto image = decode_image(gif, ImageFormat::Gif);
  ASSERT_TRUE(image) << image.error().text();
  EXPECT_EQ(image->at(0, 0), (Rgba8{255, 0, 0, 255}));
}

TEST(ImageDecode, SvgBytesAtTheirFactor) {
  std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"><rect width="4" height="3" fill="#00ff00"/></svg>)";
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(svg.data()), svg.size());
  auto image = decode_image(bytes, DecodeOptions{.svg_scale = 2});
  ASSERT_TRUE(image) << image.error().text();
  EXPECT_EQ(image->width, 8u);
  EXPECT_EQ(image->height, 6u);
  EXPECT_EQ(image->at(7, 5), (Rgba8{0, 255, 0, 255}));
}

TEST(ImageDecode, Failures) {
  auto png = encode(pattern(), "png");
  EXPECT_FALSE(decode_image(png, ImageFormat::Jpeg));  // bytes of another type than named
  std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
  auto unknown = decode_image(junk);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "image: the bytes are of no known image type");
  std::vector<uint8_t> cut(png.begin(), png.begin() + 30);
  EXPECT_FALSE(decode_image(cut, ImageFormat::Png));
  auto missing = decode_image_file("/nonexistent/orv-gui/a.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), orv::ErrorKind::NotFound);
}

TEST(ImageDecode, FilesByContentThenExtension) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("orv-gui-image-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (dir / name).string();
  };
  // A PNG under a wrong extension still decodes: the bytes decide first.
  auto a = decode_image_file(write("shot.jpg", encode(pattern(), "png")));
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ(a->at(2, 1), (Rgba8{255, 255, 0, 255}));
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>)";
  auto b = decode_image_file(write("icon.svg", {svg.begin(), svg.end()}));
  ASSERT_TRUE(b) << b.error().text();
  EXPECT_EQ(b->width, 2u);
  fs::remove_all(dir);
}

// The address space this process has mapped, from the kernel's own count.
size_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmSize:")) return size_t(std::stoull(line.substr(7))) * 1024;
  return 0;
}

// The child's exit code, or -1 when it did not end on its own within a generous bound.
int child_result(pid_t child) {
  const orv_gui::HangClock hang;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (hang.past(std::chrono::seconds(60))) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Decodes `path` in a child whose address space is capped some way above what it maps already:
// 0 when it fails with `error`; a reader that takes the file whole dies or fails instead.
int decode_under_a_memory_cap(const std::string& path, const std::string& error) {
  const pid_t child = ::fork();
  if (child != 0) return child < 0 ? -1 : child_result(child);
  const rlim_t cap = rlim_t(mapped_bytes() + (size_t(512) << 20));
  const rlimit limit{cap, cap};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
  // Nothing may leave the child but its exit code: an exception would run on as the test.
  try {
    auto r = decode_image_file(path);
    if (r) _exit(1);
    if (r.error().text() != error) {
      std::fprintf(stderr, "%s\n", r.error().text().c_str());
      _exit(2);
    }
  } catch (...) {
    _exit(4);
  }
  _exit(0);
}

// A document may name any path as a picture. Devices, a FIFO, a folder and files past the cap
// fail with their reason and are never read whole; each is decoded in a capped child, so a reader
// that takes it all fails the case instead of filling the machine (and one that opens the FIFO
// blocks until the bound).
TEST(ImageDecode, WhatIsNoPictureFileFailsUnreadUnderAMemoryCap) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("orv-gui-hostile-" + std::to_string(getpid()));
  fs::create_directories(dir / "folder.png");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  // Sparse files with a PNG signature: they take no disk, but a whole read takes their size.
  auto sparse = [&](const char* name, off_t size) {
    const std::string path = (dir / name).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, "\x89PNG\r\n\x1a\n", 8), 8);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  };
  const std::string huge = sparse("huge.png", off_t(1) << 30);
  const std::string over = sparse("over.png", (off_t(64) << 20) + 1);
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"/dev/zero", "image: /dev/zero is not a regular file"},
      {"/dev/urandom", "image: /dev/urandom is not a regular file"},
      {(dir / "pipe.png").string(), "image: " + (dir / "pipe.png").string() + " is not a regular file"},
      {(dir / "folder.png").string(), "image: " + (dir / "folder.png").string() + " is not a regular file"},
      {huge, "image: " + huge + " is larger than 64 MiB"},
      {over, "image: " + over + " is larger than 64 MiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_under_a_memory_cap(c.path, c.error), 0) << c.path << " should fail with: " << c.error;
  fs::remove_all(dir);
}

TEST(ImageDecode, FormatNames) {
  struct Case {
    const char* name;
    std::optional<ImageFormat> format;
  } cases[] = {{"PNG", ImageFormat::Png},       {"jpg", ImageFormat::Jpeg},       {"image/jpeg", ImageFormat::Jpeg},
               {".gif", ImageFormat::Gif},      {"webp", ImageFormat::Webp},      {"tif", ImageFormat::Tiff},
               {"image/x-icon", ImageFormat::Ico}, {"pgm", ImageFormat::Pnm},     {"image/svg+xml", ImageFormat::Svg},
               {"bmp", ImageFormat::Bmp},       {"heic", std::nullopt},           {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(image_format_from_name(c.name), c.format) << c.name;
}

TEST(ImageDecode, EveryFormatIsInstalled) {
  auto missing = missing_image_formats();
  std::string names;
  for (auto f : missing) names += std::string(image_format_name(f)) + " ";
  EXPECT_TRUE(missing.empty()) << "missing image readers: " << names;
}

}  // namespace
}  // namespace orv_gui
