// The Markdown-to-HTML writer: exact bodies for each construct, the notes of what did not draw,
// pictures per mode, and hostile raw HTML and addresses.
#include "output_helpers.hpp"

#include <orv_zivu/output/html.hpp>

#include <gtest/gtest.h>

namespace orv_zivu::output {
namespace {

using testing::TempFolder;

// Renders with no document folder and hands back the HTML alone. The check is an EXPECT because
// gtest's ASSERT cannot be used in a function that returns a value. A failed render is reported
// here and then yields an empty string, so a case that expects "" still fails its test.
std::string body(std::string_view markdown, const PictureMode& mode = PictureMode::embed()) {
  auto out = render_html(markdown, std::nullopt, mode);
  EXPECT_TRUE(out) << out.error().text();
  return out ? out->html : std::string();
}

// Starts with a space so that it can follow either the bare div name or its id attribute in the
// expected strings.
constexpr const char* kNoteStyle = " style=\"display:flex;gap:.5em;font-size:.9em;color:#59636e\"";

// Among the address cases, javascript: loses its href while the link text stays, HTTPS: passes in
// capitals, and C:/a.md is kept although it looks like a scheme. Of the raw tags, span goes and
// leaves its text, u and mark pass, and a link keeps its tag but not its onclick.
TEST(OutputHtml, WritesEachConstructWithItsOwnTags) {
  struct Case {
    std::string markdown;
    // The complete output, compared for equality, so one extra space or attribute fails the case.
    std::string html;
  };
  const std::string toc = "<ul style=\"list-style:none;padding-left:0\">";
  // Footnotes are numbered by reference and not by label, so [^n] and [^a] both show as 1. A note
  // that is never referenced keeps its label, [Un], and gets no id. When a label is defined twice,
  // only the first definition carries fn-1, which keeps the id unique. Inside a link the reference
  // is a plain sup, since links cannot nest. An alert is recognised at the top level, while the
  // same marker in a list item stays an ordinary quote.
  const Case cases[] = {
      {"# Title\n", "<h1 id=\"h-0\">Title</h1>"},
      {"[toc]\n", toc + "</ul>"},
      {"# A\n\n  [ToC]  \n\n## B *b*\n",
       "<h1 id=\"h-0\">A</h1>" + toc +
           "<li style=\"margin-left:0em\"><a href=\"#h-0\">A</a></li><li style=\"margin-left:1em\"><a "
           "href=\"#h-16\">B b</a></li></ul><h2 id=\"h-16\">B <em>b</em></h2>"},
      {"[toc] more\n", "<p>[toc] more</p>"},
      {"- [toc]\n", "<ul><li>[toc]</li></ul>"},
      {"> [toc]\n", "<blockquote><p>[toc]</p></blockquote>"},
      {"1. a\n2. b\n", "<ol><li>a</li><li>b</li></ol>"},
      {"3. a\n", "<ol start=\"3\"><li>a</li></ol>"},
      {"- [x] done\n- [ ] open\n",
       "<ul><li><input type=\"checkbox\" disabled checked> done</li><li><input type=\"checkbox\" disabled> "
       "open</li></ul>"},
      {"- a\n\n- b\n", "<ul><li><p>a</p></li><li><p>b</p></li></ul>"},
      {"- a\n  - b\n", "<ul><li>a<ul><li>b</li></ul></li></ul>"},
      {"a < b & \"c\" 'd' >\n", "<p>a &lt; b &amp; \"c\" 'd' &gt;</p>"},
      {"**a** *b* ~~c~~ ~d~ `e<>` <u>f</u> <mark>g</mark>\n",
       "<p><strong>a</strong> <em>b</em> <del>c</del> <del>d</del> <code>e&lt;&gt;</code> <u>f</u> "
       "<mark>g</mark></p>"},
      {"***a** b*\n", "<p><em><strong>a</strong> b</em></p>"},
      {"a\\\nb\nc\n", "<p>a<br>b c</p>"},
      {"> q\n>\n> > r\n", "<blockquote><p>q</p><blockquote><p>r</p></blockquote></blockquote>"},
      {"> [!WARNING]\n> Careful.\n",
       "<div style=\"padding:.25em 1em;margin:1em 0;border-left:.25em solid #9a6700\"><p "
       "style=\"font-weight:600;color:#9a6700\">Warning</p><p>Careful.</p></div>"},
      {"> [!tip]\n>\n> - x\n",
       "<div style=\"padding:.25em 1em;margin:1em 0;border-left:.25em solid #1a7f37\"><p "
       "style=\"font-weight:600;color:#1a7f37\">Tip</p><ul><li>x</li></ul></div>"},
      {"- > [!NOTE]\n  > inside\n", "<ul><li><blockquote><p>[!NOTE] inside</p></blockquote></li></ul>"},
      {"```rust\nfn <a>\n```\n", "<pre><code class=\"language-rust\">fn &lt;a&gt;</code></pre>"},
      {"```a\"b\nx\n```\n", "<pre><code class=\"language-a&quot;b\">x</code></pre>"},
      {"    indented\n", "<pre><code>indented</code></pre>"},
      {"| a | b | c |\n|:-|-:|:-:|\n| **c** | d |\n",
       "<table><tr><th style=\"text-align:left\">a</th><th style=\"text-align:right\">b</th><th "
       "style=\"text-align:center\">c</th></tr><tr><td style=\"text-align:left\"><strong>c</strong></td><td "
       "style=\"text-align:right\">d</td></tr></table>"},
      {"***\n", "<hr>"},
      {"---\na: 1\n---\ntext\n", "<p>text</p>"},
      {"[r]: http://x\n", ""},
      {"a[^1] b[^1]\n\n[^1]: n\n",
       std::string("<p>a<sup><a href=\"#fn-1\">1</a></sup> b<sup><a href=\"#fn-1\">1</a></sup></p><div id=\"fn-1\"") +
           kNoteStyle + "><span>[1]</span><div><p>n</p></div></div>"},
      {"[a[^n]](http://x)\n\n[^n]: m\n",
       std::string("<p><a href=\"http://x\">a<sup>1</sup></a></p><div id=\"fn-1\"") + kNoteStyle +
           "><span>[1]</span><div><p>m</p></div></div>"},
      {"[^Un]: x\n", std::string("<div") + kNoteStyle + "><span>[Un]</span><div><p>x</p></div></div>"},
      {"x[^a]\n\n[^a]: one\n\n[^a]: two\n",
       std::string("<p>x<sup><a href=\"#fn-1\">1</a></sup></p><div id=\"fn-1\"") + kNoteStyle +
           "><span>[1]</span><div><p>one</p></div></div><div" + kNoteStyle +
           "><span>[1]</span><div><p>two</p></div></div>"},
      {"Hi :smile:\n", "<p>Hi \xF0\x9F\x98\x84</p>"},
      {"[x](javascript:alert(1)) [y](HTTPS://A.B) [z](rel/a.md) [w](C:/a.md)\n",
       "<p><a>x</a> <a href=\"HTTPS://A.B\">y</a> <a href=\"rel/a.md\">z</a> <a href=\"C:/a.md\">w</a></p>"},
      {"[q](http://x/?a=\"&b=<)\n", "<p><a href=\"http://x/?a=&quot;&amp;b=&lt;\">q</a></p>"},
      {"<a href=\"javascript:alert(1)\" onclick=\"x()\">t</a>\n", "<p><a>t</a></p>"},
      {"a <span onmouseover=\"x()\">b</span> c\n", "<p>a b c</p>"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the streamed Markdown tells which
  // one failed.
  for (const Case& c : cases) EXPECT_EQ(body(c.markdown), c.html) << c.markdown;
}

TEST(OutputHtml, RawHtmlNeverComesThrough) {
  const std::string html = body(
      "<script>alert(1)</script>\n\n<div onclick=\"x()\"><img src=x onerror=\"y()\">text</div>\n\n"
      "<style>body{}</style>\n\nInline <script>z()</script> end.\n");
  // Searching for the opening bracket with the name accepts both dropped and escaped tags. The
  // handler names below have no bracket, so they must not appear even as escaped text.
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
  EXPECT_EQ(html.find("<style"), std::string::npos) << html;
  EXPECT_EQ(html.find("<div"), std::string::npos) << html;
  EXPECT_EQ(html.find("onclick"), std::string::npos) << html;
  EXPECT_EQ(html.find("onerror"), std::string::npos) << html;
  // Removing the div must not take its content along.
  EXPECT_NE(html.find("text"), std::string::npos) << html;
}

TEST(OutputHtml, FormulasThatDoNotSetStayAsCodeWithTheirLines) {
  auto out = render_html("ok $a_b$ and \\(c\\)\n\nbad $\\frac{1}{$ here\n\n$$\n\\frac{\n$$\n", std::nullopt,
                         PictureMode::embed());
  ASSERT_TRUE(out);
  EXPECT_NE(out->html.find("<p>ok <span class=\"math\"><svg"), std::string::npos) << out->html;
  EXPECT_NE(out->html.find("<p>bad <code>\\frac{1}{</code> here</p>"), std::string::npos) << out->html;
  EXPECT_NE(out->html.find("<pre><code class=\"language-math\">\\frac{</code></pre>"), std::string::npos) << out->html;
  // The two formulas that set leave no note. This has to be an ASSERT, because the lines below
  // index into the vector.
  ASSERT_EQ(out->formulas.size(), 2u);
  EXPECT_EQ(out->formulas[0].line, 3u);
  EXPECT_EQ(out->formulas[1].line, 5u);
  for (const FormulaNote& f : out->formulas) EXPECT_FALSE(f.message.empty());
}

TEST(OutputHtml, DisplayFormulasAreCentredBlocks) {
  auto out = render_html("$$\nx^2\n$$\n\n$$y$$\n", std::nullopt, PictureMode::embed());
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->html.starts_with("<div class=\"math\"><svg")) << out->html;
  // Nothing may stand between the two blocks, so neither the multi-line form nor the one-line
  // $$y$$ is wrapped in a paragraph.
  EXPECT_NE(out->html.find("</svg></div><div class=\"math\"><svg"), std::string::npos) << out->html;
  EXPECT_TRUE(out->formulas.empty());
}

// Each stretch between pictures takes its own formula lines, so a note names the right line.
TEST(OutputHtml, FormulaLinesFollowTheirPictures) {
  auto out = render_html("$a$\n![p](p.png)\n$\\frac{1}{$\n![q](q.png) $\\frac{$\n", std::nullopt,
                         PictureMode::as_written());
  ASSERT_TRUE(out);
  ASSERT_EQ(out->formulas.size(), 2u);
  EXPECT_EQ(out->formulas[0].line, 3u);
  EXPECT_EQ(out->formulas[1].line, 4u);
}

// The rest of an alert's marker paragraph keeps its notes and formula lines.
TEST(OutputHtml, AnAlertLeadKeepsItsNotesAndFormulas) {
  auto out = render_html("> [!NOTE]\n> see[^1] **$\\frac{$** and ![p](https://x/p.png)\n> $\\frac{1}{$\n\n[^1]: n\n",
                         std::nullopt, PictureMode::embed());
  ASSERT_TRUE(out);
  EXPECT_NE(out->html.find("<p>see<sup><a href=\"#fn-1\">1</a></sup> <strong><code>\\frac{</code></strong> and </p>"),
            std::string::npos)
      << out->html;
  ASSERT_EQ(out->formulas.size(), 2u);
  EXPECT_EQ(out->formulas[0].line, 2u);
  EXPECT_EQ(out->formulas[1].line, 3u);
}

TEST(OutputHtml, DiagramsThatDoNotDrawStayAsCode) {
  auto out = render_html("# D\n\n```mermaid\nnot <a> diagram\n```\n\n```mermaid\nflowchart LR\n  A --> B\n```\n",
                         std::nullopt, PictureMode::embed());
  ASSERT_TRUE(out);
  EXPECT_NE(out->html.find("<pre><code class=\"language-mermaid\">not &lt;a&gt; diagram</code></pre>"), std::string::npos)
      << out->html;
  EXPECT_NE(out->html.find("<div class=\"diagram\"><svg"), std::string::npos) << out->html;
  EXPECT_EQ(out->diagrams, std::vector<std::uint64_t>{3});
}

// For the PDF layout a task's box is a picture that opens its first paragraph, in a tight list
// and in a loose one, and stands in for the bullet, which the layout would draw as well.
TEST(OutputHtml, PdfTasksOpenTheirParagraphWithTheirBoxAndNoBullet) {
  TempFolder t;
  const PictureMode pdf = PictureMode::pdf_folder(t / "files");
  // Replaces each drawn box with [x] or [ ], so the expected strings need not spell out the SVG.
  // The loop ends because every replacement removes one "<svg".
  auto boxes = [](const std::string& html) {
    std::string out = html;
    for (size_t at; (at = out.find("<svg")) != std::string::npos;) {
      // Each box with the space after it; a checked one draws its tick as a path.
      const size_t end = out.find("</svg> ", at) + 7;
      const bool checked = out.substr(at, end - at).find("<path") != std::string::npos;
      out.replace(at, end - at, checked ? "[x]" : "[ ]");
    }
    return out;
  };
  const std::string item = "<li style=\"list-style-type:none\">";
  // In a tight list the added paragraph has margin:0 to stay compact; the loose list below leaves
  // the margin out.
  EXPECT_EQ(boxes(body("- [x] done\n- [ ] open\n", pdf)),
            "<ul>" + item + "<p style=\"margin:0;text-indent:-0\">[x]done</p></li>" + item +
                "<p style=\"margin:0;text-indent:-0\">[ ]open</p></li></ul>");
  EXPECT_EQ(boxes(body("- [x] done\n\n- [ ] open\n", pdf)),
            "<ul>" + item + "<p style=\"text-indent:-0\">[x]done</p></li>" + item +
                "<p style=\"text-indent:-0\">[ ]open</p></li></ul>");
  // A list item that is no task keeps its bullet.
  EXPECT_EQ(body("- plain\n", pdf), "<ul><li>plain</li></ul>");
}

TEST(OutputHtml, PicturesPerMode) {
  TempFolder t;
  // Just the 8-byte PNG signature, which is enough for the writer to take it as a picture and
  // encodes to the short iVBORw0KGgo= below.
  testing::write_file(t / "a.png", "\x89PNG\r\n\x1a\n");
  const std::string doc = "![A \"q\"](a.png) [![l](a.png)](javascript:x) ![gone](b.png) ![](c.png) ![alt]()\n";
  // Passes the temporary folder as the document's folder, so that a.png is found there while b.png
  // and c.png are not.
  auto run = [&](const PictureMode& mode) {
    auto out = render_html(doc, t.path(), mode);
    EXPECT_TRUE(out);
    return out ? *out : HtmlOutput{};
  };
  HtmlOutput embed = run(PictureMode::embed());
  EXPECT_EQ(embed.html,
            "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"A &quot;q&quot;\"><a><img src=\"data:image/png;base64,iVBORw0KGgo=\" "
            "alt=\"l\"></a><img alt=\"gone\"><img alt=\"\"><img alt=\"alt\">");
  // A picture with an empty address has nothing to be named by, so its alt text is listed instead.
  EXPECT_EQ(embed.missing, (std::vector<std::string>{"b.png", "c.png", "alt"}));
  HtmlOutput pdf = run(PictureMode::pdf_folder(t / "files"));
  // Both uses of a.png point to the same file in the folder, and a picture that is missing leaves
  // its alt text in brackets, down to [] for an empty one.
  EXPECT_EQ(pdf.html, "<img src=\"files/a.png\" alt=\"A &quot;q&quot;\"><a><img src=\"files/a.png\" alt=\"l\"></a>[gone][][alt]");
  HtmlOutput kept = run(PictureMode::as_written());
  // As written, addresses are kept as they are, so the absent b.png and c.png are not reported.
  EXPECT_EQ(kept.missing, std::vector<std::string>{});
  EXPECT_NE(kept.html.find("<img src=\"a.png\""), std::string::npos);
}

TEST(OutputHtml, ParagraphsSplitAroundPictures) {
  // At the top level the picture stands between two paragraphs, and the spaces beside it stay in
  // the text. A tight list item has no paragraph to split, so its picture stays inline, and a
  // heading's picture moves behind the heading.
  EXPECT_EQ(body("before ![p](https://x/p.png) after\n"),
            "<p>before </p><img src=\"https://x/p.png\" alt=\"p\"><p> after</p>");
  EXPECT_EQ(body("- ![p](https://x/p.png) item\n"), "<ul><li><img src=\"https://x/p.png\" alt=\"p\"> item</li></ul>");
  EXPECT_EQ(body("# H ![p](https://x/p.png)\n"), "<h1 id=\"h-0\">H </h1><img src=\"https://x/p.png\" alt=\"p\">");
}

TEST(OutputHtml, ACopyThatFailsEndsTheRender) {
  TempFolder t;
  testing::write_file(t / "a.png", "\x89PNG\r\n\x1a\n");
  // The target folder exists before the render, which is what leads to AlreadyExists. Unlike a
  // missing picture, which is only listed, this gives no HTML at all.
  std::filesystem::create_directory(t / "files");
  auto out = render_html("text ![a](a.png)\n", t.path(), PictureMode::in_folder(t / "files"));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), orv::ErrorKind::AlreadyExists);
}

}  // namespace
}  // namespace orv_zivu::output
