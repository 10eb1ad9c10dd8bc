// The block list and its display blocks written as JSON, for the dump tool and the tests.
#pragma once

#include <orv_tavu_component/documents/document/blocks.hpp>

#include <string>

namespace orv_tavu_component::documents::document {

// {"blocks": [{"kind", "level", "start", "end", "display": [...] | null}]}, indented.
std::string document_blocks_json(const DocumentBlocks& blocks);
std::string display_blocks_json(const tree::Blocks& blocks);

}  // namespace orv_tavu_component::documents::document
