// The display blocks of a short Markdown text, as the document's block list reads them.
#pragma once

#include <orv_tavu_component/documents/document/blocks.hpp>

#include <string_view>

namespace orv_tavu_component::documents::render::fixture {

inline tree::Blocks blocks_of(std::string_view markdown) {
  document::DocumentBlocks doc = document::read_blocks(markdown);
  tree::Blocks out;
  for (const document::Block& b : doc.blocks)
    if (b.display) out.insert(out.end(), b.display->begin(), b.display->end());
  return out;
}

}  // namespace orv_tavu_component::documents::render::fixture
