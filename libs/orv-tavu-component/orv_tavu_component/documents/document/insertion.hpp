// Block commands that add or remove whole blocks: rules, code and formula blocks, a table of
// contents, footnotes and link definitions at the caret (cutting a paragraph or heading around the
// new block), front matter, an empty paragraph beside a block, and deleting the block at the caret.
#pragma once

#include <orv_tavu_component/documents/document/toolkit.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::document {

// The texts a block written at a place needs: the line break b, the continuation prefix p, its
// trimmed form t, and the containers p came from.
struct ContainerTexts {
  std::string b;
  std::string p;
  std::string t;
  std::vector<const Node*> containers;

  // Ends the line, leaves a blank line and starts a new line inside the containers.
  std::string opener() const { return b + t + b + p; }
  // Ends the line with a blank line.
  std::string closer() const { return b + t; }
};
ContainerTexts container_texts(std::string_view text, std::vector<const Node*> containers);

struct BlockText {
  std::vector<std::string> lines;
  std::optional<std::pair<size_t, size_t>> caret;  // line and byte column
};

struct PlacedText {
  std::string text;
  std::optional<size_t> caret;
};
PlacedText place_block_text(const BlockText& block, const ContainerTexts& texts);

Planned insert_block_command(const BlockContext& cx, BlockCommandKind command);
Planned front_matter_command(const BlockContext& cx);
Planned paragraph_beside_command(const BlockContext& cx, bool before);
Planned delete_block_command(const BlockContext& cx);

struct StyleCut {
  std::string closing;
  size_t position = 0;
  std::string reopening;
};
// The strong, emphasis and strike marks to close before a cut at position and to reopen after it.
tl::expected<StyleCut, Refusal> split_styles_at(std::string_view text, const std::vector<const Node*>& nodes,
                                                size_t position);
// Cuts a paragraph or ATX heading at the caret (or around the selection) and puts the placed text
// between its two parts.
Planned split_block(const BlockContext& cx, const Node& target, const ContainerTexts& texts,
                    const PlacedText& placed);

}  // namespace orv_tavu_component::documents::document
