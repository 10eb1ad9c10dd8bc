// Redaction: a copy whose marked text and widgets are gone for good, checked in the worker's text
// layer and in the copy's content streams as qpdf writes them out uncompressed.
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
