// The parse door: TeX delimiter swap and restore, spans, walk order.
#include <orv_tavu_component/documents/markdown.hpp>
#include <orv_tavu_component/documents/markdown/tex.hpp>

#include <orv_markdown/dump.hpp>

#include <gtest/gtest.h>

#include <string>

namespace orv_tavu_component::documents::markdown {
namespace {

// "kind start end value" of the inline nodes (the descendants of paragraphs, headings, cells).
std::string inlines(const std::string& text) {
  // Going through parse_markdown covers the swap and the restore together. The offsets must fit
  // the text as given: "\(x\)" is five bytes long, so its formula is 0 to 5.
  Node root = parse_markdown(text, markdown_parse_options());
  std::vector<const Node*> all;
  walk_syntax_tree(root, all);
  std::string out;
  for (const Node* n : all) {
    // Containers are left out, so a formula in a link shows only itself, at 1 to 6 in
    // "[\(x\)](u)".
    if (n->kind != NodeKind::Text && n->kind != NodeKind::InlineMath && n->kind != NodeKind::InlineCode) continue;
    auto [s, e] = node_span(*n);
    out += std::string(orv_markdown::kind_name(n->kind)) + " " + std::to_string(s) + " " + std::to_string(e) + " " +
           orv_markdown::json_quote(n->value) + "; ";
  }
  return out;
}

// An expected string lists the nodes in walk order, each closed by "; ", the last one too.
struct TexCase {
  std::string text;
  std::string expected;
};

class TexSwapCases : public ::testing::TestWithParam<TexCase> {};

TEST_P(TexSwapCases, GiveFormulasAtTheirBytes) { EXPECT_EQ(inlines(GetParam().text), GetParam().expected); }

// Several cases keep the delimiters from becoming a formula: nothing or only a blank between them,
// a doubled backslash, code spans, and code or kbd tags. The value is then "(x)" where Markdown's
// own escape rule eats the backslashes, while the span still counts them. A lone dollar, as in
// "Price $5", must not pair up with a swapped delimiter.
INSTANTIATE_TEST_SUITE_P(
    Delimiters, TexSwapCases,
    ::testing::Values(
        TexCase{"\\(x\\)", "inlineMath 0 5 \"x\"; "}, TexCase{"\\[x\\]", "inlineMath 0 5 \"x\"; "},
        TexCase{"a \\(b\\) c", "text 0 2 \"a \"; inlineMath 2 7 \"b\"; text 7 9 \" c\"; "},
        TexCase{"\\(a\\)\\(b\\)", "inlineMath 0 5 \"a\"; inlineMath 5 10 \"b\"; "},
        TexCase{"$y$\\(x\\)", "inlineMath 0 3 \"y\"; inlineMath 3 8 \"x\"; "},
        TexCase{"Price $5 and \\(x\\)", "text 0 13 \"Price $5 and \"; inlineMath 13 18 \"x\"; "},
        TexCase{"\\( x \\)", "inlineMath 0 7 \" x \"; "}, TexCase{"\\(a$b\\)", "inlineMath 0 7 \"a$b\"; "},
        TexCase{"\\(\\)", "text 0 4 \"()\"; "}, TexCase{"\\( \\)", "text 0 5 \"( )\"; "},
        TexCase{"\\\\(x\\\\)", "text 0 7 \"\\\\(x\\\\)\"; "},
        TexCase{"`\\(x\\)`", "inlineCode 0 7 \"\\\\(x\\\\)\"; "},
        TexCase{"\\(a `b` c\\)", "text 0 4 \"(a \"; inlineCode 4 7 \"b\"; text 7 11 \" c)\"; "},
        TexCase{"[\\(x\\)](u)", "inlineMath 1 6 \"x\"; "},
        TexCase{"<code>\\(x\\)</code>", "text 6 11 \"(x)\"; "},
        TexCase{"<kbd>\\(x\\)</kbd>", "text 5 10 \"(x)\"; "},
        TexCase{"<b>\\(x\\)</b>", "inlineMath 3 8 \"x\"; "},
        TexCase{"\x01 \\(x\\)", "text 0 2 \"\\u0001 \"; inlineMath 2 7 \"x\"; "},
        TexCase{"# T \\(x\\)", "text 2 4 \"T \"; inlineMath 4 9 \"x\"; "},
        TexCase{"| a |\n|---|\n| \\(x\\) |", "text 2 3 \"a\"; inlineMath 14 19 \"x\"; "}));

TEST(TexSwap, LeavesDestinationsCodeBlocksAndDefinitionsAlone) {
  for (std::string text : {"[a](\\(x\\))", "```\n\\(x\\)\n```\n", "[d]: \\(x\\)\n\n[d]"}) {
    auto swap = tex::swap_tex_delimiters(text, markdown_parse_options());
    EXPECT_TRUE(swap.pairs.empty()) << text;
    // Comparing addresses is stricter than comparing contents: an equal copy would fail here.
    EXPECT_EQ(swap.text.data(), text.data()) << "passed on unchanged: " << text;
  }
}

TEST(TexSwap, TextWithoutDelimitersIsPassedOnUnchanged) {
  // Dollar formulas are already what the parser reads, so they give the swap nothing to do.
  std::string text = "plain $x$ text";
  auto swap = tex::swap_tex_delimiters(text, markdown_parse_options());
  EXPECT_EQ(swap.text.data(), text.data());
  EXPECT_EQ(swap.substitute, 0);
}

TEST(TexSwap, SubstituteIsTheSmallestFreeByte) {
  // Byte 1 occurs in the text, so 2 is the first one free.
  std::string text = "\x01 $a \\(x\\)";
  auto swap = tex::swap_tex_delimiters(text, markdown_parse_options());
  EXPECT_EQ(swap.substitute, 2);
  // The swap keeps the length, so offsets found in the swapped text hold for the original without
  // any mapping.
  EXPECT_EQ(swap.text.size(), text.size());
  Node root = parse_markdown(text, markdown_parse_options());
  std::vector<const Node*> all;
  walk_syntax_tree(root, all);
  for (const Node* n : all) EXPECT_EQ(n->value.find('\x02'), std::string::npos);
}

TEST(TexSwap, EveryStandInByteUsedLeavesTheDelimitersAsText) {
  std::string text = "\x01\x02\x03\x04\x05\x06\x07\x08 \\(x\\)";
  auto swap = tex::swap_tex_delimiters(text, markdown_parse_options());
  EXPECT_EQ(swap.substitute, 0);
  // The backslashes are then ordinary Markdown escapes, so the text node holds "(x)".
  EXPECT_NE(inlines(text).find("(x)"), std::string::npos);
  EXPECT_EQ(inlines(text).find("inlineMath"), std::string::npos);
}

TEST(WalkSyntaxTree, IsPreOrderAndDescendsOnlyIntoKindsWithChildren) {
  Node root = parse_markdown("> a *b*\n\n- c\n", markdown_parse_options());
  std::vector<const Node*> all;
  walk_syntax_tree(root, all);
  std::string kinds;
  for (const Node* n : all) kinds += std::string(orv_markdown::kind_name(n->kind)) + " ";
  // A parent comes before its children and siblings follow in source order: emphasis is listed
  // ahead of the text inside it, and the whole quote ahead of the list.
  EXPECT_EQ(kinds, "root blockquote paragraph text emphasis text list listItem paragraph text ");
}

TEST(NodeSpan, NodeWithoutPositionStops) {
  // The test binary runs threads of its own; the child re-executes rather than forks mid-state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A node built by hand was never parsed and so has no position. node_span must end the process
  // with its message instead of returning a made-up range.
  Node n(NodeKind::Text);
  EXPECT_DEATH(node_span(n), "a parsed node has its position");
}

TEST(MarkdownParseOptions, SwitchOnEveryExtensionAndNoMdx) {
  auto o = markdown_parse_options();
  // The flags are checked as one condition, so a failure says that one of them is off but not
  // which.
  EXPECT_TRUE(o.constructs.gfm_table && o.constructs.frontmatter && o.constructs.math_text && o.math_text_single_dollar &&
              o.gfm_strikethrough_single_tilde);
  EXPECT_FALSE(o.constructs.mdx_jsx_text || o.constructs.mdx_esm || o.constructs.mdx_expression_flow);
}

}  // namespace
}  // namespace orv_tavu_component::documents::markdown
