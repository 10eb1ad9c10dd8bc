// Reading a changed text again from its earlier reading, parsing only the range the change
// touched.
#pragma once

#include <orv_tavu_component/documents/document/blocks.hpp>

#include <optional>
#include <string_view>

namespace orv_tavu_component::documents::document {

// The reading of `text` made from an earlier reading `was`: the blocks outside the bytes that
// changed are kept (moved by the change's length) and only the changed range is parsed again.
// Nothing when the change could reach past that range (an unclosed fence, link or footnote
// definitions, a table of contents, front matter), so that what it gives is read_blocks(text).
std::optional<DocumentBlocks> reread_range(const DocumentBlocks& was, std::string_view text);
// reread_range where it can, else read_blocks.
DocumentBlocks read_blocks_after(const DocumentBlocks& was, std::string_view text);

}  // namespace orv_tavu_component::documents::document
