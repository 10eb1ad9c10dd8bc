// The document's block list: one block per top-level construct of the source, with its byte range,
// its kind and the display blocks the view draws.
#pragma once

#include <orv_tavu_component/documents/tree/display.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_tavu_component::documents::document {

enum class BlockKind : uint8_t {
  Paragraph = 0,
  Heading = 1,
  Quote = 2,
  Alert = 3,
  List = 4,
  Code = 5,
  Math = 6,
  Table = 7,
  Rule = 8,
  Html = 9,
  Footnote = 10,
  Definition = 11,
  FrontMatter = 12,
  Toc = 13,
};

std::string_view block_kind_name(BlockKind kind);

struct Block {
  // Absent for a definition; source ranges inside count from start.
  std::optional<tree::Blocks> display;
  size_t start = 0;
  size_t end = 0;
  BlockKind kind = BlockKind::Paragraph;
  uint8_t level = 0;
  // Its containers nest deeper than tree::kDisplayDepth: the deepest show as source text.
  bool past_depth = false;
};

struct DocumentBlocks {
  std::string source;
  std::vector<Block> blocks;
  tree::DisplayContext context;
  // Whether some block nests deeper than tree::kDisplayDepth.
  bool past_depth() const;
};

DocumentBlocks read_blocks(std::string_view text);
std::pair<BlockKind, uint8_t> block_kind(const tree::Node& node, std::string_view text);
bool same_block(std::string_view old_source, const Block& old_block, std::string_view new_source,
                const Block& new_block);
// Moves every source offset inside the blocks back by start.
void rebase_blocks(tree::Blocks& blocks, size_t start);

}  // namespace orv_tavu_component::documents::document
