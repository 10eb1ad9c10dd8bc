// A long HTML page is laid out in pieces: the cuts fall only between paragraphs and headings at
// the top of the body, a page whose tags or style could make a piece differ stays whole, and
// the pieces set out the very pages one story would, line for line.
#include "support.hpp"
#include "worker_pdf.hpp"

extern "C" {
#include <internal.h>
}

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The first bytes of the text after each cut, or {"whole"} for a page kept whole; each piece
// joined again gives back the body.
std::vector<std::string> cuts_of(const std::string& html, size_t piece) {
  auto p = std::make_unique<orv_html_pieces>();
  const auto* data = reinterpret_cast<const unsigned char*>(html.data());
  const int n = orv_pdf_html_pieces(data, html.size(), piece, p.get());
  if (n == 1) return {"whole"};
  EXPECT_EQ(n, p->n + 1);
  std::vector<std::string> out;
  std::string joined;
  size_t from = p->body_start;
  for (int k = 0; k <= p->n; ++k) {
    const size_t to = k == p->n ? p->body_end : p->cuts[k];
    joined += html.substr(from, to - from);
    if (k < p->n) out.push_back(html.substr(to, 6));
    from = to;
  }
  EXPECT_EQ(joined, html.substr(p->body_start, p->body_end - p->body_start));
  return out;
}

std::string pieces_page(const std::string& body, const std::string& style = "p{margin:1em 0}") {
  return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>t</title><style>" + style +
         "</style></head>\n<body>\n" + body + "\n</body></html>\n";
}

struct CutCase {
  const char* what;
  std::string html;
  size_t piece;
  std::vector<std::string> cuts;
};

TEST(PdfPagePieces, CutsFallOnlyBetweenParagraphsAndHeadingsOfTheBody) {
  const std::vector<CutCase> cases = {
      {"paragraphs and headings", pieces_page("<h2 id=\"a\">A</h2><p>a</p>\n<h2>B</h2><p>b</p>"), 1,
       {"<p>a</", "<h2>B<", "<p>b</"}},
      {"nothing before a table or a list, nor after them but a list", pieces_page("<p>a</p><table><tr><td>x</td></tr></table><p>b</p><ul><li>x</li></ul><p>c</p>"), 1,
       {"<p>c</"}},
      {"pieces of at least the size asked", pieces_page("<p>aaaaaaaa</p><p>bbbbbbbb</p><p>cccccccc</p><p>dddddddd</p>"), 30,
       {"<p>ccc"}},
      {"svg's own closed elements and quoted '>'", pieces_page("<p><svg><path d=\"M0 0\"/><g a=\">\"><rect/></g></svg></p><P>b</P>"), 1,
       {"<P>b</"}},
      {"tags in comments and raw text are no tags", pieces_page("<p>a<!-- </p> --></p><pre>x</pre><p>b</p>"), 1, {"<p>b</"}},
      {"blocks inside blocks are never cut", pieces_page("<div><p>a</p><p>b</p></div><blockquote><p>c</p></blockquote>"), 1, {"whole"}},
      {"text loose at the body's top", pieces_page("<p>a</p> loose <p>b</p>"), 1, {"whole"}},
      {"an end tag left out", pieces_page("<p>a<p>b</p><p>c</p>"), 1, {"whole"}},
      {"end tags out of order", pieces_page("<p><b>a</p></b><p>b</p>"), 1, {"whole"}},
      {"a tag that never ends", pieces_page("<p>a</p><p>b</p><p") , 1, {"whole"}},
      {"style that counts siblings", pieces_page("<p>a</p><p>b</p>", "p:first-child{color:red}"), 1, {"whole"}},
      {"style that picks a next sibling", pieces_page("<p>a</p><p>b</p>", "h2+p{color:red}"), 1, {"whole"}},
      {"a sheet read from a file",
       "<html><head><link rel=\"stylesheet\" href=\"a.css\"></head><body><p>a</p><p>b</p></body></html>", 1, {"whole"}},
      {"no body", "<p>a</p><p>b</p>", 1, {"whole"}},
  };
  for (const CutCase& c : cases) EXPECT_EQ(cuts_of(c.html, c.piece), c.cuts) << c.what;
}

// The text lines of every page as mutool reads them: the page, the line's box and its text.
struct PieceLine {
  int page = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
};

std::vector<PieceLine> piece_lines(const std::filesystem::path& pdf) {
  auto out = orv::Command("mutool").args({"draw", "-q", "-F", "stext", "-o", "-", pdf.string()}).output();
  EXPECT_TRUE(out && out->status.success());
  if (!out) return {};
  std::vector<PieceLine> lines;
  int page = 0;
  const std::string& s = out->out;
  // The value of attribute `name` in the tag at `at`.
  auto value = [&](size_t at, std::string_view name) {
    const size_t end = s.find('>', at);
    const size_t k = s.find(fmt::format(" {}=\"", name), at);
    if (k == std::string::npos || k > end) return std::string();
    const size_t from = k + name.size() + 3;
    return s.substr(from, s.find('"', from) - from);
  };
  for (size_t at = s.find('<'); at != std::string::npos; at = s.find('<', at + 1)) {
    if (s.compare(at, 6, "<page ") == 0) {
      ++page;
    } else if (s.compare(at, 6, "<line ") == 0) {
      PieceLine l;
      l.page = page;
      std::sscanf(value(at, "bbox").c_str(), "%lf %lf %lf %lf", &l.x0, &l.y0, &l.x1, &l.y1);
      lines.push_back(l);
    } else if (s.compare(at, 6, "<char ") == 0 && !lines.empty()) {
      lines.back().text += value(at, "c");
    }
  }
  return lines;
}

// A body of every kind of block the editor writes, often enough that the pieces meet after each
// kind a cut may follow, mid-page and at a page's end.
std::string pieces_body(int sections) {
  std::string body;
  for (int i = 0; i < sections; ++i) {
    body += fmt::format("<h2 id=\"h-{}\">Section {}</h2><p>Some <b>strong</b> and <del>struck</del> text of section {}, long "
                        "enough to wrap over the line once or twice on the page.</p>",
                        i, i, i);
    if (i % 3 == 0) body += fmt::format("<ul><li>item {}</li><li>more</li></ul><p>After the list.</p>", i);
    if (i % 4 == 1) body += "<pre><code>int main() { return 0; }</code></pre><p>After the code.</p>";
    if (i % 5 == 2) body += "<blockquote><p>A quote of a line.</p></blockquote><p>After the quote.</p>";
    if (i % 7 == 3) body += fmt::format("<table><tr><th>a</th><th>b</th></tr><tr><td>{}</td><td>y</td></tr></table><p>After.</p>", i);
    if (i % 6 == 4) body += "<h3>A smaller heading</h3><p>Short.</p>";
  }
  return body;
}

TEST(PdfPagePieces, APageInPiecesSetsTheSameLinesAsOneStory) {
  if (!pdf_test::installed("mutool")) GTEST_SKIP() << "mutool is not installed";
  const std::string style =
      "body{font-family:sans-serif;margin:2rem auto;padding:0 1rem;line-height:1.5}pre{background:#f6f8fa;padding:.75em}"
      "blockquote{margin-left:0;padding-left:1em;border-left:3px solid #d0d7de}table{border:1px solid #d0d7de}";
  const std::string body = pieces_body(700);
  const std::string pieced = pieces_page(body, style);
  // The same sheet with a comment that keeps the page whole, as a sibling rule would.
  const std::string whole = pieces_page(body, style + "/* a + b */");
  ASSERT_GE(cuts_of(pieced, 48u << 10).size(), 3u) << "the page is long enough for several pieces";
  ASSERT_EQ(cuts_of(whole, 48u << 10), std::vector<std::string>{"whole"});

  std::vector<PieceLine> set[2];
  for (int k = 0; k < 2; ++k) {
    auto dir = pdf_test::fresh_folder(k == 0 ? "pieces-pieced" : "pieces-whole");
    pdf_test::write_file(dir / "page.html", k == 0 ? pieced : whole);
    ASSERT_FALSE(pdf_test::worker_html_to_pdf(dir).empty());
    set[k] = piece_lines(dir / "out.pdf");
  }
  ASSERT_GT(set[1].size(), 1500u);
  ASSERT_GT(set[1].back().page, 20);
  ASSERT_EQ(set[0].size(), set[1].size());
  int differing = 0;
  for (size_t i = 0; i < set[1].size() && differing < 5; ++i) {
    const PieceLine &a = set[0][i], &b = set[1][i];
    const bool same = a.page == b.page && a.text == b.text && std::abs(a.x0 - b.x0) < 0.01 && std::abs(a.y0 - b.y0) < 0.01 &&
                      std::abs(a.y1 - b.y1) < 0.01;
    if (!same) {
      ++differing;
      ADD_FAILURE() << "line " << i << ": page " << a.page << " y " << a.y0 << " '" << a.text << "', one story: page "
                    << b.page << " y " << b.y0 << " '" << b.text << "'";
    }
  }
  int sections = 0;
  for (const PieceLine& l : set[0]) sections += l.text.starts_with("Section ");
  EXPECT_EQ(sections, 700) << "every heading is on a page once";
}

}  // namespace
