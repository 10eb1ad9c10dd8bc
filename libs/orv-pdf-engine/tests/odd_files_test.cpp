// Files as people have them: pages that draw with warnings, files that are large inside, damaged
// and encrypted files, objects missing from their object streams, text outside the page box.
#include "odd_pdfs.hpp"
#include "sample_pdf.hpp"
#include "session.hpp"

#include <orv_pdf.h>

#include <orv/env.hpp>

#include <mupdf/fitz.h>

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

using odd_pdfs::stream_object;

std::string note_of(Session& s, std::uint64_t h) {
  auto note = s.done(58, Request(h));
  return note.size() > 12 ? std::string(note.begin() + 12, note.end()) : std::string();
}

// A page file with an unused stream of `mib` MiB of zeros, deflated.
std::string odd_bomb_file(std::size_t mib) {
  const std::string bomb = odd_pdfs::zero_bomb(mib);
  EXPECT_FALSE(bomb.empty()) << "zlib did not make the stream";
  return odd_square_page({}, " /Bomb 5 0 R", {stream_object(bomb, " /Filter /FlateDecode")});
}

// The layer's object check, run in-process on a file.
struct OddProbe {
  int warned = -1;
  orv_pdf_probe_report report{};
};

void odd_quiet(void*, const char*) {}

OddProbe odd_probe(const std::filesystem::path& file, orv_pdf_probe_bound bound) {
  OddProbe probe;
  fz_context* ctx = orv_pdf_new_context();
  if (!ctx) return probe;
  fz_set_warning_callback(ctx, odd_quiet, nullptr);
  fz_set_error_callback(ctx, odd_quiet, nullptr);
  fz_document* doc = nullptr;
  if (orv_pdf_open(ctx, file.c_str(), &doc) == 0) {
    probe.warned = orv_pdf_probe_objects(ctx, doc, &bound, &probe.report);
    orv_pdf_drop_document(ctx, doc);
  }
  fz_drop_context(ctx);
  return probe;
}

TEST(PdfOddFiles, TheCheckAtOpenStopsAtItsBound) {
  auto dir = pdf_test::fresh_folder("open-bound");
  auto bomb = dir / "bomb.pdf";
  pdf_test::write_file(bomb, odd_bomb_file(1024));
  auto missing = dir / "missing.pdf";
  pdf_test::write_file(missing, odd_pdfs::missing_objects(10, 156000));
  const orv_pdf_probe_bound roomy{3600, std::size_t(1) << 40, 1 << 30};

  // A gibibyte of zeros is decoded only up to the byte bound, into no memory of its own; the
  // objects after it are still read.
  auto held = odd_probe(bomb, {3600, std::size_t(8) << 20, 64});
  EXPECT_EQ(held.warned, 0);
  EXPECT_EQ(held.report.decoded, std::size_t(8) << 20);
  EXPECT_EQ(held.report.complete, 0);
  EXPECT_EQ(held.report.objects, 5);
  // Without a bound it reads all of a smaller one, and the stream is sound.
  pdf_test::write_file(dir / "small-bomb.pdf", odd_bomb_file(16));
  auto whole = odd_probe(dir / "small-bomb.pdf", roomy);
  EXPECT_EQ(whole.report.decoded, (std::size_t(16) << 20) + 26);
  EXPECT_EQ(whole.report.complete, 1);
  EXPECT_EQ(whole.warned, 0);

  // Objects missing from their object stream stop the walk after the bound's failures.
  auto failing = odd_probe(missing, {3600, std::size_t(64) << 20, 20});
  EXPECT_EQ(failing.warned, 1);
  EXPECT_EQ(failing.report.failures, 20);
  EXPECT_EQ(failing.report.objects, 29);
  EXPECT_EQ(failing.report.complete, 0);

  // No time left: nothing is read.
  auto late = odd_probe(missing, {0, std::size_t(64) << 20, 20});
  EXPECT_EQ(late.warned, 0);
  EXPECT_EQ(late.report.objects, 0);
  EXPECT_EQ(late.report.complete, 0);
}

TEST(PdfOddFiles, FilesLargeInsideOpenAndRead) {
  auto dir = pdf_test::fresh_folder("large-inside");
  struct Case {
    const char* name;
    std::string file;
    bool damaged;
  };
  std::vector<Case> cases = {
      {"a stream of a gibibyte of zeros", odd_bomb_file(1024), false},
      {"156,000 objects missing from their object stream", odd_pdfs::missing_objects(10, 156000), true},
  };
  Session s = Session::start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = dir / "large.pdf";
    pdf_test::write_file(file, c.file);
    auto h = s.open(file);
    EXPECT_EQ(s.number(3, Request(h)), 1u);
    std::string note = note_of(s, h);
    EXPECT_EQ(!note.empty(), c.damaged) << note;
    // The note holds the failures up to the bound, not one line for each missing object.
    EXPECT_LT(std::count(note.begin(), note.end(), '\n'), 100);
    auto tile = s.done(5, Request(h).u64(0).f32(1).u64(0).u64(0).u64(0).u64(100).u64(100));
    ASSERT_EQ(tile.size(), 12u + 100 * 100 * 4);
    EXPECT_EQ(tile[12 + 4 * (50 * 100 + 50) + 2], 255);
    EXPECT_EQ(tile[12 + 4 * (50 * 100 + 50) + 1], 0);
    s.done(9, Request(h));
  }
}

TEST(PdfOddFiles, AFileWhoseRepairFailsIsReadAsItIs) {
  auto dir = pdf_test::fresh_folder("repair-fails");
  // Object 20 is missing from its object stream: MuPDF reads the file, but cannot write it.
  auto file = dir / "one-missing.pdf";
  pdf_test::write_file(file, odd_pdfs::missing_objects(20, 1));
  Session s = Session::start();
  auto h = s.open(file);
  EXPECT_NE(note_of(s, h).find("(20 0 R)"), std::string::npos) << note_of(s, h);
  EXPECT_EQ(s.number(3, Request(h)), 1u);
  auto png = dir / "page.png";
  s.done(54, Request(h).u64(0).f32(72).text(png.string()));
  auto image = pdf_test::read_png(pdf_test::read_file(png));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.rgb.substr(3 * (50 * 100 + 50), 3), "\xff\x00\x00"s);
  // The document is the file as it is, and its journal is whole: an edit undoes to the start.
  EXPECT_EQ(s.edit(17, Request(h).u64(1).f32(100).f32(100)), "1");
  EXPECT_EQ(s.number(3, Request(h)), 2u);
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  EXPECT_EQ(s.number(3, Request(h)), 1u);
  // No repaired copy was left behind.
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(fmt::format("orv-pdf-{}-", s.pid()))) << e.path();
  s.done(9, Request(h));
}

TEST(PdfOddFiles, ADamagedEncryptedFileOpensWithItsPassword) {
  auto dir = pdf_test::fresh_folder("damaged-encrypted");
  Session s = Session::start();
  auto sample = s.open(pdf_test::write_sample(dir, "sample.pdf", {.pages = 2}));
  auto locked = dir / "locked.pdf";
  s.done(50, Request(sample).text(locked.string()).u64(1).text("open sesame").text("owner").u64(63));
  // Seventeen bytes after the header put every offset of the table off: MuPDF repairs it.
  std::string bytes = pdf_test::read_file(locked);
  auto damaged = dir / "damaged.pdf";
  pdf_test::write_file(damaged, bytes.substr(0, 9) + "% seventeen bytes\n" + bytes.substr(9));
  auto reply = s.done(1, Request().text(damaged.string()));
  orv_ipc::PayloadReader r(reply);
  auto h = *r.get_u64();
  EXPECT_EQ(*r.get_u64(), 1u);
  EXPECT_EQ(s.number(2, Request(h).text("wrong")), 0u);
  EXPECT_EQ(s.number(2, Request(h).text("open sesame")), 1u);
  EXPECT_FALSE(note_of(s, h).empty());
  EXPECT_EQ(pdf_test::shape_of(s, h), pdf_test::shape_of(s, sample));
  // What stands in is whole: saved, it opens with the same password.
  auto saved = dir / "saved.pdf";
  s.done(20, Request(h).text(saved.string()));
  reply = s.done(1, Request().text(saved.string()));
  orv_ipc::PayloadReader again(reply);
  auto copy = *again.get_u64();
  EXPECT_EQ(*again.get_u64(), 1u);
  EXPECT_EQ(s.number(2, Request(copy).text("open sesame")), 1u);
  EXPECT_TRUE(note_of(s, copy).empty());
  EXPECT_EQ(pdf_test::shape_of(s, copy), pdf_test::shape_of(s, sample));
}

TEST(PdfOddFiles, PageTextAndSearchSeeOnlyTheCropBox) {
  auto dir = pdf_test::fresh_folder("crop-box");
  // A page box of 60 x 9 pt over a page of text: only "Seen" is inside it.
  pdf_test::PdfWriter w;
  int catalog = w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /CropBox [100 100 160 109] "
        "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
  std::string content = "BT /F1 7 Tf 102 101.5 Td (Seen) Tj ET\n";
  for (int y = 10; y < 400; y += 12) content += fmt::format("BT /F1 10 Tf 5 {} Td (Hidden words all along the line) Tj ET\n", y);
  w.add(stream_object(content));
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto file = dir / "cropped.pdf";
  pdf_test::write_file(file, w.finish(catalog));
  Session s = Session::start();
  auto h = s.open(file);
  auto records = s.done(6, Request(h).u64(0));
  EXPECT_EQ(pdf_test::text_of_records(records), "Seen");
  for (std::size_t at = 0; at + 24 <= records.size(); at += 24) {
    float box[4];
    std::memcpy(box, records.data() + at + 8, sizeof box);
    EXPECT_TRUE(box[2] > 0 && box[0] < 60 && box[3] > 0 && box[1] < 9) << box[0] << " " << box[1];
  }
  EXPECT_EQ(s.done(7, Request(h).u64(0).text("Hidden")), Bytes{});
  auto hits = s.done(7, Request(h).u64(0).text("Seen"));
  ASSERT_GE(hits.size(), 4u);
  EXPECT_EQ(hits[0], 1);
}

TEST(PdfOddFiles, ARepairedCopyLeavesNoFileWhenTheWorkerIsKilled) {
  auto dir = pdf_test::fresh_folder("killed");
  auto scratch = dir / "tmp";
  std::filesystem::create_directories(scratch);
  // Objects but no cross-reference table: MuPDF rebuilds it, so a repaired copy stands in.
  auto file = dir / "bare.pdf";
  pdf_test::write_file(file, "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                             "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
                             "trailer << /Root 1 0 R >>\n%%EOF\n");
  // The worker takes its temporary folder from the environment it is started with.
  auto old = orv::env_var_text("TMPDIR");
  ::setenv("TMPDIR", scratch.c_str(), 1);
  auto client = orv_pdf_engine::PdfClient::spawn(ORV_PDF_WORKER_PATH);
  if (old) ::setenv("TMPDIR", old->c_str(), 1); else ::unsetenv("TMPDIR");
  ASSERT_TRUE(client) << client.error().text();
  {
    Session s(std::move(*client));
    auto h = s.open(file);
    EXPECT_FALSE(note_of(s, h).empty());
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
    // The copy is read through its descriptor: pages, edits and undo.
    EXPECT_EQ(s.edit(17, Request(h).u64(1).f32(50).f32(50)), "1");
    EXPECT_EQ(s.number(3, Request(h)), 2u);
    EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
    EXPECT_EQ(s.number(3, Request(h)), 1u);
    // Dropping the client kills the worker with the document open.
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

TEST(PdfOddFiles, APageThatWarnsIsDrawnAndItsWarningsNoted) {
  auto dir = pdf_test::fresh_folder("warning-pages");
  struct Case {
    const char* name;
    std::string file;
    const char* warning;
  };
  std::vector<Case> cases = {
      {"text before a font", odd_square_page({stream_object("BT 10 50 Td (Hi) Tj ET")}), "font and size not set"},
      {"a stream that does not inflate", odd_square_page({stream_object("not deflated at all", " /Filter /FlateDecode")}),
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
  // A page too large to draw is still refused, before its pixels are asked for, and nothing is
  // written.
  auto huge = dir / "huge.pdf";
  pdf_test::write_file(huge, odd_square_page({}, "", {}, "[0 0 900000000 900000000]"));
  auto h = s.open(huge);
  auto png = dir / "huge.png";
  EXPECT_EQ(s.failure(54, Request(h).u64(0).f32(72).text(png.string())), "page 1 is too large to draw at 72 dpi");
  EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
