// The faces of an exported page cut down to the glyphs it uses: every face embedded as a subset,
// the page drawn from the cut faces as MuPDF draws the same page from the whole ones, and its
// text read back whole, ligatures included.
#include "support.hpp"
#include "worker_pdf.hpp"

#include <orv_pdf_engine/client.hpp>

#include <mupdf/fitz.h>
#include <orv_pdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace {

// Every family and style the editor's page sets, ligatures (fi, ffl), accents, dashes and quotes,
// and Chinese for the fallback face, whose glyphs lie far apart in its 65,535.
const char* const kSubsetPage =
    "<html><body>"
    "<h1>First office of the fjord</h1>"
    "<p>Plain serif: the first efficient waffle, caf\xc3\xa9 na\xc3\xafve \xe2\x80\x94 \xe2\x80\x9cquoted\xe2\x80\x9d 0123456789.</p>"
    "<p><b>Bold serif fine</b> and <i>italic serif affluent</i> and <b><i>both styles flight</i></b>.</p>"
    "<p style=\"font-family: sans-serif\">Sans serif first line <b>and its bold official</b>.</p>"
    "<p><code>mono code fi ffl {}</code></p>"
    "<p lang=\"zh-Hans\">\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe6\x9c\xac\xe6\xb5\x8b\xe8\xaf\x95\xef\xbc\x9a\xe5\xad\xa3\xe5\xba\xa6\xe7\xac\x94\xe8\xae\xb0\xe9\x87\x8c\xe7\x9a\x84\xe5\x9b\xbe\xe8\xa1\xa8\xe3\x80\x81\xe8\xa1\xa8\xe6\xa0\xbc\xe5\x92\x8c\xe5\x88\x97\xe8\xa1\xa8\xef\xbc\x8c\xe9\x83\xbd\xe7\x94\xa8\xe5\x90\x8c\xe4\xb8\x80\xe4\xb8\xaa\xe5\xad\x97\xe4\xbd\x93\xe5\x86\x99\xe5\x87\xba\xe6\x9d\xa5\xe3\x80\x82\xe6\x98\xa5\xe5\xa4\x8f\xe7\xa7\x8b\xe5\x86\xac\xef\xbc\x8c\xe4\xb8\x9c\xe5\x8d\x97\xe8\xa5\xbf\xe5\x8c\x97\xef\xbc\x8c\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad\xe4\xb8\x83\xe5\x85\xab\xe4\xb9\x9d\xe5\x8d\x81\xe3\x80\x82</p>"
    "</body></html>";

std::filesystem::path export_subset_page(const std::string& name, const std::string& html) {
  auto dir = pdf_test::fresh_folder(name);
  pdf_test::write_file(dir / "page.html", html);
  return pdf_test::worker_html_to_pdf(dir);
}

// A grey page at 72 dpi, one byte a pixel.
struct SubsetGrey {
  int width = 0, height = 0;
  std::string pixels;
};

SubsetGrey grey_of(fz_context* ctx, fz_pixmap* pix) {
  SubsetGrey g;
  g.width = fz_pixmap_width(ctx, pix);
  g.height = fz_pixmap_height(ctx, pix);
  const unsigned char* s = fz_pixmap_samples(ctx, pix);
  const int stride = static_cast<int>(fz_pixmap_stride(ctx, pix));
  for (int y = 0; y < g.height; ++y) g.pixels.append(reinterpret_cast<const char*>(s + y * stride), static_cast<size_t>(g.width));
  return g;
}

// The page of `html` as MuPDF lays it out and draws it straight from its whole faces, with the
// page, margins and base size of the export.
SubsetGrey story_drawn(fz_context* ctx, const std::string& html) {
  SubsetGrey g;
  fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(html.data()), html.size());
  fz_story* story = fz_new_story(ctx, buf, nullptr, ORV_PDF_HTML_EM, nullptr);
  const fz_rect content = {ORV_PDF_MARGIN, ORV_PDF_MARGIN, ORV_PDF_PAGE_WIDTH - ORV_PDF_MARGIN, ORV_PDF_PAGE_HEIGHT - ORV_PDF_MARGIN};
  const fz_irect area = fz_round_rect(fz_make_rect(0, 0, ORV_PDF_PAGE_WIDTH, ORV_PDF_PAGE_HEIGHT));
  fz_pixmap* pix = fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), area, nullptr, 0);
  fz_clear_pixmap_with_value(ctx, pix, 255);
  fz_device* dev = fz_new_draw_device(ctx, fz_identity, pix);
  fz_place_story(ctx, story, content, nullptr);
  fz_draw_story(ctx, story, dev, fz_identity);
  fz_close_device(ctx, dev);
  fz_drop_device(ctx, dev);
  g = grey_of(ctx, pix);
  fz_drop_pixmap(ctx, pix);
  fz_drop_story(ctx, story);
  fz_drop_buffer(ctx, buf);
  return g;
}

struct SubsetRead {
  SubsetGrey page;
  std::string text;
};

// Page 1 of the written file drawn at 72 dpi, and its text as a reader copies it.
SubsetRead file_read(fz_context* ctx, const std::filesystem::path& pdf) {
  SubsetRead r;
  fz_document* doc = fz_open_document(ctx, pdf.c_str());
  fz_page* page = fz_load_page(ctx, doc, 0);
  fz_pixmap* pix = fz_new_pixmap_from_page(ctx, page, fz_identity, fz_device_gray(ctx), 0);
  r.page = grey_of(ctx, pix);
  fz_stext_page* text = fz_new_stext_page_from_page(ctx, page, nullptr);
  fz_buffer* out = fz_new_buffer_from_stext_page(ctx, text);
  unsigned char* data = nullptr;
  size_t len = fz_buffer_storage(ctx, out, &data);
  r.text.assign(reinterpret_cast<const char*>(data), len);
  fz_drop_buffer(ctx, out);
  fz_drop_stext_page(ctx, text);
  fz_drop_pixmap(ctx, pix);
  fz_drop_page(ctx, page);
  fz_drop_document(ctx, doc);
  return r;
}

TEST(PdfSubsetFaces, EveryFaceIsASubsetThatDrawsAndCopiesAsTheWholeOne) {
  const auto pdf_path = export_subset_page("subset-faces", kSubsetPage);
  ASSERT_FALSE(pdf_path.empty());
  const std::string pdf = pdf_test::read_file(pdf_path);
  ASSERT_TRUE(pdf.starts_with("%PDF-"));

  // Each descriptor carries its file and a subset's name: six capitals and a plus.
  std::regex descriptor(R"(<<[^<>]*/Type\s*/FontDescriptor[^<>]*>>)");
  std::regex subset_name(R"(/FontName\s*/[A-Z]{6}\+)");
  int descriptors = 0;
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), descriptor); it != std::sregex_iterator(); ++it, ++descriptors) {
    EXPECT_NE(it->str().find("/FontFile"), std::string::npos) << it->str();
    EXPECT_TRUE(std::regex_search(it->str(), subset_name)) << it->str();
  }
  // Serif in four styles, sans in two, mono, and the CJK face.
  EXPECT_EQ(descriptors, 8);
  // Whole, the seven Latin faces alone take about 270 KB deflated.
  EXPECT_LT(pdf.size(), 120u * 1024);

  // The layer's context, so that the page falls back on the CJK face as the worker does.
  fz_context* ctx = orv_pdf_new_context();
  ASSERT_NE(ctx, nullptr);
  SubsetGrey whole;
  SubsetRead cut;
  fz_try(ctx) {
    whole = story_drawn(ctx, kSubsetPage);
    cut = file_read(ctx, pdf_path);
  }
  fz_catch(ctx) ADD_FAILURE() << fz_caught_message(ctx);
  fz_drop_context(ctx);

  // The page from the cut faces is the page from the whole ones; the few pixels a rounded glyph
  // position shifts are allowed, a glyph lost or swapped is not.
  ASSERT_EQ(cut.page.width, whole.width);
  ASSERT_EQ(cut.page.height, whole.height);
  int inked = 0, differing = 0;
  for (size_t i = 0; i < whole.pixels.size(); ++i) {
    const int a = static_cast<unsigned char>(whole.pixels[i]), b = static_cast<unsigned char>(cut.page.pixels[i]);
    inked += a < 128;
    differing += std::abs(a - b) > 96;
  }
  EXPECT_GT(inked, 2000);
  EXPECT_LT(differing, inked / 100) << differing << " of " << inked << " inked pixels differ";

  // Ligatures copy as their letters; nothing of the page's text is lost.
  for (const char* words : {"First office of the fjord", "the first efficient waffle", "caf\xc3\xa9 na\xc3\xafve",
                            "\xe2\x80\x9cquoted\xe2\x80\x9d", "italic serif affluent", "both styles flight",
                            "and its bold official", "mono code fi ffl", "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe6\x9c\xac",
                            "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad\xe4\xb8\x83\xe5\x85\xab\xe4\xb9\x9d\xe5\x8d\x81"})
    EXPECT_NE(cut.text.find(words), std::string::npos) << words << " not in:\n" << cut.text;

  // Poppler, a reader of its own, finds every face embedded as a subset with its Unicode map.
  if (pdf_test::installed("pdffonts")) {
    auto listed = orv::Command("pdffonts").arg(pdf_path.string()).output();
    ASSERT_TRUE(listed && listed->status.success());
    std::istringstream lines(listed->out);
    std::string line;
    int rows = 0;
    for (int n = 0; std::getline(lines, line); ++n) {
      if (n < 2 || line.empty()) continue;  // the heading and its rule
      ++rows;
      EXPECT_TRUE(std::regex_search(line, std::regex(R"(\syes\s+yes\s+yes\s)"))) << line;
    }
    EXPECT_EQ(rows, 8) << listed->out;
  }

  // Poppler draws every line too: it finds a CID-keyed cut's glyphs only through the cut's own
  // charset, where MuPDF would also find glyphs left at their numbers.
  if (pdf_test::installed("pdftoppm")) {
    const auto base = pdf_path.parent_path() / "poppler";
    auto drawn = orv::Command("pdftoppm").args({"-r", "72", "-gray", "-f", "1", "-l", "1", pdf_path.string(), base.string()}).output();
    ASSERT_TRUE(drawn && drawn->status.success());
    const std::string pgm = pdf_test::read_file(base.string() + "-1.pgm");
    int w = 0, h = 0, max = 0, used = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &max, &used), 3);
    ASSERT_GE(pgm.size(), static_cast<size_t>(used) + 1 + static_cast<size_t>(w) * static_cast<size_t>(h));
    const char* pixels = pgm.data() + used + 1;
    // Band by band of 12 rows (about a line), poppler's ink against MuPDF's from the whole faces.
    for (int y0 = 0; y0 + 12 <= std::min(h, whole.height); y0 += 12) {
      int theirs = 0, ours = 0;
      for (int y = y0; y < y0 + 12; ++y)
        for (int x = 0; x < std::min(w, whole.width); ++x) {
          ours += static_cast<unsigned char>(whole.pixels[static_cast<size_t>(y * whole.width + x)]) < 128;
          theirs += static_cast<unsigned char>(pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]) < 128;
        }
      if (ours > 40) {
        EXPECT_GT(theirs, ours / 2) << "poppler draws little of the line at row " << y0;
      }
    }
  }
}

}  // namespace
