// Documents that nest far deeper than any writer means them to: the display tree nests its blocks
// as far as the depth bound and shows what lies deeper as its source text, tied to its bytes;
// inline runs nest as deep as they come without a frame per level.
#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/tree/display.hpp>

#include <gtest/gtest.h>

#include <string>

namespace orv_tavu_component::documents {
namespace {

using namespace tree;

Node spanning(NodeKind kind, size_t start, size_t end) {
  Node n(kind);
  orv_markdown::Position p;
  p.start.offset = static_cast<uint32_t>(start);
  p.end.offset = static_cast<uint32_t>(end);
  n.position = p;
  return n;
}

// A source of `levels` containers opening on one line and the tree the parser makes of it:
// "quote" is ">" a level, "list" "- " a level (a list holding an item), "mixed" "> - " a level.
struct DeepDocument {
  std::string source;
  Node top;
};

DeepDocument deep_document(std::string_view shape, size_t levels) {
  const std::string_view marker = shape == "quote" ? ">" : shape == "list" ? "- " : "> - ";
  DeepDocument d;
  for (size_t i = 0; i < levels; ++i) d.source += marker;
  if (shape == "quote") d.source += ' ';
  const size_t text_at = d.source.size();
  d.source += "x";
  const size_t end = d.source.size();
  Node inner = spanning(NodeKind::Paragraph, text_at, end);
  Node x = spanning(NodeKind::Text, text_at, end);
  x.value = "x";
  inner.children.push_back(std::move(x));
  for (size_t i = levels; i-- > 0;) {
    const size_t at = i * marker.size();
    if (shape != "list") {
      Node quote = spanning(NodeKind::Blockquote, at, end);
      if (shape == "mixed") {
        Node list = spanning(NodeKind::List, at + 2, end);
        Node item = spanning(NodeKind::ListItem, at + 2, end);
        item.children.push_back(std::move(inner));
        list.children.push_back(std::move(item));
        quote.children.push_back(std::move(list));
      } else {
        quote.children.push_back(std::move(inner));
      }
      inner = std::move(quote);
    } else {
      Node list = spanning(NodeKind::List, at, end);
      Node item = spanning(NodeKind::ListItem, at, end);
      item.children.push_back(std::move(inner));
      list.children.push_back(std::move(item));
      inner = std::move(list);
    }
  }
  d.top = std::move(inner);
  return d;
}

// Down the only way through a chain of display blocks: the number of containers passed and the
// paragraph at the bottom.
std::pair<size_t, const display::Paragraph*> bottom_of(const Blocks& blocks) {
  size_t containers = 0;
  const Blocks* at = &blocks;
  while (at->size() == 1) {
    const DisplayBlock& b = at->front();
    if (const auto* q = std::get_if<display::Quote>(&b.value)) {
      at = &q->blocks;
    } else if (const auto* l = std::get_if<display::List>(&b.value); l && l->items.size() == 1) {
      at = &l->items.front().blocks;
    } else {
      return {containers, std::get_if<display::Paragraph>(&b.value)};
    }
    ++containers;
  }
  return {containers, nullptr};
}

TEST(DisplayDepth, ContainersPastTheBoundShowTheirSourceText) {
  struct Case {
    std::string_view shape;
    size_t levels;
  };
  const Case cases[] = {
      {"quote", 10},  {"quote", kDisplayDepth}, {"quote", 5000},
      {"list", 10},   {"list", 5000},          {"mixed", 5}, {"mixed", 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shape << " " << c.levels);
    const DeepDocument d = deep_document(c.shape, c.levels);
    DisplayContext cx;
    cx.source = d.source;
    Blocks out;
    const size_t containers = c.shape == "mixed" ? 2 * c.levels : c.levels;
    const bool cut = build_top_block(cx, d.top, out);
    EXPECT_EQ(cut, containers > kDisplayDepth);
    auto [nested, bottom] = bottom_of(out);
    ASSERT_NE(bottom, nullptr);
    if (!cut) {
      EXPECT_EQ(nested, containers);
      EXPECT_EQ(bottom->text.text, "x");
      continue;
    }
    EXPECT_EQ(nested, kDisplayDepth);
    // The first container past the bound starts where the bound's markers end, and shows every
    // byte from there to its end.
    const size_t from = c.shape == "quote" ? kDisplayDepth : 2 * kDisplayDepth;
    EXPECT_EQ(bottom->text.text, d.source.substr(from));
    ASSERT_EQ(bottom->text.pieces.size(), 1u);
    EXPECT_EQ(bottom->text.pieces[0], (SourcePiece{from, d.source.size(), 0, PieceKind::Verbatim}));
    // The walks over the display tree (comparing, copying, moving offsets) stay shallow.
    Blocks copy = out;
    EXPECT_EQ(copy, out);
    document::rebase_blocks(copy, 0);
  }
}

TEST(DisplayDepth, InlineRunsNestAsDeepAsTheyCome) {
  constexpr size_t kRuns = 100000;
  std::string source(kRuns, '*');
  source += 'x';
  source += std::string(kRuns, '*');
  Node inner = spanning(NodeKind::Text, kRuns, kRuns + 1);
  inner.value = "x";
  for (size_t i = kRuns; i-- > 0;) {
    Node em = spanning(i % 2 ? NodeKind::Emphasis : NodeKind::Strong, i, source.size() - i);
    em.children.push_back(std::move(inner));
    inner = std::move(em);
  }
  DisplayContext cx;
  cx.source = source;
  const RichText rich = inline_rich_text(cx, {&inner});
  EXPECT_EQ(rich.text, "x");
  ASSERT_EQ(rich.styles.size(), kRuns);
  EXPECT_EQ(rich.styles.front(), (StyleSpan{0, 1, InlineStyle::Emphasis}));
  EXPECT_EQ(rich.styles.back(), (StyleSpan{0, 1, InlineStyle::Strong}));
}

TEST(DisplayDepth, ReadBlocksMarksTheBlocksPastTheBound) {
  const std::string shallow = std::string(kDisplayDepth, '>') + " x\n\nafter\n";
  const std::string deep = "before\n\n" + std::string(kDisplayDepth + 20, '>') + " x\n\nafter\n";
  EXPECT_FALSE(document::read_blocks(shallow).past_depth());
  const document::DocumentBlocks read = document::read_blocks(deep);
  EXPECT_TRUE(read.past_depth());
  ASSERT_EQ(read.blocks.size(), 3u);
  EXPECT_FALSE(read.blocks[0].past_depth);
  EXPECT_TRUE(read.blocks[1].past_depth);
  // The shown source is the block's own bytes, offsets counted from the block's start.
  auto [nested, bottom] = bottom_of(*read.blocks[1].display);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(nested, kDisplayDepth);
  EXPECT_EQ(bottom->text.text, std::string(20, '>') + " x");
  ASSERT_EQ(bottom->text.pieces.size(), 1u);
  EXPECT_EQ(bottom->text.pieces[0].source_start, kDisplayDepth);
}

}  // namespace
}  // namespace orv_tavu_component::documents
