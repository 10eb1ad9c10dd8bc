// End to end: the client starts the built worker and sets an HTML page out as a PDF file.
#include "support.hpp"
#include "worker_pdf.hpp"

#include <orv_pdf_engine/client.hpp>

#include <cstdio>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

std::string page_html(int paragraphs) {
  std::string html =
      "<html><body><h1>Quarterly notes</h1><h2>Figures</h2>"
      "<table border=\"1\"><tr><th>Item</th><th>Count</th></tr><tr><td>Pens</td><td>12</td></tr>"
      "<tr><td>Paper</td><td>500</td></tr></table>"
      "<ul><li>first point</li><li>second point</li></ul>"
      "<p><img src=\"files/picture.png\"></p>"
      "<p lang=\"zh-Hans\">中文文本测试：你好，世界。</p>";
  for (int i = 0; i < paragraphs; ++i) html += fmt::format("<p>Paragraph {} of a long page, with enough words to fill a line or two of it.</p>", i);
  return html + "</body></html>";
}

struct Exported {
  int pages = 0;
  bool all_a4 = true;
};

Exported export_page(const std::string& name, int paragraphs) {
  auto dir = pdf_test::fresh_folder(name);
  std::filesystem::create_directories(dir / "files");
  pdf_test::write_file(dir / "files" / "picture.png", pdf_test::png_picture(60, 40));
  pdf_test::write_file(dir / "page.html", page_html(paragraphs));
  if (pdf_test::worker_html_to_pdf(dir).empty()) return {};
  std::string pdf = pdf_test::read_file(dir / "out.pdf");
  EXPECT_TRUE(pdf.starts_with("%PDF-"));
  Exported e;
  std::regex page_object(R"(/Type\s*/Page[^s])");
  e.pages = static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page_object), std::sregex_iterator()));
  std::regex box(R"(/MediaBox\s*\[\s*([0-9. ]+)\])");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), box); it != std::sregex_iterator(); ++it)
    e.all_a4 = e.all_a4 && (*it)[1] == "0 0 595.28 841.89";
  return e;
}

// `html` written by the worker, beside a picture it may show, as a PDF's bytes.
std::string exported_bytes(const std::string& name, const std::string& html) {
  auto dir = pdf_test::fresh_folder(name);
  std::filesystem::create_directories(dir / "files");
  pdf_test::write_file(dir / "files" / "picture.png", pdf_test::png_picture(60, 40));
  pdf_test::write_file(dir / "page.html", html);
  if (pdf_test::worker_html_to_pdf(dir).empty()) return {};
  if (pdf_test::installed("qpdf")) {
    auto checked = orv::Command("qpdf").args({"--check", (dir / "out.pdf").string()}).output();
    EXPECT_TRUE(checked && checked->status.success()) << (checked ? checked->out + checked->err : "");
  }
  return pdf_test::read_file(dir / "out.pdf");
}

// Every stream of a written page is deflated (content, faces, pictures): uncompressed, a long
// export is ten times the size.
TEST(PdfExport, StreamsAreCompressed) {
  const std::string pdf = exported_bytes("compressed", page_html(40));
  ASSERT_TRUE(pdf.starts_with("%PDF-"));
  // Each "stream" after a dictionary has the filter in that object.
  int streams = 0;
  for (size_t at = pdf.find(">>"); at != std::string::npos; at = pdf.find(">>", at + 2)) {
    size_t k = at + 2;
    while (k < pdf.size() && (pdf[k] == ' ' || pdf[k] == '\r' || pdf[k] == '\n')) ++k;
    if (pdf.compare(k, 6, "stream") != 0) continue;
    ++streams;
    const size_t obj = pdf.rfind(" obj", at);
    ASSERT_NE(obj, std::string::npos);
    EXPECT_NE(pdf.substr(obj, at - obj).find("/FlateDecode"), std::string::npos) << pdf.substr(obj, at - obj);
  }
  EXPECT_GE(streams, 4);
}

// A written page carries each face it uses, the Chinese one cut down to its glyphs: a reader
// needs no fonts of its own, and the file stays far below the 26 MB of the CJK collection.
TEST(PdfExport, FacesAreEmbeddedTheCjkOneAsASubset) {
  const std::string pdf = exported_bytes("embedded", page_html(40));
  ASSERT_TRUE(pdf.starts_with("%PDF-"));
  // Each font descriptor names its embedded file; no font is left for the reader to supply.
  std::regex descriptor(R"(<<[^<>]*/Type\s*/FontDescriptor[^<>]*>>)");
  int descriptors = 0;
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), descriptor); it != std::sregex_iterator(); ++it, ++descriptors)
    EXPECT_NE(it->str().find("/FontFile"), std::string::npos) << it->str();
  EXPECT_GE(descriptors, 2);
  EXPECT_EQ(pdf.find("/BaseFont/Song"), std::string::npos);
  EXPECT_EQ(pdf.find("/BaseFont /Song"), std::string::npos);
  // Six capitals and a plus before the CJK face's name: a subset.
  EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/FontName\s*/[A-Z]{6}\+Noto)"))) << "no subset of the CJK face";
  EXPECT_LT(pdf.size(), 400u * 1024);
}

// MuPDF asks for a fallback face for each language a script is met in; every language that the
// same CJK face serves shares the one face, cut down and embedded once.
TEST(PdfExport, AFallbackFaceServesEveryLanguageOnce) {
  const std::string pdf = exported_bytes(
      "languages", "<html><body><p lang=\"en\">中文 text</p><p lang=\"de\">文本 Text</p><p lang=\"fr\">测试</p></body></html>");
  ASSERT_TRUE(pdf.starts_with("%PDF-"));
  std::regex face(R"(/FontName\s*/[A-Z]{6}\+Noto#20Serif#20CJK)");
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), face), std::sregex_iterator()), 1);
}

// Page `page` of a PDF drawn in grey at 72 dpi by mutool: one byte a pixel, 255 white.
struct GreyPage {
  int width = 0, height = 0;
  std::string pixels;
  int at(int x, int y) const { return static_cast<unsigned char>(pixels[static_cast<size_t>(y * width + x)]); }
};

std::optional<GreyPage> draw_grey(const std::filesystem::path& pdf, int page) {
  const auto out = pdf.parent_path() / "page.pgm";
  auto drawn = orv::Command("mutool")
                   .args({"draw", "-q", "-r", "72", "-c", "gray", "-o", out.string(), pdf.string(), std::to_string(page)})
                   .output();
  if (!drawn || !drawn->status.success()) return std::nullopt;
  const std::string bytes = pdf_test::read_file(out);
  GreyPage g;
  int max = 0, used = 0;
  if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &max, &used) != 3) return std::nullopt;
  g.pixels = bytes.substr(static_cast<size_t>(used) + 1);
  if (g.pixels.size() < static_cast<size_t>(g.width) * static_cast<size_t>(g.height)) return std::nullopt;
  return g;
}

// A code block's background carries on above a page's text area under its lines on the next
// page; MuPDF also paints a box's background once more over the top of a page its content never
// reached, a grey strip beside what does stand there, which is left out.
TEST(PdfExport, NoBackgroundStripAtThePageTop) {
  if (!pdf_test::installed("mutool")) GTEST_SKIP() << "mutool is not installed";
  auto dir = pdf_test::fresh_folder("strip");
  std::string body;
  for (int i = 0; i < 20; ++i) body += fmt::format("<p>Line {}</p>", i);
  body += "<pre><code>";
  for (int i = 0; i < 30; ++i) body += fmt::format("code line {}\n", i);
  body += "</code></pre><blockquote>";
  for (int i = 0; i < 30; ++i) body += fmt::format("<p>quote {}</p>", i);
  body += "</blockquote><p>after</p>";
  pdf_test::write_file(dir / "page.html",
                       "<html><head><style>body{font-size:11pt;line-height:1.5}pre{background-color:#f6f8fa;padding:.75em}"
                       "blockquote{margin-left:0;padding-left:1em;border-left:3px solid #d0d7de}</style></head><body>" +
                           body + "</body></html>");
  ASSERT_FALSE(pdf_test::worker_html_to_pdf(dir).empty());
  auto second = draw_grey(dir / "out.pdf", 2);
  auto third = draw_grey(dir / "out.pdf", 3);
  ASSERT_TRUE(second && third) << "three pages drawn";
  // Page 2 opens inside the code block: its background reaches the page's top lines.
  EXPECT_LT(second->at(400, 60), 252) << "the carried-over code block lost its background";
  // Page 3 opens inside the quote: right of its short lines the top is white.
  for (int y = 45; y < 70; ++y)
    for (int x = 300; x < 500; ++x) ASSERT_EQ(third->at(x, y), 255) << "a strip at the top of page 3, pixel " << x << "," << y;
}

// The text of a page comes out as the page writes it, whatever references it holds: the PDF
// library's reader reads them twice over, which made "&amp;ouml;" an "ö" and dropped what
// followed "&amp;#;".
TEST(PdfExport, TextKeepsWhatItsReferencesSay) {
  if (!pdf_test::installed("mutool")) GTEST_SKIP() << "mutool is not installed";
  struct Case {
    const char* html;
    const char* shown;
  };
  const Case cases[] = {
      {"named &amp;ouml; here", "named &ouml; here"},
      {"numeric &amp;#; and &amp;#87654321; after", "numeric &#; and &#87654321; after"},
      {"escaped &amp;lt;b&amp;gt; tag", "escaped &lt;b&gt; tag"},
      {"spelt &#38;amp; &#x26;copy; out", "spelt &amp; &copy; out"},
      {"plain a &amp; b &amp;c", "plain a & b &c"},
      {"real &ouml; &lt;b&gt; &#65;", "real \xC3\xB6 <b> A"},
  };
  std::string body;
  for (const Case& c : cases) body += fmt::format("<p>{}</p><pre><code>{}</code></pre>", c.html, c.html);
  auto dir = pdf_test::fresh_folder("references");
  pdf_test::write_file(dir / "page.html", "<html><head><title>a &amp;ouml; b</title></head><body>" + body + "</body></html>");
  ASSERT_FALSE(pdf_test::worker_html_to_pdf(dir).empty());
  auto text = orv::Command("mutool").args({"draw", "-q", "-F", "text", "-o", "-", (dir / "out.pdf").string()}).output();
  ASSERT_TRUE(text && text->status.success());
  std::vector<std::string> lines;
  std::istringstream in(text->out);
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \f") != std::string::npos && !line.starts_with("warning:")) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2 * std::size(cases)) << text->out;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(lines[2 * i], cases[i].shown) << "in a paragraph: " << cases[i].html;
    EXPECT_EQ(lines[2 * i + 1], cases[i].shown) << "in code: " << cases[i].html;
  }
}

TEST(PdfExport, HtmlPageBecomesA4Pdf) {
  auto short_page = export_page("short", 0);
  EXPECT_EQ(short_page.pages, 1);
  EXPECT_TRUE(short_page.all_a4);
  auto long_page = export_page("long", 150);
  EXPECT_GE(long_page.pages, 3);
  EXPECT_TRUE(long_page.all_a4);
}

}  // namespace

namespace {

struct PageBreakCase {
  const char* name;
  std::string body;
  bool sets;
};

// More pages than the run of empty ones that counts as stuck, every one of them written on.
std::string pages_of_text(int pages) {
  std::string body;
  for (int i = 0; i < pages * 50; ++i) body += fmt::format("<p>Line {} of many.</p>", i);
  return body;
}

class PdfPageBreaks : public ::testing::TestWithParam<PageBreakCase> {};

// A break before the very first element makes the layout start a new page for ever; a break
// further down is an ordinary one.
TEST_P(PdfPageBreaks, AStuckBreakFailsWhereAnOrdinaryOneSets) {
  const auto& c = GetParam();
  auto dir = pdf_test::fresh_folder(std::string("break-") + c.name);
  pdf_test::write_file(dir / "page.html", fmt::format("<html><body>{}</body></html>", c.body));
  ::setenv("ORV_PDF_WORKER", ORV_PDF_WORKER_PATH, 1);
  auto client = orv_pdf_engine::PdfClient::launch();
  ::unsetenv("ORV_PDF_WORKER");
  ASSERT_TRUE(client) << client.error().text();
  auto r = client->html_to_pdf(dir, "page.html", dir / "out.pdf");
  if (c.sets) {
    EXPECT_TRUE(r) << r.error().text();
    EXPECT_TRUE(pdf_test::read_file(dir / "out.pdf").starts_with("%PDF-"));
  } else {
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("does not move on"), std::string::npos) << r.error().text();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PdfPageBreaks,
    ::testing::Values(PageBreakCase{"first", "<div style=\"page-break-before: always\">Stuck</div><p>after</p>", false},
                      PageBreakCase{"middle", "<p>before</p><div style=\"page-break-before: always\">Next page</div>", true},
                      PageBreakCase{"two", "<p>a</p><div style=\"page-break-before: always\"></div>"
                                           "<div style=\"page-break-before: always\">c</div>", true},
                      PageBreakCase{"many", pages_of_text(40), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct StyledRun {
  const char* markup;
  const char* font;  // the base font the PDF names for it
};

// One page in one worker, so that every style after the first is set while the fonts of the
// styles before it are already known: each still gets its own face.
TEST(PdfExport, EveryFamilyAndStyleKeepsItsOwnFace) {
  const StyledRun runs[] = {
      {"<p>plain</p>", "CharisSIL"},
      {"<p><b>bold</b></p>", "CharisSIL-Bold"},
      {"<p><i>italic</i></p>", "CharisSIL-Italic"},
      {"<p><b><i>both</i></b></p>", "CharisSIL-BoldItalic"},
      {"<p style=\"font-family: sans-serif\">sans</p>", "NimbusSans-Regular"},
      {"<p style=\"font-family: sans-serif\"><b>sans bold</b></p>", "NimbusSans-Bold"},
      {"<p><code>mono</code></p>", "NimbusMonoPS-Regular"},
  };
  std::string body;
  for (const auto& run : runs) body += run.markup;
  // The plain face once more after the others, so that a remembered answer is read back.
  body += "<p>plain again</p>";
  auto dir = pdf_test::fresh_folder("styles");
  pdf_test::write_file(dir / "page.html", "<html><body>" + body + "</body></html>");
  ASSERT_FALSE(pdf_test::worker_html_to_pdf(dir).empty());
  std::string pdf = pdf_test::read_file(dir / "out.pdf");
  std::set<std::string> fonts;
  // A subset's name is the face's own after six capitals and a plus.
  std::regex base_font(R"(/BaseFont\s*/(?:[A-Z]{6}\+)?([^\s/<>\[\]()]+))");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), base_font); it != std::sregex_iterator(); ++it)
    fonts.insert((*it)[1]);
  for (const auto& run : runs) EXPECT_TRUE(fonts.contains(run.font)) << run.markup << " lacks " << run.font;
}

}  // namespace
