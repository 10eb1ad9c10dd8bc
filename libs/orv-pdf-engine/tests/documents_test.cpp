// Documents held by the worker: revisions from the one counter, undo and redo across page edits,
// page operations and their refusals.
#include "sample_pdf.hpp"
#include "session.hpp"

#include <orv/process.hpp>

#include <regex>

namespace {

using pdf_test::Request;
using pdf_test::Session;
using pdf_test::Shape;
using pdf_test::write_sample;

TEST(PdfDocuments, UndoAndRedoAcrossPageEditsGiveTheDocumentBack) {
  auto dir = pdf_test::fresh_folder("undo");
  auto main_file = write_sample(dir, "main.pdf", {.pages = 5});
  auto other = write_sample(dir, "other.pdf", {.pages = 2, .outline = false, .link = true, .field = false});
  Session s = Session::start();
  auto h = s.open(main_file);
  EXPECT_EQ(s.edit(11, Request(h)), "0");
  EXPECT_EQ(s.failure(12, Request(h).u64(0)), "nothing to undo");

  std::vector<Shape> shapes = {pdf_test::shape_of(s, h)};
  struct Edit {
    std::uint8_t kind;
    Request request;
    int skip;
  };
  std::vector<Edit> edits = {
      {15, Request(h).pages({0, 3}).u64(90), 0},
      {16, Request(h).pages({1}).f32(72).f32(0).f32(0).f32(36), 0},
      {13, Request(h).pages({2}), 0},
      {14, Request(h).pages({0}).u64(3), 0},
      {17, Request(h).u64(0).f32(200).f32(300), 0},
      {18, Request(h).u64(1).text(other.string()), 1},
      {15, Request(h).pages({0, 1, 2}).u64(static_cast<std::uint64_t>(-270)), 0},
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.edit(edits[i].kind, edits[i].request, edits[i].skip), std::to_string(i + 1));
    shapes.push_back(pdf_test::shape_of(s, h));
    EXPECT_NE(shapes.back(), shapes[shapes.size() - 2]) << "the edit changed nothing that shows";
  }
  EXPECT_EQ(shapes[6].pages, 7u);  // 5 - 1 + 1 + 2

  for (std::size_t i = edits.size(); i > 0; --i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.edit(12, Request(h).u64(0)), std::to_string(i - 1));
    EXPECT_EQ(pdf_test::shape_of(s, h), shapes[i - 1]);
  }
  EXPECT_EQ(s.failure(12, Request(h).u64(0)), "nothing to undo");
  for (std::size_t i = 1; i <= edits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.edit(12, Request(h).u64(1)), std::to_string(i));
    EXPECT_EQ(pdf_test::shape_of(s, h), shapes[i]);
  }
  EXPECT_EQ(s.failure(12, Request(h).u64(1)), "nothing to redo");

  // An edit after an undo drops what could have been redone, and takes the next counter value.
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "6");
  EXPECT_EQ(s.edit(13, Request(h).pages({0})), "8");
  EXPECT_EQ(s.failure(12, Request(h).u64(1)), "nothing to redo");
  EXPECT_EQ(s.failure(3, Request(h, 6)), fmt::format("stale: document {} is at 8, not 6", h));
  EXPECT_EQ(s.number(3, Request(h, 8)), 6u);
}

TEST(PdfDocuments, SavesBetweenEditsBelongToNoRevision) {
  auto dir = pdf_test::fresh_folder("save-steps");
  auto file = write_sample(dir, "doc.pdf", {.pages = 4});
  Session s = Session::start();
  auto h = s.open(file);
  auto second = s.open(file);
  EXPECT_EQ(second, h + 1);
  auto before = pdf_test::shape_of(s, h);
  EXPECT_EQ(s.edit(15, Request(h).pages({0}).u64(90)), "1");
  EXPECT_EQ(s.edit(15, Request(second).pages({1}).u64(180)), "2");  // one counter for all documents
  s.done(20, Request(h).text((dir / "saved.pdf").string()));
  auto after_first = pdf_test::shape_of(s, h);
  EXPECT_EQ(s.edit(13, Request(h).pages({3})), "3");
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "1");
  EXPECT_EQ(pdf_test::shape_of(s, h), after_first);
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  EXPECT_EQ(pdf_test::shape_of(s, h), before);
  EXPECT_EQ(s.edit(11, Request(second)), "2");
  s.done(9, Request(h));
  EXPECT_EQ(s.failure(9, Request(h)), fmt::format("no document {}", h));
}

TEST(PdfDocuments, RefusedPageEditsChangeNothing) {
  auto dir = pdf_test::fresh_folder("refused");
  auto file = write_sample(dir, "doc.pdf", {.pages = 4});
  Session s = Session::start();
  auto h = s.open(file);
  auto shape = pdf_test::shape_of(s, h);
  struct Case {
    std::uint8_t kind;
    Request request;
    std::string message;
  };
  std::vector<Case> cases = {
      {13, Request(h).pages({}), "no pages given"},
      {13, Request(h).pages({1, 1}), "page 1 is out of order or range"},
      {13, Request(h).pages({2, 1}), "page 1 is out of order or range"},
      {13, Request(h).pages({0, 4}), "page 4 is out of order or range"},
      {13, Request(h).pages({0, 1, 2, 3}), "a PDF keeps at least one page"},
      {13, Request(h).pages({std::uint64_t(1) << 31}), "a page number too large"},
      {14, Request(h).pages({0}).u64(5), "no place 5 to move to"},
      {15, Request(h).pages({0}).u64(45), "a turn of 45 degrees"},
      {15, Request(h).pages({0}).u64(std::uint64_t(1) << 31), "out of range integral type conversion attempted"},
      {16, Request(h).pages({1, 2}).f32(400).f32(0).f32(400).f32(0), "the margins leave nothing of page 2"},
      {17, Request(h).u64(0).f32(0.5f).f32(100), "a blank page at 0 of .5 by 100"},
      {17, Request(h).u64(5).f32(100).f32(100), "a blank page at 5 of 100 by 100"},
      {18, Request(h).u64(9).text(file.string()), "no place 9 to insert at"},
      {18, Request(h).u64(0).text((dir / "missing.pdf").string()), "cannot open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto text = s.failure(c.kind, c.request);
    EXPECT_TRUE(text.starts_with(c.message)) << text;
    EXPECT_EQ(s.edit(11, Request(h)), "0");
    EXPECT_EQ(pdf_test::shape_of(s, h), shape);
  }
  // Failed edits spend no revision.
  EXPECT_EQ(s.edit(15, Request(h).pages({0}).u64(90)), "1");
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  EXPECT_EQ(s.failure(12, Request(h).u64(0)), "nothing to undo");
}

// An edit that fails inside its operation before it changed anything leaves an empty journal
// step that MuPDF drops by itself; taking it back must not take the user's last edit with it.
TEST(PdfDocuments, AFailedEditAfterAGoodOneKeepsTheGoodOne) {
  auto dir = pdf_test::fresh_folder("failed-after-good");
  auto file = write_sample(dir, "doc.pdf", {.pages = 3});
  Session s = Session::start();
  auto h = s.open(file);
  auto before = pdf_test::shape_of(s, h);
  EXPECT_EQ(s.edit(15, Request(h).pages({0}).u64(90)), "1");
  auto rotated = pdf_test::shape_of(s, h);
  // The margins are measured page by page inside the operation: the first page fails at once.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(s.failure(16, Request(h).pages({1, 2}).f32(400).f32(0).f32(400).f32(0)),
              "the margins leave nothing of page 2");
    EXPECT_EQ(s.edit(11, Request(h)), "1");
    EXPECT_EQ(pdf_test::shape_of(s, h), rotated);
  }
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  EXPECT_EQ(pdf_test::shape_of(s, h), before);
  EXPECT_EQ(s.edit(12, Request(h).u64(1)), "1");
  EXPECT_EQ(pdf_test::shape_of(s, h), rotated);
  // The same after an undo, when the failed operation meets steps that could be redone.
  EXPECT_EQ(s.edit(15, Request(h).pages({1}).u64(90)), "2");
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "1");
  EXPECT_EQ(s.failure(16, Request(h).pages({1, 2}).f32(400).f32(0).f32(400).f32(0)),
            "the margins leave nothing of page 2");
  EXPECT_EQ(s.edit(11, Request(h)), "1");
  EXPECT_EQ(pdf_test::shape_of(s, h), rotated);
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  EXPECT_EQ(pdf_test::shape_of(s, h), before);
}

// The saved bytes of a document, written uncompressed by the worker.
std::string saved(Session& s, std::uint64_t h, const std::filesystem::path& path) {
  s.done(20, Request(h).text(path.string()));
  return pdf_test::read_file(path);
}

bool has(const std::string& bytes, const char* pattern) { return std::regex_search(bytes, std::regex(pattern)); }

TEST(PdfDocuments, PageOperationsKeepTheRestConsistent) {
  auto dir = pdf_test::fresh_folder("consistent");
  auto file = write_sample(dir, "doc.pdf", {.pages = 4});
  Session s = Session::start();
  auto h = s.open(file);
  EXPECT_NE(saved(s, h, dir / "before.pdf").find("/Link"), std::string::npos);

  // Deleting pages 0 and 2 leaves 1 and 3; the outline item to page 2 stays without a target,
  // the link to page 0 and the field on page 2 go.
  EXPECT_EQ(s.edit(13, Request(h).pages({0, 2})), "1");
  auto shape = pdf_test::shape_of(s, h);
  EXPECT_EQ(shape.texts, (std::vector<std::string>{pdf_test::sample_page_text(1), pdf_test::sample_page_text(3)}));
  auto outline = s.done(8, Request(h));
  std::string json(outline.begin(), outline.end());
  EXPECT_NE(json.find(R"("title":"Chapter 2","page":0)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("title":"Chapter 3","page":-1)"), std::string::npos) << json;
  auto bytes = saved(s, h, dir / "deleted.pdf");
  EXPECT_EQ(bytes.find("/Link"), std::string::npos);
  EXPECT_EQ(bytes.find("(Name)"), std::string::npos);

  // Crop measured from the media box, rotation written on the page.
  EXPECT_EQ(s.edit(16, Request(h).pages({0}).f32(72).f32(0).f32(0).f32(36)), "2");
  EXPECT_TRUE(has(saved(s, h, dir / "crop.pdf"), R"(/CropBox\s*\[36 0 612 720\])"));
  EXPECT_EQ(s.edit(15, Request(h).pages({1}).u64(90)), "3");
  EXPECT_EQ(s.edit(16, Request(h).pages({1}).f32(72).f32(0).f32(0).f32(36)), "4");
  EXPECT_TRUE(has(saved(s, h, dir / "crop90.pdf"), R"(/CropBox\s*\[72 36 612 792\])"));
  EXPECT_EQ(s.edit(15, Request(h).pages({1}).u64(static_cast<std::uint64_t>(-180))), "5");
  EXPECT_TRUE(has(saved(s, h, dir / "turn.pdf"), R"(/Rotate\s*270)"));

  // Moving: [0] to place 3 of five pages lands between the former pages 2 and 3.
  auto five = s.open(write_sample(dir, "five.pdf", {.pages = 5, .outline = false, .link = false, .field = false}));
  EXPECT_EQ(s.edit(14, Request(five).pages({0}).u64(3)), "6");
  auto texts = pdf_test::shape_of(s, five).texts;
  EXPECT_EQ(texts, (std::vector<std::string>{pdf_test::sample_page_text(1), pdf_test::sample_page_text(2),
                                              pdf_test::sample_page_text(0), pdf_test::sample_page_text(3),
                                              pdf_test::sample_page_text(4)}));
  EXPECT_EQ(s.edit(14, Request(five).pages({3, 4}).u64(0)), "7");
  EXPECT_EQ(pdf_test::shape_of(s, five).texts[0], pdf_test::sample_page_text(3));

  // Inserting a file with a clashing field name and form font renames both, and its internal
  // link points at the inserted copy of its page.
  auto form = s.open(write_sample(dir, "form.pdf", {.pages = 3}));
  auto insert = write_sample(dir, "insert.pdf", {.pages = 3, .outline = false});
  auto reply = s.done(18, Request(form).u64(3).text(insert.string()));
  ASSERT_GE(reply.size(), 8u);
  EXPECT_EQ(reply[0], 3);
  auto merged = saved(s, form, dir / "merged.pdf");
  EXPECT_NE(merged.find("(Name 2)"), std::string::npos);
  EXPECT_TRUE(has(merged, R"(/Helv_2\s)")) << "the clashing form font keeps its own name";
  EXPECT_NE(merged.find("(/Helv_2 12 Tf 0 g)"), std::string::npos);
  EXPECT_EQ(s.number(3, Request(form)), 6u);
  auto links = [](const std::string& bytes) {
    static const std::regex link("/Link");
    return std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), link), std::sregex_iterator());
  };
  EXPECT_EQ(links(merged), 2);
  // The inserted link points at the inserted copy of its page: deleting that page removes it.
  s.edit(13, Request(form).pages({3}));
  EXPECT_EQ(links(saved(s, form, dir / "merged-less.pdf")), 1);
}

}  // namespace

namespace {

bool have_mutool() { return orv::Command("mutool").arg("-v").output().has_value(); }

// The sample encrypted by mutool with AES-256, an open and an owner password and the given
// permission flags (P, in the PDF's bit layout).
std::filesystem::path encrypted_sample(const std::filesystem::path& dir, const std::string& name, int flags) {
  auto plain = write_sample(dir, name + ".plain.pdf", {.pages = 3});
  auto path = dir / name;
  auto run = orv::Command("mutool")
                 .args({"clean", "-E", "aes-256", "-U", "open", "-O", "owner", "-P", std::to_string(flags),
                        plain.string(), path.string()})
                 .output();
  EXPECT_TRUE(run && run->status.success());
  return path;
}

TEST(PdfDocuments, LockedDocumentsAndTheirPermissions) {
  if (!have_mutool()) GTEST_SKIP() << "mutool is not installed";
  auto dir = pdf_test::fresh_folder("locked");
  // Print and copy only (bits 3 and 5), with the reserved high bits set as the format wants.
  auto file = encrypted_sample(dir, "locked.pdf", -3904 + 4 + 16);
  Session s = Session::start();
  auto reply = s.done(1, Request().text(file.string()));
  orv_ipc::PayloadReader r(reply);
  auto h = *r.get_u64();
  EXPECT_EQ(*r.get_u64(), 1u);  // locked
  EXPECT_EQ(s.number(2, Request(h).text("wrong")), 0u);
  EXPECT_EQ(s.number(2, Request(h).text("open")), 1u);
  EXPECT_EQ(pdf_test::shape_of(s, h).texts[0], pdf_test::sample_page_text(0));
  EXPECT_EQ(s.number(48, Request(h)), 3u);  // print and copy, not the owner
  // The lowest missing permission is named, before any field is read.
  EXPECT_EQ(s.failure(13, Request(h)), "restricted:assemble");
  EXPECT_EQ(s.failure(16, Request(h)), "restricted:edit");
  // A copy of a document opened with its password reopens with it.
  auto part = dir / "part.pdf";
  s.done(19, Request(h).pages({1}).text(part.string()));
  auto p = s.done(1, Request().text(part.string()));
  orv_ipc::PayloadReader pr(p);
  auto ph = *pr.get_u64();
  EXPECT_EQ(*pr.get_u64(), 1u);
  EXPECT_EQ(s.number(2, Request(ph).text("open")), 1u);
  EXPECT_EQ(pdf_test::shape_of(s, ph).texts, (std::vector<std::string>{pdf_test::sample_page_text(1)}));

  // The owner password opens everything.
  auto h2 = s.open(file);
  // The owner password adds the owner permission to the file's own flags.
  EXPECT_EQ(s.number(2, Request(h2).text("owner")), 1u);
  EXPECT_EQ(s.number(48, Request(h2)), 67u);

  // Unlocking a document without protection answers 1 and drops the owner permission.
  auto plain = s.open(write_sample(dir, "plain.pdf"));
  EXPECT_EQ(s.number(48, Request(plain)), 127u);
  EXPECT_EQ(s.number(2, Request(plain).text("")), 1u);
  EXPECT_EQ(s.number(48, Request(plain)), 63u);
}

TEST(PdfDocuments, DamageMetByTextReadsIsReportedByTheNextTile) {
  auto dir = pdf_test::fresh_folder("unreported");
  // A page that shows text before choosing a font: reading or drawing it warns.
  pdf_test::PdfWriter w;
  int catalog = w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R >>");
  std::string content = "BT 10 100 Td (Hi) Tj ET\n";
  w.add(fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
  auto file = dir / "warns.pdf";
  pdf_test::write_file(file, w.finish(catalog));
  Session s = Session::start();
  auto h = s.open(file);
  EXPECT_EQ(s.done(58, Request(h)), (pdf_test::Bytes(8, 0)));
  s.done(6, Request(h).u64(0));
  auto refused = s.failure(55, Request(h).text((dir / "text.txt").string()));
  EXPECT_TRUE(refused.starts_with("the document did not read whole: ")) << refused;
  EXPECT_FALSE(std::filesystem::exists(dir / "text.txt"));
  auto tile = [&] {
    auto reply = s.done(5, Request(h).u64(0).f32(0.25f).u64(0).u64(0).u64(0).u64(4).u64(4));
    return reply.empty() ? -1 : reply[0];
  };
  EXPECT_TRUE(s.failure(54, Request(h).u64(0).f32(72).text((dir / "p.png").string())).starts_with("the document did not read whole: "));
  EXPECT_EQ(tile(), 1);
  auto note = s.done(58, Request(h));
  ASSERT_FALSE(note.empty());
  EXPECT_EQ(note[0], 1);
  // Once reported, the outputs are the layer's to judge, which refuses the warning text itself.
  EXPECT_TRUE(s.failure(55, Request(h).text((dir / "text.txt").string())).starts_with("the text did not read whole: "));
  EXPECT_FALSE(std::filesystem::exists(dir / "text.txt"));
}

}  // namespace
