// The look of the open block's input: the text style its kind is drawn in, so that the block keeps
// its size and weight while it is edited as Markdown source.
#pragma once

#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/style/style.hpp>

#include <cstdint>

namespace orv_tavu_component::documents::model {

// The base text size of the visual view in rem: 13/16 at the theme's and the document's scale.
float base_size_rem(const theme::Theme& t, float scale);

// `has_display` is false for a block drawn from its bare source (a link definition). A new block
// after the last one takes the style of a paragraph.
orv_gui::StyleRefinement block_text_style(document::BlockKind kind, uint8_t level, bool has_display,
                                          const theme::Theme& t, float scale);

}  // namespace orv_tavu_component::documents::model
