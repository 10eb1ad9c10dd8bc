// The words of a written line share one text run: a page's content places each line once, not
// each word and each space, which made content four times the size.
#include "support.hpp"
#include "worker_pdf.hpp"

#include <orv_pdf_engine/client.hpp>

#include <mupdf/pdf.h>
#include <orv_pdf.h>

namespace {

// The decoded content of the first page of a PDF file.
std::string runs_page_content(const std::filesystem::path& path) {
  std::string out;
  fz_context* ctx = orv_pdf_new_context();
  if (!ctx) return out;
  pdf_document* doc = nullptr;
  fz_buffer* buf = nullptr;
  fz_var(doc);
  fz_var(buf);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path.c_str());
    pdf_obj* page = pdf_lookup_page_obj(ctx, doc, 0);
    buf = pdf_load_stream(ctx, pdf_dict_get(ctx, page, PDF_NAME(Contents)));
    unsigned char* data = nullptr;
    size_t len = fz_buffer_storage(ctx, buf, &data);
    out.assign(reinterpret_cast<const char*>(data), len);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buf);
    pdf_drop_document(ctx, doc);
  }
  fz_catch(ctx) ADD_FAILURE() << fz_caught_message(ctx);
  fz_drop_context(ctx);
  return out;
}

int runs_count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PdfTextRuns, EachLineIsPlacedOnce) {
  constexpr int kLines = 20;
  std::string body;
  for (int i = 0; i < kLines; ++i) body += fmt::format("<p>Line {} of eight short words in plain text.</p>", i);
  // Runs that must stay apart: another face and a struck word inside one line.
  body += "<p>plain <b>bold</b> plain <del>struck</del> plain</p>";
  auto dir = pdf_test::fresh_folder("text-runs");
  pdf_test::write_file(dir / "page.html", "<html><body>" + body + "</body></html>");
  ASSERT_FALSE(pdf_test::worker_html_to_pdf(dir).empty());
  const std::string content = runs_page_content(dir / "out.pdf");
  ASSERT_FALSE(content.empty());
  // One placement a plain line; the mixed line is placed once for each change of face or mark.
  const int placed = runs_count_of(content, " Tm\n");
  EXPECT_GE(placed, kLines + 2);
  EXPECT_LE(placed, kLines + 6) << content.substr(0, 2000);
  // The struck word still has its line through it: a filled path after the text.
  EXPECT_NE(content.find(" l\nh\nf\n"), std::string::npos) << content.substr(content.size() > 1500 ? content.size() - 1500 : 0);
}

}  // namespace
