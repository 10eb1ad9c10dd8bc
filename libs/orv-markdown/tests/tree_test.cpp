// Trees of small inputs that the suites do not reach: each case is the smallest text that shows
// one rule, with the whole dump (kinds, spans, values) it must give.
#include <orv_markdown/dump.hpp>
#include <orv_markdown/parse.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace orv_markdown {
namespace {

struct TreeCase {
  const char* name;
  std::string markdown;
  std::string dump;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class TreeCases : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeCases, GiveTheirTree) {
  auto root = parse(GetParam().markdown, full_options());
  ASSERT_TRUE(root);
  EXPECT_EQ(dump_tree(*root), GetParam().dump);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TreeCases,
    ::testing::Values(
        // A literal link does not start inside link or image text: the "]" and destination are
        // the link's, not the literal's.
        TreeCase{"LiteralInLinkText", "[http://x.com](http://y.org)",
                 "root 0 28\n  paragraph 0 28\n    link 0 28 url=\"http://y.org\"\n"
                 "      text 1 13 \"http://x.com\"\n"},
        TreeCase{"LiteralInImageText", "![http://a/b](http://a/b)",
                 "root 0 25\n  paragraph 0 25\n    image 0 25 url=\"http://a/b\"\n"},
        // An "_" that is no delimiter belongs to the local part of an address.
        TreeCase{"EmailLocalPartWithUnderscore", "foo_bar@x.org",
                 "root 0 13\n  paragraph 0 13\n    link 0 13 url=\"mailto:foo_bar@x.org\"\n"
                 "      text 0 13 \"foo_bar@x.org\"\n"},
        TreeCase{"EmailAfterTextAndUnderscores", "see a_b_c@x.org",
                 "root 0 15\n  paragraph 0 15\n    text 0 4 \"see \"\n"
                 "    link 4 15 url=\"mailto:a_b_c@x.org\"\n      text 4 15 \"a_b_c@x.org\"\n"},
        // An address inside "_" emphasis ends where the emphasis closes; the text before it in
        // the same run keeps its own node.
        TreeCase{"EmailEndsAtClosingUnderscore", "_mail a@b.com_ now",
                 "root 0 18\n  paragraph 0 18\n    emphasis 0 14\n      text 1 6 \"mail \"\n"
                 "      link 6 13 url=\"mailto:a@b.com\"\n        text 6 13 \"a@b.com\"\n"
                 "    text 14 18 \" now\"\n"},
        // Where no emphasis closes at the "_", the address runs over it.
        TreeCase{"EmailOverUnclosedUnderscore", "_x_ a@b.com_.y",
                 "root 0 14\n  paragraph 0 14\n    emphasis 0 3\n      text 1 2 \"x\"\n    text 3 4 \" \"\n"
                 "    link 4 14 url=\"mailto:a@b.com_.y\"\n      text 4 14 \"a@b.com_.y\"\n"},
        // "![^1]" is "!" and the footnote call.
        TreeCase{"FootnoteCallAfterBang", "a![^1]\n\n[^1]: n",
                 "root 0 15\n  paragraph 0 6\n    text 0 2 \"a!\"\n    footnoteReference 2 6 id=\"1\"\n"
                 "  footnoteDefinition 8 15 id=\"1\"\n    paragraph 14 15\n      text 14 15 \"n\"\n"},
        // A head row of one lone pipe has no cells to match the delimiter row.
        TreeCase{"LonePipeOverDelimiter", "|\n-|", "root 0 4\n  paragraph 0 4\n    text 0 4 \"|\\n-|\"\n"},
        TreeCase{"LonePipeOverPipedDelimiter", "|\n|-|", "root 0 5\n  paragraph 0 5\n    text 0 5 \"|\\n|-|\"\n"},
        // Cells past the head's count are never made; the last one kept ends at its pipe.
        TreeCase{"RowWiderThanHead", "| a |\n| - |\n| b | c | d |",
                 "root 0 25\n  table 0 25\n    tableRow 0 5\n      tableCell 0 5\n        text 2 3 \"a\"\n"
                 "    tableRow 12 25\n      tableCell 12 16\n        text 14 15 \"b\"\n"},
        // Cells of a quoted table keep their places in the source past the quote's markers
        // and an escaped pipe.
        TreeCase{"CellsOfAQuotedTable", "> | a | b \\| c |\n> |---|---|\n>  | d |  e  |",
                 "root 0 43\n  blockquote 0 43\n    table 2 43\n      tableRow 2 16\n        tableCell 2 6\n"
                 "          text 4 5 \"a\"\n        tableCell 6 16\n          text 8 14 \"b | c\"\n"
                 "      tableRow 32 43\n        tableCell 32 36\n          text 34 35 \"d\"\n"
                 "        tableCell 36 43\n          text 39 40 \"e\"\n"},
        // Dashes under a paragraph of definitions only: no heading, no table head, a break.
        TreeCase{"DefinitionOverDashes", "[a]: b\n---",
                 "root 0 10\n  definition 0 6 url=\"b\" id=\"a\"\n  thematicBreak 7 10\n"},
        // Two dashes there are no break: the paragraph they make starts on their own line.
        TreeCase{"DefinitionOverTwoDashes", "[a]: b\n--",
                 "root 0 9\n  definition 0 6 url=\"b\" id=\"a\"\n  paragraph 7 9\n    text 7 9 \"--\"\n"},
        // A fence indented by what is left of a tab after "> " takes that much off its lines.
        TreeCase{"FenceAfterPartTabInQuote", ">\t```\n>\t  x\n>\t```",
                 "root 0 17\n  blockquote 0 17\n    code 2 17 \"  x\"\n"},
        TreeCase{"MathFenceAfterPartTabInQuote", ">\t$$\n>\t  x\n>\t$$",
                 "root 0 15\n  blockquote 0 15\n    math 2 15 \"  x\"\n"},
        TreeCase{"FenceAfterPartTabInListItem", "- a\n\n \t```\n\t   x\n \t```",
                 "root 0 22\n  list 0 22\n    listItem 0 22\n      paragraph 2 3\n        text 2 3 \"a\"\n"
                 "      code 7 22 \"   x\"\n"},
        // NUL stands for U+FFFD in texts, code and destinations.
        TreeCase{"NulInText", std::string("a\0b", 3), "root 0 3\n  paragraph 0 3\n    text 0 3 \"a\xEF\xBF\xBD" "b\"\n"},
        TreeCase{"NulInCodeAndDestination", std::string("`\0` [a](\0)\n\n    \0", 17),
                 "root 0 17\n  paragraph 0 10\n    inlineCode 0 3 \"\xEF\xBF\xBD\"\n    text 3 4 \" \"\n"
                 "    link 4 10 url=\"\xEF\xBF\xBD\"\n      text 5 6 \"a\"\n"
                 "  code 12 17 \"\xEF\xBF\xBD\"\n"}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

// The tree's arrays and fields live in blocks that the last piece frees: nodes may leave their
// tree, be rearranged or be built by hand, and each still owns what it points to (the address
// checker watches these).
TEST(TreeMemory, ASubtreeMovedOutLivesOnWithoutItsTree) {
  Node kept;
  {
    auto root = parse("> [a](http://example.com/long/enough/url \"T\") and `code`\n\n[^x]: n\n", full_options());
    ASSERT_TRUE(root);
    kept = std::move(root->children.front());
  }
  ASSERT_EQ(kept.kind, NodeKind::Blockquote);
  const Node& link = kept.children.at(0).children.at(0);
  EXPECT_EQ(link.url(), "http://example.com/long/enough/url");
  ASSERT_TRUE(link.title());
  EXPECT_EQ(*link.title(), "T");
  EXPECT_EQ(link.children.at(0).value, "a");
}

TEST(TreeMemory, ChildrenRearrangeAndGrowAfterTheParse) {
  auto root = parse("[^a]\n\n[^a]: x\n\n[r]: /u\n\n[R]\n", full_options());
  ASSERT_TRUE(root);
  std::erase_if(root->children, [](const Node& n) { return n.kind == NodeKind::Definition; });
  ASSERT_EQ(root->children.size(), 3u);
  EXPECT_EQ(root->children[0].children.at(0).identifier(), "a");
  EXPECT_EQ(root->children[1].identifier(), "a");
  const Node& ref = root->children[2].children.at(0);
  EXPECT_EQ(ref.kind, NodeKind::LinkReference);
  EXPECT_EQ(ref.identifier(), "r");
  EXPECT_EQ(ref.label(), "R");
  for (int i = 0; i < 1000; ++i) root->children.emplace_back(NodeKind::ThematicBreak);
  EXPECT_EQ(root->children[1].identifier(), "a");
}

TEST(TreeMemory, NodesBuiltByHandHoldTheirOwn) {
  Node list(NodeKind::List);
  list.start = 3u;
  for (int i = 0; i < 100; ++i) {
    Node& item = list.children.emplace_back(NodeKind::ListItem);
    item.children.emplace_back(NodeKind::Text).value = std::string(40, char('a' + i % 26));
  }
  Node moved = std::move(list);
  EXPECT_EQ(moved.start.value_or(1), 3u);
  EXPECT_FALSE(moved.position);
  EXPECT_EQ(moved.children[99].children[0].value, std::string(40, 'v'));
}

// A parse hands its scratch (inline nodes, link fields, chunks of blocks) to the next one on the
// same thread: a text parsed after a large one gives the tree it gives on a fresh thread.
TEST(TreeMemory, AParseAfterALargeOneGivesTheSameTree) {
  std::string large;
  for (int i = 0; i < 3000; ++i) large += "[a](/u \"title\") *b* ![c](/i) ";
  large += "\n\n";
  for (int i = 0; i < 600; ++i) large += "> ";
  large += "x\n";
  const std::string small = "[p](/q) _r_ ![s](/t \"T\")\n\n> > y\n\n| h |\n|---|\n| [c](/d) |\n";
  std::string fresh;
  std::thread([&] {
    auto root = parse(small, full_options());
    ASSERT_TRUE(root);
    fresh = dump_tree(*root);
  }).join();
  ASSERT_TRUE(parse(large, full_options()));
  auto after = parse(small, full_options());
  ASSERT_TRUE(after);
  EXPECT_EQ(dump_tree(*after), fresh);
  // Titles are not in the dump: the link has none, the image its own.
  const Node& para = after->children.at(0);
  EXPECT_FALSE(para.children.at(0).title());
  ASSERT_EQ(para.children.back().kind, NodeKind::Image);
  ASSERT_TRUE(para.children.back().title());
  EXPECT_EQ(*para.children.back().title(), "T");
}

TEST(DumpByDepth, WritesTheDepthAsANumber) {
  auto root = parse("> *a*\n", full_options());
  ASSERT_TRUE(root);
  std::string out;
  dump_tree_by_depth(*root, [&](std::string_view line) { out += line; });
  EXPECT_EQ(out, "0 root 0 6\n1 blockquote 0 5\n2 paragraph 2 5\n3 emphasis 2 5\n4 text 3 4 \"a\"\n");
}

TEST(DumpByDepth, DeepTreesPrintInSpaceLinearInTheirSize) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "> ";
  text += "x\n";
  auto root = parse(text, full_options());
  ASSERT_TRUE(root);
  size_t lines = 0, bytes = 0, longest = 0;
  dump_tree_by_depth(*root, [&](std::string_view line) {
    ++lines;
    bytes += line.size();
    longest = std::max(longest, line.size());
  });
  EXPECT_EQ(lines, 100003u);  // root, the quotes, a paragraph and its text
  EXPECT_LT(longest, 40u);
  EXPECT_LT(bytes, lines * 40);
}

}  // namespace
}  // namespace orv_markdown
