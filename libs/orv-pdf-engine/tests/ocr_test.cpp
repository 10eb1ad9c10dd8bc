// Recognised text: a picture of a page read back into lines, an invisible text layer of them that
// search finds, the layer's placement, replacement and undo, and the refusals.
#include "sample_pdf.hpp"
#include "json_reply.hpp"
#include "session.hpp"

#include <orv/process.hpp>


namespace {

using pdf_test::Bytes;
using pdf_test::Request;
using pdf_test::Session;
using pdf_test::Json;
using pdf_test::json_of;

const std::filesystem::path tessdata = "/usr/share/tesseract-ocr/5/tessdata";

// The number of search hits of a needle on a page.
int hits(Session& s, std::uint64_t h, int page, const std::string& needle) {
  // Each hit is a 4-byte count of quads followed by 32 bytes per quad. A hit spread over several
  // quads still counts once; two hits of one quad each make 72 bytes, read at 0 and 36.
  auto records = s.done(7, Request(h).u64(page).text(needle));
  int n = 0;
  for (std::size_t at = 0; at + 4 <= records.size(); ++n) {
    std::int32_t quads;
    std::memcpy(&quads, records.data() + at, 4);
    at += 4 + 32 * static_cast<std::size_t>(quads);
  }
  return n;
}

TEST(PdfOcr, AScannedPageBecomesSearchable) {
  if (!std::filesystem::exists(tessdata / "eng.traineddata")) GTEST_SKIP() << "no English OCR data";
  if (!pdf_test::installed("mutool")) GTEST_SKIP() << "mutool is not installed";
  auto dir = pdf_test::fresh_folder("ocr");
  // The extras are switched off so that the page holds its one line of text and nothing else to be
  // recognised.
  auto text_pdf = pdf_test::write_sample(dir, "text.pdf", {.pages = 1, .outline = false, .link = false, .field = false,
                                                           .line = false});
  // The page as a picture only, the way a scanner hands it over.
  auto png = orv::Command("mutool").args({"draw", "-q", "-r", "150", "-o", (dir / "scan.png").string(), text_pdf.string()}).output();
  ASSERT_TRUE(png && png->status.success());
  auto convert = orv::Command("mutool").args({"convert", "-o", (dir / "scan.pdf").string(), (dir / "scan.png").string()}).output();
  ASSERT_TRUE(convert && convert->status.success()) << (convert ? convert->err : "");

  Session s = Session::start();
  auto h = s.open(dir / "scan.pdf");
  // No hits at first proves that the later ones come from the layer and not from text left in the
  // file.
  EXPECT_EQ(hits(s, h, 0, "sample"), 0);
  auto lines = json_of(s.done(34, Request(h).u64(0).text("eng").text(tessdata.string()).f32(300)));
  ASSERT_EQ(lines.size(), 1u) << lines.dump();
  EXPECT_EQ(lines[0]["text"], pdf_test::sample_page_text(0));
  // The picture is the page at 150 dpi, so its points are the sample's: text at x 72, 24 points high.
  float box[4];
  // The four edges sit 8 bytes apart in the reply, and the first 4 bytes of each slot hold the
  // float.
  auto page_box = s.done(4, Request(h).u64(0).u64(1));
  for (int i = 0; i < 4; ++i) std::memcpy(&box[i], page_box.data() + 8 * i, 4);
  // Taken from the page's real width, so the expected places hold whatever size the conversion
  // gave the picture: 1275 points wide would make it about 2.08.
  double scale = box[2] / 612.0;
  EXPECT_NEAR(lines[0]["rect"][0].get<double>(), 72 * scale, 4 * scale);
  // In the sample the text stands at y 700 from the bottom and its letters rise about 18 points,
  // so their top is 792 - 700 - 18 = 74 points down.
  EXPECT_NEAR(lines[0]["rect"][1].get<double>(), (792 - 700 - 18) * scale, 6 * scale);

  // The recognised lines go back in the shape they came in, with only the page added. The inner
  // braces make one object inside the array.
  Json layer = Json::array({{{"page", 0}, {"lines", lines}}});
  // The last number chooses between adding beside earlier layers (0) and replacing them (1).
  EXPECT_EQ(s.edit(35, Request(h).text(layer.dump()).u64(0)), "1");
  EXPECT_EQ(hits(s, h, 0, "sample"), 1);
  EXPECT_EQ(pdf_test::text_of_records(s.done(6, Request(h).u64(0))), pdf_test::sample_page_text(0));
  // The layer paints nothing: the page looks as before.
  auto before = s.done(5, Request(h).u64(0).f32(1).u64(0).u64(0).u64(0).u64(300).u64(200));
  // The picture above was drawn with the layer in place; undoing the layer and drawing the same
  // area again must give the same bytes.
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  EXPECT_EQ(hits(s, h, 0, "sample"), 0);
  EXPECT_EQ(s.done(5, Request(h).u64(0).f32(1).u64(0).u64(0).u64(0).u64(300).u64(200)), before);

  // A saved copy keeps it for any reader.
  EXPECT_EQ(s.edit(12, Request(h).u64(1)), "1");
  // The layer was redone first, request 12 with 1, or the copy would be saved without it.
  s.done(20, Request(h).text((dir / "searchable.pdf").string()));
  auto text = orv::Command("mutool").args({"draw", "-q", "-F", "txt", "-o", "-", (dir / "searchable.pdf").string()}).output();
  ASSERT_TRUE(text);
  EXPECT_NE(text->out.find("of the sample"), std::string::npos) << text->out;
}

TEST(PdfOcr, ResolutionsAndLanguagesAreChecked) {
  auto dir = pdf_test::fresh_folder("ocr-refused");
  Session s = Session::start();
  auto h = s.open(pdf_test::write_sample(dir, "doc.pdf", {.pages = 1}));
  struct Case {
    float dpi;
    std::string language, error;
  };
  // 71.9 and 600.5 fall just outside the range. 72 itself is accepted, since that request gets as
  // far as the missing language.
  std::vector<Case> cases = {
      {71.9f, "eng", "a resolution of 71.9 dpi"},
      {600.5f, "eng", "a resolution of 600.5 dpi"},
      {72, "xx-none", "no OCR language data for xx-none in " + tessdata.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(s.failure(34, Request(h).u64(0).text(c.language).text(tessdata.string()).f32(c.dpi)), c.error);
  }
  // Pages are numbered from 0 in requests and from 1 in this message, so index 3 is reported as 4.
  EXPECT_EQ(s.failure(34, Request(h).u64(3).text("eng").text(tessdata.string()).f32(72)), "Page not found: 4");
  if (std::filesystem::exists(tessdata / "eng.traineddata")) {
    // A page without text gives no line.
    EXPECT_EQ(s.edit(17, Request(h).u64(1).f32(200).f32(200)), "1");
    // The page read is the 200 by 200 one just inserted at index 1; finding nothing there is an
    // empty list and not a failure.
    EXPECT_EQ(s.done(34, Request(h).u64(1).text("eng").text(tessdata.string()).f32(72)), (Bytes{'[', ']'}));
  }
}

TEST(PdfTextLayer, LinesArePlacedMarkedReplacedAndRefused) {
  auto dir = pdf_test::fresh_folder("text-layer");
  Session s = Session::start();
  auto h = s.open(pdf_test::write_sample(dir, "doc.pdf", {.pages = 2, .outline = false, .link = false, .field = false}));
  auto abc = R"([{"page":0,"lines":[{"text":"abc","rect":[100,200,160,212]}]},
                 {"page":1,"lines":[{"text":"xyz","rect":[100,200,160,212]}]}])";
  EXPECT_EQ(s.edit(35, Request(h).text(abc).u64(0)), "1");
  // With 0 as the last number this second layer joins the first on page 0, so both texts are found
  // below.
  EXPECT_EQ(s.edit(35, Request(h).text(R"([{"page":0,"lines":[{"text":"again","rect":[10,10,60,20]}]}])").u64(0)), "2");
  EXPECT_EQ(hits(s, h, 0, "abc"), 1);
  EXPECT_EQ(hits(s, h, 0, "again"), 1);
  // Each character takes its share of the line's box.
  auto records = s.done(6, Request(h).u64(0));
  std::vector<float> xs;
  // Records are 24 bytes long, with the character code at 4, the left edge at 8 and the top at 12.
  // The y range keeps out the letters a, b and c of the page's own text and of the other layer.
  for (std::size_t at = 0; at + 24 <= records.size(); at += 24) {
    std::uint32_t cp;
    std::memcpy(&cp, records.data() + at + 4, 4);
    float x0, y0;
    std::memcpy(&x0, records.data() + at + 8, 4);
    std::memcpy(&y0, records.data() + at + 12, 4);
    if ((cp == 'a' || cp == 'b' || cp == 'c') && y0 > 190 && y0 < 212) xs.push_back(x0);
  }
  ASSERT_EQ(xs.size(), 3u);
  // The box is 60 wide and holds three characters, 20 each, so they start at 100, 120 and 140.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(xs[i], 100 + 20 * i, 0.5);

  // Replacing takes the earlier layers of the named page only; an empty line list adds nothing.
  EXPECT_EQ(s.edit(35, Request(h).text(R"([{"page":0,"lines":[]}])").u64(1)), "3");
  EXPECT_EQ(hits(s, h, 0, "abc"), 0);
  EXPECT_EQ(hits(s, h, 0, "again"), 0);
  // This text came in the same request as "abc", yet stays: replacing goes by page and not by
  // request.
  EXPECT_EQ(hits(s, h, 1, "xyz"), 1);
  // Only layers are taken away; the page's own text is still there.
  EXPECT_NE(pdf_test::text_of_records(s.done(6, Request(h).u64(0))).find("Page 1"), std::string::npos);

  struct Case {
    std::string request, error;
  };
  // Page 2 is one past the end of a two-page document. The last case puts a good line on page 0
  // before a bad character on page 1, to show that one bad line refuses the whole request.
  std::vector<Case> cases = {
      {"[]", "no pages to lay text on"},
      {R"({"page":0})", "no pages to lay text on"},
      {R"([{"page":2,"lines":[]}])", "a layer with no page or lines"},
      {R"([{"page":0}])", "a layer with no page or lines"},
      {R"([{"page":0,"lines":[{"text":"","rect":[0,0,9,9]}]}])", "a line with no text"},
      {R"([{"page":0,"lines":[{"text":"x","rect":[0,0,0.4,9]}]}])", "a rectangle too small"},
      {R"([{"page":0,"lines":[{"text":"x","rect":[0,0,9]}]}])", "a bad rectangle"},
      {R"([{"page":0,"lines":[{"text":"ok","rect":[0,0,9,9]}]},{"page":1,"lines":[{"text":"a😀","rect":[0,0,9,9]}]}])",
       "a character the layer cannot hold: U+1F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(s.failure(35, Request(h).text(c.request).u64(0)), c.error);
    EXPECT_EQ(s.edit(11, Request(h)), "3");
  }
  // The good line of that last request was not written either.
  EXPECT_EQ(hits(s, h, 0, "ok"), 0);
}

TEST(PdfTextLayer, AnOutsideReaderSeesTheWrittenLayers) {
  if (!pdf_test::installed("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  auto dir = pdf_test::fresh_folder("text-layer-read-back");
  Session s = Session::start();
  auto h = s.open(pdf_test::write_sample(dir, "doc.pdf", {.pages = 2, .outline = false, .link = false, .field = false}));
  auto abc = R"([{"page":0,"lines":[{"text":"abc","rect":[100,200,160,212]}]},
                 {"page":1,"lines":[{"text":"xyz","rect":[100,200,160,212]}]}])";
  EXPECT_EQ(s.edit(35, Request(h).text(abc).u64(0)), "1");
  EXPECT_EQ(s.edit(35, Request(h).text(R"([{"page":0,"lines":[{"text":"again","rect":[10,10,60,20]}]}])").u64(0)), "2");

  // The written layer as a reader sees it: one shared font, the matrix in user space, the marks.
  s.done(20, Request(h).text((dir / "layer.pdf").string()));
  // The qdf form writes streams uncompressed, and with object streams disabled each object stands
  // in plain text, so the searches below can find them.
  auto qdf = orv::Command("qpdf").args({"--qdf", "--object-streams=disable", (dir / "layer.pdf").string(), "-"}).output();
  ASSERT_TRUE(qdf);
  EXPECT_TRUE(qdf->status.success()) << qdf->err;
  const std::string& out = qdf->out;
  // Mode 3 draws text invisibly. The 12 is the box's height, and the baseline lies a fifth of it
  // above the bottom edge: 792 - 212 + 2.4 = 582.4. The 40 across gives each character its 20
  // points if a glyph is half a unit wide. The codes are two bytes each: 0061, 0062, 0063.
  EXPECT_NE(out.find("BT 3 Tr /OrvOCR1 1 Tf 40 0 0 12 100 582.4 Tm <006100620063> Tj ET"), std::string::npos);
  EXPECT_NE(out.find("/OrvOCR2 1 Tf"), std::string::npos);  // the second layer on page 0
  EXPECT_NE(out.find("/OrvOCR true"), std::string::npos);
  std::size_t fonts = 0;
  // Each search starts one past the last match, so every font object that names this base font is
  // counted once.
  for (std::size_t at = out.find("/BaseFont /GlyphLessFont"); at != std::string::npos;
       at = out.find("/BaseFont /GlyphLessFont", at + 1))
    ++fonts;
  EXPECT_EQ(fonts, 4u);  // a Type0 font and its descendant per request, shared by the request's pages
}

}  // namespace
