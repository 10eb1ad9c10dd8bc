// Text edits: a block's text replaced and read back from the page, drawn where the old text
// was, undone and redone; new text laid out in lines; previews that change nothing; and the
// refusals (a character the font lacks, text read before a change, text drawn by a form).
#include "json_reply.hpp"
#include "sample_pdf.hpp"
#include "session.hpp"

#include <orv/process.hpp>

#include <cmath>
#include <cstring>
#include <map>

namespace {

using pdf_test::Bytes;
using pdf_test::Json;
using pdf_test::json_of;
using pdf_test::Request;
using pdf_test::Session;

constexpr std::uint64_t add_text = ~0ull;

struct TextEdit {
  std::uint64_t block = add_text;
  std::string old_text, new_text, font = "helvetica";
  float size = 12;
  std::uint32_t colour = 0;
  float x = 0, y = 0, wrap = 500, scale = 0;
};

struct Answer {
  std::uint64_t status = ~0ull;
  std::string revision;
  std::uint64_t width = 0, height = 0, moved = 0, missing = 0;
  Bytes pixels;
};

struct Fixture {
  std::filesystem::path dir;
  Session s = Session::start();
  std::uint64_t h = 0;
  explicit Fixture(const std::string& name) : dir(pdf_test::fresh_folder(name)) {
    pdf_test::write_file(dir / "doc.pdf", pdf_test::text_blocks_pdf());
    h = s.open(dir / "doc.pdf");
  }
  Request request(const TextEdit& e) {
    return Request(h).u64(0).u64(e.block).text(e.old_text).text(e.new_text).text(e.font).f32(e.size).u64(e.colour)
        .f32(e.x).f32(e.y).f32(e.wrap).f32(e.scale);
  }
  Answer edit(const TextEdit& e) {
    Answer a;
    auto reply = s.done(23, request(e));
    orv_ipc::PayloadReader r(reply);
    a.status = r.get_u64().value_or(~0ull);
    if (a.status == 0) a.revision = r.get_text().value_or("?");
    if (a.status == 1) {
      a.width = r.get_u64().value_or(0);
      a.height = r.get_u64().value_or(0);
      a.moved = r.get_u64().value_or(9);
      a.pixels = r.get_bytes().value_or(Bytes{});
    }
    if (a.status == 2) a.missing = r.get_u64().value_or(0);
    return a;
  }
  std::string failure(const TextEdit& e) { return s.failure(23, request(e)); }
  Json blocks() { return json_of(s.done(21, Request(h).u64(0))); }
  // The index of the block with this text, -1 when there is none.
  std::uint64_t block_of(const std::string& text) {
    auto list = blocks();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i]["text"] == text) return i;
    ADD_FAILURE() << "no block " << text << " in " << list.dump();
    return ~0ull;
  }
  std::string page_text() { return pdf_test::text_of_records(s.done(6, Request(h).u64(0))); }
  // The top of the first place the words are found on the page, NaN when they are not.
  float top_of(const std::string& words) {
    auto hits = s.done(7, Request(h).u64(0).text(words));
    float top = NAN;
    if (hits.size() >= 36) std::memcpy(&top, hits.data() + 8, 4);
    return top;
  }
  std::string revision() { return s.edit(11, Request(h)); }
  // The saved copy's objects as qpdf writes them, streams uncompressed; empty without qpdf.
  std::string saved_qdf() {
    auto saved = dir / "saved.pdf";
    s.done(20, Request(h).text(saved.string()));
    auto run = orv::Command("qpdf").args({"--qdf", "--object-streams=disable", saved.string(), "-"}).output();
    return run && run->status.success() ? run->out : std::string();
  }
  // Pixels of the page at 1:1 in a box of page space whose red is high and green and blue low.
  int red_pixels(int x, int y, int w, int ht) {
    auto tile = s.done(5, Request(h).u64(0).f32(1).u64(0).u64(x).u64(y).u64(w).u64(ht));
    int n = 0;
    for (std::size_t at = 12; at + 4 <= tile.size(); at += 4) n += tile[at + 2] > 160 && tile[at + 1] < 90 && tile[at] < 90;
    return n;
  }
};

std::size_t count_of(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(PdfTextEdit, ABlocksTextIsReplacedInPlaceUndoneAndRedone) {
  Fixture f("text-edit");
  auto before = f.page_text();
  std::uint64_t own = f.block_of("Own words");
  auto a = f.edit({.block = own, .old_text = "Own words", .new_text = "Fresh words", .size = 24, .colour = 0xcc0000});
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(a.revision, "1");
  auto after = f.page_text();
  EXPECT_EQ(after.find("Own words"), std::string::npos) << after;
  EXPECT_NE(after.find("Fresh words"), std::string::npos) << after;
  // The other blocks stay where they were, though the text object before them lost every glyph.
  EXPECT_NEAR(f.top_of("Blue line"), 792 - 200 - 9, 4);
  // Drawn in red where the old words were (their baseline at y 92 of the displayed page).
  EXPECT_GT(f.red_pixels(72, 66, 160, 32), 100);
  auto list = f.blocks();
  auto fresh = f.block_of("Fresh words");
  ASSERT_LT(fresh, list.size());
  EXPECT_EQ(list[fresh]["editable"], true);  // the new run is the page's own content too
  EXPECT_EQ(list[fresh]["color"], 0xcc0000);
  EXPECT_NEAR(list[fresh]["rect"][0].get<double>(), 72, 1);

  EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), "0");
  EXPECT_EQ(f.page_text(), before);
  EXPECT_EQ(f.red_pixels(72, 66, 160, 32), 0);
  EXPECT_EQ(f.s.edit(12, Request(f.h).u64(1)), "1");
  EXPECT_EQ(f.page_text(), after);

  // A second edit of the new block, as read back, replaces it again.
  a = f.edit({.block = f.block_of("Fresh words"), .old_text = "Fresh words", .new_text = "Third", .size = 24});
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.revision, "2");
  EXPECT_EQ(f.page_text().find("Fresh"), std::string::npos) << f.page_text();
}

TEST(PdfTextEdit, NewTextIsLaidOutInLinesOverWrappedContent) {
  Fixture f("text-add");
  auto a = f.edit({.new_text = "First\nSecond", .size = 10, .x = 100, .y = 100});
  ASSERT_EQ(a.status, 0u);
  a = f.edit({.new_text = "one two three four", .font = "courier", .size = 10, .x = 300, .y = 300, .wrap = 50});
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(a.revision, "2");
  // The CJK fonts are written without widths, so every letter takes a whole em: "ab" fills 20 points.
  a = f.edit({.new_text = "ab cd", .font = "cjk-sc", .size = 10, .x = 100, .y = 500, .wrap = 25});
  ASSERT_EQ(a.status, 0u);
  auto text = f.page_text();
  for (const char* word : {"First", "Second", "one two", "three", "four", "Own words"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;

  auto qdf = f.saved_qdf();
  if (qdf.empty()) GTEST_SKIP() << "qpdf is not installed";
  // Baselines 108 and 120 of the displayed page, that is 684 and 672 above the page's foot; the
  // courier letters are 6 points wide, so 50 points break the words into "one two", "three", "four".
  EXPECT_NE(qdf.find("1 0 0 1 100 684 Tm"), std::string::npos);
  EXPECT_NE(qdf.find("1 0 0 1 100 672 Tm"), std::string::npos);
  EXPECT_EQ(qdf.find("1 0 0 1 100 660 Tm"), std::string::npos);
  for (const char* line : {"1 0 0 1 300 484 Tm", "1 0 0 1 300 472 Tm", "1 0 0 1 300 460 Tm", "1 0 0 1 100 284 Tm",
                            "1 0 0 1 100 272 Tm"})
    EXPECT_NE(qdf.find(line), std::string::npos) << line;
  // The page's own content is wrapped once; the second run only appends; each run has its font.
  EXPECT_EQ(count_of(qdf, "%Orv"), 1u);
  EXPECT_NE(qdf.find("/OrvF1"), std::string::npos);
  EXPECT_NE(qdf.find("/OrvF2"), std::string::npos);
  EXPECT_NE(qdf.find("/OrvF3"), std::string::npos);
}

TEST(PdfTextEdit, APreviewDrawsTheChangeAndChangesNothing) {
  Fixture f("text-preview");
  std::uint64_t own = f.block_of("Own words");
  auto text = f.page_text();
  struct Case {
    std::string new_text;
    float size;
    std::uint64_t moved;
  };
  std::vector<Case> cases = {
      {"Own", 24, 0},                   // shorter, same size: inside the old place
      {"Own words", 30, 1},             // larger
      {"Own words and many more", 24, 1},  // leaves the old box
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_text);
    auto a = f.edit({.block = own, .old_text = "Own words", .new_text = c.new_text, .size = c.size, .scale = 0.5f});
    ASSERT_EQ(a.status, 1u);
    EXPECT_EQ(a.moved, c.moved);
    EXPECT_GT(a.width, 20u);
    EXPECT_GT(a.height, 10u);
    EXPECT_EQ(a.pixels.size(), a.width * a.height * 4);
    int dark = 0;
    for (std::size_t at = 0; at + 4 <= a.pixels.size(); at += 4) {
      EXPECT_EQ(a.pixels[at + 3], 255);
      dark += a.pixels[at] < 100;
    }
    EXPECT_GT(dark, 10);  // the new words are drawn
  }
  auto added = f.edit({.new_text = "Note", .size = 14, .x = 300, .y = 300, .scale = 1});
  EXPECT_EQ(added.status, 1u);
  EXPECT_EQ(added.moved, 0u);
  // The new box grown by 8 points: from baseline 311.2 - 14 - 8 down to 311.2 + 4.2 + 8.
  EXPECT_EQ(added.height, 35u);
  EXPECT_EQ(f.page_text(), text);
  EXPECT_EQ(f.revision(), "0");
  EXPECT_EQ(f.s.failure(12, Request(f.h).u64(0)), "nothing to undo");
}

TEST(PdfTextEdit, TheBlocksOwnFontWritesWhatItHasCodesFor) {
  Fixture f("text-original");
  std::uint64_t own = f.block_of("Own words");
  // Helvetica with the Latin encoding of the file has no code for a Han letter.
  auto a = f.edit({.block = own, .old_text = "Own words", .new_text = "Own \xe4\xb8\xad", .font = "original", .size = 24});
  EXPECT_EQ(a.status, 2u);
  EXPECT_EQ(a.missing, 0x4E2Du);
  a = f.edit({.block = own, .old_text = "Own words", .new_text = "Caf\xc3\xa9 words", .font = "original", .size = 24});
  ASSERT_EQ(a.status, 0u);
  EXPECT_NE(f.page_text().find("Caf"), std::string::npos) << f.page_text();
  auto list = f.blocks();
  EXPECT_EQ(list[f.block_of("Caf\xc3\xa9 words")]["font"], "Helvetica");
  auto qdf = f.saved_qdf();
  if (qdf.empty()) GTEST_SKIP() << "qpdf is not installed";
  // The file's own codes (e9 for the accent, which qpdf shows as a byte), where the old words began.
  EXPECT_NE(qdf.find("1 0 0 1 72 700 Tm (Caf\xe9 words) Tj"), std::string::npos)
      << qdf.substr(std::min(qdf.find("/OrvF1 24"), qdf.size()), 120);

  // A font written inside the page's resources is no object of its own that a run can name.
  pdf_test::PdfWriter w;
  std::string page = "BT /F1 20 Tf 72 700 Td (Inline font) Tj ET\n";
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype "
        "/Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>");
  w.add("<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "endstream");
  pdf_test::write_file(f.dir / "inline.pdf", w.finish(1));
  auto inline_doc = f.s.open(f.dir / "inline.pdf");
  std::swap(f.h, inline_doc);
  a = f.edit({.block = 0, .old_text = "Inline font", .new_text = "x", .font = "original", .size = 20});
  EXPECT_EQ(a.status, 3u);
  EXPECT_EQ(f.page_text(), "Inline font");
  EXPECT_EQ(f.revision(), "0");
}

TEST(PdfTextEdit, TheScriptFaceWritesGlyphCodesThatTheBlocksOwnFontReuses) {
  Fixture f("text-script");
  auto a = f.edit({.new_text = "Yours truly", .font = "script", .size = 28, .x = 72, .y = 300});
  ASSERT_EQ(a.status, 0u);
  EXPECT_NE(f.page_text().find("Yours truly"), std::string::npos) << f.page_text();
  auto list = f.blocks();
  auto signed_block = f.block_of("Yours truly");
  ASSERT_LT(signed_block, list.size());
  EXPECT_NE(list[signed_block]["font"].get<std::string>().find("GreatVibes"), std::string::npos) << list.dump();
  EXPECT_EQ(list[signed_block]["editable"], true);
  // The face is embedded with two-byte codes, which its own font writes again for other words.
  a = f.edit({.block = signed_block, .old_text = "Yours truly", .new_text = "Yours ever", .font = "original", .size = 28});
  ASSERT_EQ(a.status, 0u);
  EXPECT_NE(f.page_text().find("Yours ever"), std::string::npos) << f.page_text();
  EXPECT_EQ(f.page_text().find("truly"), std::string::npos) << f.page_text();
  a = f.edit({.block = f.block_of("Yours ever"), .old_text = "Yours ever", .new_text = "\xe4\xb8\xad", .font = "original",
              .size = 28});
  EXPECT_EQ(a.status, 2u);  // the face has no Han letters
  auto qdf = f.saved_qdf();
  if (qdf.empty()) GTEST_SKIP() << "qpdf is not installed";
  EXPECT_NE(qdf.find("/FontFile2"), std::string::npos);
  EXPECT_NE(qdf.find("/Identity-H"), std::string::npos);
}

TEST(PdfTextEdit, RefusalsLeaveTheDocumentAlone) {
  Fixture f("text-refused");
  std::uint64_t own = f.block_of("Own words"), form = f.block_of("Form words");
  auto text = f.page_text();
  auto a = f.edit({.new_text = "Hello \xe4\xb8\xad", .x = 100, .y = 100});
  EXPECT_EQ(a.status, 2u);
  EXPECT_EQ(a.missing, 0x4E2Du);

  struct Case {
    TextEdit edit;
    std::string error;
  };
  std::vector<Case> cases = {
      {{.block = own, .old_text = "Own wordz", .new_text = "x"}, "the text changed since it was read"},
      {{.block = form, .old_text = "Form words", .new_text = "x"}, "this text is not in the page's own content"},
      {{.block = 40, .old_text = "", .new_text = "x"}, "no text block 40"},
      {{.block = 1ull << 40, .old_text = "", .new_text = "x"}, "a number too large"},
      {{.new_text = "x", .font = "fancy"}, "no font fancy"},
      {{.new_text = "x", .font = "original"}, "the block has no font of its own"},
      {{.new_text = "x", .x = 100, .y = 100, .scale = 1e30f}, "a preview beyond the pixel range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(f.failure(c.edit), c.error);
  }
  // A preview whose pixels would not fit in an answer is refused before it is drawn.
  auto huge = f.failure({.block = own, .old_text = "Own words", .new_text = "x", .size = 24, .scale = 300});
  EXPECT_TRUE(huge.ends_with(" byte frame is over the 67108864 byte cap")) << huge;
  EXPECT_EQ(f.page_text(), text);
  EXPECT_EQ(f.revision(), "0");
  EXPECT_EQ(f.s.failure(12, Request(f.h).u64(0)), "nothing to undo");

  // Text read before a change is refused after it.
  ASSERT_EQ(f.edit({.block = own, .old_text = "Own words", .new_text = "Changed", .size = 24}).status, 0u);
  EXPECT_EQ(f.failure({.block = f.block_of("Changed"), .old_text = "Own words", .new_text = "x"}),
            "the text changed since it was read");
  EXPECT_EQ(f.revision(), "1");
}

}  // namespace
