// Nestings tens of thousands of levels deep: containers on one line and emphasis runs parse, keep
// every byte position, write as HTML and go away without running out of stack.
#include "html_writer.hpp"

#include <orv_markdown/dump.hpp>
#include <orv_markdown/parse.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace orv_markdown::testing {
namespace {

std::string deep_repeat(std::string_view unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// One level of a container nesting: the node kind, and where its span starts within its unit.
struct DeepLevel {
  NodeKind kind;
  size_t start_in_unit;
};

struct DeepCase {
  // Test names and failure messages show the case by its name.
  friend std::ostream& operator<<(std::ostream& os, const DeepCase& c) { return os << c.name; }
  const char* name;
  std::string unit;  // one step of the nesting, repeated kDeepUnits times before "x"
  std::vector<DeepLevel> levels;  // the nodes one unit opens, outermost first
  // The HTML of one unit around the innermost text: what opens a level, what closes it, and the
  // innermost level's own opening and closing (tight lists put no line break around their text).
  std::string open, close, inner_open, inner_close;
};

class DeepNesting : public ::testing::TestWithParam<DeepCase> {};

constexpr size_t kDeepUnits = 25000;

TEST_P(DeepNesting, KeepsEveryLevelAndPosition) {
  const DeepCase& c = GetParam();
  const std::string text = deep_repeat(c.unit, kDeepUnits) + "x\n";
  const size_t x_at = c.unit.size() * kDeepUnits;
  auto root = parse(text, full_options());
  ASSERT_TRUE(root);
  const size_t levels = c.levels.size() * kDeepUnits;
  EXPECT_EQ(tree_depth(*root), levels + 2);  // and the paragraph with its text

  const Node* n = &*root;
  for (size_t depth = 0; depth < levels; ++depth) {
    ASSERT_EQ(n->children.size(), 1u) << "at depth " << depth;
    n = &n->children[0];
    const DeepLevel& want = c.levels[depth % c.levels.size()];
    ASSERT_EQ(n->kind, want.kind) << "at depth " << depth;
    ASSERT_TRUE(n->position);
    ASSERT_EQ(n->position->start.offset, (depth / c.levels.size()) * c.unit.size() + want.start_in_unit)
        << "at depth " << depth;
    ASSERT_EQ(n->position->end.offset, x_at + 1) << "at depth " << depth;
  }
  ASSERT_EQ(n->children.size(), 1u);
  const Node& paragraph = n->children[0];
  ASSERT_EQ(paragraph.kind, NodeKind::Paragraph);
  ASSERT_EQ(paragraph.children.size(), 1u);
  EXPECT_EQ(paragraph.children[0].value, "x");
  EXPECT_EQ(paragraph.children[0].position->start.offset, x_at);

  std::string html = deep_repeat(c.open, kDeepUnits - 1) + c.inner_open + "x" + c.inner_close +
                     deep_repeat(c.close, kDeepUnits - 1);
  EXPECT_TRUE(write_html(*root) == html) << "the HTML of the nesting differs";
}

INSTANTIATE_TEST_SUITE_P(
    Containers, DeepNesting,
    ::testing::Values(
        DeepCase{"Lists", "- ", {{NodeKind::List, 0}, {NodeKind::ListItem, 0}}, "<ul>\n<li>\n", "</li>\n</ul>\n",
                 "<ul>\n<li>", "</li>\n</ul>\n"},
        DeepCase{"Quotes", ">", {{NodeKind::Blockquote, 0}}, "<blockquote>\n", "</blockquote>\n",
                 "<blockquote>\n<p>", "</p>\n</blockquote>\n"},
        DeepCase{"QuotedLists", "> - ",
                 {{NodeKind::Blockquote, 0}, {NodeKind::List, 2}, {NodeKind::ListItem, 2}},
                 "<blockquote>\n<ul>\n<li>\n", "</li>\n</ul>\n</blockquote>\n", "<blockquote>\n<ul>\n<li>",
                 "</li>\n</ul>\n</blockquote>\n"}),
    [](const ::testing::TestParamInfo<DeepCase>& info) { return std::string(info.param.name); });

// Runs of k delimiters around a word nest k / 2 strong spans, each two bytes inside the last.
TEST(DeepInlines, EmphasisRunsNestAsStrongSpans) {
  constexpr size_t k = 50000;
  for (char c : {'*', '_'}) {
    const std::string run(k, c);
    auto root = parse(run + "a" + run, full_options());
    ASSERT_TRUE(root);
    const Node* n = &root->children.at(0);
    for (size_t j = 0; j < k / 2; ++j) {
      ASSERT_EQ(n->children.size(), 1u) << c << " at level " << j;
      n = &n->children[0];
      ASSERT_EQ(n->kind, NodeKind::Strong) << c << " at level " << j;
      ASSERT_EQ(n->position->start.offset, 2 * j);
      ASSERT_EQ(n->position->end.offset, 2 * k + 1 - 2 * j);
    }
    ASSERT_EQ(n->children.size(), 1u);
    EXPECT_EQ(n->children[0].value, "a");
    EXPECT_EQ(n->children[0].position->start.offset, k);
    std::string html = "<p>" + deep_repeat("<strong>", k / 2) + "a" + deep_repeat("</strong>", k / 2) + "</p>\n";
    EXPECT_TRUE(write_html(*root) == html) << c;
  }
}

// Brackets and footnote calls that never close a link stay one text, whatever their depth.
TEST(DeepInlines, UnmatchedBracketsStayText) {
  constexpr size_t k = 50000;
  for (std::string_view open : {"[", "[^", "!["}) {
    const std::string text = deep_repeat(open, k) + "a" + std::string(k, ']');
    auto root = parse(text, full_options());
    ASSERT_TRUE(root);
    const Node& paragraph = root->children.at(0);
    ASSERT_EQ(paragraph.children.size(), 1u) << open;
    EXPECT_TRUE(paragraph.children[0].value == text) << open;
    EXPECT_EQ(paragraph.children[0].position->end.offset, text.size());
  }
}

// An image inside an image leaves only the outer one, described by the text of everything inside
// it; each level's text is taken once, however deep the images nest.
TEST(DeepInlines, ImagesInImagesGiveOneDescription) {
  constexpr size_t k = 50000;
  struct Case {
    std::string text, html;
  };
  const Case cases[] = {
      {"![a [b ![c *d*](u) e](v) f](w) and ![x![y](u)](v)",
       "<p><img src=\"w\" alt=\"a b c d e f\" /> and <img src=\"v\" alt=\"xy\" /></p>\n"},
      {deep_repeat("![a", k) + deep_repeat("](u)", k),
       "<p><img src=\"u\" alt=\"" + std::string(k, 'a') + "\" /></p>\n"},
      {"[" + deep_repeat("![b", k) + deep_repeat("](u)", k) + "](v)",
       "<p><a href=\"v\"><img src=\"u\" alt=\"" + std::string(k, 'b') + "\" /></a></p>\n"},
  };
  for (const Case& c : cases) {
    auto root = parse(c.text, full_options());
    ASSERT_TRUE(root);
    EXPECT_TRUE(write_html(*root) == c.html) << c.text.substr(0, 40);
    EXPECT_EQ(tree_depth(*root), c.text.starts_with("[") ? 3u : 2u);
  }
}

TEST(TreeDepth, CountsTheLevelsBelowTheNode) {
  auto flat = parse("a\n\nb\n", full_options());
  ASSERT_TRUE(flat);
  EXPECT_EQ(tree_depth(*flat), 2u);
  EXPECT_EQ(tree_depth(flat->children[0].children[0]), 0u);
  auto mixed = parse("- a\n- > *b*\n\nc\n", full_options());
  ASSERT_TRUE(mixed);
  EXPECT_EQ(tree_depth(*mixed), 6u);  // list, item, quote, paragraph, emphasis, text
}

}  // namespace
}  // namespace orv_markdown::testing
