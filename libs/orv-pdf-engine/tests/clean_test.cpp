// Cleaning: what a report counts on a file holding every cleanable part, copies cleaned choice by
// choice and read back (by the worker and by qpdf), and the refusals.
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

std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page with seen and invisible text (also inside a form it draws), a visible, a hidden and a file-attachment annotation, a
// shown and a hidden field, a hidden link, a switched-off layer of text and paint; the document has properties, metadata, an attached
// file, a script name tree and an opening script followed by a jump.
std::string dirty_pdf() {
  pdf_test::PdfWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R /OpenAction 10 0 R /Names << /EmbeddedFiles << /Names "
        "[(a.txt) 12 0 R] >> /JavaScript << /Names [(init) 14 0 R] >> >> /AcroForm << /Fields [15 0 R 16 0 R] >> "
        "/OCProperties << /OCGs [21 0 R] /D << /OFF [21 0 R] >> >> >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> /Properties << /Off 21 0 R >> /XObject << /Fm1 22 0 R >> >> "
        "/Contents 4 0 R "
        "/Annots [6 0 R 7 0 R 8 0 R 17 0 R 15 0 R 16 0 R] >>");
  w.add(stream("", "BT /F1 24 Tf 72 700 Td (Seen text) Tj ET\nq BT /F1 12 Tf 3 Tr 72 600 Td (Hidden words) Tj ET Q\n"
                    "/Span << /ActualText (Spoken words) >> BDC BT /F1 12 Tf 72 400 Td (After words) Tj ET EMC\n"
                    "q 1 0 0 1 300 600 cm /Fm1 Do Q\n"
                    "/OC /Off BDC q 0 0 1 1 re W n 0 1 0 rg 400 400 50 50 re f Q BT /F1 12 Tf 72 500 Td (Layer words) Tj ET EMC"));
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.add("<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] /F 4 >>");
  w.add("<< /Type /Annot /Subtype /Square /Rect [220 100 300 200] /C [0 0 1] /F 2 >>");
  w.add("<< /Type /Annot /Subtype /FileAttachment /Rect [300 300 320 320] /FS 18 0 R >>");
  w.add(stream("/Type /Metadata /Subtype /XML", "<x/>"));
  w.add("<< /S /JavaScript /JS (app.alert\\(1\\)) /Next 11 0 R >>");
  w.add("<< /S /GoTo /D [3 0 R /Fit] >>");
  w.add("<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 13 0 R >> >>");
  w.add(stream("/Type /EmbeddedFile", "hello"));
  w.add("<< /S /JavaScript /JS (x) >>");
  w.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ada) /Rect [72 300 300 330] /P 3 0 R /F 4 "
        "/DA (/Helv 12 Tf 0 g) >>");
  w.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Secret) /V (x) /Rect [72 340 300 370] /P 3 0 R /F 6 "
        "/DA (/Helv 12 Tf 0 g) >>");
  w.add("<< /Type /Annot /Subtype /Link /Rect [72 690 300 730] /F 2 /A << /S /URI /URI (https://example.org) >> >>");
  w.add("<< /Type /Filespec /F (b.txt) /EF << /F 19 0 R >> >>");
  w.add(stream("/Type /EmbeddedFile", "other"));
  w.add("<< /Title (T) /Author (A) /Producer (P) >>");
  w.add("<< /Type /OCG /Name (switched off) >>");
  w.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << /F1 5 0 R >> >>",
               "BT /F1 10 Tf 0 0 Td (Form seen) Tj ET BT 3 Tr /F1 10 Tf 0 20 Td (Form hidden) Tj ET"));
  std::string file = w.finish(1);
  file.replace(file.find("/Root 1 0 R"), 11, "/Root 1 0 R /Info 20 0 R");
  return file;
}

struct CleanFixture {
  std::filesystem::path dir;
  Session s = Session::start();
  std::uint64_t h = 0;
  explicit CleanFixture(const std::string& name) : dir(pdf_test::fresh_folder(name)) {
    pdf_test::write_file(dir / "dirty.pdf", dirty_pdf());
    h = s.open(dir / "dirty.pdf");
  }
};

Json report(int meta, int annots, int files, int hidden, int scripts, int hidden_annots) {
  return {{"meta", meta}, {"annots", annots}, {"files", files}, {"hidden", hidden}, {"scripts", scripts},
          {"hidden_annots", hidden_annots}};
}

TEST(PdfClean, TheReportCountsEveryPartAndTouchesNothing) {
  CleanFixture f("clean-report");
  auto scratch = f.dir / "trial.pdf";
  auto answer = f.s.done(46, Request(f.h).text(scratch.string()));
  EXPECT_EQ(std::string(answer.begin(), answer.end()),
            R"({"meta":4,"annots":1,"files":2,"hidden":1,"scripts":2,"hidden_annots":3})");
  EXPECT_FALSE(std::filesystem::exists(scratch));
  // The open document still has all of it, and no revision was spent.
  EXPECT_EQ(json_of(f.s.done(46, Request(f.h).text(scratch.string()))), json_of(answer));
  EXPECT_EQ(f.s.edit(11, Request(f.h)), "0");
}

TEST(PdfClean, EachChoiceCleansItsPartAndTheCopyProvesIt) {
  CleanFixture f("clean-choices");
  struct Case {
    int choices;
    Json left;
  };
  // What the written copy still holds; the parts not chosen stay.
  std::vector<Case> cases = {
      {1, report(0, 1, 2, 1, 2, 3)},
      {2, report(4, 0, 2, 1, 2, 2)},  // the hidden square goes with the annotations
      {4, report(4, 1, 0, 1, 2, 3)},
      {8, report(4, 1, 2, 0, 0, 0)},
      {15, report(0, 0, 0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choices);
    auto out = f.dir / ("clean-" + std::to_string(c.choices) + ".pdf");
    auto left = json_of(f.s.done(47, Request(f.h).u64(c.choices).text(out.string())));
    EXPECT_EQ(left, c.left);
    Session other = Session::start();
    auto copy = other.open(out);
    auto text = pdf_test::text_of_records(other.done(6, Request(copy).u64(0)));
    EXPECT_NE(text.find("Seen text"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hidden words") == std::string::npos, (c.choices & 8) != 0) << text;
    EXPECT_EQ(text.find("Form hidden") == std::string::npos, (c.choices & 8) != 0) << text;
    EXPECT_NE(text.find("Form seen"), std::string::npos) << text;
    // Text after a text object that lost all of it stays in its place.
    auto after = other.done(7, Request(copy).u64(0).text("After words"));
    ASSERT_GE(after.size(), 36u);
    float top;
    std::memcpy(&top, after.data() + 8, 4);
    EXPECT_NEAR(top, 792 - 400 - 9, 4);
    auto bytes = pdf_test::read_file(out);
    EXPECT_EQ(bytes.find("Layer") == std::string::npos && bytes.find("400 400 50 50 re") == std::string::npos,
              (c.choices & 8) != 0) << bytes.substr(bytes.find("BT"), 400);
    EXPECT_EQ(bytes.find("Form hidden") == std::string::npos, (c.choices & 8) != 0);
    // A page that lost hidden content loses what its marked content says it reads.
    EXPECT_EQ(bytes.find("Spoken words") == std::string::npos, (c.choices & 8) != 0);
    auto names = json_of(other.done(33, Request(copy)));
    EXPECT_EQ(names.dump().find("Secret") == std::string::npos, (c.choices & 8) != 0) << names.dump();
    EXPECT_NE(names.dump().find("Name"), std::string::npos);
    auto files = json_of(other.done(41, Request(copy)));
    EXPECT_EQ(files.empty(), (c.choices & 4) != 0) << files.dump();
  }
  EXPECT_EQ(f.s.edit(11, Request(f.h)), "0");
}

TEST(PdfClean, AnOutsideReaderFindsNothingOfTheCleanedParts) {
  if (!pdf_test::installed("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  CleanFixture f("clean-read-back");
  auto out = f.dir / "clean-15.pdf";
  EXPECT_EQ(json_of(f.s.done(47, Request(f.h).u64(15).text(out.string()))), report(0, 0, 0, 0, 0, 0));
  // qpdf sees what is gone: the opening script became its jump, no script and no file is left.
  auto qdf = orv::Command("qpdf").args({"--qdf", "--object-streams=disable", out.string(), "-"}).output();
  ASSERT_TRUE(qdf);
  EXPECT_TRUE(qdf->status.success()) << qdf->err;
  EXPECT_EQ(qdf->out.find("/JavaScript"), std::string::npos);
  EXPECT_EQ(qdf->out.find("/EmbeddedFile"), std::string::npos);
  EXPECT_EQ(qdf->out.find("/Metadata"), std::string::npos);
  EXPECT_NE(qdf->out.find("/GoTo"), std::string::npos);
}

TEST(PdfClean, RefusedChoicesWriteNothing) {
  CleanFixture f("clean-refused");
  auto out = f.dir / "out.pdf";
  struct Case {
    std::uint64_t choices;
    std::string error;
  };
  std::vector<Case> cases = {
      {0, "nothing chosen to clean"},
      {16, "nothing chosen to clean"},
      {0x80000001ull, "out of range integral type conversion attempted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choices);
    EXPECT_EQ(f.s.failure(47, Request(f.h).u64(c.choices).text(out.string())), c.error);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // High bits are dropped: this is choice 1.
  f.s.done(47, Request(f.h).u64(0x100000001ull).text(out.string()));
  EXPECT_TRUE(std::filesystem::exists(out));
  auto listed = std::vector<std::string>();
  for (const auto& e : std::filesystem::directory_iterator(f.dir)) listed.push_back(e.path().filename().string());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"dirty.pdf", "out.pdf"}));  // no scratch copy is left
}

}  // namespace
