// Headings of levels 1 to 6 and paragraphs: ATX markers written and removed, setext underlines
// rewritten or joined, promotion and demotion, each change proven by reading the result again.
#pragma once

#include <orv_tavu_component/documents/document/toolkit.hpp>

namespace orv_tavu_component::documents::document {

// The level a command gives a block of the current level (0 for a paragraph or blank line).
uint8_t new_heading_level(BlockCommandKind command, uint8_t level, uint8_t current);

Planned heading_command(const BlockContext& cx, BlockCommandKind command, uint8_t level);

}  // namespace orv_tavu_component::documents::document
