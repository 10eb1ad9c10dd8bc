// Files as people have them: pages that draw with warnings, files that are large inside, damaged
// and encrypted files, objects missing from their object streams, text outside the page box.
#include "sample_pdf.hpp"
#include "session.hpp"

namespace {

using pdf_test::Bytes;
using pdf_test::Request;
using pdf_test::Session;
using namespace std::string_literals;

// One page of 100 x 100 pt with a red square drawn by its first content stream, then `more`
// streams, extra page entries and extra objects (numbered from 5 on).
std::string odd_square_page(const std::vector<std::string>& more = {}, const std::string& page_extra = "",
                            const std::vector<std::string>& objects = {}, const std::string& box = "[0 0 100 100]") {
  pdf_test::PdfWriter w;
  int catalog = w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string contents = "[4 0 R";
  for (std::size_t i = 0; i < more.size(); ++i) contents += fmt::format(" {} 0 R", 5 + objects.size() + i);
  contents += "]";
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources << >> /Contents " + contents + page_extra + " >>");
  std::string red = "1 0 0 rg 10 10 80 80 re f\n";
  w.add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", red.size(), red));
  for (const auto& o : objects) w.add(o);
  for (const auto& m : more) w.add(m);
  return w.finish(catalog);
}

std::string odd_stream(const std::string& data, const std::string& extra = "") {
  return fmt::format("<< /Length {}{} >>\nstream\n{}\nendstream", data.size(), extra, data);
}

std::string note_of(Session& s, std::uint64_t h) {
  auto note = s.done(58, Request(h));
  return note.size() > 12 ? std::string(note.begin() + 12, note.end()) : std::string();
}

TEST(PdfOddFiles, APageThatWarnsIsDrawnAndItsWarningsNoted) {
  auto dir = pdf_test::fresh_folder("warning-pages");
  struct Case {
    const char* name;
    std::string file;
    const char* warning;
  };
  std::vector<Case> cases = {
      {"text before a font", odd_square_page({odd_stream("BT 10 50 Td (Hi) Tj ET")}), "font and size not set"},
      {"a stream that does not inflate", odd_square_page({odd_stream("not deflated at all", " /Filter /FlateDecode")}),
       "read error"},
      {"a link to no destination", odd_square_page({}, " /Annots [5 0 R]", {"<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /Dest /Nowhere >>"}),
       "undefined link destination"},
  };
  Session s = Session::start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = dir / "page.pdf";
    pdf_test::write_file(file, c.file);
    auto h = s.open(file);
    auto png = dir / "page.png";
    std::filesystem::remove(png);
    s.done(54, Request(h).u64(0).f32(72).text(png.string()));
    EXPECT_NE(note_of(s, h).find(c.warning), std::string::npos) << note_of(s, h);
    // The image is the page as a tile draws it.
    auto image = pdf_test::read_png(pdf_test::read_file(png));
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 100);
    auto tile = s.done(5, Request(h).u64(0).f32(1).u64(0).u64(0).u64(0).u64(100).u64(100));
    ASSERT_EQ(tile.size(), 12u + 100 * 100 * 4);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < 100 * 100; ++i)
      for (int k = 0; k < 3; ++k) differ += std::uint8_t(image.rgb[3 * i + k]) != tile[12 + 4 * i + 2 - k];
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(image.rgb.substr(3 * (50 * 100 + 50), 3), "\xff\x00\x00"s);
    s.done(9, Request(h));
  }
  // A page too large to draw is still refused, and nothing is written.
  auto huge = dir / "huge.pdf";
  pdf_test::write_file(huge, odd_square_page({}, "", {}, "[0 0 9000000 9000000]"));
  auto h = s.open(huge);
  auto png = dir / "huge.png";
  EXPECT_FALSE(s.failure(54, Request(h).u64(0).f32(72).text(png.string())).empty());
  EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
