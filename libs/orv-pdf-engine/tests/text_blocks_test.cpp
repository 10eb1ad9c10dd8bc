// Text blocks: the page's own text listed as editable, text drawn by a form listed as not, and a
// look that leaves the page and its revision as they were.
#include "json_reply.hpp"
#include "sample_pdf.hpp"
#include "session.hpp"

#include <map>

namespace {

using pdf_test::Json;
using pdf_test::json_of;
using pdf_test::Request;
using pdf_test::Session;

TEST(PdfTextBlocks, OwnTextIsEditableAndTheLookChangesNothing) {
  auto dir = pdf_test::fresh_folder("text-blocks");
  pdf_test::write_file(dir / "doc.pdf", pdf_test::text_blocks_pdf());
  Session s = Session::start();
  auto h = s.open(dir / "doc.pdf");
  EXPECT_EQ(s.edit(15, Request(h).pages({0}).u64(0)), "1");  // a step before the look
  auto shape = pdf_test::shape_of(s, h);
  auto blocks = json_of(s.done(21, Request(h).u64(0)));
  ASSERT_EQ(blocks.size(), 3u) << blocks.dump();
  std::map<std::string, Json> by_text;
  for (const auto& b : blocks) by_text[b["text"]] = b;
  ASSERT_TRUE(by_text.count("Own words")) << blocks.dump();
  EXPECT_EQ(by_text["Own words"]["editable"], true);
  EXPECT_EQ(by_text["Own words"]["font"], "Helvetica");
  EXPECT_EQ(by_text["Own words"]["size"], 24);
  EXPECT_EQ(by_text["Own words"]["color"], 0);
  ASSERT_TRUE(by_text.count("Form words"));
  EXPECT_EQ(by_text["Form words"]["editable"], false);  // drawn by a form, shared by whoever draws it
  ASSERT_TRUE(by_text.count("Blue line\nand a second")) << blocks.dump();
  EXPECT_EQ(by_text["Blue line\nand a second"]["editable"], true);
  EXPECT_EQ(by_text["Blue line\nand a second"]["color"], 0x0000ff);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(by_text["Own words"]["rect"][i].get<double>(), (std::array{72, 70, 190, 97})[i], 8);

  EXPECT_EQ(pdf_test::shape_of(s, h), shape);
  EXPECT_EQ(s.edit(11, Request(h)), "1");
  EXPECT_EQ(json_of(s.done(21, Request(h).u64(0))), blocks);  // the same answer twice
  // Undo still takes the earlier step back. The look runs as a step that is taken back at once,
  // which drops what could be redone: the worker then has nothing to redo, rather than the look.
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  s.done(21, Request(h).u64(0));
  EXPECT_EQ(s.failure(12, Request(h).u64(1)), "nothing to redo");
  EXPECT_EQ(s.edit(11, Request(h)), "0");
  EXPECT_EQ(pdf_test::shape_of(s, h), shape);
  EXPECT_EQ(s.failure(21, Request(h).u64(4)), "Page not found: 5");
}

// Glyphs whose font maps them to presentation forms: a letter in its final form and a ligature.
TEST(PdfTextBlocks, PresentationFormsAreFoundInTheContent) {
  pdf_test::PdfWriter w;
  std::string page = "BT /F1 24 Tf 72 700 Td (AB) Tj ET\n";
  std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Forms def "
      "1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <FE8E> <42> <FB01> endbfchar "
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
  w.add("<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "endstream");
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>");
  w.add("<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream");
  auto dir = pdf_test::fresh_folder("text-forms");
  pdf_test::write_file(dir / "doc.pdf", w.finish(1));
  Session s = Session::start();
  auto h = s.open(dir / "doc.pdf");
  auto blocks = json_of(s.done(21, Request(h).u64(0)));
  ASSERT_EQ(blocks.size(), 1u) << blocks.dump();
  EXPECT_EQ(blocks[0]["editable"], true) << blocks.dump();
  // And the block is replaced as a whole.
  auto reply = s.done(23, Request(h).u64(0).u64(0).text(blocks[0]["text"].get<std::string>()).text("Plain").text("helvetica").f32(24).u64(0)
                              .f32(0).f32(0).f32(400).f32(0));
  orv_ipc::PayloadReader r(reply);
  EXPECT_EQ(r.get_u64().value_or(9), 0u);
  EXPECT_EQ(pdf_test::text_of_records(s.done(6, Request(h).u64(0))), "Plain");
}

}  // namespace
