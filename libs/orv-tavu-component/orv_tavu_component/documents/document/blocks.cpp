#include <orv_tavu_component/documents/document/blocks.hpp>

#include <orv_tavu_component/documents/tree/context.hpp>

#include <orv_markdown/syntax_tree.hpp>

#include <orv/stop.hpp>

#include <fmt/format.h>

namespace orv_tavu_component::documents::document {

using tree::Node;
using tree::NodeKind;

namespace {

bool on_boundary(std::string_view text, size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

void rebase_rich(tree::RichText& rich, size_t start) {
  for (tree::SourcePiece& p : rich.pieces) {
    p.source_start -= start;
    p.source_end -= start;
  }
}

void rebase_block(tree::DisplayBlock& block, size_t start) {
  std::visit(
      [&](auto& b) {
        using T = std::decay_t<decltype(b)>;
        namespace d = tree::display;
        if constexpr (std::is_same_v<T, d::Paragraph> || std::is_same_v<T, d::Heading>) {
          rebase_rich(b.text, start);
        } else if constexpr (std::is_same_v<T, d::Quote> || std::is_same_v<T, d::Footnote> ||
                             std::is_same_v<T, d::Alert>) {
          rebase_blocks(b.blocks, start);
        } else if constexpr (std::is_same_v<T, d::Code> || std::is_same_v<T, d::FrontMatter>) {
          b.content_start -= start;
        } else if constexpr (std::is_same_v<T, d::Image>) {
          b.offset -= start;
        } else if constexpr (std::is_same_v<T, d::List>) {
          for (tree::ListItem& item : b.items) rebase_blocks(item.blocks, start);
        } else if constexpr (std::is_same_v<T, d::Table>) {
          for (tree::Blocks& cell : b.head) rebase_blocks(cell, start);
          for (auto& row : b.rows)
            for (tree::Blocks& cell : row) rebase_blocks(cell, start);
        }
      },
      block.value);
}

}  // namespace

void rebase_blocks(tree::Blocks& blocks, size_t start) {
  for (tree::DisplayBlock& b : blocks) rebase_block(b, start);
}

std::string_view block_kind_name(BlockKind kind) {
  static constexpr std::string_view kNames[] = {"Paragraph", "Heading", "Quote",    "Alert",      "List",
                                                "Code",      "Math",    "Table",    "Rule",       "Html",
                                                "Footnote",  "Definition", "FrontMatter", "Toc"};
  return kNames[static_cast<size_t>(kind)];
}

std::pair<BlockKind, uint8_t> block_kind(const Node& node, std::string_view text) {
  switch (node.kind) {
    case NodeKind::Paragraph:
      return {tree::is_toc_marker(node, text) ? BlockKind::Toc : BlockKind::Paragraph, 0};
    case NodeKind::Heading: return {BlockKind::Heading, static_cast<uint8_t>(node.depth)};
    case NodeKind::Blockquote: return {tree::split_alert(node) ? BlockKind::Alert : BlockKind::Quote, 0};
    case NodeKind::List: return {BlockKind::List, 0};
    case NodeKind::Code: return {BlockKind::Code, 0};
    case NodeKind::Math: return {BlockKind::Math, 0};
    case NodeKind::Table: return {BlockKind::Table, 0};
    case NodeKind::ThematicBreak: return {BlockKind::Rule, 0};
    case NodeKind::Html: return {BlockKind::Html, 0};
    case NodeKind::FootnoteDefinition: return {BlockKind::Footnote, 0};
    case NodeKind::Definition: return {BlockKind::Definition, 0};
    case NodeKind::Yaml:
    case NodeKind::Toml: return {BlockKind::FrontMatter, 0};
    default: orv::stop(fmt::format("{} is no block outside MDX", orv_markdown::kind_name(node.kind)));
  }
}

DocumentBlocks read_blocks(std::string_view text) {
  Node root = markdown::parse_markdown(text, markdown::markdown_parse_options());
  DocumentBlocks out;
  out.context = tree::build_display_context(text, root, true);
  if (root.kind != NodeKind::Root) orv::stop("the root holds the blocks");
  for (const Node& child : root.children) {
    auto [start, node_end] = markdown::node_span(child);
    if (start > node_end || !on_boundary(text, start) || !on_boundary(text, node_end)) {
      orv::stop("a block lies on character boundaries");
    }
    size_t end = node_end;
    while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    Block block;
    block.start = start;
    block.end = end;
    if (child.kind != NodeKind::Definition) {
      tree::Blocks display;
      tree::build_top_block(out.context, child, display);
      rebase_blocks(display, start);
      block.display = std::move(display);
    }
    std::tie(block.kind, block.level) = block_kind(child, text);
    out.blocks.push_back(std::move(block));
  }
  out.source = std::string(text);
  return out;
}

bool same_block(std::string_view old_source, const Block& old_block, std::string_view new_source,
                const Block& new_block) {
  if (old_block.display.has_value() != new_block.display.has_value()) return false;
  if (old_block.display && *old_block.display != *new_block.display) return false;
  return old_source.substr(old_block.start, old_block.end - old_block.start) ==
         new_source.substr(new_block.start, new_block.end - new_block.start);
}

}  // namespace orv_tavu_component::documents::document
