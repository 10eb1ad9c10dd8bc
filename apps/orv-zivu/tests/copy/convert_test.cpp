// Copy as, away from the window: a selection of each construct of one document to the Markdown
// that copy as Markdown takes, to HTML code and to plain text; what each format keeps of the
// source and of its pictures; and the byte ranges a selection may hold.
#include <orv_zivu/copy/convert.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include <unistd.h>

namespace orv_zivu::copy {
namespace {

namespace fs = std::filesystem;

// Every construct once, in the order of the table below.
constexpr std::string_view kDocument =
    "# Title *one*\n"
    "\n"
    "Some **bold** and *soft* text with `code` and a [link](https://example.com/a?b=1&c=2).\n"
    "\n"
    "![a picture](pic.png)\n"
    "\n"
    "- first\n"
    "- second\n"
    "\n"
    "1. one\n"
    "2. two\n"
    "\n"
    "- [x] done\n"
    "\n"
    "| a | b |\n"
    "|---|:-:|\n"
    "| 1 | <2> |\n"
    "\n"
    "$$\n"
    "x^2\n"
    "$$\n"
    "\n"
    "```mermaid\n"
    "flowchart LR\n"
    "  A --> B\n"
    "```\n"
    "\n"
    "> quoted *words*\n"
    "\n"
    "Note[^1].\n"
    "\n"
    "[^1]: The note.\n"
    "\n"
    "```c\n"
    "int x = 1 < 2;\n"
    "```\n"
    "\n"
    "***\n";

std::string html_of(ConversionResult r) {
  if (auto* h = std::get_if<HtmlCopy>(&r)) return h->html.html;
  if (auto* f = std::get_if<CopyFailed>(&r)) return "failed: " + f->error.text();
  return "not HTML code";
}

std::string plain_of(ConversionResult r) {
  if (auto* p = std::get_if<PlainCopy>(&r)) return p->text;
  if (auto* f = std::get_if<CopyFailed>(&r)) return "failed: " + f->error.text();
  return "not plain text";
}

TEST(CopyConvert, EachConstructOfASelection) {
  struct Case {
    const char* name;
    std::string_view selected;  // found in the document: the selection's byte range
    std::string html;           // HTML code; a trailing "…" matches a prefix (drawings)
    std::string plain;
  };
  const Case cases[] = {
      {"heading", "# Title *one*\n", "<h1 id=\"h-0\">Title <em>one</em></h1>", "Title one\n"},
      {"emphasis inside a paragraph", "**bold** and *soft*", "<p><strong>bold</strong> and <em>soft</em></p>",
       "bold and soft\n"},
      {"inline code", "`code`", "<p><code>code</code></p>", "code\n"},
      {"link", "[link](https://example.com/a?b=1&c=2)",
       "<p><a href=\"https://example.com/a?b=1&amp;c=2\">link</a></p>", "link\n"},
      {"picture", "![a picture](pic.png)\n", "<img src=\"pic.png\" alt=\"a picture\">", "a picture\n"},
      {"bullet list", "- first\n- second\n", "<ul><li>first</li><li>second</li></ul>", "first\nsecond\n"},
      {"ordered list", "1. one\n2. two\n", "<ol><li>one</li><li>two</li></ol>", "one\ntwo\n"},
      {"task list", "- [x] done\n", "<ul><li><input type=\"checkbox\" disabled checked> done</li></ul>", "done\n"},
      {"table", "| a | b |\n|---|:-:|\n| 1 | <2> |\n", "<table>…", "a\tb\n1\t<2>\n"},
      {"formula", "$$\nx^2\n$$\n", "<div class=\"math\"><svg…", "x^2\n"},
      {"diagram", "```mermaid\nflowchart LR\n  A --> B\n```\n", "<div class=\"diagram\"><svg…",
       "flowchart LR\n  A --> B\n"},
      {"block quote", "> quoted *words*\n", "<blockquote><p>quoted <em>words</em></p></blockquote>", "quoted words\n"},
      {"footnote and its note", "Note[^1].\n\n[^1]: The note.\n", "<p>Note<sup…", "Note¹.\n\n[1] The note.\n"},
      {"code block", "```c\nint x = 1 < 2;\n```\n", "<pre><code class=\"language-c\">int x = 1 &lt; 2;</code></pre>",
       "int x = 1 < 2;\n"},
      {"rule", "***\n", "<hr>", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t at = kDocument.find(c.selected);
    ASSERT_NE(at, std::string_view::npos);
    std::string markdown = selection_text(kDocument, at, at + c.selected.size());
    EXPECT_EQ(markdown, c.selected) << "copy as Markdown takes the selection's source as it stands";
    std::string html = html_of(copy_as_convert({markdown, std::nullopt, kCopyHtml}));
    if (c.html.ends_with("…")) {
      EXPECT_TRUE(html.starts_with(c.html.substr(0, c.html.size() - 3))) << html;
    } else {
      EXPECT_EQ(html, c.html);
    }
    EXPECT_EQ(plain_of(copy_as_convert({markdown, std::nullopt, kCopyPlain})), c.plain);
  }
}

class PictureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orv-zivu-copy-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl;
    std::ofstream(folder_ / "pic.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  fs::path folder_;
};

TEST_F(PictureFolder, EachFormatKeepsWhatItPromises) {
  const std::string text = "![here](pic.png) ![gone](gone.png) **b**\n";

  // Rich text stands alone: the picture beside the document is embedded, a missing one is
  // reported, and the exact source goes along as the plain alternative.
  ConversionResult rich = copy_as_convert({text, folder_, kCopyRich});
  ASSERT_TRUE(std::holds_alternative<RichCopy>(rich));
  const RichCopy& r = std::get<RichCopy>(rich);
  EXPECT_NE(r.html.html.find("<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"here\">"), std::string::npos) << r.html.html;
  EXPECT_EQ(r.html.missing, std::vector<std::string>{"gone.png"});
  EXPECT_EQ(r.markdown, text);

  // HTML code keeps every address as written and misses nothing.
  ConversionResult code = copy_as_convert({text, folder_, kCopyHtml});
  ASSERT_TRUE(std::holds_alternative<HtmlCopy>(code));
  const HtmlCopy& h = std::get<HtmlCopy>(code);
  EXPECT_NE(h.html.html.find("<img src=\"pic.png\" alt=\"here\"><img src=\"gone.png\" alt=\"gone\">"), std::string::npos)
      << h.html.html;
  EXPECT_TRUE(h.html.missing.empty());

  // Without a folder (a document without a file) the relative picture cannot be found.
  ConversionResult untitled = copy_as_convert({text, std::nullopt, kCopyRich});
  ASSERT_TRUE(std::holds_alternative<RichCopy>(untitled));
  EXPECT_EQ(std::get<RichCopy>(untitled).html.missing, (std::vector<std::string>{"pic.png", "gone.png"}));

  // Plain text has neither pictures' markup nor the source's markers.
  EXPECT_EQ(plain_of(copy_as_convert({text, folder_, kCopyPlain})), "here gone b\n");

  // Format values beyond the three copy as rich text.
  EXPECT_TRUE(std::holds_alternative<RichCopy>(copy_as_convert({text, folder_, 7})));
}

TEST(CopyConvert, TheTextACopyTakes) {
  EXPECT_EQ(copied_text("whole\n", ""), "whole\n") << "nothing selected: the whole document";
  EXPECT_EQ(copied_text("whole\n", "ho"), "ho");
  EXPECT_EQ(copied_text("", ""), "");
}

TEST(CopyConvert, SelectionRangesStayInsideTheText) {
  const std::string text = "a中b";  // 中 is three bytes, at 1..4
  struct Case {
    std::size_t start, end;
    std::string selected;
  };
  const Case cases[] = {
      // An end inside 中 moves back to its first byte.
      {0, 5, "a中b"}, {5, 0, "a中b"}, {1, 4, "中"}, {2, 4, "中"}, {1, 3, ""},
      {0, 3, "a"},    {4, 99, "b"},   {99, 99, ""}, {3, 3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selection_text(text, c.start, c.end), c.selected) << c.start << ".." << c.end;
  }
}

TEST(CopyConvert, HostileOrEmptyInputConvertsToSomething) {
  // The selection is outside input: raw HTML, invalid UTF-8 and nothing at all must all convert.
  const std::string inputs[] = {"", "<script>alert(1)</script>\n", std::string("\xff\xfe bad \xc3", 9),
                                std::string(5000, '['), "| a |\n|---|\n" + std::string(300, '|') + "\n"};
  for (const std::string& in : inputs) {
    for (std::uint8_t format : {kCopyRich, kCopyHtml, kCopyPlain}) {
      ConversionResult r = copy_as_convert({in, std::nullopt, format});
      EXPECT_FALSE(std::holds_alternative<CopyFailed>(r)) << int(format);
      if (auto* h = std::get_if<HtmlCopy>(&r)) {
        EXPECT_EQ(h->html.html.find("<script"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace orv_zivu::copy
