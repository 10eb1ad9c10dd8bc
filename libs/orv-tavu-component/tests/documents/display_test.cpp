// The block list, the display tree, inline HTML, HTML blocks, emoji shortcodes and the anchors
// that tie display characters to their source bytes.
#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/tree/chars.hpp>
#include <orv_tavu_component/documents/tree/context.hpp>
#include <orv_tavu_component/documents/tree/html_block.hpp>
#include <orv_tavu_component/documents/tree/html_tag.hpp>

#include <orv_markdown/references.hpp>

#include <orv/utf8_append.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>

namespace orv_tavu_component::documents {
namespace {

using document::read_blocks;
using namespace tree;

// Turns parsed documents into short strings, so that a case is just a source and one line of
// notation. describe, describe_block and describe_rich walk the display tree by recursion;
// block_list shows the block level with its byte ranges, and display_of joins the trees. The
// anchor tests go the other way, from display characters back to source bytes: check_blocks finds
// the rich texts, check_rich aligns their pieces and produces judges each pair. Styles, tasks and
// alert kinds are printed as enum numbers, so reordering one of those enums changes the expected
// strings.
std::string describe(const Blocks& blocks);

// Writes the quoted text, then its styles, then its links. "x bold" s0:2-6 means style 0 from byte
// 2 up to but not including byte 6. Offsets count bytes, not characters: in "a¹" the raised digit
// covers 1-3.
std::string describe_rich(const RichText& r) {
  std::string out = "\"" + r.text + "\"";
  for (const StyleSpan& s : r.styles) out += fmt::format(" s{}:{}-{}", static_cast<int>(s.style), s.start, s.end);
  for (const LinkSpan& l : r.links) out += fmt::format(" l:{}-{}={}", l.start, l.end, l.url);
  return out;
}

// Gives each display type its own letter. A new type in the variant needs a branch here, because
// nothing is returned after the last one.
std::string describe_block(const DisplayBlock& block) {
  return std::visit(
      [](const auto& b) -> std::string {
        using T = std::decay_t<decltype(b)>;
        // With if constexpr the members named in a branch are compiled only for the type that has
        // them; a plain if wouldn't build.
        if constexpr (std::is_same_v<T, display::Paragraph>) return "P" + describe_rich(b.text);
        if constexpr (std::is_same_v<T, display::Heading>) return fmt::format("H{}", b.level) + describe_rich(b.text);
        if constexpr (std::is_same_v<T, display::Quote>) return "Q[" + describe(b.blocks) + "]";
        if constexpr (std::is_same_v<T, display::Code>) return fmt::format("C({})\"{}\"", b.language.value_or(""), b.text);
        // The letter o or u tells ordered from unordered, and the first number follows. Each item
        // starts with its task value: "- [x] a" reads Lu1[1:[P"a"]], and an item without a
        // checkbox has 2.
        if constexpr (std::is_same_v<T, display::List>) {
          std::string out = fmt::format("L{}{}[", b.ordered ? "o" : "u", b.start);
          for (const ListItem& i : b.items) out += fmt::format("{}:[{}]", static_cast<int>(i.task), describe(i.blocks));
          return out + "]";
        }
        // Each cell gets its own parentheses and each body row a leading slash, so an empty cell
        // still shows as ().
        if constexpr (std::is_same_v<T, display::Table>) {
          std::string out = "T[";
          for (const Blocks& c : b.head) out += "(" + describe(c) + ")";
          for (const auto& row : b.rows) {
            out += " /";
            for (const Blocks& c : row) out += "(" + describe(c) + ")";
          }
          return out + "]";
        }
        if constexpr (std::is_same_v<T, display::Rule>) return "R";
        if constexpr (std::is_same_v<T, display::Math>) return "M\"" + b.text + "\"";
        if constexpr (std::is_same_v<T, display::Image>) return fmt::format("I({},{},{})", b.alt, b.url, b.link.value_or(""));
        if constexpr (std::is_same_v<T, display::Footnote>) return "F" + b.label + "[" + describe(b.blocks) + "]";
        if constexpr (std::is_same_v<T, display::Alert>) return fmt::format("A{}[{}]", static_cast<int>(b.kind), describe(b.blocks));
        // Gives just the number of entries; titles, levels and offsets are compared in the
        // DisplayContext test.
        if constexpr (std::is_same_v<T, display::Toc>) return fmt::format("TOC{}", b.entries.size());
        if constexpr (std::is_same_v<T, display::FrontMatter>) return "FM\"" + b.text + "\"";
      },
      block.value);
}

std::string describe(const Blocks& blocks) {
  std::string out;
  for (const DisplayBlock& b : blocks) out += (out.empty() ? "" : " ") + describe_block(b);
  return out;
}

// Lists each block as kind, level and byte range with an exclusive end: "Para" followed by three
// line breaks gives "Paragraph 0 0-4". The word none marks a block that has no display, such as a
// link definition.
std::string block_list(const std::string& text) {
  document::DocumentBlocks doc = read_blocks(text);
  std::string out;
  for (const document::Block& b : doc.blocks) {
    out += fmt::format("{}{} {} {}-{}{}", out.empty() ? "" : "; ", document::block_kind_name(b.kind), b.level,
                       b.start, b.end, b.display ? "" : " none");
  }
  return out;
}

// Joins the trees of the top-level blocks with a bar. Blocks without a display are passed over, so
// a definition leaves no empty place between two bars.
std::string display_of(const std::string& text) {
  document::DocumentBlocks doc = read_blocks(text);
  std::string out;
  for (const document::Block& b : doc.blocks)
    if (b.display) out += (out.empty() ? "" : " | ") + describe(*b.display);
  return out;
}

struct Case {
  std::string text;
  std::string expected;
};

class BlockListCases : public ::testing::TestWithParam<Case> {};
TEST_P(BlockListCases, GiveKindsLevelsAndRanges) { EXPECT_EQ(block_list(GetParam().text), GetParam().expected); }
// Ranges leave out the final line break and the blank lines after it, but count both bytes of a
// CRLF: in the "# A" case the list starts at 7, after 3 bytes of heading and two CRLF pairs.
// Spaces before a block are outside its range while those behind it are inside, so "  [Toc]  "
// covers 2-9.
INSTANTIATE_TEST_SUITE_P(
    Edges, BlockListCases,
    ::testing::Values(Case{"", ""}, Case{"\n\n  \n", ""}, Case{"Para\n\n\n", "Paragraph 0 0-4"},
                      Case{"Para\r\n", "Paragraph 0 0-4"}, Case{"[TOC]", "Toc 0 0-5"}, Case{"[toc]\n", "Toc 0 0-5"},
                      Case{"  [Toc]  ", "Toc 0 2-9"}, Case{"[toc] x", "Paragraph 0 0-7"},
                      Case{"- a\n- b\n- c\n", "List 0 0-11"}, Case{"> # h\n> - x\n", "Quote 0 0-11"},
                      Case{"> [!NOTE]\n> text", "Alert 0 0-16"}, Case{"> text", "Quote 0 0-6"},
                      Case{"[a]: /b\n\nx", "Definition 0 0-7 none; Paragraph 0 9-10"},
                      Case{"---\ntitle: x\n---\n", "FrontMatter 0 0-16"},
                      Case{"Title\n===\n\n## Two\n", "Heading 1 0-9; Heading 2 11-17"},
                      Case{"# A\r\n\r\n- x\r\n- y\r\n\r\n```\r\nc\r\n```\r\n",
                           "Heading 1 0-3; List 0 7-15; Code 0 19-30"},
                      Case{"<div>\nx\n</div>\n\n---\n\n$$\nx\n$$\n\n[^1]: n\n",
                           "Html 0 0-14; Rule 0 16-19; Math 0 21-28; Footnote 0 30-37"},
                      Case{"| a |\n|---|\n| b |\n", "Table 0 0-17"}));

TEST(BlockList, SameBlockHoldsForTwoReadingsAndNoticesChanges) {
  std::string text = "# T\n\n> [!TIP]\n> x\n\n- a\n\n[d]: /u\n\n| a |\n|---|\n| b |\n";
  auto a = read_blocks(text);
  auto b = read_blocks(text);
  ASSERT_EQ(a.blocks.size(), b.blocks.size());
  // Offsets have a meaning only within their own text, so each block is passed together with the
  // source it was read from.
  for (size_t i = 0; i < a.blocks.size(); ++i) EXPECT_TRUE(document::same_block(a.source, a.blocks[i], b.source, b.blocks[i]));
  // The same paragraph moved down keeps its rebased display and is the same block.
  auto c = read_blocks("new\n\n" + text);
  // Block 0 of the first reading is block 1 here and lies 5 bytes further on, the length of "new"
  // and two line breaks.
  EXPECT_TRUE(document::same_block(a.source, a.blocks[0], c.source, c.blocks[1]));
  auto d = read_blocks("# U\n");
  EXPECT_FALSE(document::same_block(a.source, a.blocks[0], d.source, d.blocks[0]));
}

class DisplayCases : public ::testing::TestWithParam<Case> {};
TEST_P(DisplayCases, BuildTheDisplayBlocks) { EXPECT_EQ(display_of(GetParam().text), GetParam().expected); }
// An alert needs its marker alone on the first line and some content after it; in a list item the
// same lines stay a quote. An image splits the text around it, and the spans of the second part
// count from that part's own start. Footnotes are numbered by first reference but shown where they
// are defined, which is why F2 comes before F1. Where inline tags overlap, as in
// "<b>a<i>b</b>c</i>", the italic comes out as two spans, 1-2 and 2-3.
INSTANTIATE_TEST_SUITE_P(
    Tree, DisplayCases,
    ::testing::Values(
        Case{"> [!NOTE]\n> text", "A0[P\"text\"]"}, Case{"> [!note]\n> text", "A0[P\"text\"]"},
        Case{"> [!NOTE] text", "Q[P\"[!NOTE] text\"]"}, Case{"> [!NOTE]", "Q[P\"[!NOTE]\"]"},
        Case{"> [!WARNING]\n> a *b*\n>\n> c", "A3[P\"a b\" s1:2-3 P\"c\"]"},
        Case{"- > [!NOTE]\n  > x", "Lu1[2:[Q[P\"[!NOTE]\nx\"]]]"},
        Case{"# A\n\n[TOC]\n\n> [toc]", "H1\"A\" | TOC1 | Q[P\"[toc]\"]"},
        Case{"$$x^2$$", "M\"x^2\""}, Case{"\\[x^2\\]", "M\"x^2\""}, Case{"a $$x$$", "P\"a x\" s5:2-3"},
        Case{"Text ![alt](p.png) more", "P\"Text \" I(alt,p.png,) P\" more\""},
        Case{"**bold ![a](p.png) bold**", "P\"bold \" s0:0-5 I(a,p.png,) P\" bold\" s0:0-5"},
        Case{"[![a](p.png)](u)", "I(a,p.png,u)"},
        Case{"# Title ![i](x.png)", "H1\"Title \" I(i,x.png,)"},
        Case{"| a | b |\n|---|--:|\n|   | x |", "T[(P\"a\")(P\"b\") /()(P\"x\")]"},
        Case{"- a", "Lu1[2:[P\"a\"]]"}, Case{"3. a", "Lo3[2:[P\"a\"]]"},
        Case{"- [x] a\n- [ ] b", "Lu1[1:[P\"a\"]0:[P\"b\"]]"},
        Case{"a[^x] b[^y]\n\n[^y]: Y\n\n[^x]: X",
             "P\"a\xC2\xB9 b\xC2\xB2\" s6:1-3 s6:5-7 | F2[P\"Y\"] | F1[P\"X\"]"},
        Case{"a\r\nb", "P\"a\nb\""}, Case{"[a][r] and [r]\n\n[r]: /x\n[r]: /y", "P\"a and r\" s4:0-1 s4:6-7 l:0-1=/x l:6-7=/x"},
        Case{"<b>a<i>b</b>c</i>", "P\"abc\" s0:0-2 s1:1-2 s1:2-3"},
        Case{"*a **b** c*", "P\"a b c\" s0:2-3 s1:0-5"}, Case{"~x~ `y`", "P\"x y\" s2:0-1 s3:2-3"},
        Case{"```py\nx\n```\n\n    ind", "C(py)\"x\" | C()\"ind\""},
        Case{"---\na: 1\n---\n\n***", "FM\"a: 1\" | R"}));

// Inline HTML and HTML blocks, read to text and spans.
class HtmlCases : public ::testing::TestWithParam<Case> {};
TEST_P(HtmlCases, ReadToRichText) { EXPECT_EQ(display_of(GetParam().text), GetParam().expected); }
// Runs of white space shrink to one space, and spans count in the result: "world" ends up at 6-11.
// Block tags and br give a line break. A span tag vanishes but keeps its content, a script tag
// stays as visible text, and an anchor without href makes no link. An unfinished comment or tag at
// the end is dropped, so "<div>unclosed <b x" leaves "unclosed".
INSTANTIATE_TEST_SUITE_P(
    Html, HtmlCases,
    ::testing::Values(
        Case{"x <b>bold</b>", "P\"x bold\" s0:2-6"}, Case{"x <kbd>Ctrl</kbd>", "P\"x Ctrl\" s3:2-6"},
        Case{"x <u>y</u> <mark>z</mark>", "P\"x y z\" s7:2-3 s8:4-5"},
        Case{"x <a href=\"page.html\">t</a>", "P\"x t\" s4:2-3 l:2-3=page.html"},
        Case{"x <a name=\"n\">t</a>", "P\"x t\""}, Case{"x<br>y", "P\"x\ny\""}, Case{"x</br>y", "P\"x\ny\""},
        Case{"x <span>y</span>", "P\"x y\""}, Case{"a <script> b", "P\"a <script> b\""},
        Case{"<div>\n  Hello   <b>world</b>\n</div>", "P\"Hello world\" s0:6-11"},
        Case{"<p>a</p><p>b</p>", "P\"a\nb\""}, Case{"<ul><li>one<li>two</ul>", "P\"one\ntwo\""},
        Case{"<div>\na < b &amp; c\n</div>", "P\"a < b & c\""}, Case{"<!-- c -->x", "P\"x\""},
        Case{"<!-- c", ""}, Case{"<div>\n<p>a\n<div>b</div>\n</div>", "P\"a\nb\""},
        Case{"<div><b>x</b><br>y</div>", "P\"x\ny\" s0:0-1"},
        Case{"<div>\n<code>:smile:</code> :smile:\n</div>", "P\":smile: \xF0\x9F\x98\x84\" s3:0-7"},
        Case{"<div><script>x</script></div>", "P\"<script>x</script>\""},
        Case{"<div title=\"a>b\">t</div>", "P\"t\""}, Case{"<div>unclosed <b x", "P\"unclosed\""}));

TEST(HtmlBlock, QuotePrefixesStillMapTextToSource) {
  std::string text = "> <div>\n> Hello\n> </div>\n";
  auto doc = read_blocks(text);
  ASSERT_EQ(doc.blocks.size(), 1u);
  const auto& quote = std::get<display::Quote>(doc.blocks[0].display->front().value);
  const auto& para = std::get<display::Paragraph>(quote.blocks.at(0).value);
  EXPECT_EQ(para.text.text, "Hello");
  ASSERT_EQ(para.text.pieces.size(), 1u);
  const SourcePiece& p = para.text.pieces[0];
  // The block starts at byte 0, so the piece's offsets can index the text directly.
  auto anchors = align_piece(para.text.text, std::string_view(text).substr(p.source_start, p.source_end - p.source_start),
                             p.kind);
  ASSERT_EQ(anchors.size(), 5u);
  // Anchors run from the last character to the first, so back() belongs to the "H". It has to land
  // on byte 10, behind the 8 bytes of the first line and the "> " of the second.
  EXPECT_EQ(p.source_start + anchors.back().source, text.find("Hello"));
}

TEST(HtmlBlock, TagEndsSkipQuotedGreaterThan) {
  // The second value is the offset just past the closing mark: 11 here, because the mark at 7
  // stands inside the quotes.
  EXPECT_EQ(find_tag_end("<a b=\"x>y\">z"), (std::pair<bool, size_t>{true, 11}));
  // This quote mark doesn't follow an equals sign, so it hides nothing and the mark at 6 ends the
  // tag.
  EXPECT_EQ(find_tag_end("<a b'x>y"), (std::pair<bool, size_t>{true, 7}));
  EXPECT_FALSE(find_tag_end("<a b='x>").first);
}

class EmojiCases : public ::testing::TestWithParam<Case> {};
TEST_P(EmojiCases, ReplaceByTheRunsDecision) { EXPECT_EQ(display_of(GetParam().text), GetParam().expected); }
// A run of text is decided as a whole. "10:30:45 :smile:" keeps even its well-spaced shortcode,
// and "::smile:" stays as it is when alone but is replaced after an earlier ":smile:". Unknown
// names stay as written, and so do shortcodes in code and in link addresses.
INSTANTIATE_TEST_SUITE_P(
    Emoji, EmojiCases,
    ::testing::Values(Case{":smile: hi", "P\"\xF0\x9F\x98\x84 hi\""}, Case{"hi :smile:", "P\"hi \xF0\x9F\x98\x84\""},
                      Case{"hi:smile:", "P\"hi:smile:\""}, Case{"10:30:45 :smile:", "P\"10:30:45 :smile:\""},
                      Case{"a :smile: ::smile:", "P\"a \xF0\x9F\x98\x84 :\xF0\x9F\x98\x84\""}, Case{"::smile:", "P\"::smile:\""}, Case{":+1: :nope:", "P\"\xF0\x9F\x91\x8D :nope:\""},
                      Case{"<https://a.b/:smile:>", "P\"https://a.b/:smile:\" s4:0-19 l:0-19=https://a.b/:smile:"},
                      Case{"x <code>:smile:</code>", "P\"x :smile:\" s3:2-9"},
                      Case{"**b** :smile:", "P\"b \xF0\x9F\x98\x84\" s0:0-1"}));

TEST(Emoji, CatalogueIsSortedAndKnowsCommonNames) {
  // Strict order also rules out a name that occurs twice. Starting at 1 gives each entry a
  // predecessor to compare with.
  for (size_t i = 1; i < emoji_table_size(); ++i) ASSERT_LT(emoji_entry(i - 1).name, emoji_entry(i).name);
  EXPECT_EQ(emoji_for_name("+1"), "\xF0\x9F\x91\x8D");
  EXPECT_EQ(emoji_for_name("tada"), "\xF0\x9F\x8E\x89");
  EXPECT_FALSE(emoji_for_name("no_such_emoji"));
}

// Nested containers, escaped pipes and CRLF files.
class ContainerCases : public ::testing::TestWithParam<Case> {};
TEST_P(ContainerCases, KeepTheirStructure) { EXPECT_EQ(display_of(GetParam().text), GetParam().expected); }
// Quote marks and indents of continued lines must not show up in the text, so "b" and "more" are
// parted by a bare line break. An escaped pipe is an ordinary character of its cell, in a code
// span too, and doesn't start a new column. CRLF files must give the same structure, with single
// line breaks in the text.
INSTANTIATE_TEST_SUITE_P(
    Containers, ContainerCases,
    ::testing::Values(
        Case{"> - a\n>   - b\n>     more", "Q[Lu1[2:[P\"a\" Lu1[2:[P\"b\nmore\"]]]]]"},
        Case{"> 1. a\n>\n>    > q", "Q[Lo1[2:[P\"a\" Q[P\"q\"]]]]"},
        Case{"| a \\| b | `c\\|d` |\n|---|---|\n| x | y |", "T[(P\"a | b\")(P\"c|d\" s3:0-3) /(P\"x\")(P\"y\")]"},
        Case{"| a |\r\n|---|\r\n| b\\|c |\r\n", "T[(P\"a\") /(P\"b|c\")]"},
        Case{"> a\r\n> b\r\n\r\n- x\r\n  y\r\n", "Q[P\"a\nb\"] | Lu1[2:[P\"x\ny\"]]"}));

TEST(DisplayContext, GathersHeadingsDefinitionsAndNotes) {
  std::string text =
      "# One [^b]\n\n> ## In quote\n\n- ### In list\n\n[^b]: x\n    #### In note\n\nTwo\nlines\n---\n\nx[^b] "
      "y[^b] [r]\n\n[r]: /first\n[r]: /second\n";
  auto root = markdown::parse_markdown(text, markdown::markdown_parse_options());
  DisplayContext cx = build_display_context(text, root, true);
  std::string toc;
  for (const TocEntry& e : cx.toc) toc += fmt::format("{}:{}@{};", e.level, e.title, e.offset);
  // Headings in quotes, lists and notes count too, each at the byte of its first mark: 14 is the
  // 12 bytes of the first heading and its blank line plus "> ". A note reference in a title
  // appears as its number, and a title on two lines is joined by a space.
  EXPECT_EQ(toc, "1:One \xC2\xB9@0;2:In quote@14;3:In list@29;4:In note@54;2:Two lines@68;");
  // The note is referenced three times, once of them in a heading, and still gets a single number.
  EXPECT_EQ(cx.note_numbers.size(), 1u);
  EXPECT_EQ(cx.note_numbers.at("b"), 1u);
  // The label is defined twice, and the first definition wins.
  EXPECT_EQ(cx.definitions.at("r"), "/first");
  EXPECT_TRUE(cx.keep_line_breaks);

  auto empty = markdown::parse_markdown("plain", markdown::markdown_parse_options());
  // Leaving out the third argument means that line breaks aren't kept.
  DisplayContext e = build_display_context("plain", empty);
  EXPECT_TRUE(e.toc.empty());
  EXPECT_TRUE(e.definitions.empty());
  EXPECT_TRUE(e.note_numbers.empty());
  EXPECT_FALSE(e.keep_line_breaks);
}

TEST(AlignPiece, PairsEscapesReferencesAndBreaks) {
  // Covers an escape, a character reference and a line break followed by a quote mark. Each is
  // anchored where its source begins: "*" at the backslash (1>1), "&" at the start of its
  // reference (3>4), and the space at the carriage return (5>10).
  auto anchors = align_piece("a*b&c d", "a\\*b&amp;c\r\n> d", PieceKind::Markdown);
  std::string out;
  for (const Anchor& a : anchors) out += fmt::format("{}>{} ", a.display, a.source);
  EXPECT_EQ(out, "6>14 5>10 4>9 3>4 2>3 1>1 0>0 ");
  // Display text the source did not produce stops the alignment at its tail.
  EXPECT_EQ(align_piece("\xF0\x9F\x98\x84 x", ":smile: x", PieceKind::Markdown).size(), 2u);
}

// The source bytes at offset produce the display character c.
bool produces(std::string_view src, PieceKind kind, char32_t c) {
  std::string want;
  orv::append_utf8(want, c);
  if (src.starts_with(want)) return true;
  // A line break in the source may be shown as a space, and with CRLF the anchor is on the
  // carriage return.
  if (chars::is_unicode_space(c) && !src.empty() && (src[0] == '\n' || src[0] == '\r')) return true;
  // In verbatim text a backslash stands for itself, so the escape rule leaves that kind out.
  if (kind != PieceKind::Verbatim && src.size() >= 2 && src[0] == '\\' && char32_t(src[1]) == c) return true;
  if ((kind == PieceKind::Markdown || kind == PieceKind::Html) && !src.empty() && src[0] == '&') {
    // A reference can decode to more than one character, so it is enough that the wanted one is
    // among them.
    if (auto r = decode_reference(src, false)) return r->first.find(want) != std::string::npos;
  }
  return false;
}

// Checks the pieces of one rich text against the block they came from, and adds the anchors it saw
// to the caller's count. A failed ASSERT leaves just this function, so the walk goes on with the
// next block.
void check_rich(const std::string& where, std::string_view block_source, const RichText& r, size_t& anchors_seen) {
  for (size_t k = 0; k < r.pieces.size(); ++k) {
    const SourcePiece& p = r.pieces[k];
    // A piece stores only where its text begins; it ends where the next piece begins, or at the
    // end of the text for the last one.
    size_t text_end = k + 1 < r.pieces.size() ? r.pieces[k + 1].text_position : r.text.size();
    ASSERT_LE(p.text_position, text_end) << where;
    // These bounds have to come before the cut below: substr shortens a length that is too long,
    // which would hide a wrong end.
    ASSERT_LE(p.source_start, p.source_end) << where;
    ASSERT_LE(p.source_end, block_source.size()) << where;
    std::string_view display = std::string_view(r.text).substr(p.text_position, text_end - p.text_position);
    std::string_view src = block_source.substr(p.source_start, p.source_end - p.source_start);
    auto anchors = align_piece(display, src, p.kind);
    for (size_t a = 0; a < anchors.size(); ++a) {
      const Anchor& an = anchors[a];
      if (a > 0) {
        // Display offsets must fall strictly, so no character is anchored twice.
        ASSERT_LT(an.display, anchors[a - 1].display) << where;
        // One reference can decode to several characters at its "&".
        ASSERT_LE(an.source, anchors[a - 1].source) << where;
      }
      char32_t c = chars::decode_at(display, an.display).first;
      EXPECT_TRUE(produces(src.substr(an.source), p.kind, c))
          << where << ": display " << an.display << " of '" << display << "' from source " << an.source << " of '"
          << src << "'";
      ++anchors_seen;
    }
  }
}

// Descends through containers, list items and table cells to the rich texts in paragraphs and
// headings. Types without a branch are passed over silently, so a new type that holds text or
// blocks has to be added here for its anchors to be checked.
void check_blocks(const std::string& where, std::string_view block_source, const Blocks& blocks, size_t& seen) {
  for (const DisplayBlock& b : blocks) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, display::Paragraph> || std::is_same_v<T, display::Heading>)
            check_rich(where, block_source, v.text, seen);
          if constexpr (std::is_same_v<T, display::Quote> || std::is_same_v<T, display::Footnote> ||
                        std::is_same_v<T, display::Alert>)
            check_blocks(where, block_source, v.blocks, seen);
          if constexpr (std::is_same_v<T, display::List>)
            for (const ListItem& i : v.items) check_blocks(where, block_source, i.blocks, seen);
          if constexpr (std::is_same_v<T, display::Table>) {
            for (const Blocks& c : v.head) check_blocks(where, block_source, c, seen);
            for (const auto& row : v.rows)
              for (const Blocks& c : row) check_blocks(where, block_source, c, seen);
          }
        },
        b.value);
  }
}

// Collects pairs of a name and a text; the name goes into the failure messages, to show which
// document is at fault.
std::vector<std::pair<std::string, std::string>> corpus() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::directory_iterator(ORV_KIT_MD_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out.emplace_back(entry.path().filename().string(),
                     std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  // The CommonMark examples, each a document of its own.
  std::ifstream spec(ORV_KIT_MD_SPEC_FILE, std::ios::binary);
  std::string line, example;
  bool inside = false;
  size_t n = 0;
  while (std::getline(spec, line)) {
    // An example runs from this line to the line with a single dot. The expected HTML after the
    // dot is skipped, because inside is false again by then.
    if (line.starts_with("```````````````````````````````` example")) {
      inside = true;
      example.clear();
    } else if (inside && line == ".") {
      inside = false;
      // The specification writes a tab as an arrow, three bytes in UTF-8. The search can start
      // over each time, since a tab brings in no new arrow.
      for (size_t p; (p = example.find("\xE2\x86\x92")) != std::string::npos;) example.replace(p, 3, "\t");
      out.emplace_back(fmt::format("spec example {}", ++n), example);
    } else if (inside) {
      example += line + "\n";
    }
  }
  return out;
}

TEST(DisplayAnchors, EveryAnchorPairsACharacterWithTheBytesItCameFrom) {
  auto docs = corpus();
  // Reading a missing file through ifstream gives no lines and no error, so the count is what
  // shows that the examples were found.
  ASSERT_GT(docs.size(), 600u) << "the corpus and the CommonMark examples are readable";
  size_t seen = 0;
  for (const auto& [name, text] : docs) {
    auto doc = read_blocks(text);
    for (const document::Block& b : doc.blocks) {
      ASSERT_LE(b.start, b.end) << name;
      if (!b.display) continue;
      // Piece offsets count from the block's start, not from the document's, so the source is cut
      // there first.
      check_blocks(name, std::string_view(doc.source).substr(b.start), *b.display, seen);
    }
  }
  // Without this, alignments that came back empty would pass, as there would be no anchor to
  // judge.
  EXPECT_GT(seen, 3000u);
}

}  // namespace
}  // namespace orv_tavu_component::documents
