// What the worker draws and writes: tiles against `mutool draw` of the same page, page images,
// text files, flattened and extracted copies, and copies that never carry a signature.
#include "sample_pdf.hpp"
#include "session.hpp"

#include <orv/process.hpp>

#include <cmath>
#include <regex>

namespace {

using pdf_test::Bytes;
using pdf_test::Request;
using pdf_test::Session;
using pdf_test::write_sample;

// An Image whose width and height are still 0 is one whose header did not parse.
struct Image {
  int width = 0, height = 0;
  std::string rgb;  // three bytes a pixel, rows from the top
};

// A binary PPM as mutool writes it.
Image read_ppm(const std::filesystem::path& path) {
  std::string bytes = pdf_test::read_file(path);
  std::smatch m;
  Image image;
  // The header ends in exactly one whitespace byte, so the pattern takes one and no more: a pixel
  // byte that happens to equal a space or newline must stay in the samples. The match starts at
  // the first byte, so its length is the offset of the pixels.
  if (!std::regex_search(bytes, m, std::regex(R"(^P6\s+(\d+)\s+(\d+)\s+255\s)"))) return image;
  image.width = std::stoi(m[1]);
  image.height = std::stoi(m[2]);
  image.rgb = bytes.substr(m[0].length());
  return image;
}

// Draws a whole page to `out` and reads it back. `page` counts from 0 as in the worker's requests,
// while mutool counts from 1. The result is empty when mutool cannot be run or exits with a
// failure; an output that is no PPM gives a 0 by 0 image instead.
std::optional<Image> mutool_draw(const std::filesystem::path& pdf, int page, float dpi, int rotation,
                                 const std::filesystem::path& out) {
  auto run = orv::Command("mutool")
                 .args({"draw", "-q", "-r", fmt::format("{}", dpi), "-R", std::to_string(rotation), "-o", out.string(),
                        pdf.string(), std::to_string(page + 1)})
                 .output();
  if (!run || !run->status.success()) return std::nullopt;
  return read_ppm(out);
}

// Asks only whether the command could be run; its exit status is not looked at.
bool have_mutool() { return orv::Command("mutool").arg("-v").output().has_value(); }

TEST(PdfOutputs, TilesMatchMutoolDrawOfTheSamePage) {
  if (!have_mutool()) GTEST_SKIP() << "mutool is not installed";
  auto dir = pdf_test::fresh_folder("tiles");
  auto file = write_sample(dir, "doc.pdf", {.pages = 3});
  Session s = Session::start();
  auto h = s.open(file);
  struct Case {
    int page;
    float scale;
    int rotation;
    int x, y, width, height;
  };
  // Tile positions and sizes are in pixels of the page after scaling and rotation. On a 612 by 792
  // page the last case draws 1224 by 1584 pixels, so of its 400 by 400 tile only 324 by 284 lie on
  // the page.
  std::vector<Case> cases = {
      {0, 1.0f, 0, 0, 0, 612, 792},     {1, 1.5f, 90, 200, 100, 400, 300}, {2, 0.5f, 270, 0, 0, 256, 256},
      {0, 2.0f, 180, 900, 1300, 400, 400},  // runs past the page's bottom-right corner
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("page {} scale {} rotation {}", c.page, c.scale, c.rotation));
    auto reply = s.done(5, Request(h).u64(c.page).f32(c.scale).u64(c.rotation).u64(c.x).u64(c.y).u64(c.width).u64(c.height));
    orv_ipc::PayloadReader r(reply);
    EXPECT_EQ(*r.get_u64(), 0u);
    auto tile = *r.get_bytes();
    // Must hold before the loops below, which index the tile by width and height, four bytes a
    // pixel.
    ASSERT_EQ(tile.size(), std::size_t(c.width) * c.height * 4);
    // A scale of 1 is 72 dpi, so 1.5 asks mutool for 108.
    auto theirs = mutool_draw(file, c.page, 72 * c.scale, c.rotation, dir / "theirs.ppm");
    ASSERT_TRUE(theirs);
    long total = 0, off = 0, compared = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const std::uint8_t* ours = tile.data() + 4 * (std::size_t(y) * c.width + x);
        EXPECT_EQ(ours[3], 255);
        // Mutool's image is the whole page, so the tile's own corner is added to find the matching
        // pixel.
        int px = c.x + x, py = c.y + y;
        if (px >= theirs->width || py >= theirs->height) {
          // Beyond the page the tile stays white.
          if (ours[0] != 255 || ours[1] != 255 || ours[2] != 255) ++off;
          continue;
        }
        const char* t = theirs->rgb.data() + 3 * (std::size_t(py) * theirs->width + px);
        for (int k = 0; k < 3; ++k) {
          // The tile stores blue, green, red, alpha and the PPM red, green, blue, hence 2 - k. The
          // casts to unsigned keep bytes over 127 from turning negative.
          int d = std::abs(int(ours[2 - k]) - int(static_cast<std::uint8_t>(t[k])));
          total += d;
          off += d > 32;
        }
        ++compared;
      }
    }
    // Guards the division below, and fails the test if mutool's image was unreadable, since a 0 by
    // 0 image puts every pixel beyond the page.
    ASSERT_GT(compared, 0);
    // The two renderings may differ slightly: under one level a channel on average, with channels
    // more than 32 levels apart limited to half a percent of the pixel count. The first case
    // compares 484,704 pixels, so `off` may reach 2,423.
    EXPECT_LT(double(total) / (3.0 * compared), 1.0);
    EXPECT_LE(off, compared / 200);
  }
  // A tile of a blank page is white through and through.
  EXPECT_EQ(s.edit(17, Request(h).u64(0).f32(100).f32(100)), "1");
  // The new page went in at index 0, so page 0 is now the blank one. The first 12 bytes of the
  // reply are a number of 8 bytes and the length of the pixel data; the pixels follow, and their
  // alpha is 255 too.
  auto blank = s.done(5, Request(h).u64(0).f32(1).u64(0).u64(0).u64(0).u64(100).u64(100));
  EXPECT_EQ(std::string(blank.begin() + 12, blank.end()), std::string(100 * 100 * 4, '\xff'));
}

TEST(PdfOutputs, TileRequestsOutsideTheLimits) {
  auto dir = pdf_test::fresh_folder("tile-limits");
  Session s = Session::start();
  auto h = s.open(write_sample(dir, "doc.pdf", {.pages = 1}));
  auto tile = [&](std::uint64_t page, std::uint64_t w, std::uint64_t hgt) {
    return s.failure(5, Request(h).u64(page).f32(1).u64(0).u64(0).u64(0).u64(w).u64(hgt));
  };
  // Both the page and the width are bad here, and the answer names the size: that check comes
  // before the one on the page number.
  EXPECT_EQ(tile(std::uint64_t(1) << 31, static_cast<std::uint64_t>(-1), 1), "a tile of negative size");
  EXPECT_EQ(tile(std::uint64_t(1) << 31, 1, 1), "a page number too large");
  // 2^31 is one more than a signed 32-bit integer holds, so the width fails in conversion.
  EXPECT_EQ(tile(0, std::uint64_t(1) << 31, 1), "out of range integral type conversion attempted");
  // Requests count pages from 0 and this message from 1, so index 5 is reported as 6.
  EXPECT_EQ(tile(5, 1, 1), "Page not found: 6");
  // An answer over the frame cap is refused before anything is drawn, in the cap's words.
  EXPECT_EQ(tile(0, 100000, 100000), "a 40000000012 byte frame is over the 67108864 byte cap");
  // The refusals leave the worker running and the document open.
  EXPECT_EQ(s.number(3, Request(h)), 1u);
}

TEST(PdfOutputs, PageImagesAndTextFiles) {
  auto dir = pdf_test::fresh_folder("page-images");
  Session s = Session::start();
  auto h = s.open(write_sample(dir, "doc.pdf", {.pages = 3}));
  auto png = dir / "page.png";
  // This runs before any image has been written, so a file at `png` could only come from a refused
  // request.
  for (float dpi : {17.0f, 1201.0f, 10.0f}) {
    EXPECT_EQ(s.failure(54, Request(h).u64(0).f32(dpi).text(png.string())), "a resolution outside 18 to 1200 dpi");
    EXPECT_FALSE(std::filesystem::exists(png));
  }
  for (float dpi : {18.0f, 72.0f, 150.0f, 300.0f}) {
    s.done(54, Request(h).u64(1).f32(dpi).text(png.string()));
    // The file says the resolution it was drawn at, in pixels a metre.
    auto image = pdf_test::read_png(pdf_test::read_file(png));
    ASSERT_TRUE(image.ok);
    // 72 dpi is 2834.6 pixels a metre, stored as 2835.
    EXPECT_EQ(image.x_per_metre, std::uint32_t(std::lround(dpi / 0.0254)));
    EXPECT_EQ(image.y_per_metre, image.x_per_metre);
    std::string bytes = pdf_test::read_file(png);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Reads a big-endian number. In a PNG the width is at byte 16 and the height at byte 20, after
    // the 8-byte signature and the first chunk's length and type. At 18 dpi a 612 by 792 page
    // gives 153 by 198.
    auto be32 = [&](std::size_t at) {
      return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
             (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
    };
    EXPECT_EQ(be32(16), std::uint32_t(std::lround(612 * dpi / 72)));
    EXPECT_EQ(be32(20), std::uint32_t(std::lround(792 * dpi / 72)));
  }
  auto txt = dir / "text.txt";
  pdf_test::write_file(txt, "an older text");
  s.done(55, Request(h).text(txt.string()));
  std::string text = pdf_test::read_file(txt);
  // Form feeds stand between pages and not after the last, so three pages have two.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2);
  for (int p = 0; p < 3; ++p) EXPECT_NE(text.find(pdf_test::sample_page_text(p)), std::string::npos) << text;
  // A failed write leaves the existing file and nothing beside it.
  EXPECT_TRUE(s.failure(54, Request(h).u64(7).f32(72).text(txt.string())).starts_with("Page not found"));
  EXPECT_EQ(pdf_test::read_file(txt), text);
  std::size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) entries += 1, (void)e;
  // A temporary file left beside the outputs would make a fourth entry.
  EXPECT_EQ(entries, 3u);  // doc.pdf, page.png, text.txt
}

TEST(PdfOutputs, CopiesFlattenedExtractedAndWithoutSignatures) {
  auto dir = pdf_test::fresh_folder("copies");
  Session s = Session::start();
  auto h = s.open(write_sample(dir, "doc.pdf", {.pages = 3}));
  EXPECT_EQ(s.number(48, Request(h)), 127u);

  // Flattening draws the field into its page and keeps the link.
  auto flat = dir / "flat.pdf";
  s.done(57, Request(h).text(flat.string()));
  std::string flat_bytes = pdf_test::read_file(flat);
  EXPECT_EQ(flat_bytes.find("/AcroForm"), std::string::npos);
  EXPECT_EQ(flat_bytes.find("/Widget"), std::string::npos);
  EXPECT_NE(flat_bytes.find("/Link"), std::string::npos);
  EXPECT_NE(flat_bytes.find("/OrvAnnot0"), std::string::npos);
  auto f = s.open(flat);
  // The widgets are gone from the copy, so the field's value has to turn up in the text of the
  // page itself.
  EXPECT_NE(pdf_test::text_of_records(s.done(6, Request(f).u64(2))).find("Ada"), std::string::npos);

  // Extracting keeps the chosen pages and prunes what pointed elsewhere.
  auto part = dir / "part.pdf";
  s.done(19, Request(h).pages({1, 2}).text(part.string()));
  auto p = s.open(part);
  auto shape = pdf_test::shape_of(s, p);
  // Page indexes count from 0: {1, 2} takes the second and third pages.
  EXPECT_EQ(shape.texts, (std::vector<std::string>{pdf_test::sample_page_text(1), pdf_test::sample_page_text(2)}));
  EXPECT_EQ(pdf_test::read_file(part).find("/Link"), std::string::npos);
  EXPECT_EQ(s.edit(11, Request(h)), "0");
  EXPECT_EQ(s.number(3, Request(h)), 3u);

  // A failed extract touches no existing output and leaves no scratch file.
  pdf_test::write_file(part, "kept");
  // The page list must ascend, so 1 after 2 is refused before the existing file is replaced.
  EXPECT_EQ(s.failure(19, Request(h).pages({2, 1}).text(part.string())), "page 1 is out of order or range");
  EXPECT_EQ(pdf_test::read_file(part), "kept");
  EXPECT_TRUE(s.failure(20, Request(h).text((dir / "no-folder" / "x.pdf").string())).find("os error 2") != std::string::npos);
}

TEST(PdfOutputs, WrittenCopiesCarryNoSignature) {
  auto dir = pdf_test::fresh_folder("signatures");
  pdf_test::PdfWriter w;
  int catalog = w.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R] /SigFlags 3 >> >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 6 0 R] >>");
  // Two signature fields: object 4 has a value, object 5, and object 6 has none. Only the signed
  // one is counted below, so the count is 1 and not 2.
  w.add("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signed) /Ff 1 /V 5 0 R /Rect [0 0 50 50] /P 3 0 R >>");
  w.add("<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>");
  w.add("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Empty) /Rect [60 0 110 50] /P 3 0 R >>");
  auto file = dir / "signed.pdf";
  pdf_test::write_file(file, w.finish(catalog));
  Session s = Session::start();
  auto h = s.open(file);
  EXPECT_EQ(s.number(53, Request(h)), 1u);
  auto copy = dir / "copy.pdf";
  s.done(20, Request(h).text(copy.string()));
  auto c = s.open(copy);
  EXPECT_EQ(s.number(53, Request(c)), 0u);
  std::string bytes = pdf_test::read_file(copy);
  // Both fields survive in the copy by name; what goes is the signature value. The flags fall from
  // 3 to 1: signature fields exist, but the append-only bit is cleared.
  EXPECT_NE(bytes.find("(Signed)"), std::string::npos);
  EXPECT_NE(bytes.find("(Empty)"), std::string::npos);
  EXPECT_TRUE(std::regex_search(bytes, std::regex(R"(/SigFlags\s*1)"))) << bytes;
  EXPECT_EQ(s.number(53, Request(h)), 1u);  // the open document keeps its own
}

}  // namespace

namespace {

// One page showing a 600 by 300 picture two inches wide: 300 dpi.
std::filesystem::path picture_pdf(const std::filesystem::path& dir) {
  // Red rises from left to right and green from top to bottom, so neighbouring samples are nearly
  // equal and halving the resolution barely changes the drawing.
  std::string pixels;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 600; ++x) pixels += {static_cast<char>(x * 255 / 600), static_cast<char>(y * 255 / 300), '\x40'};
  pdf_test::PdfWriter w;
  int catalog = w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
  // The matrix makes the picture 144 by 72 pt with its lower left corner at (50, 100): 600 samples
  // over 2 inches and 300 over 1 inch are both 300 dpi.
  std::string content = "q 144 0 0 72 50 100 cm /Im1 Do Q\n";
  w.add(fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
  // The samples are stored without a filter, 540,000 bytes, which leaves the compressed copy
  // plenty to save.
  w.add(fmt::format("<< /Type /XObject /Subtype /Image /Width 600 /Height 300 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                    "/Length {} >>\nstream\n{}\nendstream",
                    pixels.size(), pixels));
  auto path = dir / "picture.pdf";
  pdf_test::write_file(path, w.finish(catalog));
  return path;
}

TEST(PdfOutputs, DownsampledCopies) {
  auto dir = pdf_test::fresh_folder("downsample");
  auto file = picture_pdf(dir);
  Session s = Session::start();
  auto h = s.open(file);
  auto out = dir / "small.pdf";
  auto request = [&](std::uint64_t compress, std::uint64_t from, std::uint64_t to) {
    return Request(h).text(out.string()).u64(compress).u64(from).u64(to);
  };
  // The target has to be lower than the threshold, which rules out 300 to 300 and 100 to 200; 300
  // to 30 is refused although it is lower.
  for (auto [from, to] : {std::pair{300, 300}, {300, 30}, {100, 200}}) {
    EXPECT_EQ(s.failure(56, request(1, from, to)), fmt::format("a downsampling from {} to {} dpi", from, to));
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_EQ(s.failure(56, request(1, 0x80000000u, 0)), "out of range integral type conversion attempted");

  // Only compressing keeps the picture's samples; the file shrinks.
  s.done(56, request(1, 300, 0));
  EXPECT_TRUE(std::regex_search(pdf_test::read_file(out), std::regex(R"(/Width\s*600)")));
  EXPECT_LT(std::filesystem::file_size(out), std::filesystem::file_size(file) / 2);

  // 300 dpi above a threshold of 200 comes down to 150: 300 by 150 samples, drawn the same.
  s.done(56, request(0, 200, 150));
  std::string bytes = pdf_test::read_file(out);
  EXPECT_TRUE(std::regex_search(bytes, std::regex(R"(/Width\s*300)"))) << bytes.substr(0, 400);
  EXPECT_TRUE(std::regex_search(bytes, std::regex(R"(/Height\s*150)")));
  auto small = s.open(out);
  auto tile = [&](std::uint64_t doc) {
    // The picture covers rows 128 to 199 from the top of the 300 pt page, so this tile, rows 110
    // to 149, holds 18 rows of white above it and 22 rows of picture.
    auto reply = s.done(5, Request(doc).u64(0).f32(1).u64(0).u64(60).u64(110).u64(120).u64(40));
    return pdf_test::Bytes(reply.begin() + 12, reply.end());
  };
  auto before = tile(h), after = tile(small);
  ASSERT_EQ(before.size(), after.size());
  long total = 0;
  for (std::size_t i = 0; i < before.size(); ++i) total += std::abs(int(before[i]) - int(after[i]));
  EXPECT_LT(double(total) / before.size(), 3.0);
  // Below the threshold nothing is redrawn.
  s.done(56, request(0, 400, 150));
  EXPECT_TRUE(std::regex_search(pdf_test::read_file(out), std::regex(R"(/Width\s*600)")));
}

}  // namespace
