// Redaction: a copy whose marked text and widgets are gone for good, checked in the worker's text
// layer and in the copy's content streams as qpdf writes them out uncompressed.
#include "sample_pdf.hpp"
#include "json_reply.hpp"
#include "session.hpp"

#include <orv/process.hpp>

#include <cstring>

namespace {

using pdf_test::Bytes;
using pdf_test::Request;
using pdf_test::Session;
using pdf_test::Json;
using pdf_test::json_of;

// The hits of a search on one page (HitRecords), counted by their bytes.
bool finds(Session& s, std::uint64_t h, int page, const std::string& needle) {
  return !s.done(7, Request(h).u64(page).text(needle)).empty();
}

TEST(PdfRedaction, MarkedTextAndWidgetsAreGoneFromTheCopy) {
  if (!orv::Command("qpdf").arg("--version").output()) GTEST_SKIP() << "qpdf is not installed";
  auto dir = pdf_test::fresh_folder("redact");
  auto file = dir / "doc.pdf";
  // Without the line across the page, whose bounds cover the field.
  pdf_test::write_file(file, pdf_test::sample_pdf({.line = false}));
  Session s = Session::start();
  auto h = s.open(file);
  ASSERT_TRUE(finds(s, h, 0, "Page 1 of"));
  auto out = dir / "redacted.pdf";
  // The first line of page 0, and the text field of page 2.
  auto report = json_of(s.done(45, Request(h)
                                       .text(R"([{"page":0,"rect":[60,60,400,105]},{"page":2,"rect":[80,470,200,480]}])")
                                       .text(out.string())));
  EXPECT_EQ(report, Json::parse(R"({"regions":2,"text":0,"light":0,"objects":0,"versions":1})"));

  auto copy = s.open(out);
  EXPECT_FALSE(finds(s, copy, 0, "Page 1"));
  EXPECT_FALSE(finds(s, copy, 0, "sample"));
  EXPECT_TRUE(finds(s, copy, 1, "Page 2 of the sample"));
  EXPECT_EQ(json_of(s.done(33, Request(copy))), Json::array());
  EXPECT_EQ(json_of(s.done(26, Request(copy).u64(2)))["fields"], Json::array());

  // No content stream of the copy holds the words, uncompressed.
  auto plain = dir / "plain.pdf";
  auto qdf = orv::Command("qpdf").args({"--qdf", "--object-streams=disable", out.string(), plain.string()}).output();
  ASSERT_TRUE(qdf);
  auto bytes = pdf_test::read_file(plain);
  EXPECT_EQ(bytes.find("Page 1 of"), std::string::npos);
  EXPECT_NE(bytes.find("Page 2 of the sample"), std::string::npos);

  // The open document is as it was, with no new step.
  EXPECT_EQ(s.edit(11, Request(h)), "0");
  EXPECT_TRUE(finds(s, h, 0, "Page 1 of"));
  EXPECT_EQ(json_of(s.done(33, Request(h))), Json::parse(R"(["Name"])"));
}

// Two pages with a structure tree: the first line of page 0 is marked content that says what it
// reads, and the elements of both pages carry alternatives of their own.
std::string tagged_pdf() {
  pdf_test::PdfWriter w;
  std::string first = "/Span << /ActualText (Secret actual) >> BDC BT /F1 24 Tf 72 700 Td (Secret words) Tj ET EMC\n"
                      "/P << /MCID 0 >> BDC BT /F1 12 Tf 72 600 Td (Kept words) Tj ET EMC\n";
  std::string second = "BT /F1 12 Tf 72 700 Td (Other page) Tj ET\n";
  auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "endstream";
  };
  w.add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 8 0 R /MarkInfo << /Marked true >> >>");
  w.add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> /Contents 4 0 R "
        "/StructParents 0 >>");
  w.add(stream(first));
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>");
  w.add(stream(second));
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.add("<< /Type /StructTreeRoot /K [9 0 R] >>");
  w.add("<< /S /Document /T (Whole title) /P 8 0 R /K [10 0 R 11 0 R] >>");
  w.add("<< /S /P /P 9 0 R /Pg 3 0 R /Alt (Secret alt) /ActualText (Secret text) /E (Secret expansion) /T (Secret title) "
        "/K 0 >>");
  w.add("<< /S /P /P 9 0 R /Pg 5 0 R /Alt (Other alt) /T (Other title) /K 0 >>");
  return w.finish(1);
}

TEST(PdfRedaction, TheTextAfterARedactedLineStaysAndItsAlternativesGo) {
  auto qpdf = orv::Command("qpdf").arg("--version").output();
  auto dir = pdf_test::fresh_folder("redact-tagged");
  pdf_test::write_file(dir / "doc.pdf", tagged_pdf());
  Session s = Session::start();
  auto h = s.open(dir / "doc.pdf");
  auto out = dir / "redacted.pdf";
  s.done(45, Request(h).text(R"([{"page":0,"rect":[60,60,300,105]}])").text(out.string()));

  // The next line is where it was, 600 points above the foot of the page.
  auto copy = s.open(out);
  auto hits = s.done(7, Request(copy).u64(0).text("Kept words"));
  ASSERT_GE(hits.size(), 4u + 32u);
  float top;
  std::memcpy(&top, hits.data() + 8, 4);
  EXPECT_NEAR(top, 792 - 600 - 9, 4);
  EXPECT_FALSE(finds(s, copy, 0, "Secret"));

  if (!qpdf) GTEST_SKIP() << "qpdf is not installed";
  auto plain = orv::Command("qpdf").args({"--qdf", "--object-streams=disable", out.string(), "-"}).output();
  ASSERT_TRUE(plain && plain->status.success());
  // Neither the marked content nor the elements of page 0 and above say what was there.
  EXPECT_EQ(plain->out.find("Secret"), std::string::npos) << plain->out;
  EXPECT_EQ(plain->out.find("Whole title"), std::string::npos);
  EXPECT_NE(plain->out.find("/MCID 0"), std::string::npos);
  // Those of the other page keep theirs.
  EXPECT_NE(plain->out.find("Other alt"), std::string::npos);
  EXPECT_NE(plain->out.find("Other title"), std::string::npos);
}

TEST(PdfRedaction, ACopyThatStillShowsADrawingUnderARegionIsNotKept) {
  auto dir = pdf_test::fresh_folder("redact-drawing");
  auto file = dir / "doc.pdf";
  pdf_test::write_file(file, pdf_test::sample_pdf());
  Session s = Session::start();
  auto h = s.open(file);
  // The coloured band of page 0 is line art, which the check finds under the region.
  auto out = dir / "redacted.pdf";
  EXPECT_EQ(s.failure(45, Request(h).text(R"([{"page":0,"rect":[72,300,372,360]}])").text(out.string())),
            "the written file still holds what was removed: 0 characters, 0 light pixels, 1 drawings, 1 versions");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PdfRedaction, BadRegionsWriteNothing) {
  auto dir = pdf_test::fresh_folder("redact-bad");
  auto file = dir / "doc.pdf";
  pdf_test::write_file(file, pdf_test::sample_pdf());
  Session s = Session::start();
  auto h = s.open(file);
  struct Case {
    std::string request, error;
  };
  std::vector<Case> cases = {
      {"[]", "nothing marked to remove"},
      {R"({"page":0,"rect":[0,0,9,9]})", "nothing marked to remove"},
      {R"([{"page":3,"rect":[0,0,9,9]}])", "a region off the pages"},
      {R"([{"rect":[0,0,9,9]}])", "a region off the pages"},
      {R"([{"page":0,"rect":[0,0,0.5,9]}])", "a rectangle too small"},
      {R"([{"page":0,"rect":[0,0,9]}])", "a bad rectangle"},
  };
  auto out = dir / "redacted.pdf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(s.failure(45, Request(h).text(c.request).text(out.string())), c.error);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

}  // namespace
