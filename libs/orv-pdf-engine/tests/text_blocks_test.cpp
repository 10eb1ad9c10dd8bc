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

}  // namespace
