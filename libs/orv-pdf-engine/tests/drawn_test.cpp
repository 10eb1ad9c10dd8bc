// Drawn objects: a page that draws one image twice and a form, listed with their places, moved,
// deleted, replaced by a picture and joined by a new one, refused with reasons and undone.
#include "sample_pdf.hpp"
#include "json_reply.hpp"
#include "session.hpp"

#include <array>

namespace {

using pdf_test::Bytes;
using pdf_test::Request;
using pdf_test::Session;
using pdf_test::Json;
using pdf_test::json_of;

// Builds a one-page PDF by hand. The references inside are typed as fixed numbers, so the add
// calls must stay in this order: 1 catalog, 2 page tree, 3 page, 4 content, 5 image, 6 form.
std::string drawing_pdf() {
  pdf_test::PdfWriter w;
  std::string pixels = "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00";
  // PDF draws an image into a unit square, so the matrix 100 0 0 50 72 600 makes it 100 wide and
  // 50 high with its lower left corner at 72, 600.
  std::string page = "q 100 0 0 50 72 600 cm /Im1 Do Q\nq 100 0 0 50 300 600 cm /Im1 Do Q\nq 1 0 0 1 72 300 cm /Fm1 Do Q\n";
  std::string form = "q 80 0 0 40 0 0 cm /Im1 Do Q\n";
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R /Fm1 6 0 R >> >> "
        "/Contents 4 0 R >>");
  w.add("<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "endstream");
  w.add("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 >>\n"
        "stream\n" + pixels + "\nendstream");
  w.add("<< /Type /XObject /Subtype /Form /BBox [0 0 80 40] /Resources << /XObject << /Im1 5 0 R >> >> /Length " +
        std::to_string(form.size()) + " >>\nstream\n" + form + "endstream");
  return w.finish(1);
}

// Rounding to hundredths lets whole lists be compared with ==; the order stays that of the reply.
std::vector<std::array<double, 4>> rects(const Json& list) {
  std::vector<std::array<double, 4>> out;
  for (const auto& e : list) {
    std::array<double, 4> r{};
    for (int i = 0; i < 4; ++i) r[i] = std::round(e["rect"][i].get<double>() * 100) / 100;
    out.push_back(r);
  }
  return out;
}

TEST(PdfDrawnObjects, ObjectsAreListedMovedDeletedReplacedAddedAndUndone) {
  auto dir = pdf_test::fresh_folder("drawn");
  pdf_test::write_file(dir / "doc.pdf", drawing_pdf());
  pdf_test::write_file(dir / "square.png", pdf_test::png_picture(4, 4));
  Session s = Session::start();
  auto h = s.open(dir / "doc.pdf");
  auto list = [&] { return json_of(s.done(22, Request(h).u64(0))); };
  auto first = list();
  ASSERT_EQ(first.size(), 3u) << first.dump();
  EXPECT_EQ(first[0]["kind"], "image");
  EXPECT_EQ(first[1]["kind"], "image");
  EXPECT_EQ(first[2]["kind"], "form");  // the form's own image is not listed
  using R = std::vector<std::array<double, 4>>;
  // Listed places count y down from the page's top: the images run from 792 - 650 = 142 to 792 -
  // 600 = 192, the form from 792 - 340 = 452 to 492.
  EXPECT_EQ(rects(first), (R{{72, 142, 172, 192}, {300, 142, 400, 192}, {72, 452, 152, 492}}));

  // The fields must go in this order: page, index, six matrix numbers, delete flag, picture path.
  // An empty path keeps the object's own content.
  auto change = [&](std::uint64_t index, std::array<float, 6> m, bool remove, const std::string& picture) {
    Request r(h);
    r.u64(0).u64(index);
    for (float v : m) r.f32(v);
    return std::move(r.u64(remove ? 1 : 0).text(picture));
  };
  constexpr std::array<float, 6> none{1, 0, 0, 1, 0, 0};
  EXPECT_EQ(s.edit(24, change(0, {1, 0, 0, 1, 10, 0}, false, "")), "1");
  EXPECT_EQ(rects(list()), (R{{82, 142, 182, 192}, {300, 142, 400, 192}, {72, 452, 152, 492}}));
  // An index is a position in the current list: with 1 deleted the form moves from 2 to 1, which
  // is how the scaling below names it.
  EXPECT_EQ(s.edit(24, change(1, none, true, "")), "2");
  EXPECT_EQ(rects(list()), (R{{82, 142, 182, 192}, {72, 452, 152, 492}}));
  // A square picture keeps its proportions inside the old 100 by 50 place, centred.
  EXPECT_EQ(s.edit(24, change(0, none, false, (dir / "square.png").string())), "3");
  // The square becomes 50 by 50, and the 50 points left over are split: 82 + 25 = 107 to 157.
  EXPECT_EQ(rects(list()), (R{{107, 142, 157, 192}, {72, 452, 152, 492}}));
  // Scaling by two about the form's corner in page space.
  EXPECT_EQ(s.edit(24, change(1, {2, 0, 0, 2, -72, -452}, false, "")), "4");
  // The corner stays, as 72 * 2 - 72 = 72 and 452 * 2 - 452 = 452; the far one goes to 152 * 2 -
  // 72 = 232 and 492 * 2 - 452 = 532.
  EXPECT_EQ(rects(list()), (R{{107, 142, 157, 192}, {72, 452, 232, 532}}));
  Request add(h);
  add.u64(0).text((dir / "square.png").string()).f32(300).f32(300).f32(400).f32(350);
  EXPECT_EQ(s.edit(25, add), "5");
  auto last = list();
  // Unlike a replacement, an added picture takes the whole box given, though it is square, and is
  // listed last.
  EXPECT_EQ(rects(last).back(), (std::array<double, 4>{300, 300, 400, 350}));

  struct Case {
    std::uint8_t kind;
    Request request;
    std::string error;
  };
  std::vector<Case> cases = {
      {24, change(9, none, false, ""), "no drawn object 9"},
      {24, change(0, {0, 0, 0, 0, 0, 0}, false, ""), "a change that leaves nothing"},
      {24, change(std::uint64_t(1) << 31, none, false, ""), "a number too large"},
      {25, std::move(Request(h).u64(0).text((dir / "square.png").string()).f32(0).f32(0).f32(0.5f).f32(100)),
       "an image box of nothing"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(s.failure(c.kind, c.request), c.error);
    // Request 11 answers with the current revision, so 5 shows that the refusal made no new one.
    EXPECT_EQ(s.edit(11, Request(h)), "5");
    EXPECT_EQ(list(), last);
  }
  EXPECT_FALSE(s.failure(25, Request(h).u64(0).text((dir / "missing.png").string()).f32(0).f32(0).f32(9).f32(9)).empty());

  // Request 12 with 0 takes back one edit and answers with the revision it lands on, here 4 down
  // to 0.
  for (int i = 5; i > 0; --i) EXPECT_EQ(s.edit(12, Request(h).u64(0)), std::to_string(i - 1));
  EXPECT_EQ(list(), first);
}

}  // namespace
